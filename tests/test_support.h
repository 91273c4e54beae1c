#pragma once

#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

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

// A spreadsheet file (by default a flat one, .fods) converted to CSV by LibreOffice headless, by
// default comma-separated with values as computed (every digit, not as shown), in an en-US
// environment. missing: soffice is not installed; else ok with the CSV text, or error saying what
// failed. profileName names a profile kept between runs in the temporary folder, which spares
// LibreOffice most of its start-up.
struct LibreOfficeCsv {
    bool missing = false;
    bool ok = false;
    QString csv;
    QString error;
};
inline constexpr const char* kLibreOfficeValuesCsv =
    "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,false,false,false";
LibreOfficeCsv ConvertWithLibreOffice(const QByteArray& input, const QString& profileName,
                                      const QString& inputName = QStringLiteral("cases.fods"),
                                      const QString& filter = QString::fromLatin1(kLibreOfficeValuesCsv));

// One of our formulas as OpenFormula writes it in a flat spreadsheet's table:formula: references
// [.A1] and [.A1:.B2], ";" between arguments, texts left alone, escaped for XML.
QString OpenFormulaText(const QString& formula);
// A flat spreadsheet (.fods) of one table "Cases" holding the given table rows; calculationSettings
// are the attributes of its table:calculation-settings element, when not empty.
QByteArray FlatSpreadsheet(const QString& tableRows, const QString& calculationSettings = QString());
// The fields of each line of a CSV text (fields may be quoted, with "" for a quote).
std::vector<QStringList> CsvRows(const QString& csv);

}  // namespace tabulon::test
