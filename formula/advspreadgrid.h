#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QString>

#include "formula/cell_address.h"
#include "formula/functions/libraries/math_lib.h"
#include "formula/sparklines.h"
#include "platform/advstringgrid.h"
#include "platform/cell_value.h"

namespace tabulon {

class TGridFormula;
class Workbook;

// Raised by the grid's value getters; the message is shown to the user as it stands.
class GridError : public std::runtime_error {
public:
    explicit GridError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A defined name: one cell or one range of the grid.
struct CellName {
    QString name;
    GridRect rect;
    bool isRange() const { return rect.left != rect.right || rect.top != rect.bottom; }
};

enum class CalcState { NotCalculated, Calculated, Error };

// A formula cell that a recalculation may not read yet: stale or not calculated, and not in
// progress (the cell being evaluated and those waiting for it are, and read as they are).
inline bool WaitsForEvaluation(const FormulaCell& cell) {
    return !(cell.recalcFlags & FormulaCell::kInProgress) &&
           ((cell.recalcFlags & FormulaCell::kStale) || !cell.hasRecord || !cell.calculated);
}

// One sheet: the cell store with the formula engine's side of it — addressing,
// formula detection, calculation records and the rewriting of references.
class TAdvSpreadGrid : public TAdvStringGrid {
public:
    TAdvSpreadGrid(Workbook* workbook, QString sheetName);
    ~TAdvSpreadGrid() override;

    Workbook* workbook() const { return workbook_; }
    const QString& SheetName() const { return sheetName_; }
    void SetSheetName(const QString& name) { sheetName_ = name; }

    // ---- addressing --------------------------------------------------------
    QString CellToName(int col, int row) const;
    std::pair<QString, QString> CellToNameEx(int col, int row) const;  // (row name, column name)
    GridCoord NameToCell(QStringView name) const;
    GridRect NameToRange(QStringView name, GridRect rect = {}) const;
    QString RangeToName(const GridRect& rect) const;
    std::array<QString, 4> RangeToNameEx(const GridRect& rect) const;

    // ---- cells ------------------------------------------------------------
    bool HasFormula(int col, int row) const;
    bool HasError(int col, int row) const;
    QString GetCellsEx(int col, int row) const { return Cells(col, row); }
    // Stores a raw text; a formula is calculated at once when AutoRecalc is on.
    void SetCellEx(int col, int row, const QString& text);
    // The cached value of a formula cell (0 without a record), or the cell's text read as a number.
    CellValue GetCalculatedValue(int col, int row) const;
    // As GetCalculatedValue, but calculates a formula cell first when needed; a text that
    // is not a number is returned as it is.
    CellValue GetCellValue(int col, int row);
    // A formula cell that keeps the value a file stored and is never recalculated: its function is
    // one this program does not compute. False when the cell holds no formula.
    bool SetStoredFormulaValue(int col, int row, const CellValue& value);
    bool HoldsStoredValue(int col, int row) const;

    // ---- references ---------------------------------------------------------
    QString ModifyFormula(const QString& s, int ptx, int pty, int ofsx, int ofsy, int rngx, int rngy) const;
    // Copies the formula of one cell into another, relative parts shifted by the distance.
    void MoveFormula(GridCoord from, GridCoord to);

    // ---- structure (grid_structure.cpp) --------------------------------------------
    // Whether the rectangle is ordered and lies inside the data cells of the sheet.
    bool RectInSheet(const GridRect& rect) const;
    // Whole rows and columns: names, cells with their properties, sizes and every formula of the
    // sheet follow. Refused (false, the sheet unchanged) when the index or count does not fit, the
    // sheet would grow past its limits or no data row or column would remain. A removal rewrites
    // the references to this sheet in every sheet as ShiftCells does (a reference to a removed cell
    // becomes #REF!, a range keeps what is left of it), listing other sheets' cells in otherSheets.
    struct OtherSheetEdit;
    bool InsertRows(int rowIndex, int count);
    bool RemoveRows(int rowIndex, int count, std::vector<OtherSheetEdit>* otherSheets = nullptr);
    bool InsertCols(int colIndex, int count);
    bool RemoveCols(int colIndex, int count, std::vector<OtherSheetEdit>* otherSheets = nullptr);
    // Empties the cells of the rectangle (clipped to the sheet) and deletes the names that start
    // in it; without ClearTextOnly it also removes their properties.
    void ClearRect(const GridRect& rect);
    bool ClearTextOnly = false;
    // Moves a cell's text as it stands and its format (alignment, font, colours) to another cell,
    // then clears the source.
    void MoveCell(GridCoord from, GridCoord to);
    // Inserts or deletes the block, the cells of its columns (rows for the sideways shifts) beyond
    // it moving along. References to the cells that moved follow them in every formula of the
    // workbook and in the sheet's names; the cells of other sheets rewritten are listed in
    // otherSheets with their texts before and after. False, the sheet unchanged, when the block
    // does not lie in the sheet or the sheet would grow past its limits.
    struct OtherSheetEdit {
        TAdvSpreadGrid* sheet;
        int col;
        int row;
        QString before;
        QString after;
    };
    bool ShiftCells(const CellShift& shift, std::vector<OtherSheetEdit>* otherSheets = nullptr);

    // ---- calculation --------------------------------------------------------
    // Brings every formula cell of the grid to its final value, whatever the layout: a cell is
    // evaluated after the cells it reads. After plain edits only the cells that depend on them (and
    // volatile ones) are evaluated again, with the same result as a full recalculation. Without a
    // time bound (the converter) every cell is reached, however long it takes.
    void Recalc(bool timeBound = true);
    // Clears the cell's record and evaluates its formula, then the cells that depend on it. What it
    // reads is brought up to date first: a stale or uncalculated formula cell is never read as its text.
    void RecalcCell(int col, int row);
    // Forgets what formulas read (rows or columns moved, names changed): the next Recalc is a full one.
    void InvalidateDependencies();
    // The first pass of a recalculation stops after this many milliseconds; the cells it did not
    // reach keep their previous results.
    int RecalcTimeLimitMs = 5000;
    // Recalculates when this grid is read from another sheet and has not been brought up to date
    // in the current recalculation.
    void RecalcForSheetRead();
    // The calculation record of a formula cell that has been evaluated, as it stands now.
    std::optional<CalcRecord> CalcRecordOf(int col, int row) const;
    CalcState CellCalcState(int col, int row) const;
    TGridFormula& Formula() { return *formula_; }

    // ---- function libraries ---------------------------------------------------------
    // The libraries the grid's formulas may call, asked before the built-in functions, and the
    // grids listed by name. Neither is owned; a binder that is destroyed leaves the grid without.
    TLibBinder* LibBinder() const { return libBinder_.Get(); }
    TGridBinder* GridBinder() const { return gridBinder_.Get(); }
    // Another binder, or a change of its list, changes what names mean: the next Recalc
    // evaluates every formula.
    void SetLibBinder(TLibBinder* binder) { libBinder_.Set(binder); }
    void SetGridBinder(TGridBinder* binder) { gridBinder_.Set(binder); }
    FreeNotifier& FreeNotice() const { return freeNotice_; }

    // Records an error found while calculating (col, row) and announces it.
    void HandleError(int col, int row, const QString& extra, int errParam, int errPos, int errType);

    // ---- names (cell_names.cpp) ---------------------------------------------------
    // The table in definition order; one entry per start cell.
    std::vector<CellName> CellNameArr;
    const CellName* FindCellName(QStringView name) const;
    // Adds an entry; a range when the end column is 0 or more (an end before the start, or none,
    // makes it a single cell). Returns its index.
    int CellNameAdd(const QString& name, int startCol, int startRow, int endCol, int endRow);
    bool CellNameDelete(int index);
    // The first entry whose name equals the trimmed text ignoring case, or -1.
    int CellNameIndexOf(QStringView text) const;
    // The name that starts at the cell and its index, or -1 (name emptied).
    int GetNameForCoord(int col, int row, QString& name) const;
    QString GetCellName(int col, int row) const;
    // The start cell of a name, or (-1, -1).
    GridCoord FindCoordFromCellName(QStringView name) const;
    // A name starting at (col, row) is renamed (and given the end) or, with an empty name,
    // deleted; otherwise a blank name does nothing (-1), a name that exists elsewhere moves here
    // and any other is added. Returns the entry's index.
    int SetCellName(int col, int row, int endRow, int endCol, const QString& name);
    int SetCellNameSimple(int col, int row, const QString& name) { return SetCellName(col, row, -1, -1, name); }
    // Deletes the names that start in the rectangle.
    void DeleteNamesStartingIn(const GridRect& rect);
    // Every use of the name in the formulas of the grid becomes the new text; texts inside
    // quotes, longer names and names of other sheets stay. Returns the number of cells rewritten.
    int ReplaceNameInFormulas(const QString& oldName, const QString& newText);
    // Counts every change of texts, structure and names, and every recalculation, so that what
    // is derived from the cells knows when to be worked out again.
    std::uint64_t ContentVersion() const { return contentVersion_; }

    // ---- in-cell graphs (sparklines.cpp) -----------------------------------------
    TSparkLinesArray SparkLines;
    void AddSparkLine(int acol, int arow, TSparkLineGraphType agraphtype, TSparkLinePointsArray apoints);
    int FindSparkLine(int acol, int arow) const;  // -1 when the cell has none
    void RemoveSparkLine(int acol, int arow);
    void ClearSparkLines();

    bool AutoRecalc = true;
    bool FollowSheetsRecalc = true;
    QString ExtraFormulaErrorInfo;

    std::function<void(TAdvSpreadGrid*)> OnBeforeRecalc;
    std::function<void(TAdvSpreadGrid*)> OnAfterRecalc;
    std::function<void(TAdvSpreadGrid*, int col, int row, const QString& message)> OnFormulaError;
    std::function<void(TAdvSpreadGrid*, int col, int row, const QString& errStr, int errParam, int errPos,
                       int errType)> OnFormulaErrorInfo;

protected:
    void CellChanged(int col, int row) override;
    void StructureChanged() override;

private:
    // Moves every stored cell of the rectangle by (dx, dy) with its properties; cells carried
    // outside the sheet are dropped. Texts move as they stand.
    void moveCellsBy(const GridRect& rect, int dx, int dy);
    // Rewrites the formulas of the rectangle with ModifyFormula.
    void rewriteFormulas(const GridRect& rect, int ptx, int pty, int ofsx, int ofsy);
    // Moves the names at or beyond the pivot line by count inserted lines.
    void shiftNames(bool rows, int pivot, int count);
    // Empties a deleted block with the names that start in it; returns those names.
    std::vector<QString> clearDeletedBlock(const GridRect& block);
    // After a deletion or a block shift: the sheet's names and every reference to the sheet in the
    // workbook follow the cells (ShiftCellsInFormula); the uses of deletedNames, and of the names
    // the shift cuts away, become #REF!.
    void followShift(const CellShift& shift, std::vector<QString> deletedNames, std::vector<OtherSheetEdit>* otherSheets);
    // Moves the texts and formats of one line of cells from `from` on by delta along the shift.
    void moveLine(bool vertical, int line, int from, int delta);
    struct RecalcState;
    bool readNumber(const QString& text, double& out) const;
    // Evaluates one formula cell into its record. In strict mode a cell that reads a stale formula
    // cell is left stale and false is returned; the cells it waits for are in the evaluator.
    bool evaluateCell(int col, int row, FormulaCell* f, bool strict);
    // Evaluates the stale cells of the list (and the stale or uncalculated cells they read first), in
    // column order; with timeBound it stops after RecalcTimeLimitMs.
    void evaluateInOrder(std::span<const GridCoord> cells, bool timeBound);
    void fullRecalc(bool timeBound);
    bool incrementalRecalc(const std::vector<GridCoord>& changed, bool timeBound);

    Workbook* workbook_;
    QString sheetName_;
    std::unique_ptr<TGridFormula> formula_;
    FormulaCell* calculating_ = nullptr;  // the cell whose formula is being evaluated
    GridCoord calculatingCell_;           // and where it is
    std::unique_ptr<RecalcState> recalc_;
    std::uint64_t contentVersion_ = 0;
    WeakRef<TLibBinder> libBinder_;
    std::uint64_t recalcLibraryStamp_ = 0;  // the binder's stamp at the last Recalc
    WeakRef<TGridBinder> gridBinder_;
    mutable FreeNotifier freeNotice_;
};

}  // namespace tabulon
