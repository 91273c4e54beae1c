#include "test_support.h"

namespace tabulon::test {

QDateTime SheetFixture::fixedNow() { return QDateTime(QDate(2024, 3, 15), QTime(10, 30)); }

SheetFixture::SheetFixture(LocaleSettings locale)
    : clock_(std::make_shared<FixedClock>(fixedNow())),
      workbook_(std::make_unique<Workbook>(std::move(locale), clock_)) {
    sheet_ = addSheet(QStringLiteral("Sheet1"));
}

TAdvSpreadGrid* SheetFixture::addSheet(const QString& name) {
    TAdvSpreadGrid* grid = workbook_->AddSheet(name);
    grid->SetColCount(14);
    grid->SetRowCount(100);
    return grid;
}

Evaluation SheetFixture::eval(const QString& formula, int col, int row) { return evalIn(*sheet_, formula, col, row); }

Evaluation SheetFixture::evalIn(TAdvSpreadGrid& grid, const QString& formula, int col, int row) {
    Evaluation result;
    bool first = true;
    grid.OnFormulaErrorInfo = [&](TAdvSpreadGrid*, int, int, const QString&, int, int pos, int type) {
        if (!first) return;
        first = false;
        result.errorType = type;
        result.errorPos = pos;
        result.extra = grid.ExtraFormulaErrorInfo;
    };
    grid.SetCells(col, row, formula);
    grid.RecalcCell(col, row);
    grid.OnFormulaErrorInfo = nullptr;
    if (const auto record = grid.CalcRecordOf(col, row)) result.value = record->value;
    return result;
}

}  // namespace tabulon::test
