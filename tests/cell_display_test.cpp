/*
 * Checks how numbers, dates and cells are turned into shown text. FormatFloat takes a printf-like
 * format with f, n, m, e and g conversions and applies the locale's separators and currency, while
 * a format it cannot use falls back to the general form. FormatDateTimeValue and
 * FormatDateTimePattern render day serials through the locale's patterns and names.
 * CellDisplayText chooses, per cell, between the formula text, an error text, a calculated result
 * under CellFormat, and a plain number that only a FloatFormatHook may reformat.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "formula/cell_display.h"
#include "formula/value_reader.h"
#include "test_support.h"

namespace tabulon {
namespace {

struct FormatCase {
    const char* format;
    double value;
    const char* expected;
};

TEST(FormatFloat, EnglishFormats) {
    const LocaleSettings us = LocaleSettings::englishUS();
    // Precision under e counts significant digits, so 12345 under %.3e keeps 1.23. A width pads on
    // the left, and a minus flag pads on the right.
    const FormatCase cases[] = {
        {"%.2f", 3.14159, "3.14"},
        {"%.2f", 2.675, "2.68"},          // rounded as written, not as the nearest double below
        {"%.2f", 0.125, "0.13"},          // a tie goes away from zero
        {"%.2f", 9.995, "10.00"},         // carry into a new digit
        {"%.1f", 0.05, "0.1"},
        {"%.0f", 2.5, "3"},
        {"%.0f", -0.4, "0"},              // no negative zero
        {"%.2f", -0.001, "0.00"},
        {"%.2f", -1234.5, "-1234.50"},
        {"%.3f", 0.1 + 0.2, "0.300"},
        {"%f", 7, "7.00"},                // two decimals without a precision
        {"%.2f", 1e20, "100000000000000000000.00"},
        {"%n", 1234567.891, "1,234,567.89"},
        {"%n", 14, "14.00"},
        {"%.0n", 999.5, "1,000"},
        {"%.0n", 123, "123"},
        {"%.0n", -1234567, "-1,234,567"},
        {"%.2m", 14, "$14.00"},
        {"%.2m", -1234.5, "-$1,234.50"},
        {"%m", 0.5, "$0.50"},
        {"%8.1f", 3.25, "     3.3"},
        {"%-6.1f|", 1, "1.0   |"},
        {"%.2f EUR", 5, "5.00 EUR"},
        {"100%%: %.0f", 7, "100%: 7"},
        {"%.2N", 1000, "1,000.00"},       // conversion letters in either case
        {"%.3e", 12345, "1.23E+004"},
        {"%.3e", -0.00012, "-1.20E-004"},
        {"%g", 0.5, "0.5"},
        {"%d", 5, "5"},                   // unknown conversion: the general form
        {"%.2f %.2f", 1.5, "1.5"},        // two conversions for one number: the general form
        {"no conversion", 2, "2"},
        {"%.", 2, "2"},
    };
    // The streamed format and value name the failing case.
    for (const FormatCase& c : cases) {
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value, us), QString::fromUtf8(c.expected))
            << c.format << " " << c.value;
    }
}

TEST(FormatFloat, GermanSeparatorsAndCurrency) {
    const LocaleSettings de = LocaleSettings::german();
    EXPECT_EQ(FormatFloat(u"%n", 1234.5, de), QStringLiteral("1.234,50"));
    EXPECT_EQ(FormatFloat(u"%.2f", -0.5, de), QStringLiteral("-0,50"));
    // The German currency sign follows the number after a space instead of leading it.
    EXPECT_EQ(FormatFloat(u"%.2m", 1234.5, de), QString(QStringLiteral("1.234,50 ") + de.currencySymbol));
    // With two significant digits, 1500 becomes 1,5, and the exponent is written with three
    // digits.
    EXPECT_EQ(FormatFloat(u"%.2e", 1500, de), QStringLiteral("1,5E+003"));
}

TEST(FormatFloat, NonFiniteValuesAndHugePrecision) {
    const LocaleSettings us = LocaleSettings::englishUS();
    EXPECT_EQ(FormatFloat(u"%.2f", std::numeric_limits<double>::quiet_NaN(), us), QStringLiteral("NAN"));
    EXPECT_EQ(FormatFloat(u"%.2n", -std::numeric_limits<double>::infinity(), us), QStringLiteral("-INF"));
    // A hostile precision or width is bounded, not allocated.
    const QString wide = FormatFloat(u"%.999999999f", 1, us);
    // The precision is capped: "1." plus thirty decimals makes 32 characters.
    EXPECT_EQ(wide.size(), 32);
    EXPECT_TRUE(wide.startsWith(QStringLiteral("1.000")));
    // The width is capped, so padding and digits together come to 255 characters.
    EXPECT_EQ(FormatFloat(u"%99999999.0f", 1, us).size(), 255);
    // The smallest and largest doubles still format.
    EXPECT_EQ(FormatFloat(u"%.2f", 5e-324, us), QStringLiteral("0.00"));
    // The largest double has 309 integer digits, and all of them are written out rather than
    // switched to an exponent.
    EXPECT_EQ(FormatFloat(u"%.0f", 1.7976931348623157e308, us).size(), 309);
}

TEST(FormatDateTime, PatternsUseTheLocaleSettings) {
    LocaleSettings loc = LocaleSettings::englishUS();
    loc.shortDateFormat = QStringLiteral("M/d/yyyy");
    loc.shortTimeFormat = QStringLiteral("h:mm AP");
    const double day = DateToSerial(QDate(2024, 3, 5));
    EXPECT_EQ(FormatDateTimeValue(day, loc), QStringLiteral("3/5/2024"));  // midnight: no time
    // 0.75 of a day is 18:00, which the h:mm AP pattern shows as 6:00 PM.
    EXPECT_EQ(FormatDateTimeValue(day + 0.75, loc), QStringLiteral("3/5/2024 6:00 PM"));
    // Half an hour past midnight falls in hour 0, which the 12-hour pattern shows as 12.
    EXPECT_EQ(FormatDateTimeValue(day + 0.5 / 24, loc), QStringLiteral("3/5/2024 12:30 AM"));

    LocaleSettings de = LocaleSettings::german();
    de.shortDateFormat = QStringLiteral("dd.MM.yy");
    de.shortTimeFormat = QStringLiteral("HH:mm");
    EXPECT_EQ(FormatDateTimeValue(day + 0.75, de), QStringLiteral("05.03.24 18:00"));

    // Quoted text stays literal, and H shows hour 0 without padding.
    EXPECT_EQ(FormatDateTimePattern(day, u"dddd, d. MMMM yyyy 'at' H", de),
              QString(de.longDayNames[2] + QStringLiteral(", 5. ") + de.longMonthNames[2] + QStringLiteral(" 2024 at 0")));
    // 23:59:59.9996 rounds to the next day rather than showing 24:00.
    EXPECT_EQ(FormatDateTimePattern(day + 0.999999999, u"d HH:mm", de), QStringLiteral("6 00:00"));
    // The display falls back to the number's general form.
    EXPECT_EQ(FormatDateTimeValue(1e12, loc), QStringLiteral("1000000000000"));  // no such date
}

// Each test gets a fresh sheet and default display options.
class CellDisplayTest : public ::testing::Test {
protected:
    test::SheetFixture fixture;
    TAdvSpreadGrid& grid = fixture.sheet();
    CellDisplayOptions options;

    // Uses the fixture's current options, so a test can change them between calls.
    QString show(int col, int row, const FloatFormatHook& hook = {}) {
        return CellDisplayText(grid, col, row, options, hook);
    }
};

TEST_F(CellDisplayTest, FormulaResultsUseTheCellFormat) {
    grid.SetCellEx(1, 1, QStringLiteral("=2+3*4"));
    options.CellFormat = QStringLiteral("%n");
    EXPECT_EQ(show(1, 1), QStringLiteral("14.00"));
    options.CellFormat = QStringLiteral("%.0f");
    EXPECT_EQ(show(1, 1), QStringLiteral("14"));
    options.ShowFormula = true;
    EXPECT_EQ(show(1, 1), QStringLiteral("=2+3*4"));
}

TEST_F(CellDisplayTest, AnUncalculatedFormulaIsCalculatedForDisplay) {
    grid.SetCells(2, 3, QStringLiteral("=10/4"));
    ASSERT_EQ(grid.CellCalcState(2, 3), CalcState::NotCalculated);
    // The display itself triggers the calculation, as the state check after it confirms.
    EXPECT_EQ(show(2, 3), QStringLiteral("2.50"));
    EXPECT_EQ(grid.CellCalcState(2, 3), CalcState::Calculated);

    // ShowFormula shows the text and calculates nothing.
    grid.SetCells(2, 4, QStringLiteral("=1+1"));
    options.ShowFormula = true;
    EXPECT_EQ(show(2, 4), QStringLiteral("=1+1"));
    EXPECT_EQ(grid.CellCalcState(2, 4), CalcState::NotCalculated);
}

TEST_F(CellDisplayTest, ErrorsShowTheFormulaOrTheErrorText) {
    grid.SetCellEx(1, 2, QStringLiteral("=1/0"));
    // By default an error result shows the formula text. edErrorText shows Error until ErrorText
    // supplies another string.
    EXPECT_EQ(show(1, 2), QStringLiteral("=1/0"));
    options.ErrorDisplay = ErrorDisplayMode::edErrorText;
    EXPECT_EQ(show(1, 2), QStringLiteral("Error"));
    options.ErrorText = QStringLiteral("#DIV");
    EXPECT_EQ(show(1, 2), QStringLiteral("#DIV"));
}

TEST_F(CellDisplayTest, TextAndDateResults) {
    grid.SetCellEx(1, 1, QStringLiteral("=\"abc\""));
    EXPECT_EQ(show(1, 1), QStringLiteral("abc"));
    grid.SetCellEx(1, 2, QStringLiteral("=NOW()"));
    ASSERT_TRUE(grid.CalcRecordOf(1, 2)->value.isDateTime());
    const QString now = show(1, 2);
    // The fixture's fixed clock makes the expected text repeatable.
    EXPECT_EQ(now, FormatDateTimeValue(DateTimeToSerial(test::SheetFixture::fixedNow()), fixture.workbook().locale()));
    EXPECT_TRUE(now.contains(QStringLiteral("10:30"))) << now.toStdString();
}

TEST_F(CellDisplayTest, PlainNumbersAreFormattedOnlyThroughTheHook) {
    grid.SetCellEx(1, 1, QStringLiteral("5"));
    grid.SetCellEx(1, 2, QStringLiteral("abc"));
    grid.SetCellEx(1, 3, QStringLiteral("E5"));
    grid.SetCellEx(1, 4, QStringLiteral("1,234.5"));
    // Without a hook, a plain number shows as typed.
    EXPECT_EQ(show(1, 1), QStringLiteral("5"));

    int calls = 0;
    int seenCol = -1, seenRow = -1;
    QString seenFormat;
    const FloatFormatHook oneDecimal = [&](int col, int row, bool&, QString& format) {
        ++calls;
        seenCol = col;
        seenRow = row;
        seenFormat = format;
        format = QStringLiteral("%.1f");
    };
    options.CellFormat = QStringLiteral("%n");
    EXPECT_EQ(show(1, 1, oneDecimal), QStringLiteral("5.0"));
    EXPECT_EQ(seenCol, 1);
    EXPECT_EQ(seenRow, 1);
    EXPECT_EQ(seenFormat, QStringLiteral("%n"));  // the hook starts from the grid's format
    // The typed 1,234.5 is read as the number 1234.5, so the hook's format drops the grouping.
    EXPECT_EQ(show(1, 4, oneDecimal), QStringLiteral("1234.5"));
    calls = 0;
    EXPECT_EQ(show(1, 2, oneDecimal), QStringLiteral("abc"));
    EXPECT_EQ(show(1, 3, oneDecimal), QStringLiteral("E5"));
    EXPECT_EQ(calls, 0);  // texts are not offered as numbers

    const FloatFormatHook notFloat = [](int, int, bool& isFloat, QString&) { isFloat = false; };
    // Declining the number keeps the text as typed. For a formula result it gives the general form
    // with 15 significant digits and ignores the %n CellFormat.
    EXPECT_EQ(show(1, 4, notFloat), QStringLiteral("1,234.5"));
    grid.SetCellEx(2, 1, QStringLiteral("=1/3"));
    EXPECT_EQ(show(2, 1, notFloat), QStringLiteral("0.333333333333333"));
}

TEST_F(CellDisplayTest, GermanPlainNumberAndOutsideCells) {
    test::SheetFixture german(LocaleSettings::german());
    german.sheet().SetCellEx(1, 1, QStringLiteral("1.234,5"));
    const FloatFormatHook twoDecimals = [](int, int, bool&, QString& format) { format = QStringLiteral("%.2f"); };
    // The German sheet reads 1.234,5 as 1234.5, and %.2f writes it with a decimal comma and no
    // grouping.
    EXPECT_EQ(CellDisplayText(german.sheet(), 1, 1, options, twoDecimals), QStringLiteral("1234,50"));
    // Cells outside the sheet, by column or by negative row, show nothing.
    EXPECT_EQ(show(99, 1), QString());
    EXPECT_EQ(show(1, -1), QString());
    EXPECT_EQ(show(2, 0), QStringLiteral("B"));  // header labels are shown as they are
}

}  // namespace
}  // namespace tabulon
