// Any text as a formula: parsing, evaluation (in two cells, so that a shared parse is used
// at another position), reference shifting and the recalculation of a sheet holding it must
// finish without a crash, a hang or undefined behaviour.
#include <cstdint>

#include <QString>

#include "formula/advspreadgrid.h"
#include "formula/cell_address.h"
#include "formula/workbook.h"
#include "platform/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tabulon;
    if (size > 4096) return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool german = size > 0 && (data[0] & 1);
    Workbook workbook(german ? LocaleSettings::german() : LocaleSettings::englishUS(),
                      std::make_shared<FixedClock>(QDateTime(QDate(2024, 1, 1), QTime(0, 0))));
    TAdvSpreadGrid* sheet = workbook.AddSheet(QStringLiteral("Sheet1"));
    TAdvSpreadGrid* other = workbook.AddSheet(QStringLiteral("My sheet"));
    for (TAdvSpreadGrid* g : {sheet, other}) {
        g->SetColCount(8);
        g->SetRowCount(20);
        g->AutoRecalc = false;
        g->SetCells(1, 1, QStringLiteral("12"));
        g->SetCells(1, 2, QStringLiteral("abc"));
        g->SetCells(2, 1, QStringLiteral("=A1*2"));
        g->SetCells(2, 2, QStringLiteral("*|A1:B2"));
    }
    sheet->CellNameArr.push_back(CellName{QStringLiteral("Rate"), GridRect{1, 1, 1, 1}});
    const QString formula = u'=' + text;
    sheet->SetCells(3, 3, formula);
    sheet->SetCells(3, 4, formula);
    other->SetCells(4, 4, QStringLiteral("=Sheet1!C3+1"));
    sheet->Recalc();
    other->Recalc();
    sheet->SetCells(1, 1, QStringLiteral("13"));
    sheet->Recalc();  // incremental
    (void)sheet->ModifyFormula(formula, 0, 2, 0, 3, 0, 3);
    (void)sheet->ModifyFormula(formula, 2, 0, -4, 0, -4, 0);
    (void)ShiftCellsInFormula(formula, CellShift{GridRect{2, 3, 2, 4}, true, false}, QStringLiteral("Sheet1"), true);
    (void)ShiftCellsInFormula(formula, CellShift{GridRect{1, 1, 3, 1}, false, true}, QStringLiteral("Sheet1"), false);
    return 0;
}
