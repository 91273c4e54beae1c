#pragma once

#include <memory>

#include <QString>

#include "formula/advspreadgrid.h"
#include "formula/workbook.h"
#include "platform/clock.h"
#include "platform/locale_settings.h"

namespace tabulon::test {

// What evaluating one formula in a cell gave: the value and the first error reported.
struct Evaluation {
    CellValue value;
    int errorType = 0;
    int errorPos = 0;
    QString extra;
};

// A workbook with one sheet "Sheet1" of 100 rows and 14 columns, a fixed clock
// (2024-03-15 10:30) and the given locale.
class SheetFixture {
public:
    explicit SheetFixture(LocaleSettings locale = LocaleSettings::englishUS());

    Workbook& workbook() { return *workbook_; }
    TAdvSpreadGrid& sheet() { return *sheet_; }
    TAdvSpreadGrid* addSheet(const QString& name);

    // Puts the formula into a cell far from the data and calculates it.
    Evaluation eval(const QString& formula, int col = 12, int row = 90);
    Evaluation evalIn(TAdvSpreadGrid& grid, const QString& formula, int col, int row);

    static QDateTime fixedNow();

private:
    std::shared_ptr<FixedClock> clock_;
    std::unique_ptr<Workbook> workbook_;
    TAdvSpreadGrid* sheet_;
};

}  // namespace tabulon::test
