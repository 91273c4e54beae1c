/*
 * Checks number-format rendering, date and time detection, built-in format ids and the conversion
 * of typed cell text to values, mostly as tables of cases. SCOPED_TRACE makes a failing row name
 * its input. Rendering is checked for both text and colour, and kCallerColour is expected wherever
 * a section names no colour. Dates are serial day numbers built with serial(). ConvertCellText and
 * ReadDateTimeText get 2024 as the year for texts that leave it out.
 */
#include <gtest/gtest.h>

#include <QDate>

#include "fileformats/date_time_text_reader.h"
#include "fileformats/number_format_reader.h"
#include "fileformats/number_format_writer.h"
#include "formula/value_reader.h"

namespace tabulon {
namespace {

// Built once from the US English settings and shared by every test.
const NumberFormatLocale& english() {
    static const NumberFormatLocale l = NumberFormatLocale::fromSettings(LocaleSettings::englishUS());
    return l;
}
const NumberFormatLocale& german() {
    static const NumberFormatLocale l = NumberFormatLocale::fromSettings(LocaleSettings::german());
    return l;
}

// Colours are in 0x00BBGGRR order, so red is the low byte and blue, 0xFF0000 below, is the high
// one.
constexpr quint32 kRed = 0x0000FF;  // 0x00BBGGRR
constexpr quint32 kCallerColour = 0x123456;

double serial(int y, int m, int d) { return DateToSerial(QDate(y, m, d)); }

TEST(NumberFormatReader, RendersNumbersWithSectionsColoursAndPictures) {
    struct Case {
        const char* format;
        double value;
        const char* text;
        quint32 colour = kCallerColour;
    };
    // The colour stays the caller's unless the chosen section names one; 50 fails [>=100] and
    // falls to the red section. "0;;" with zero picks the empty third section. "_$" leaves a space
    // as wide as "$", so -1,234 ends with the literal space plus that one. [h] and [mm] count past
    // a day or an hour: 1.5 days is 36 hours and 0.05 days is 72 minutes. Serial 45000 is 15 March
    // 2023.
    const Case cases[] = {
        {"0.00;[Red]-0.00", -3, "-3.00", kRed},
        {"0.00;[Red]-0.00", 3, "3.00"},
        {"0;;", 0, ""},
        {"#,##0;(#,##0)", -1234, "(1,234)"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"0.00", -0.001, "0.00"},  // rounds to zero: no sign
        {"0%", 0.125, "13%"},
        {"0.00%", 0.125, "12.50%"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.00E+00", 0.00012345, "1.23E-04"},
        {"0.00 kg", 1.5, "1.5"},  // "k" belongs to no piece: the value's own text
        {"0.00\" kg\"", 1.5, "1.50 kg"},
        {"#,##0 _$;[Red]-#,##0 _$", -1234, "-1,234  ", kRed},
        {"$#,##0.00_);[Red]($#,##0.00)", -5, "($5.00)", kRed},
        {"[<0]\"neg\";[>0]\"pos\";\"zero\"", -1, "neg"},
        {"[<0]\"neg\";[>0]\"pos\";\"zero\"", 2, "pos"},
        {"[<0]\"neg\";[>0]\"pos\";\"zero\"", 0, "zero"},
        {"[>=100]0;[Red]0", 50, "50", kRed},
        {"[Blue]0", 7, "7", 0xFF0000},
        {"#.##", 0.5, ".5"},
        {"000", 7, "007"},
        {"[h]:mm", 1.5, "36:00"},
        {"[mm]:ss", 0.05, "72:00"},
        {"h:mm AM/PM", 0.75, "6:00 PM"},
        {"hh:mm:ss", 0.5 + 1.0 / 86400, "12:00:01"},
        {"mm:ss", 0.5 + 61.0 / 86400, "01:01"},  // minutes before seconds
        {"m/d/yy h:mm", 45000.5, "3/15/23 12:00"},
        {"dddd, mmmm d, yyyy", 45000, "Wednesday, March 15, 2023"},
        {"DD-MMM-YY", 45000, "15-Mar-23"},
        {"[$-407]mmmm", 45000, "M\u00e4rz"},
        {"[$\u20ac-407] #,##0.00", 3.5, "\u20ac 3.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // false selects the 1900 date system, and kCallerColour is the colour kept when the
        // section names none.
        const RenderedValue r =
            RenderNumberFormat(FormatValue::fromNumber(c.value), QString::fromUtf8(c.format), false, english(), kCallerColour);
        EXPECT_EQ(r.text, QString::fromUtf8(c.text));
        EXPECT_EQ(r.colour, c.colour);
    }
}

TEST(NumberFormatReader, RendersFractionsThousandsScalingAndRoundsAtFifteenDigits) {
    struct Case {
        const char* format;
        double value;
        const char* text;
    };
    const Case cases[] = {
        // Fractions: the closest one with as many denominator digits as places.
        {"?/?", 0.75, "3/4"},
        {"?/?", 0.5, "1/2"},
        {"?/?", 1.75, "7/4"},          // no whole part: improper
        {"?/?", 0.333, "1/3"},
        {"?/?", -0.25, "-1/4"},
        {"?/?", 0.1, "1/9"},           // 1/10 has too many digits: 1/9 is the closest
        {"?/?", 3, "3/1"},
        {"# ?/?", 1.75, "1 3/4"},
        {"# ?/?", -1.75, "-1 3/4"},
        {"# ?/?", 0.75, " 3/4"},
        {"# ?/?", 2, "2    "},         // a whole number: blanks where the fraction would be
        {"# ?/?", 1.99, "2    "},      // rounds up to the next whole number
        {"# ??" "/??", 3.14159, "3 14/99"},
        {"# ??" "/??", 0.3125, "  5/16"},
        {"# ???" "/???", 3.14159265, "3  16/113"},
        {"# ?/4", 1.3, "1 1/4"},       // a fixed denominator
        {"# ?/100", 0.27, " 27/100"},
        {"0 ?/?", 0.5, "0 1/2"},
        {"#,##0 ?/?", 1234.5, "1,234 1/2"},
        {"?/?;(?/?)", -0.5, "(1/2)"},  // the second section drops the sign
        // Commas after the last digit place divide by a thousand each.
        {"0.0,", 100, "0.1"},
        {"0,", 1500, "2"},
        {"#,##0,,\"M\"", 1e6, "1M"},
        {"#,##0,,\"M\"", 2.5e9, "2,500M"},
        {"#,##0.0,,", 1234567, "1.2"},
        {"#,##0", 1234, "1,234"},      // between digit places a comma still groups
        // Shown decimals are rounded from the first 15 significant digits.
        {"0.00", 1.005, "1.01"},
        {"0.00", 2.675, "2.68"},
        {"0.0", 0.05, "0.1"},
        {"0", 0.5, "1"},
        {"0", 2.5, "3"},
        {"0.00000000000000000000", 0.1, "0.10000000000000000000"},
        {"0.000000000000000000", 1.0 / 3.0, "0.333333333333333000"},
        {"0", 123456789012345678.0, "123456789012346000"},
        {"0.00E+00", 9.996, "1.00E+01"},
        {"0.00E+00", 1.005, "1.01E+00"},
        {"##0.0E+0", 12345, "12.3E+3"},
        {"##0.0E+0", 999960, "1.0E+6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        SCOPED_TRACE(c.value);
        const RenderedValue r =
            RenderNumberFormat(FormatValue::fromNumber(c.value), QString::fromUtf8(c.format), false, english(), kCallerColour);
        EXPECT_EQ(r.text, QString::fromUtf8(c.text));
    }
    // The built-in fraction formats.
    EXPECT_EQ(RenderNumberFormat(FormatValue::fromNumber(0.75), builtInNumberFormat(12, english()), false, english()).text,
              "3/4");
    EXPECT_EQ(RenderNumberFormat(FormatValue::fromNumber(1.75), builtInNumberFormat(13, english()), false, english()).text,
              "1  3/4 ");
    // German separators in scaled and grouped numbers.
    EXPECT_EQ(RenderNumberFormat(FormatValue::fromNumber(2.5e9), "#,##0,,\"M\"", false, german()).text, "2.500M");
    EXPECT_EQ(RenderNumberFormat(FormatValue::fromNumber(100), "0.0,", false, german()).text, "0,1");
}

TEST(NumberFormatReader, ValuesOtherThanNumbers) {
    auto render = [](const FormatValue& v, const char* format, bool dates1904 = false,
                     const NumberFormatLocale& l = english()) {
        return RenderNumberFormat(v, QString::fromUtf8(format), dates1904, l, kCallerColour);
    };
    // With a text value, "@" stands for the text, a numeric-only section such as "0.00" shows the
    // text unchanged, and a fourth section applies to text with its own colour. [Red] on General
    // colours a text, but [Red] on a numeric first section does not.
    EXPECT_EQ(render(FormatValue::fromText("abc"), "@\" units\"").text, QStringLiteral("abc units"));
    EXPECT_EQ(render(FormatValue::fromText("abc"), "0.00").text, QStringLiteral("abc"));
    EXPECT_EQ(render(FormatValue::fromText("abc"), "0;0;0;[Red]\"<\"@\">\"").text, QStringLiteral("<abc>"));
    EXPECT_EQ(render(FormatValue::fromText("abc"), "0;0;0;[Red]@").colour, kRed);
    EXPECT_EQ(render(FormatValue::fromText("abc"), "[Red]General").colour, kRed);
    EXPECT_EQ(render(FormatValue::fromText("abc"), "[Red]0.00").colour, kCallerColour);
    EXPECT_EQ(render(FormatValue::fromBoolean(true), "0.00").text, QStringLiteral("TRUE"));
    EXPECT_EQ(render(FormatValue(), "0.00").text, QString());
    // An empty format shows the value's own text with the locale's decimal separator.
    EXPECT_EQ(render(FormatValue::fromNumber(1234.5), "").text, QStringLiteral("1234.5"));
    EXPECT_EQ(render(FormatValue::fromNumber(1234.5), "", false, german()).text, QStringLiteral("1234,5"));
    // A negative date and a serial beyond the year range render as '#' signs instead of a date.
    EXPECT_EQ(render(FormatValue::fromDateTime(-1), "yyyy").text, QString(19, u'#'));
    EXPECT_EQ(render(FormatValue::fromNumber(9e9), "yyyy").text, QStringLiteral("##"));
    // The 1904 date system counts from 1 January 1904.
    EXPECT_EQ(render(FormatValue::fromNumber(0), "yyyy-mm-dd", true).text, QStringLiteral("1904-01-01"));
}

TEST(NumberFormatReader, TellsDateAndTimeFormats) {
    struct Case {
        const char* format;
        bool date, time;
    };
    // The locale tags [$-F800] and [$-F400] count as date and as time. Quoted text such as "day"
    // is no date part, and "mm" next to "hh" or "ss" counts as minutes.
    const Case cases[] = {
        {"[$-F800]", true, false}, {"[$-F400]", false, true}, {"General", false, false}, {"0.00", false, false},
        {"m/d/yy h:mm", true, true}, {"hh:mm", false, true},   {"mm:ss", false, true},   {"[h]:mm:ss", false, true},
        {"DD-MMM-YY", true, false},  {"\"day\" 0", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const DateTimeShown shown = NumberFormatShowsDateTime(QString::fromUtf8(c.format), english());
        EXPECT_EQ(shown.date, c.date);
        EXPECT_EQ(shown.time, c.time);
    }
}

TEST(NumberFormatShared, BuiltInFormatsAndFormatIds) {
    // Built-in id 14 follows the locale's date order.
    EXPECT_EQ(builtInNumberFormat(14, english()), QStringLiteral("mm/dd/YYYY"));
    EXPECT_EQ(builtInNumberFormat(14, german()), QStringLiteral("dd.mm.YYYY"));
    EXPECT_EQ(builtInNumberFormat(22, english()), QStringLiteral("mm/dd/YYYY hh:mm"));
    EXPECT_EQ(builtInNumberFormat(12, english()), QStringLiteral("?/?"));
    XlsFormatTable table(english());
    // A format read from a record keeps that record's id. A new custom format gets the next free
    // id from 164, and asking again for the same format returns the same id.
    table.addRecord(5, QStringLiteral("\"$U\"\\ #,##0"));
    EXPECT_EQ(table.formatId(QString()), 0);
    EXPECT_EQ(table.formatId(QStringLiteral("0.00%")), 10);
    EXPECT_EQ(table.formatId(QStringLiteral("\"$U\"\\ #,##0")), 5);
    EXPECT_EQ(table.formatId(QStringLiteral("0.000")), 164);  // the first custom id
    EXPECT_EQ(table.formatId(QStringLiteral("0.000")), 164);
    EXPECT_EQ(table.formatId(QStringLiteral("0.0000")), 165);
    EXPECT_EQ(table.formatString(165), QStringLiteral("0.0000"));
    EXPECT_EQ(table.formatString(3), QStringLiteral("#,##0"));
    // Id 7 has no text in this table, so it comes back empty.
    EXPECT_EQ(table.formatString(7), QString());
}

TEST(NumberFormatWriter, ConvertsCellTextsToValuesWithFormats) {
    using K = CellTextConversion::Kind;
    struct Case {
        const char* text;
        K kind;
        double number;
        const char* format;  // nullptr: the number format is kept
        const NumberFormatLocale* locale = &english();
    };
    // A percent sign before or after the number divides it by 100 and gives "0%", or "0.00%" when
    // decimals are typed. A currency sign gives the locale's currency format. Plain numbers,
    // grouped or padded with spaces, keep the cell's format.
    const Case cases[] = {
        {"12%", K::Number, 0.12, "0%"},
        {"12.5%", K::Number, 0.125, "0.00%"},
        {"%40", K::Number, 0.4, "0%"},
        {"1e5", K::Number, 100000, "0.00E+00"},
        {"1,234,567", K::Number, 1234567, nullptr},
        {"-1,234", K::Number, -1234, nullptr},
        {"42", K::Number, 42, nullptr},
        {" 42 ", K::Number, 42, nullptr},
        {"$1,234.50", K::Number, 1234.5, "$###,###.00_);[Red]\\($###,###.00\\)"},
        {"$12", K::Number, 12, "$###,###_);[Red]\\($###,###\\)"},
        {"2024-01-05", K::DateTime, serial(2024, 1, 5), "yyyy-mm-dd"},
        {"10:30", K::DateTime, 10.5 / 24, "h:mm AM/PM"},
        {"2024-01-05 10:30", K::DateTime, serial(2024, 1, 5) + 10.5 / 24, "yyyy-mm-dd h:mm AM/PM"},
        {"1.234,5", K::Number, 1234.5, nullptr, &german()},
        {"3,5%", K::Number, 0.035, "0.00%", &german()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // 2024 supplies the year when a date text leaves it out.
        const CellTextConversion r = ConvertCellText(QString::fromUtf8(c.text), QString(), QStringLiteral("yyyy-mm-dd"),
                                                     *c.locale, 2024);
        ASSERT_EQ(r.kind, c.kind);
        EXPECT_NEAR(r.number, c.number, 1e-9);
        EXPECT_EQ(r.numberFormat.has_value(), c.format != nullptr);
        if (c.format) {
            EXPECT_EQ(r.numberFormat.value_or(QString()), QString::fromUtf8(c.format));
        }
    }
    const CellTextConversion boolean = ConvertCellText(QStringLiteral("true"), {}, {}, english(), 2024);
    EXPECT_EQ(boolean.kind, K::Boolean);
    EXPECT_TRUE(boolean.boolean);
    // Texts stay as given, spaces and all.
    for (const char* text : {"  abc ", "12,34", "1,5", "Smith, John", "12/45/2024"}) {
        SCOPED_TRACE(text);
        const CellTextConversion r = ConvertCellText(QString::fromUtf8(text), {}, {}, english(), 2024);
        EXPECT_EQ(r.kind, K::Text);
        EXPECT_EQ(r.text, QString::fromUtf8(text));
    }
    // With "," as decimal separator 10.30 is no number, and no date either.
    EXPECT_EQ(ConvertCellText(QStringLiteral("10.30"), {}, {}, german(), 2024).kind, K::Text);
}

TEST(NumberFormatWriter, CurrencyFormatFollowsTheLocale) {
    NumberFormatLocale l = english();
    // Each negativeCurrencyFormat value picks the layout of the negative section, and the
    // out-of-range 99 gives the same result as 0.
    const std::pair<int, const char*> negatives[] = {
        {0, "$###,###.00_);[Red]\\($###,###.00\\)"},
        {1, "$###,###.00;[Red]-$###,###.00"},
        {8, "$###,###.00;[Red]-###,###.00\\ $"},
        {15, "$###,###.00_);[Red]\\(###,###.00\\ $\\)"},
        {99, "$###,###.00_);[Red]\\($###,###.00\\)"},
    };
    for (const auto& [negative, format] : negatives) {
        SCOPED_TRACE(negative);
        l.negativeCurrencyFormat = negative;
        EXPECT_EQ(currencyNumberFormat(true, l), QString::fromUtf8(format));
    }
    l.negativeCurrencyFormat = 1;
    l.currencyFormat = 3;
    l.currencyString = QStringLiteral("\u20ac");
    l.currencyDecimals = 3;
    // currencyFormat 3 puts the sign after the amount with a space, and currencyDecimals gives
    // three places. The negative section still follows layout 1.
    EXPECT_EQ(currencyNumberFormat(true, l), QStringLiteral("###,###.000\\ \u20ac;[Red]-\u20ac###,###.000"));
    // A text with the currency sign after the number still reads as a plain number.
    const CellTextConversion r = ConvertCellText(QStringLiteral("12.5\u20ac"), {}, {}, l, 2024);
    EXPECT_EQ(r.kind, CellTextConversion::Kind::Number);
    EXPECT_EQ(r.number, 12.5);
}

TEST(DateTimeTextReader, ReadsTheWaysPeopleTypeDates) {
    struct Case {
        const char* text;
        double value;  // < -1e8: not a date
        const NumberFormatLocale* locale = &english();
    };
    constexpr double no = -1e9;
    // Day and month swap when the first number cannot be a month. A two-digit year 24 reads as
    // 2024, but 30 reads as 1930. Hours must fit the clock in use, so 25:00 and 13:00 PM fail, as
    // does 30 February.
    const Case cases[] = {
        {"1/5/2024", serial(2024, 1, 5)},
        {"13/1/2024", serial(2024, 1, 13)},  // no 13th month: read the other way round
        {"1/5/24", serial(2024, 1, 5)},
        {"1/5/30", serial(1930, 1, 5)},
        {"2024-01-05", serial(2024, 1, 5)},
        {"2024/1/5", serial(2024, 1, 5)},
        {"5-Jan-2024", serial(2024, 1, 5)},
        {"Jan 5, 2024", serial(2024, 1, 5)},
        {"5 January 2024", serial(2024, 1, 5)},
        {"January 2024", serial(2024, 1, 1)},
        {"1/5", serial(2024, 1, 5)},  // the current year
        {"10:30", 10.5 / 24},
        {"10:30 PM", 22.5 / 24},
        {"12:00 AM", 0},
        {"10 PM", 22.0 / 24},
        {"10:30:15.5", (10.5 * 3600 + 15.5) / 86400},
        {"1/5/2024 10:30", serial(2024, 1, 5) + 10.5 / 24},
        {"2024-01-05T06:00", serial(2024, 1, 5) + 0.25},
        {"5.1.2024", serial(2024, 1, 5), &german()},
        {"5. Januar 2024", serial(2024, 1, 5), &german()},
        {"abc", no},
        {"25:00", no},
        {"13:00 PM", no},
        {"2/30/2024", no},
        {"1/2/3/4", no},
        {"12", no},
        {"Jan Feb 2024", no},
        {"10.30", no, &german()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double value = 0;
        // Success is judged from the return value, and the value is compared only when both the
        // reader and the case say a date was read.
        const bool read = ReadDateTimeText(QString::fromUtf8(c.text), *c.locale, 2024, value);
        EXPECT_EQ(read, c.value > -1e8);
        if (read && c.value > -1e8) {
            EXPECT_NEAR(value, c.value, 1e-9);
        }
    }
}

}  // namespace
}  // namespace tabulon
