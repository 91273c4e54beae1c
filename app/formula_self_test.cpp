/*
 * Checks a sheet of formula tests and writes the report texts for it. RunFormulaSelfTest first
 * finds the header row. It then compares, for each RESULT/TARGET column pair, the shown value of
 * every formula cell with the bracketed expected text beside it, counting passes and failures. The
 * values are compared as numbers rounded to hundredths when both read as numbers with the
 * workbook's decimal separator, and otherwise as text. The two report functions turn the counts
 * into message text, for one sheet or for totals over all sheets.
 */
#include "app/formula_self_test.h"

#include <cmath>
#include <vector>

#include "app/shell_rules.h"
#include "formula/advspreadgrid.h"
#include "formula/cell_display.h"
#include "formula/workbook.h"
#include "platform/number_text.h"

namespace tabulon {

namespace {

// The header row is looked for in rows 1 to 8 only.
constexpr int kHeaderSearchRows = 8;
// Failures past this many are still counted, but not shown.
constexpr int kShownFailures = 10;

// Numbers are written in general format with the locale's decimal separator, and date-times with
// the locale's format. Text is returned as it is, and an empty cell gives an empty string.
QString valueText(TAdvSpreadGrid& grid, int col, int row) {
    const LocaleSettings& locale = grid.workbook()->locale();
    const CellValue value = grid.GetCellValue(col, row);
    switch (value.type()) {
    case CellValue::Type::Number: return formatGeneral(value.toDouble(), locale.decimalSeparator);
    case CellValue::Type::DateTime: return FormatDateTimeValue(value.toDouble(), locale);
    case CellValue::Type::Text: return value.toText();
    case CellValue::Type::Empty: break;
    }
    return {};
}

// The locale's separator is turned into '.' before parsing, so with ',' the text "3,14" is read as
// "3.14".
bool readNumber(const QString& text, const LocaleSettings& locale, double& out) {
    QString t = text;
    if (locale.decimalSeparator != u'.') t.replace(locale.decimalSeparator, u'.');
    return parseDecimal(t, out);
}

// Hundredths, halves to even.
double hundredths(double value) { return std::nearbyint(value * 100.0); }

}  // namespace

// Row 0 and column 0 are never looked at. A header cell must read "RESULT" in any case and have
// the header colour. Without one, the result has hasTestData false and zero counts.
SelfTestResult RunFormulaSelfTest(TAdvSpreadGrid& grid, const CellColorFunction& colorOf, unsigned gridColor,
                                  const std::function<void(const QString&)>& showFailure) {
    SelfTestResult result;
    int headerRow = -1;
    // The test on headerRow stops the row search at the first match; the break only leaves the
    // column loop.
    for (int r = 1; r <= kHeaderSearchRows && r < grid.RowCount() && headerRow < 0; ++r) {
        for (int c = 1; c < grid.ColCount(); ++c) {
            if (grid.Cells(c, r).toUpper() == QStringLiteral("RESULT") && colorOf(c, r) == kSelfTestHeaderColor) {
                headerRow = r;
                break;
            }
        }
    }
    if (headerRow < 0) return result;
    result.hasTestData = true;

    const LocaleSettings& locale = grid.workbook()->locale();
    int shown = 0;
    // Every failure is counted, but only the first kShownFailures are passed on, and only when
    // showFailure is set.
    auto fail = [&](const QString& message) {
        ++result.failures;
        if (shown < kShownFailures && showFailure) {
            ++shown;
            showFailure(message);
        }
    };
    // Stopping one column early makes sure the TARGET column exists. A pair is skipped when its
    // RESULT header has the grid's own colour.
    for (int c = 1; c + 1 < grid.ColCount(); ++c) {
        if (grid.Cells(c, headerRow).toUpper() != QStringLiteral("RESULT") ||
            grid.Cells(c + 1, headerRow).toUpper() != QStringLiteral("TARGET") || colorOf(c, headerRow) == gridColor) {
            continue;
        }
        ++result.testedColumns;
        std::vector<int> rows;
        // Only formula cells at or below the header row are checked; constants in the column are
        // ignored.
        grid.store().forEachInColumn(c, [&](int r, const CellSlot& slot) {
            if (r >= headerRow && slot.kind == CellKind::Formula) rows.push_back(r);
        });
        for (int r : rows) {
            const QString value = valueText(grid, c, r).trimmed();
            const QString target = grid.Cells(c + 1, r).trimmed();
            // A target without a leading '[' and a later ']' is skipped, counting neither as a
            // pass nor as a failure. For example, "[12.5] note" gives the expected text "12.5".
            const qsizetype close = target.indexOf(u']', 1);
            if (!target.startsWith(u'[') || close < 0) continue;
            const QString expected = target.mid(1, close - 1).trimmed();
            const QString address = grid.CellToName(c, r);
            double a = 0, b = 0;
            if (readNumber(value, locale, a) && readNumber(expected, locale, b)) {
                // With hundredths, 1.234 and 1.23 both become 123 and pass, while 1.236 becomes
                // 124 and fails against 1.23.
                if (hundredths(a) == hundredths(b)) {
                    ++result.passes;
                } else {
                    fail(QStringLiteral("Fail at ") + address + QStringLiteral(" (") + value + QStringLiteral(" and ") +
                         expected + QStringLiteral(") - numbers"));
                }
            } else if (value == expected || (expected == QStringLiteral("ERR") && value == QStringLiteral("0"))) {
                ++result.passes;
            } else {
                fail(QStringLiteral("Fail at__ ") + address + QStringLiteral(" (") + value + QStringLiteral(" and ") +
                     expected + QStringLiteral(")"));
            }
        }
    }
    return result;
}

// Lines are separated by "\r\r". The counts are passes over tested columns, followed by either
// "All items tested okay" or the number that failed.
QString SheetSelfTestReport(const QString& sheetName, const SelfTestResult& result) {
    const QString head = QStringLiteral("Sheet: ") + sheetName + QStringLiteral("\r\r");
    if (!result.hasTestData) return head + QStringLiteral("Sheet does not have test data to verify.");
    const QString counts = QString::number(result.passes) + Plural(QStringLiteral(" item"), result.passes) +
                           QStringLiteral(" in ") + QString::number(result.testedColumns) +
                           Plural(QStringLiteral(" column"), result.testedColumns);
    if (result.failures == 0) return head + QStringLiteral("All items tested okay (") + counts + QStringLiteral(")");
    return head + counts + QStringLiteral(" tested okay (") + QString::number(result.failures) + QStringLiteral(" failed)");
}

// Uses the per-sheet wording with totals summed over sheets, counting sheets in place of columns.
QString AllSheetsSelfTestReport(int passes, int failures, int sheetsWithTestData) {
    const QString counts = QString::number(passes) + Plural(QStringLiteral(" item"), passes) + QStringLiteral(" in ") +
                           QString::number(sheetsWithTestData) + Plural(QStringLiteral(" sheet"), sheetsWithTestData);
    if (failures == 0) return QStringLiteral("Tested all sheets:\r\rAll items tested okay (") + counts + QStringLiteral(")");
    return QStringLiteral("Tested all sheets:\r\r") + counts + QStringLiteral(" tested okay (") +
           QString::number(failures) + QStringLiteral(" failed)");
}

}  // namespace tabulon
