// Functions that find cells or build references: MATCH, LOOKUP, INDEX, OFFSET, INDIRECT, ADDRESS,
// ROWS, COLUMNS, COLRANGE.
#include <cmath>
#include <limits>

#include "formula/advspreadgrid.h"
#include "formula/cell_address.h"
#include "formula/formula_errors.h"
#include "formula/formula_tokens.h"
#include "formula/functions/conditions.h"
#include "formula/functions/function_support.h"
#include "formula/functions/function_table.h"
#include "formula/grid_formula.h"
#include "formula/workbook.h"

namespace tabulon {

namespace {

using functions::EditDistance;
using functions::LookupPattern;
using functions::readsAsNumber;
using functions::roundHalfEven;
using RangeArg = FunctionContext::RangeArg;

// Marks "no cell found". The finders return it in place of a place, and MATCH turns it into -1.
constexpr std::uint64_t kNotFound = std::numeric_limits<std::uint64_t>::max();

// An argument read as text: a number in its general form, the number 0 and the empty text as "".
QString argumentText(FunctionContext& c, int k) {
    // Evaluated with its errors reported. So a failing lookup value or INDIRECT text makes the
    // formula fail before any range is read.
    Operand value;
    c.evalArg(k, value);
    if (value.hasText) return WithoutMarks(value.text);
    return value.number == 0 ? QString() : formatGeneral(value.number, c.locale().decimalSeparator);
}

// The value of MATCH and LOOKUP: every double quote removed.
QString lookupValue(FunctionContext& c, int k) {
    QString value = argumentText(c, k);
    // Quotes are removed anywhere in the text, not only at its ends. So a"b is looked up as ab.
    value.remove(u'"');
    return value;
}

// The place of the first cell of the range that the pattern matches, blank cells included.
std::uint64_t firstMatch(const RangeCells& cells, const LookupPattern& pattern) {
    // Places count down each column first, then across. This is the order cellAt reverses.
    std::uint64_t found = kNotFound;
    // The indexed path only serves a non-empty literal pattern, so it never has to consider blank
    // cells. A wildcard or empty pattern falls through to the scan below.
    if (pattern.isLiteral() && cells.kept && !pattern.literal().isEmpty()) {
        // A range kept for the pass is looked up through its index, built once.
        const auto& index = cells.firstOfUpperText();
        const auto it = index.constFind(pattern.literal());
        return it == index.cend() ? kNotFound : cells.cells[it.value()].place;
    }
    // cells.cells holds the cells of the range that have contents. Blank cells are not in it and
    // are handled through firstBlank below.
    for (std::size_t k = 0; k < cells.cells.size(); ++k) {
        if (pattern.matches(cells.upperText(k))) {
            found = cells.cells[k].place;
            break;
        }
    }
    // A pattern that matches the empty text also matches blank cells. The earlier place of the
    // first matching content cell and the first blank cell wins. For example, content at place 5
    // and a blank at place 2 gives 2.
    if (pattern.matches(QString())) found = std::min(found, cells.firstBlank());
    // firstBlank returns at least size() when the range has no blank cell. So an unmatched search
    // never returns a place outside the range.
    return found < cells.size() ? found : kNotFound;
}

// The place of the cell nearest the value by edit distance; the first of equally near ones.
std::uint64_t closestMatch(const RangeCells& cells, const QString& value) {
    const QString upperValue = value.toUpper();
    std::uint64_t found = kNotFound;
    // The best distance so far is passed to EditDistance as a bound. Only a strictly smaller
    // distance replaces the current cell, so ties keep the earliest content cell.
    qsizetype best = std::numeric_limits<qsizetype>::max();
    for (std::size_t k = 0; k < cells.cells.size(); ++k) {
        const qsizetype d = EditDistance(upperValue, cells.upperText(k), best);
        if (d < best) {
            best = d;
            found = cells.cells[k].place;
        }
    }
    const std::uint64_t blank = cells.firstBlank();
    if (blank < cells.size()) {
        // A blank cell counts as the empty text. Its distance is the length of the value, capped
        // at kMaxMeasuredLength. It wins a tie only when its place comes before the content cell
        // found.
        const qsizetype d = std::min(upperValue.size(), functions::kMaxMeasuredLength);
        if (d < best || (d == best && blank < found)) found = blank;
    }
    return found;
}

// The cell at a place of a range.
GridCoord cellAt(const RangeRef& range, std::uint64_t place) {
    // For a range three rows high, place 4 is one column right (4 / 3 = 1) and one row down (4 % 3
    // = 1) from the top left cell.
    const std::uint64_t height = std::uint64_t(range.height());
    return GridCoord{range.rect.left + int(place / height), range.rect.top + int(place % height)};
}

void match(FunctionContext& c) {
    const int n = c.argCount();
    if (n < 2 || n > 3) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in MATCH"));
        return;
    }
    const QString value = lookupValue(c, 0);
    RangeRef range;
    // The range is parsed before the mode. A bad range is reported even when the mode is also bad.
    const RangeArg kind = c.argRange(1, range);
    if (kind == RangeArg::Invalid) {
        c.error(kErrInvalidRangeReference, QStringLiteral("in MATCH: \"") + range.text + u'"');
        return;
    }
    bool closest = false;
    if (n == 3 && !c.argIsEmpty(2)) {
        Operand mode;
        c.evalArg(2, mode);
        // The third argument must be the number 0 or 1. A text such as "TRUE" is refused. 1 asks
        // for the closest cell by edit distance instead of a pattern match.
        if (mode.hasText || (mode.number != 0 && mode.number != 1)) {
            c.error(kErrInvalidValue, QStringLiteral("in MATCH: param 3 must be TRUE (1) or FALSE (0)"));
            return;
        }
        closest = mode.number == 1;
    }
    // A valid argument that is not a range, such as a single cell, finds nothing and gives -1
    // rather than an error.
    if (kind != RangeArg::Range) {
        c.setNumber(-1);
        return;
    }
    const auto cells = c.readCells(range);
    // When the cells cannot be read, the result is left to whatever readCells reported.
    if (!cells) return;
    const std::uint64_t place =
        closest ? closestMatch(*cells, value) : firstMatch(*cells, LookupPattern(value, c.locale()));
    // The place is 0-based, so the first cell of the range gives 1.
    c.setNumber(place == kNotFound ? -1 : double(place) + 1);
}

void lookup(FunctionContext& c) {
    if (c.argCount() != 3) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in LOOKUP"));
        return;
    }
    const QString value = lookupValue(c, 0);
    RangeRef searched, results;
    const RangeArg searchedKind = c.argRange(1, searched);
    if (searchedKind == RangeArg::Invalid) {
        c.error(kErrInvalidRangeReference, QStringLiteral("in LOOKUP: \"") + searched.text + u'"');
        return;
    }
    const RangeArg resultsKind = c.argRange(2, results);
    if (resultsKind == RangeArg::Invalid) {
        c.error(kErrInvalidRangeReference, QStringLiteral("in LOOKUP: \"") + results.text + u'"');
        return;
    }
    // If either argument is a valid non-range, the result is the empty text, not an error.
    if (searchedKind != RangeArg::Range || resultsKind != RangeArg::Range) {
        c.setText(QString());
        return;
    }
    const auto cells = c.readCells(searched);
    if (!cells) return;
    // The place found in the searched range picks the cell at the same place in the results range,
    // using the results range's own height. Results smaller than the place give the empty text.
    const std::uint64_t place = firstMatch(*cells, LookupPattern(value, c.locale()));
    if (place == kNotFound || place >= results.size()) {
        c.setText(QString());
        return;
    }
    const GridCoord at = cellAt(results, place);
    Operand found;
    c.readCell(results.grid, at.col, at.row, found);
    // LOOKUP always answers with text, a number in its general form.
    c.setText(found.hasText ? WithoutMarks(found.text) : formatGeneral(found.number, c.locale().decimalSeparator));
}

// A whole number from an argument: a number, or a text that reads as one. False when it is neither.
bool wholeArg(FunctionContext& c, int k, double& out) {
    // An omitted argument counts as 0, and so does a text of only spaces. Callers that must tell
    // an omitted argument apart check argIsEmpty themselves.
    if (c.argIsEmpty(k)) {
        out = 0;
        return true;
    }
    Operand value;
    c.evalArg(k, value);
    if (value.hasText) {
        const QString text = WithoutMarks(value.text).trimmed();
        if (text.isEmpty()) {
            out = 0;
            return true;
        }
        if (!readsAsNumber(text, c.locale(), out)) return false;
    } else {
        out = value.number;
    }
    // The value must be whole and below 1e9 in size, so 2.5 or 1e10 fails. This also keeps the
    // later sums within int range.
    return std::isfinite(out) && out == std::trunc(out) && std::fabs(out) < 1e9;
}

// Sets the result to a cell's value: a number when it reads as one.
void setCellValue(FunctionContext& c, const Operand& value) {
    if (!value.hasText) {
        c.setNumber(value.number);
        return;
    }
    const QString text = WithoutMarks(value.text);
    double number = 0;
    // A text cell that reads as a number is returned as that number. Any other text keeps its
    // operand, marks included.
    if (readsAsNumber(text, c.locale(), number)) c.setNumber(number);
    else c.setOperand(value);
}

void index(FunctionContext& c) {
    const int n = c.argCount();
    if (n < 2 || n > 3) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in INDEX"));
        return;
    }
    RangeRef range;
    const RangeArg kind = c.argRange(0, range);
    if (kind != RangeArg::Range && kind != RangeArg::Cell) {
        c.error(kErrInvalidRangeReference, QStringLiteral("in INDEX: \"") + range.text + u'"');
        return;
    }
    Operand arg;
    c.evalArg(1, arg);
    // A text row counts as 0 and is refused. NaN also fails the test !(row >= 1).
    const double row = arg.hasText ? 0 : std::trunc(arg.number);
    if (!(row >= 1)) {
        c.error(kErrInvalidValue, QStringLiteral("in INDEX: row must be greater than 0"));
        return;
    }
    double col = 1;
    if (n == 3 && !c.argIsEmpty(2)) {
        c.evalArg(2, arg);
        col = arg.hasText ? 0 : std::trunc(arg.number);
        if (!(col >= 1)) {
            c.error(kErrInvalidValue, QStringLiteral("in INDEX: column must be greater than 0"));
            return;
        }
    } else if (range.width() > 1) {
        c.error(kErrInvalidParameterCount, QStringLiteral("param 3 (Column) required for the given range"));
        return;
    }
    // Beyond the range is allowed: the cell at that offset is read (outside the grid is error 4).
    const double targetCol = double(range.rect.left) + col - 1;
    const double targetRow = double(range.rect.top) + row - 1;
    const int limit = std::numeric_limits<int>::max();
    Operand value;
    // Coordinates beyond int are clamped to the largest int before reading, not wrapped.
    c.readCell(range.grid, targetCol < limit ? int(targetCol) : limit, targetRow < limit ? int(targetRow) : limit, value);
    setCellValue(c, value);
}

void offset(FunctionContext& c) {
    const int n = c.argCount();
    if (n < 3 || n > 5) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in OFFSET"));
        return;
    }
    RangeRef range;
    const RangeArg kind = c.argRange(0, range);
    if (kind == RangeArg::Invalid) {
        c.error(kErrInvalidRangeReference, QStringLiteral("in OFFSET, \"") + range.text + u'"');
        return;
    }
    if (kind != RangeArg::Range) {
        c.error(kErrInvalidRangeReference, QStringLiteral("param 1"));
        return;
    }
    // The four moves are rows, columns, height and width, taken from arguments 2 to 5.
    double moves[4] = {0, 0, 0, 0};
    for (int k = 1; k < n; ++k) {
        const bool ok = wholeArg(c, k, moves[k - 1]);
        // An explicitly given height or width must be at least 1. On failure the argument is
        // evaluated again so its text can be shown in the message.
        if (!ok || (k >= 3 && !c.argIsEmpty(k) && moves[k - 1] <= 0)) {
            Operand shown;
            c.evalArg(k, shown);
            c.error(kErrInvalidValue, QStringLiteral("param") + QString::number(k + 1) + QStringLiteral(" - \"") +
                                          functions::operandText(shown).remove(kEmptyTextMark) + u'"');
            return;
        }
    }
    const double left = range.rect.left + moves[1];
    const double top = range.rect.top + moves[0];
    // Without a width the range keeps its own width, shifted. With one, it spans that many columns
    // from the new left edge.
    const double right = n >= 5 && !c.argIsEmpty(4) ? left + moves[3] - 1 : range.rect.right + moves[1];
    const double bottom = n >= 4 && !c.argIsEmpty(3) ? top + moves[2] - 1 : range.rect.bottom + moves[0];
    const TAdvSpreadGrid& grid = c.grid();
    // Only indexes 1 to count-1 are inside the grid, so index 0 is out of range for rows and
    // columns.
    auto inside = [](double v, int count) { return v >= 1 && v <= count - 1; };
    if (!inside(left, grid.ColCount()) || !inside(right, grid.ColCount()) || !inside(top, grid.RowCount()) ||
        !inside(bottom, grid.RowCount())) {
        c.error(kErrInvalidValue, QStringLiteral("Offset values go out of range"));
        return;
    }
    Operand result;
    // For range B2:C3, OFFSET(range, 1, 2) gives left 4, top 3, right 5, bottom 4. The result is a
    // range operand with the original sheet qualifier, not a value.
    result.setText(range.qualifier + RangeToName(GridRect{int(left), int(top), int(right), int(bottom)}),
                   OperandKind::Range);
    c.setOperand(result);
}

// R<row>C<col> with positive whole numbers, as an A1 name; empty when it is not one.
QString r1c1ToA1(const QString& text) {
    const QString upper = text.toUpper();
    if (!upper.startsWith(u'R')) return QString();
    const qsizetype cAt = upper.indexOf(u'C');
    // The C must have at least one character between it and the R, and at least one after it.
    if (cAt < 2 || cAt + 1 >= upper.size()) return QString();
    bool rowOk = false, colOk = false;
    const int row = upper.mid(1, cAt - 1).toInt(&rowOk);
    const int col = upper.mid(cAt + 1).toInt(&colOk);
    // toInt accepts a leading plus sign, which is refused explicitly. Zero and negative numbers
    // fail the tests row < 1 and col < 1.
    if (!rowOk || !colOk || row < 1 || col < 1 || upper[1] == u'+' || upper[cAt + 1] == u'+') return QString();
    const QString letters = ColumnLetters(col);
    return letters.isEmpty() ? QString() : letters + QString::number(row);
}

void indirect(FunctionContext& c) {
    const int n = c.argCount();
    if (n < 1 || n > 2) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in INDIRECT"));
        return;
    }
    QString text = argumentText(c, 0).trimmed();
    if (n == 2 && !c.argIsEmpty(1)) {
        Operand style;
        c.evalArg(1, style);
        // 1 and -1 both keep the text as an A1 reference. 0 converts an R1C1 text first, so "R3C2"
        // becomes the A1 name of row 3, column 2.
        if (style.hasText || (style.number != 1 && style.number != -1 && style.number != 0)) {
            c.error(kErrInvalidValue, QStringLiteral("in INDIRECT, param 2 - \"") +
                                          functions::operandText(style).remove(kEmptyTextMark) +
                                          QStringLiteral("\" - Must be TRUE or FALSE (1 or 0)"));
            return;
        }
        if (style.number == 0) {
            const QString a1 = r1c1ToA1(text);
            if (a1.isEmpty()) {
                c.error(kErrInvalidValue, QStringLiteral("in INDIRECT, param 1 - \"") + text + u'"');
                return;
            }
            text = a1;
        }
    }
    auto invalid = [&] { c.error(kErrInvalidValue, QStringLiteral("in INDIRECT, param 1 - \"") + text + u'"'); };
    const ReferenceToken ref = ReadReferenceToken(text);
    // A range text is checked by rangeFromText and returned as typed, as a range operand. It is
    // not read here.
    if (ref.shape == ReferenceToken::Shape::Range) {
        RangeRef range;
        if (!c.rangeFromText(text, range)) {
            invalid();
            return;
        }
        Operand result;
        result.setText(text, OperandKind::Range);
        c.setOperand(result);
        return;
    }
    TAdvSpreadGrid* grid = &c.grid();
    if (ref.qualified) grid = c.workbook().FindSheet(ref.sheet);
    // An unknown sheet is refused. In SafeMode, a sheet other than the formula's own is refused
    // too.
    if (!grid || (grid != &c.grid() && c.workbook().SafeMode)) {
        invalid();
        return;
    }
    GridRect cell;
    if (ref.shape == ReferenceToken::Shape::Cell) {
        cell = GridRect{ref.first.col, ref.first.row, ref.first.col, ref.first.row};
    } else if (const CellName* name = grid->FindCellName(text.mid(ref.partStart))) {
        if (name->isRange()) {
            Operand result;
            result.setText(text.left(ref.partStart) + RangeToName(name->rect), OperandKind::Range);
            c.setOperand(result);
            return;
        }
        cell = name->rect;
    } else {
        invalid();
        return;
    }
    if (!grid->InGrid(cell.left, cell.top)) {
        invalid();
        return;
    }
    Operand value;
    // A single cell or single-cell name is read, and its value is returned rather than a
    // reference.
    c.readCell(grid, cell.left, cell.top, value);
    c.setOperand(value);
}

void address(FunctionContext& c) {
    const double row = c.items[0];
    const double col = c.items[1];
    // Only whole columns from 1 to 702 get letters. The row must be whole and between 1 and 1e9.
    const QString letters = col == std::trunc(col) && col >= 1 && col <= 702 ? ColumnLetters(int(col)) : QString();
    if (letters.isEmpty() || !(row >= 1 && row <= 1e9) || row != std::trunc(row)) {
        c.error(kErrInvalidValue, QStringLiteral("in ADDRESS"));
        return;
    }
    // Always an absolute reference. ADDRESS(5, 3) gives "$", the letters of column 3, then "$5".
    c.setText(u'$' + letters + u'$' + QString::number(qint64(row)));
}

void rowsOrColumns(FunctionContext& c, bool rows) {
    RangeRef range;
    // Any argument count other than one is treated like a non-reference and gets the same message.
    const RangeArg kind = c.argCount() == 1 ? c.argRange(0, range) : RangeArg::Other;
    if (kind != RangeArg::Range && kind != RangeArg::Cell) {
        c.error(kErrInvalidValue, rows ? QStringLiteral("in ROWS. Param must be a valid cell reference or range")
                                       : QStringLiteral("in COLUMNS. Param must be a valid cell reference or range"));
        return;
    }
    c.setNumber(double(rows ? range.height() : range.width()));
}

void rowsFunction(FunctionContext& c) { rowsOrColumns(c, true); }
void columnsFunction(FunctionContext& c) { rowsOrColumns(c, false); }

// COLRANGE (rownumber [, sourcecolumn] [, rangecolumn]): the rows of the block of non-blank cells
// of the source column around the row, as a range of the range column.
void colRange(FunctionContext& c) {
    const int n = c.argCount();
    if (n < 1 || n > 3) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in COLRANGE"));
        return;
    }
    TAdvSpreadGrid& grid = c.grid();
    Operand rowArg;
    c.evalArg(0, rowArg);
    double rowNumber = 0;
    const bool rowReads = !rowArg.hasText || readsAsNumber(WithoutMarks(rowArg.text).trimmed(), c.locale(), rowNumber);
    if (!rowArg.hasText) rowNumber = rowArg.number;
    rowNumber = roundHalfEven(rowNumber);
    const int lastRow = grid.RowCount() - 1;
    if (!rowReads || !(rowNumber >= 1 && rowNumber <= lastRow)) {
        c.error(kErrInvalidValue, QStringLiteral("in COLRANGE : \"") +
                                      functions::operandText(rowArg).remove(kEmptyTextMark) +
                                      QStringLiteral("\" - invalid row number"));
        c.setText(QString());
        return;
    }
    // Both the source column and the range column default to the column of the formula's cell.
    int columns[2] = {c.col(), c.col()};
    for (int k = 1; k < n && k < 3; ++k) {
        if (c.argIsEmpty(k)) continue;
        // The column is given as letters. Any non-letter character, including a digit, is refused.
        const QString letters = c.conditionArg(k).trimmed();
        for (QChar ch : letters) {
            if (!ch.isLetter()) {
                c.error(kErrInvalidValue, QStringLiteral("in COLRANGE : \"") + letters +
                                              QStringLiteral("\" (not an alphabetic string)"));
                c.setText(QString());
                return;
            }
        }
        const int col = ColumnIndex(letters);
        if (col < 1 || col >= grid.ColCount()) {
            c.error(kErrInvalidValue, QStringLiteral("in COLRANGE : \"") + letters + QStringLiteral("\" - invalid column"));
            c.setText(QString());
            return;
        }
        columns[k - 1] = col;
    }
    const int source = columns[0];
    const int target = columns[1];
    // The formula's own cell counts as blank. Its own value then never takes part in the block it
    // computes.
    const bool ownColumn = source == c.col() || target == c.col();
    // The whole source column is registered as read, because the block's extent depends on every
    // cell in it.
    c.noteRangeRead(&grid, GridRect{source, 1, source, lastRow});
    auto blank = [&](int row) { return (ownColumn && row == c.row()) || !grid.store().find(source, row); };
    int row = int(rowNumber);
    while (row < lastRow && blank(row)) ++row;
    int first = row;
    while (first > 1 && !blank(first - 1)) --first;
    int last = first;
    while (last < lastRow && !blank(last + 1)) ++last;
    // Only an entirely blank column from the row down still ends on a blank cell, which is an
    // error.
    if (blank(last)) {
        c.error(kErrInvalidValue, QStringLiteral("in COLRANGE"));
        c.setText(QString());
        return;
    }
    const QString letters = ColumnLetters(target);
    Operand result;
    // The rows found are applied to the range column, which may differ from the scanned column.
    result.setText(letters + QString::number(first) + u':' + letters + QString::number(last), OperandKind::Range);
    c.setOperand(result);
}

// The function reads its own arguments. The remaining FunctionDef fields keep their defaults.
constexpr FunctionDef custom(const char* name, FunctionBody body, ResultKind result = ResultKind::Number) {
    return FunctionDef{name, ArgShape::Custom, result, body};
}

const FunctionDef kLookup[] = {
    custom("MATCH", match),
    custom("LOOKUP", lookup, ResultKind::Text),
    custom("INDEX", index),
    custom("OFFSET", offset),
    custom("INDIRECT", indirect),
    {"ADDRESS", ArgShape::Numbers, ResultKind::Text, address, ListItem::Zero, ListItem::Zero, false, false, false, 2, 2},
    custom("ROWS", rowsFunction),
    custom("COLUMNS", columnsFunction),
    custom("COLRANGE", colRange),
};

}  // namespace

// The span refers to the static table, which lives for the whole program.
std::span<const FunctionDef> LookupFunctions() { return kLookup; }

}  // namespace tabulon
