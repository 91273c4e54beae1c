/*
 * Gives one sheet the formula engine's view of its cells. Addressing calls forward to the free
 * functions of cell_address, passing the grid's row count. The value getters either read a formula
 * cell's stored record or parse the cell text with the workbook's locale separators. Reference
 * rewriting hands ModifyFormula the sheet name and a lookup in the name table. The constructor
 * wires the engine's error callback, so an error raised while a cell is evaluated is stored as a
 * mark on that cell and announced through HandleError.
 */
#include "formula/advspreadgrid.h"

#include "formula/recalc_state.h"

#include "formula/formula_errors.h"
#include "formula/grid_formula.h"
#include "formula/value_reader.h"
#include "formula/workbook.h"
#include "platform/number_text.h"

namespace tabulon {

TAdvSpreadGrid::TAdvSpreadGrid(Workbook* workbook, QString sheetName)
    : workbook_(workbook),
      sheetName_(std::move(sheetName)),
      formula_(std::make_unique<TGridFormula>(this)),
      recalc_(std::make_unique<RecalcState>()) {
    // Errors are recorded only while calculating_ is set; outside an evaluation they leave no
    // mark. A negative position is stored as 1 so the mark stays non-zero, which HasError reads as
    // an error. The mark goes on calculatingCell_, while the announcement uses the engine's FCol
    // and FRow.
    formula_->FOnError = [this](int position, int type, const QString& extra) {
        if (!calculating_) return;
        const ErrorMark mark{position < 0 ? 1 : position, ErrorLength(type, extra)};
        store().setErrorMark(calculatingCell_.col, calculatingCell_.row, mark);
        HandleError(formula_->FCol, formula_->FRow, extra, 0, mark.position, type);
    };
}


QString TAdvSpreadGrid::CellToName(int col, int row) const { return tabulon::CellToName(col, row); }

// The pair is the reverse of the argument order: row number text first, column letters second.
std::pair<QString, QString> TAdvSpreadGrid::CellToNameEx(int col, int row) const {
    return {QString::number(row), ColumnLetters(col)};
}

GridCoord TAdvSpreadGrid::NameToCell(QStringView name) const { return tabulon::NameToCell(name, RowCount()); }

GridRect TAdvSpreadGrid::NameToRange(QStringView name, GridRect rect) const {
    return tabulon::NameToRange(name, RowCount(), rect);
}

QString TAdvSpreadGrid::RangeToName(const GridRect& rect) const { return tabulon::RangeToName(rect); }

std::array<QString, 4> TAdvSpreadGrid::RangeToNameEx(const GridRect& rect) const {
    return {ColumnLetters(rect.left), QString::number(rect.top), ColumnLetters(rect.right), QString::number(rect.bottom)};
}

bool TAdvSpreadGrid::HasFormula(int col, int row) const {
    return InGrid(col, row) && store().formula(col, row) != nullptr;
}

bool TAdvSpreadGrid::HasError(int col, int row) const {
    const FormulaCell* f = store().formula(col, row);
    // An error is detected here by a non-zero mark position, while CellCalcState tests the mark
    // length.
    return f && f->hasRecord && store().errorMark(col, row).position != 0;
}

std::optional<CalcRecord> TAdvSpreadGrid::CalcRecordOf(int col, int row) const {
    const FormulaCell* f = store().formula(col, row);
    if (!f || !f->hasRecord) return std::nullopt;
    CalcRecord record;
    record.calculated = f->calculated;
    record.value = store().formulaValue(*f);
    const ErrorMark mark = store().errorMark(col, row);
    record.errorPosition = mark.position;
    record.errorLength = mark.length;
    return record;
}

CalcState TAdvSpreadGrid::CellCalcState(int col, int row) const {
    const FormulaCell* f = store().formula(col, row);
    if (!f || !f->hasRecord) return CalcState::NotCalculated;
    if (store().errorMark(col, row).length != 0) return CalcState::Error;
    return f->calculated ? CalcState::Calculated : CalcState::NotCalculated;
}

void TAdvSpreadGrid::SetCellEx(int col, int row, const QString& text) {
    SetCells(col, row, text);
    // Recalculates only when the stored text turned out to be a formula, so plain values never
    // trigger evaluation here.
    if (AutoRecalc && HasFormula(col, row)) RecalcCell(col, row);
}

bool TAdvSpreadGrid::readNumber(const QString& text, double& out) const {
    const LocaleSettings& loc = workbook_->locale();
    return parseDecimal(NumberTextForParsing(text, loc.decimalSeparator, loc.thousandSeparator), out);
}

// Never evaluates anything. A formula cell without a record reads as 0, and so does an empty cell.
// A text-marked cell, or text that does not parse as a number in the workbook locale, throws
// GridError.
CellValue TAdvSpreadGrid::GetCalculatedValue(int col, int row) const {
    if (const FormulaCell* f = InGrid(col, row) ? store().formula(col, row) : nullptr) {
        return f->hasRecord ? store().formulaValue(*f) : CellValue::number(0);
    }
    const QString text = Cells(col, row);
    if (text.isEmpty()) return CellValue::number(0);
    double d = 0;
    if (IsMarkedText(text, workbook_->locale()) || !readNumber(text, d)) throw GridError(QStringLiteral("Cell does not contain a float value"));
    return CellValue::number(d);
}

CellValue TAdvSpreadGrid::GetCellValue(int col, int row) {
    if (FormulaCell* f = InGrid(col, row) ? store().formula(col, row) : nullptr) {
        // Evaluates first when the cell has no record or its record is not calculated, so the
        // returned value is never an unevaluated placeholder.
        if (!f->hasRecord || !f->calculated) RecalcCell(col, row);
        return store().formulaValue(*f);
    }
    const QString text = Cells(col, row);
    if (text.isEmpty()) return CellValue::number(0);
    // The marker character is dropped, so the value is the text after its first character.
    if (IsMarkedText(text, workbook_->locale())) return CellValue::text(text.mid(1));
    double d = 0;
    if (!readNumber(text, d)) return CellValue::text(text);
    return CellValue::number(d);
}

QString TAdvSpreadGrid::ModifyFormula(const QString& s, int ptx, int pty, int ofsx, int ofsy, int rngx, int rngy) const {
    // Defined names are found through FindCellName so they are not shifted like references, and
    // the locale's decimal separator keeps numbers from being read as references.
    return tabulon::ModifyFormula(s, ShiftParams{ptx, pty, ofsx, ofsy, rngx, rngy}, sheetName_,
                                  [this](const QString& name) { return FindCellName(name) != nullptr; },
                                  workbook_->locale().decimalSeparator);
}

void TAdvSpreadGrid::MoveFormula(GridCoord from, GridCoord to) {
    if (!HasFormula(from.col, from.row) || !InGrid(to.col, to.row)) return;
    const int dx = to.col - from.col;
    const int dy = to.row - from.row;
    // Thresholds of 0 let every relative part move, and both range corners move by the same
    // distance. Moving from (2, 3) to (4, 3) gives dx 2 and dy 0, so each relative reference moves
    // two columns right. If the source holds no formula or the target lies outside the grid,
    // nothing happens.
    SetCellEx(to.col, to.row, ModifyFormula(GetCellsEx(from.col, from.row), 0, 0, dx, dy, dx, dy));
}

void TAdvSpreadGrid::HandleError(int col, int row, const QString& extra, int errParam, int errPos, int errType) {
    const QString text = ErrorToString(errType);
    // OnFormulaError runs before ExtraFormulaErrorInfo is updated. Only OnFormulaErrorInfo sees
    // the new extra text in that field.
    if (OnFormulaError) OnFormulaError(this, col, row, text);
    ExtraFormulaErrorInfo = extra;
    if (OnFormulaErrorInfo) OnFormulaErrorInfo(this, col, row, text, errParam, errPos, errType);
}

// A linear, case-insensitive search that returns the first match. The pointer refers into
// CellNameArr and is invalidated when that vector changes.
const CellName* TAdvSpreadGrid::FindCellName(QStringView name) const {
    for (const CellName& n : CellNameArr) {
        if (QStringView(n.name).compare(name, Qt::CaseInsensitive) == 0) return &n;
    }
    return nullptr;
}

}  // namespace tabulon
