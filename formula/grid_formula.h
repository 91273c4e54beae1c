#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include <QString>

#include "formula/cell_address.h"
#include "formula/formula_tree.h"
#include "formula/functions/function_table.h"
#include "formula/functions/libraries/math_lib.h"
#include "formula/range_cells.h"
#include "platform/cell_value.h"

namespace tabulon {

class CellStore;
class Clock;
class TAdvSpreadGrid;
class Workbook;
struct LocaleSettings;

// One cell or range that an evaluation read.
struct CellRead {
    TAdvSpreadGrid* grid;
    GridRect rect;
};

// Where a strict evaluation met cells it may not read yet: the cells of rect from first on, column
// by column. first is stale; the cells after it are to be looked at when first is done.
struct StaleRange {
    GridRect rect;
    GridCoord first;
};

// Rows of each column of a grid known to need no evaluation before they are read, during one pass
// of recalculation: a cell calculated or in progress stays so until the pass ends, so rows looked
// through once need not be looked through again. One span of rows per column.
class SettledRows {
public:
    void reset(int columns) { spans_.assign(std::size_t(columns > 0 ? columns : 0), Span{}); }
    // The first row from row on that is not known to be settled.
    int skip(int col, int row) const {
        if (col < 0 || col >= int(spans_.size())) return row;
        const Span& s = spans_[std::size_t(col)];
        return row >= s.top && row <= s.bottom ? s.bottom + 1 : row;
    }
    void add(int col, int top, int bottom) {
        if (col < 0 || col >= int(spans_.size()) || top > bottom) return;
        Span& s = spans_[std::size_t(col)];
        if (s.top <= s.bottom && top <= s.bottom + 1 && bottom + 1 >= s.top) {
            s.top = std::min(s.top, top);
            s.bottom = std::max(s.bottom, bottom);
        } else if (std::int64_t(bottom) - top >= std::int64_t(s.bottom) - s.top) {
            s = Span{top, bottom};  // apart from the one known: the longer is kept
        }
    }

private:
    struct Span {
        int top = 1;
        int bottom = 0;
    };
    std::vector<Span> spans_;
};

// The first formula cell of rows top to bottom of a column that must be evaluated before it is
// read, or -1; the rows looked through before it are recorded as settled.
int FirstToEvaluate(const CellStore& store, int col, int top, int bottom, SettledRows& settled);

// Literal: the text of a cell marked as a text, never read as a number.
enum class OperandKind : std::uint8_t { Number, Text, Date, Range, Literal };

// The value of an operand or of an expression: a number and, when the operand
// carries one, a text. A text that is "" is held as the empty-text mark (code 0).
struct Operand {
    double number = 0.0;
    QString text;
    bool hasText = false;
    // An empty cell, read as it is: 0 to a number, "" to a text in a comparison or a join. Any
    // operation on it makes it an ordinary value.
    bool blank = false;
    OperandKind kind = OperandKind::Number;

    void setNumber(double d, OperandKind k = OperandKind::Number) {
        number = d;
        hasText = false;
        blank = false;
        kind = k;
    }
    void setText(const QString& t, OperandKind k = OperandKind::Text) {
        number = 0;
        text = t.isEmpty() ? QString(QChar(0)) : t;
        hasText = true;
        blank = false;
        kind = k;
    }
    void setBlank() {
        setNumber(0);
        blank = true;
    }
};

// Blank cells of ranges in a number list are counted, not listed: count blanks stood before the
// item at position (after the last item when position is the list's size).
struct BlankRun {
    std::size_t position;
    std::uint64_t count;
};

inline constexpr QChar kEmptyTextMark = QChar(0);

// Receives the cells of a range read one by one: the cell's place in the range (column by column,
// from 0) and its value.
using RangeCellVisitor = std::function<void(std::int64_t place, const Operand& value)>;
// The text without empty-text marks.
QString WithoutMarks(const QString& text);

// The evaluator of one grid: evaluates a parsed formula for one cell.
class TGridFormula {
public:
    explicit TGridFormula(TAdvSpreadGrid* grid);

    void SetExpression(const QString& expression);  // the formula without "="
    void SetParsed(std::shared_ptr<const ParsedFormula> parsed);
    const QString& GetExpression() const;
    const ParsedFormula* parsed() const { return parsed_.get(); }

    // Evaluates the expression for cell (FCol, FRow). False when the evaluation ended in error.
    bool Calc(CellValue& out);

    // Whether a formula calling the function of that upper-case name can be computed here: the one
    // question for everything that must know (a file's formulas on loading, for one), answered as
    // evaluation finds functions.
    bool KnowsFunction(QStringView upperName) const;

    int FCol = 0;
    int FRow = 0;
    // Errors are recorded but not passed to FOnError.
    bool FTrappingError = false;
    // Receives the first error of an evaluation, when it ends: position (1-based, in the text as
    // typed), type, extra text.
    std::function<void(int position, int type, const QString& extra)> FOnError;

    // Strict evaluation, as recalculation uses it: a formula cell of this grid that is stale or not
    // calculated, and not in progress, is not read but listed in MissingPrecedents(); such an
    // evaluation reports no error and its result is to be discarded. A range is listed once, from
    // the first such cell in it, and the rest of it is not read.
    bool FStrict = false;
    const std::vector<StaleRange>& MissingPrecedents() const { return missing_; }
    // What strict evaluations and the recalculation found settled in this pass; reset by each pass.
    SettledRows& Settled() { return settled_; }
    // What the last evaluation read, and what else it did that recalculation must know.
    const std::vector<CellRead>& Reads() const { return reads_; }
    bool UsedVolatile() const { return usedVolatile_; }
    bool ReadItself() const { return readItself_; }
    bool ReadOtherSheets() const { return readOtherSheets_; }

    // True when the last Calc used a parse shared with another cell at a different position.
    // Such an evaluation reports no error itself: the caller evaluates the cell's own text again
    // (SetExpression) so that positions and texts in the report are the cell's.
    bool UsedSharedParse() const { return shiftCol_ != 0 || shiftRow_ != 0; }

    TAdvSpreadGrid* grid() const { return grid_; }
    const LocaleSettings& locale() const;
    const Clock& clock() const;

    // Ranges of constants that functions read cell by cell are kept for the rest of a recalculation
    // pass (they cannot change during it); each pass starts with none.
    void ClearRangeCache() { rangeCache_.clear(); }

private:
    friend class FunctionContext;

    void eval(std::int32_t index, Operand& out);
    void evalChain(const Node& n, Operand& out);
    // Comparison and joining chains: their operands are whole values, never a shared text slot.
    void evalComparisons(const Node& n, Operand& out);
    void evalJoins(const Node& n, Operand& out);
    void evalPower(const Node& n, Operand& out);
    void evalIdentifier(const Node& n, Operand& out);
    void evalCall(const Node& n, Operand& out);
    // A library function takes the number list instead of def's body.
    void evalNumberList(const Node& n, const FunctionDef& def, Operand& out, const TMathLib* library = nullptr);

    // Function libraries (library_calls.cpp): the library that answers the node's name, resolved
    // when the formula was parsed while the grid's binder is as it was then.
    LibraryResolution libraryOf(const Node& n) const;
    // True when a library answered the name; out holds its value.
    bool evalLibrary(const Node& n, Operand& out);
    void finishLibraryFunction(const Node& n, const QString& name, const TMathLib& library,
                               std::span<const double> items, Operand& out);
    void evalLibraryStrFunction(const Node& n, const QString& name, const TMathLib& library, Operand& out);
    void reportLibraryError(const Node& n, const TMathLib& library, int errParam, int errType);

    // Where a qualified reference leads.
    enum class SheetTarget { Own, Other, ReadsZero, Failed };
    SheetTarget resolveSheet(std::int32_t sheetString, int errorPos, TAdvSpreadGrid*& target);
    void readCellOperand(TAdvSpreadGrid* grid, int col, int row, int errorPos, Operand& out);
    // Fills out with the value of a cell read as in a formula; false when the cell is outside the grid.
    void cellOperand(TAdvSpreadGrid* grid, int col, int row, Operand& out, int errorPos);
    bool rangeInGrid(const TAdvSpreadGrid* grid, const GridRect& rect) const;
    // Appends the cells of a range to the number list, column by column.
    void collectRange(TAdvSpreadGrid* grid, const GridRect& rect, const FunctionDef& def, int errorPos);
    // Expands a range operand ("A1:B5", "Sheet2!A1:B5", "*|A1:B5") into the number list.
    bool collectRangeText(const QString& text, const FunctionDef& def, int errorPos);
    // The grid a range names, checked: Failed when an error was raised, Absent for another sheet
    // that is missing or not followed, Found with target set.
    enum class RangeTarget { Found, Absent, Failed };
    RangeTarget rangeTarget(const QString& sheet, bool parsed, const GridRect& rect, QStringView shown,
                            const FunctionDef& def, int errorPos, TAdvSpreadGrid*& target);
    bool collectRangeIn(const QString& sheet, bool parsed, const GridRect& rect, const QString& shown,
                        const FunctionDef& def, int errorPos);
    // The cells of a range text that hold something, one by one (FunctionContext::readRange).
    bool visitRangeText(const QString& text, bool asWritten, const FunctionDef& def, int errorPos,
                        const RangeCellVisitor& each, std::int64_t& cells);
    void visitRange(TAdvSpreadGrid* grid, const GridRect& rect, bool asWritten, const RangeCellVisitor& each, int errorPos);

    // Coordinates of a reference node for the cell being calculated.
    int colOf(const Node& n) const { return n.col + ((n.absolute & kAbsCol) ? 0 : shiftCol_); }
    int rowOf(const Node& n) const { return n.row + ((n.absolute & kAbsRow) ? 0 : shiftRow_); }
    int col2Of(const Node& n) const { return n.col2 + ((n.absolute & kAbsCol2) ? 0 : shiftCol_); }
    int row2Of(const Node& n) const { return n.row2 + ((n.absolute & kAbsRow2) ? 0 : shiftRow_); }
    // The text of a range node as this cell's formula writes it.
    QString rangeText(const Node& n) const;

    void raise(int type, int workingPos, const QString& extra);
    void checkFinite(Operand& out, int workingPos);

    TAdvSpreadGrid* grid_;
    std::shared_ptr<const ParsedFormula> parsed_;
    const ParsedFormula* f_ = nullptr;
    int shiftCol_ = 0;  // this cell's distance from the cell the shared parse was written for
    int shiftRow_ = 0;
    bool firstError_ = true;
    bool errorState_ = false;
    int quietDepth_ = 0;      // inside arguments whose errors are not to be seen at all
    bool quietError_ = false;  // an error was raised while quiet
    int errorCount_ = 0;       // errors raised outside quiet arguments, reported or not
    int trappedType_ = 0;      // the first error raised while trapping, for evalArgTrapped
    bool hasPendingError_ = false;  // the first error, reported when the evaluation ends
    int pendingPosition_ = 0;
    int pendingType_ = 0;
    QString pendingExtra_;
    std::vector<StaleRange> missing_;
    SettledRows settled_;
    std::vector<CellRead> reads_;
    bool usedVolatile_ = false;
    bool readItself_ = false;
    bool readOtherSheets_ = false;
    std::vector<Operand> values_;  // Values shapes of the calls in progress, innermost last
    std::vector<double> items_;  // number lists of the calls in progress, innermost last
    std::vector<BlankRun> blankRuns_;  // their blank cells, by position in items_
    std::vector<std::shared_ptr<const RangeCells>> rangeCache_;
    void noteBlanks(std::uint64_t count);
};

// What a built-in function sees of its call.
class FunctionContext {
public:
    FunctionContext(TGridFormula& evaluator, const Node& node, const FunctionDef& def, Operand& result)
        : evaluator_(evaluator), node_(node), def_(def), result_(result) {}

    const FunctionDef& def() const { return def_; }
    QString name() const { return QString::fromLatin1(def_.name); }
    const LocaleSettings& locale() const { return evaluator_.locale(); }
    const Clock& clock() const { return evaluator_.clock(); }
    int col() const { return evaluator_.FCol; }
    int row() const { return evaluator_.FRow; }

    // Number lists: the items. Numbers shape: the arguments.
    std::span<const double> items;
    // Number lists whose function counts blank cells of ranges (as 0 or the blank mark): how many
    // there were, and where they stood among the items. They are not in items.
    std::uint64_t blanks = 0;
    std::span<const BlankRun> blankRuns;
    // The items with the blanks in their places, as 0 or the blank mark: only for lists known to be short.
    std::vector<double> itemsWithBlanks() const;
    // Values shape: the arguments as evaluated.
    std::span<const Operand> values;
    // One-argument shapes: the argument.
    double number = 0.0;
    QString text;

    // Custom shapes read their own arguments.
    int argCount() const { return node_.count; }
    void evalArg(int k, Operand& out);
    // Evaluates an argument whose errors are neither reported nor count as the formula's first error.
    void evalArgQuietly(int k, Operand& out, bool& failed);
    // Evaluates an argument with its errors recorded but not reported, and the cell not marked
    // (ISERROR); an error caught here still uses up the formula's one reported error. With
    // `type`, it receives the type of the first error caught (0 for none), and the formula's one
    // reported error is left to what follows (ERROR.TYPE reports an error of its own).
    void evalArgTrapped(int k, Operand& out, bool& failed, int* type = nullptr);
    // The cell an argument refers to when it is a cell reference, the first cell of a range, or a
    // defined name; false otherwise. grid is the sheet it is on.
    bool argReference(int k, TAdvSpreadGrid*& grid, int& col, int& row);
    // Records that the result depends on a cell found by argReference (its formula text or its
    // format), so that recalculation after an edit of that cell evaluates this formula again.
    void noteCellRead(TAdvSpreadGrid* grid, int col, int row);
    // The argument as written (spaces outside quotes removed); empty for a missing argument.
    QString argText(int k) const;
    bool argIsEmpty(int k) const;

    // Ranges read cell by cell. What an argument stands for: a range written in place or named,
    // one cell (a reference or a cell name), a range an expression yields (OFFSET, INDIRECT),
    // something else, or a range text that is not valid (out.text holds it; nothing reported).
    // For something else, value (when given) receives what the argument gave, evaluated once.
    enum class RangeArg { Range, Cell, Other, Invalid };
    RangeArg argRange(int k, RangeRef& out, Operand* value = nullptr);
    // A range text ("A1:B5", "Sheet2!A1:B5", "*|A1:B5"); false when it is not a valid range.
    bool rangeFromText(const QString& text, RangeRef& out);
    // The cells of a range, read as a formula reads them and recorded as read; nullptr when the
    // evaluation must first wait for cells of it that are not up to date (its result is discarded).
    std::shared_ptr<const RangeCells> readCells(const RangeRef& range);
    // One cell read as a reference reads it (recorded; stale cells awaited; error 4 outside the grid).
    void readCell(TAdvSpreadGrid* grid, int col, int row, Operand& out);
    // Records that the result depends on the cells of rect (their texts), as noteCellRead does for one.
    void noteRangeRead(TAdvSpreadGrid* grid, const GridRect& rect);
    // The text a condition argument gives: a cell reference, name or function call supplies its
    // value; anything else (a quoted text, a condition written as it is, a bare word) its text.
    QString conditionArg(int k);
    // The cells of a range operand (kind range) that hold something, column by column, each with
    // its place in the range and its value as a formula reads the cell; with asWritten a cell that
    // is not a formula gives its text as written, and a formula cell's text result stays a text.
    // cells receives the number of cells of the range (0 for a sheet that is not there). False,
    // with error 5 reported, when the operand is no valid range.
    bool readRange(const Operand& range, bool asWritten, const RangeCellVisitor& each, std::int64_t& cells);

    TAdvSpreadGrid& grid() const { return *evaluator_.grid_; }
    Workbook& workbook() const;
    // A random number in [0, 1) from the workbook's source.
    double random01() const;

    void setNumber(double d) { result_.setNumber(d, def_.result == ResultKind::Date ? OperandKind::Date : OperandKind::Number); }
    void setText(const QString& t) { result_.setText(t); }
    void setOperand(const Operand& o);
    // Reports an error of the call (at its closing parenthesis).
    void error(int type, const QString& extra = QString());

private:
    TGridFormula& evaluator_;
    const Node& node_;
    const FunctionDef& def_;
    Operand& result_;
};

}  // namespace tabulon
