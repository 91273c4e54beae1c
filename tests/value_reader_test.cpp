/*
 * Checks how typed cell text becomes a number, a date-time or a text under two locales, and how
 * numbers are parsed and written back. Table-driven cases go through checkReads, which reads each
 * text with ReadPlainCellValue and compares the type, then either the text or the number within a
 * small tolerance. The number tests tie readCanonicalNumber, parseDecimal, canonicalNumberText,
 * formatGeneral and formatRoundTrip together. A text counts as canonical only when parsing it and
 * formatting the result gives the same text back. Each round-trip text must also parse back to the
 * very double it came from.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "formula/value_reader.h"
#include "platform/number_text.h"

namespace tabulon {
namespace {

// One row of a read table: type decides whether number or asText is compared, and the other field
// is filler (0 or nullptr).
struct ReadCase {
    const char* text;
    CellValue::Type type;
    double number;        // for numbers and date-times
    const char* asText;   // for texts
};

// The ASSERT on the type returns from this helper at the first mismatch, which skips the remaining
// rows; SCOPED_TRACE names the input that failed.
void checkReads(const LocaleSettings& loc, std::initializer_list<ReadCase> cases) {
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.text);
        const CellValue v = ReadPlainCellValue(QString::fromUtf8(c.text), loc);
        ASSERT_EQ(v.type(), c.type);
        // Texts compare exactly, while numbers and date-time serials compare within 1e-9, because
        // day fractions such as 12.5/24 are not exact in binary.
        if (c.type == CellValue::Type::Text) EXPECT_EQ(v.toText(), QString::fromUtf8(c.asText));
        else EXPECT_NEAR(v.toDouble(), c.number, 1e-9);
    }
}

const double kMay12_2024 = 45424;  // 12 May 2024
const double kDec5_2024 = 45631;   // 5 December 2024
// Times are fractions of a day: 12:30 is 12.5 hours of 24, about 0.5208.
const double kHalfPast12 = 12.5 / 24;

// Under the US locale a comma groups thousands, a slash date reads month first and a 12-hour
// suffix is accepted, so 12:30 AM is 0.5/24, half past midnight; the empty text reads as the
// number 0.
TEST(ValueReader, EnglishLocale) {
    using T = CellValue::Type;
    checkReads(LocaleSettings::englishUS(), {
        {"", T::Number, 0, nullptr},
        {"12", T::Number, 12, nullptr},
        {"-1.5e3", T::Number, -1500, nullptr},
        {"1,234.5", T::Number, 1234.5, nullptr},
        {"12/05/2024", T::DateTime, kDec5_2024, nullptr},     // month first
        {"12:30", T::DateTime, kHalfPast12, nullptr},
        {"12:30 PM", T::DateTime, kHalfPast12, nullptr},
        {"12:30 AM", T::DateTime, 0.5 / 24, nullptr},
        {"12/05/2024 12:30", T::DateTime, kDec5_2024 + kHalfPast12, nullptr},
        {"abc", T::Text, 0, "abc"},
        // A failed reading keeps the text as it was typed, separators included.
        {"Smith, John", T::Text, 0, "Smith, John"},
        {"1,2,3/x", T::Text, 0, "1,2,3/x"},
        {"13/45/2024", T::Text, 0, "13/45/2024"},
        {"25:99", T::Text, 0, "25:99"},
        {"13/45/2024 10:00", T::Number, 0, nullptr},   // a bad date with a time reads as 0
        {"=B1+1", T::Text, 0, "=B1+1"},
        {"inf", T::Text, 0, "inf"},
        {"nan", T::Text, 0, "nan"},
        {"1e999", T::Text, 0, "1e999"},
    });
}

// The same slash date reads day first here, so 12/05/2024 is 12 May rather than 5 December; the
// comma is the decimal separator and the dot groups thousands.
TEST(ValueReader, DecimalCommaLocale) {
    using T = CellValue::Type;
    checkReads(LocaleSettings::german(), {
        {"1.234,5", T::Number, 1234.5, nullptr},
        {"3,5", T::Number, 3.5, nullptr},
        {"12/05/2024", T::DateTime, kMay12_2024, nullptr},    // day first
        {"12:30", T::DateTime, kHalfPast12, nullptr},
        {"abc", T::Text, 0, "abc"},
        {"", T::Number, 0, nullptr},
        {"Meier, Hans", T::Text, 0, "Meier, Hans"},
    });
}

// Two-digit years pivot between 49 and 50: 49 gives 2049 and 50 gives 1950. Serial 0 is 30
// December 1899, so 1 January 1900 is 2. An impossible day such as 30 February fails.
TEST(ValueReader, TwoDigitYearsAndSerials) {
    const LocaleSettings loc = LocaleSettings::englishUS();
    double d = 0;
    ASSERT_TRUE(ReadDate(u"1/1/49", loc, d));
    EXPECT_EQ(SerialToDate(d), QDate(2049, 1, 1));
    ASSERT_TRUE(ReadDate(u"1/1/50", loc, d));
    EXPECT_EQ(SerialToDate(d), QDate(1950, 1, 1));
    EXPECT_EQ(DateToSerial(QDate(1899, 12, 30)), 0);
    EXPECT_EQ(DateToSerial(QDate(1900, 1, 1)), 2);
    EXPECT_FALSE(ReadDate(u"2/30/2024", loc, d));
}

// readCanonicalNumber accepts only the shortest plain form, with no plus sign, leading or trailing
// zeros, exponent, bare point or spaces. parseDecimal is lenient about spaces, a plus sign and a
// leading point, but it rejects a dangling exponent and hex.
TEST(NumberText, CanonicalFormsAndParsing) {
    double d = 0;
    EXPECT_TRUE(readCanonicalNumber(u"0.1", d));
    EXPECT_EQ(d, 0.1);
    for (const char* notCanonical : {"0.10", "+1", "01", "1e5", ".5", "5.", "", "-", "1 "}) {
        SCOPED_TRACE(notCanonical);
        EXPECT_FALSE(readCanonicalNumber(QString::fromLatin1(notCanonical), d));
    }
    EXPECT_TRUE(parseDecimal(u" +.5 ", d));
    EXPECT_EQ(d, 0.5);
    EXPECT_TRUE(parseDecimal(u"1E-400", d));  // underflow reads as 0
    EXPECT_EQ(d, 0);
    EXPECT_FALSE(parseDecimal(u"1e", d));
    EXPECT_FALSE(parseDecimal(u"0x10", d));
    // formatGeneral keeps 15 significant digits, takes an optional decimal separator and writes
    // large magnitudes such as 1e20 in exponent form.
    EXPECT_EQ(formatGeneral(1.0 / 3.0), "0.333333333333333");
    EXPECT_EQ(formatGeneral(2.5, u','), "2,5");
    EXPECT_EQ(formatGeneral(1e20), "1e+20");
}

}  // namespace
}  // namespace tabulon

namespace tabulon {
namespace {

// Whatever shortcut decides that a text is the shortest form of its double must agree with
// formatting the double back, for every shape a cell text can have.
TEST(NumberText, CanonicalCheckAgreesWithFormatting) {
    // The list mixes canonical texts with near misses (leading or trailing zeros, bare points, a
    // lone minus, 16 or 17 digits), so the check must give both answers.
    const char* texts[] = {"0", "-0", "7", "-7", "10", "100", "007", "0.5", "-0.5", ".5", "5.", "0.50", "1.25", "12.340",
                           "123456789012345", "1234567890123456", "0.000001", "0.1", "0.30000000000000004",
                           "999999999999999", "99999999999999.9", "1.0", "-", "1e5", "00", "-00.1"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        double d = 0;
        const bool canonical = readCanonicalNumber(QString::fromLatin1(t), d);
        double parsed = 0;
        // The reference answer: a text is canonical exactly when it parses and the parsed double
        // formats back to it character for character. For example, "0.50" parses to 0.5, which
        // formats as "0.5", so "0.50" is not canonical.
        const bool expected = parseDecimal(QString::fromLatin1(t), parsed) && canonicalNumberText(parsed) == QString::fromLatin1(t);
        EXPECT_EQ(canonical, expected);
        // When a text is accepted, the double it yields must also format back to that text, so the
        // shortcut cannot report a different value.
        if (canonical) EXPECT_EQ(canonicalNumberText(d), QString::fromLatin1(t));
    }
}

}  // namespace
}  // namespace tabulon

namespace tabulon {
namespace {

// Plain notation while the decimal exponent lies between -5 and 16, as a typed number would
// be written; scientific beyond; always the fewest digits that read back as the same double.
TEST(NumberText, RoundTripTextIsPlainForUsualMagnitudes) {
    struct Case {
        double value;
        const char* text;
    };
    // The cases straddle both bounds. 0.0001 stays plain while 1e-5 and the double just below 1e-4
    // go scientific. 9999999999999998, the double just below 1e16, stays plain while 1e16 goes
    // scientific. -0.0 prints as "0".
    const Case cases[] = {
        {100000, "100000"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {1e-5, "1e-05"},
        {-1.5e-5, "-1.5e-05"},
        {123456789, "123456789"},
        {1e15, "1000000000000000"},
        {999999999999999.9, "999999999999999.9"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {5e20, "5e+20"},
        {1e300, "1e+300"},
        {2.0 / 3.0, "0.6666666666666666"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-0.0, "0"},
        {0, "0"},
        {-42, "-42"},
        {999999999999999, "999999999999999"},
        {-999999999999998, "-999999999999998"},
        {4503599627370497, "4503599627370497"},
        // The doubles next to the bounds of plain notation.
        {std::nextafter(1e-4, 0.0), "9.999999999999999e-05"},
        {-0.0001, "-0.0001"},
        {std::nextafter(1e16, 0.0), "9999999999999998"},
        {std::nextafter(-1e16, 0.0), "-9999999999999998"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each text must match exactly and also parse back to the identical double, so the fewest
        // digits and a lossless round trip are checked together.
        const QString text = formatRoundTrip(c.value);
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        double back = 0;
        ASSERT_TRUE(parseDecimal(text, back));
        EXPECT_EQ(back, c.value);
    }
}

}  // namespace
}  // namespace tabulon
