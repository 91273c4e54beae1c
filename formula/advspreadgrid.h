#pragma once

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QString>

#include "formula/cell_address.h"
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

    // ---- references ---------------------------------------------------------
    QString ModifyFormula(const QString& s, int ptx, int pty, int ofsx, int ofsy, int rngx, int rngy) const;
    // Copies the formula of one cell into another, relative parts shifted by the distance.
    void MoveFormula(GridCoord from, GridCoord to);

    // ---- calculation --------------------------------------------------------
    // Recalculates every formula cell of the grid.
    void Recalc();
    // Clears the cell's record and evaluates its formula into it.
    void RecalcCell(int col, int row);
    const CalcRecord* CalcRecordOf(int col, int row) const;
    CalcState CellCalcState(int col, int row) const;
    TGridFormula& Formula() { return *formula_; }

    // Records an error found while calculating (col, row) and announces it.
    void HandleError(int col, int row, const QString& extra, int errParam, int errPos, int errType);

    // ---- names ----------------------------------------------------------------
    std::vector<CellName> CellNameArr;
    const CellName* FindCellName(QStringView name) const;

    bool AutoRecalc = true;
    bool FollowSheetsRecalc = true;
    QString ExtraFormulaErrorInfo;

    std::function<void(TAdvSpreadGrid*)> OnBeforeRecalc;
    std::function<void(TAdvSpreadGrid*)> OnAfterRecalc;
    std::function<void(TAdvSpreadGrid*, int col, int row, const QString& message)> OnFormulaError;
    std::function<void(TAdvSpreadGrid*, int col, int row, const QString& errStr, int errParam, int errPos,
                       int errType)> OnFormulaErrorInfo;

private:
    bool readNumber(const QString& text, double& out) const;

    Workbook* workbook_;
    QString sheetName_;
    std::unique_ptr<TGridFormula> formula_;
    FormulaCell* calculating_ = nullptr;  // the cell whose formula is being evaluated
};

}  // namespace tabulon
