// The text, date and time functions against an independent implementation: a table of formulas
// whose results LibreOffice computes the same way is written into one flat spreadsheet, converted
// to CSV by LibreOffice headless in one run, and compared with our results. Skipped without soffice.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "platform/number_text.h"
#include "test_support.h"

namespace tabulon {
namespace {

// One case holds the formula we evaluate and, where LibreOffice takes its arguments differently,
// the form it is given instead. Both forms are compared against one expected result. For example,
// TEXTJOIN's ignore-empty argument is the text "TRUE" for us but TRUE() for LibreOffice.
struct InteropCase {
    const char* formula;              // ours, with "," between arguments
    const char* otherForm = nullptr;  // LibreOffice's, where its arguments differ
};

// Only cases the two programs define alike: no errors, no wildcards switched off by a setting.
const InteropCase kCases[] = {
    {"=LEN(\"abc\")"}, {"=LEN(\"\")"}, {"=LEFT(\"Tabulon\", 3)"}, {"=LEFT(\"abc\")"}, {"=RIGHT(\"Tabulon\", 3)"},
    {"=RIGHT(\"abc\", 10)"}, {"=MID(\"Tabulon\", 2, 3)"}, {"=MID(\"abc\", 4, 1)"}, {"=MID(\"abc\", 2.9, 1.9)"},
    {"=UPPER(\"abc D\")"}, {"=LOWER(\"ABC d\")"}, {"=TRIM(\"  a   b  \")"},
    {"=CLEAN(CONCATENATE(CHAR(7), \"a\", CHAR(10), \"b\"))"}, {"=CHAR(65)"}, {"=CHAR(126)"}, {"=REPT(\"ab\", 3)"},
    {"=REPT(\"ab\", 0)"}, {"=CONCATENATE(\"a\", \"b\", 1.5)"}, {"=CONCAT(\"n\", 0, \"m\")"},
    {"=TEXTJOIN(\"-\", \"TRUE\", \"a\", \"\", \"b\")", "=TEXTJOIN(\"-\", TRUE(), \"a\", \"\", \"b\")"},
    {"=TEXTJOIN(\"-\", \"FALSE\", \"a\", \"\", \"b\")", "=TEXTJOIN(\"-\", FALSE(), \"a\", \"\", \"b\")"},
    {"=FIND(\"b\", \"abcb\")"}, {"=FIND(\"b\", \"abcb\", 3)"}, {"=SEARCH(\"B\", \"abc\")"}, {"=SEARCH(\"c\", \"abcabc\", 4)"},
    {"=SUBSTITUTE(\"aa bb aa\", \"aa\", \"cc\", 2)"}, {"=SUBSTITUTE(\"aa bb aa\", \"aa\", \"cc\")"},
    {"=SUBSTITUTE(\"aaa\", \"aa\", \"b\")"}, {"=REPLACE(\"abc\", 2, 0, \"X\")"}, {"=REPLACE(\"abcdef\", 2, 3, \"X\")"},
    {"=REPLACE(\"abc\", 9, 1, \"X\")"},
    {"=TEXT(1234.89, \"#\")"}, {"=TEXT(1234.89, \"#,##0.00\")"}, {"=TEXT(1234.11, \"000000\")"},
    {"=TEXT(-1234.5, \"#,##0.00\")"}, {"=TEXT(0.456, \"0.0#\")"}, {"=TEXT(0.5, \"0.0#\")"}, {"=TEXT(2.675, \"0.00\")"},
    {"=TEXT(1234567.891, \"#,##0\")"}, {"=TEXT(12345.678, \"0.00E+00\")"}, {"=TEXT(-5, \"0;(0)\")"},
    {"=TEXT(123456789, \"000-00-0000\")"}, {"=TEXT(5, \"$0.00\")"}, {"=TEXT(DATE(2024,12,1), \"dddd\")"},
    {"=TEXT(DATE(2024,3,5), \"dd/mm/yyyy\")"}, {"=TEXT(DATE(2024,3,5), \"mmmm d, yyyy\")"},
    {"=TEXT(DATE(2024,3,5), \"ddd mmm yy\")"}, {"=TEXT(0.75, \"h:mm AM/PM\")"}, {"=TEXT(0.5+1/1440*7, \"hh:mm\")"},
    {"=VALUE(\"1,234.5\")"}, {"=VALUE(\"$2,411.00\")"}, {"=VALUE(\"12\")"},
    {"=DATE(2024,3,15)"}, {"=DATE(2024,2,29)"}, {"=DATEVALUE(\"3/15/2024\")"}, {"=YEAR(45366.7)"}, {"=MONTH(45366)"},
    {"=DAY(45366)"}, {"=HOUR(0.75)"}, {"=MINUTE(0.75+1/1440*7)"}, {"=SECOND(1/86400*42)"}, {"=WEEKDAY(45366)"},
    {"=WEEKDAY(45368, 2)"}, {"=WEEKDAY(45368, 3)"}, {"=WEEKDAY(45368, 11)"},
    {"=DAYS(DATE(2024,3,1), DATE(2024,1,1))"}, {"=EDATE(DATE(2024,1,31), 1)"}, {"=EDATE(DATE(2024,3,31), -1)"},
    {"=EDATE(DATE(2023,1,31), 13)"}, {"=EOMONTH(DATE(2024,1,15), 1)"}, {"=EOMONTH(DATE(2024,1,15), 0)"},
    {"=EOMONTH(DATE(2024,1,15), -13)"},
    {"=DATEDIF(DATE(2023,1,1), DATE(2024,1,1), \"y\")"}, {"=DATEDIF(DATE(2023,1,1), DATE(2024,1,1), \"m\")"},
    {"=DATEDIF(DATE(2024,1,31), DATE(2024,2,29), \"m\")"}, {"=DATEDIF(DATE(2020,2,29), DATE(2021,2,28), \"y\")"},
    {"=DATEDIF(DATE(2020,2,29), DATE(2021,3,1), \"y\")"}, {"=DATEDIF(DATE(2024,1,15), DATE(2024,3,14), \"m\")"},
    {"=DATEDIF(DATE(2000,6,10), DATE(2024,3,15), \"y\")"}, {"=DATEDIF(DATE(2000,6,10), DATE(2024,3,15), \"ym\")"},
    {"=DATEDIF(DATE(2000,6,10), DATE(2024,3,15), \"md\")"}, {"=DATEDIF(DATE(2024,1,28), DATE(2024,3,1), \"md\")"},
    {"=DATEDIF(DATE(2011,1,29), DATE(2011,3,1), \"md\")"},
    {"=DATEDIF(DATE(2011,1,31), DATE(2011,3,1), \"md\")"}, {"=DATEDIF(DATE(2020,2,29), DATE(2021,3,1), \"yd\")"},
    {"=DATEDIF(DATE(2020,2,29), DATE(2021,2,28), \"yd\")"}, {"=DATEDIF(DATE(2024,3,31), DATE(2024,4,30), \"md\")"}, {"=DATEDIF(DATE(2000,6,10), DATE(2024,3,15), \"yd\")"},
    {"=DATEDIF(DATE(2023,3,1), DATE(2024,3,1), \"yd\")"}, {"=DATEDIF(DATE(2024,1,1), DATE(2024,3,1), \"d\")"},
    {"=NETWORKDAYS(DATE(2024,3,11), DATE(2024,3,24))"}, {"=NETWORKDAYS(DATE(2024,3,11), DATE(2024,3,24), DATE(2024,3,12))"},
    {"=NETWORKDAYS(DATE(2024,1,1), DATE(2024,12,31))"}, {"=NETWORKDAYS(DATE(2024,3,16), DATE(2024,3,17))"},
    {"=NETWORKDAYS.INTL(DATE(2024,3,11), DATE(2024,3,24), 7)"},
    {"=NETWORKDAYS.INTL(DATE(2024,3,11), DATE(2024,3,24), \"0000001\")"},
    {"=NETWORKDAYS.INTL(DATE(2024,3,1), DATE(2024,4,30), 3)"},
    {"=WORKDAY(DATE(2024,3,15), 1)"}, {"=WORKDAY(DATE(2024,3,16), 1)"}, {"=WORKDAY(DATE(2024,3,18), -1)"},
    {"=WORKDAY(DATE(2024,3,15), 10)"}, {"=WORKDAY(DATE(2024,3,15), -23)"}, {"=WORKDAY(DATE(2024,3,15), 0)"},
    {"=WORKDAY(DATE(2024,3,15), 3, DATE(2024,3,19))"}, {"=WORKDAY(DATE(2024,3,16), -1)"},
    {"=WORKDAY.INTL(DATE(2024,3,14), 1, 7)"}, {"=WORKDAY.INTL(DATE(2024,3,15), 1, \"0000011\")"},
    {"=WORKDAY.INTL(DATE(2024,3,15), 12, 2)"}, {"=WORKDAY.INTL(DATE(2024,3,15), -12, \"1010100\")"},
};

// Our formula as a formula of the file: ";" between arguments, the names LibreOffice keeps in a
// namespace of their own prefixed, XML escapes.
QString fileFormula(const QString& formula) {
    // Argument commas become semicolons, but only outside quoted texts; each double quote flips
    // the state, so a "" inside a text flips it twice and leaves it as it was. For example,
    // =FIND("b", "a,b") becomes =FIND("b"; "a,b").
    QString out;
    bool quoted = false;
    for (QChar ch : formula) {
        if (ch == u'"') quoted = !quoted;
        out += !quoted && ch == u',' ? QChar(u';') : ch;
    }
    // The lookbehind skips a name that follows a letter or a dot, and each name must be followed
    // directly by "(". So CONCATENATE( is left alone, and the WORKDAY.INTL inside
    // NETWORKDAYS.INTL( is not prefixed a second time.
    static const QRegularExpression prefixed(
        QStringLiteral("(?<![A-Z.])(CONCAT|TEXTJOIN|NETWORKDAYS\\.INTL|WORKDAY\\.INTL)\\("));
    out.replace(prefixed, QStringLiteral("COM.MICROSOFT.\\1("));
    // Results that are dates would be written as dates: numbers are multiplied by 1 to lose that.
    const QString body = out.mid(1);
    out = QStringLiteral("=IF(ISNUMBER(%1);(%1)*1;%1)").arg(body);
    return QStringLiteral("of:") + out.toHtmlEscaped();
}

// Writes one row with one formula cell for each case, in kCases order, so CSV row k answers case
// k. No calculation settings are passed, so the document carries no such element.
QByteArray flatSpreadsheet() {
    QString rows;
    for (const InteropCase& c : kCases) {
        const QString formula = QString::fromUtf8(c.otherForm ? c.otherForm : c.formula);
        rows += QStringLiteral("<table:table-row><table:table-cell table:formula=\"%1\"/></table:table-row>\n")
                    .arg(fileFormula(formula));
    }
    return test::FlatSpreadsheet(rows);
}

TEST(TextFunctionsInterop, LibreOfficeAgreesOnATableOfCases) {
    // This test uses a profile of its own, with a name that differs from the statistics test's.
    const test::LibreOfficeCsv libreOffice = test::ConvertWithLibreOffice(flatSpreadsheet(), QStringLiteral("tabulon-interop-libreoffice-profile"));
    if (libreOffice.missing) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    ASSERT_TRUE(libreOffice.ok) << libreOffice.error.toStdString();
    QStringList theirs;
    // Only the first field of each CSV line is kept, and value(0) gives an empty text for a line
    // without fields. The count check keeps index in step with kCases.
    for (const QStringList& row : test::CsvRows(libreOffice.csv)) theirs << row.value(0);
    ASSERT_EQ(theirs.size(), qsizetype(std::size(kCases)));

    // One fixture with the fixed clock and the en-US locale evaluates every case in the same cell,
    // (12, 90), and each SetCells replaces the formula before it.
    test::SheetFixture fx;
    int index = 0;
    for (const InteropCase& c : kCases) {
        SCOPED_TRACE(c.formula);
        const QString& expected = theirs[index++];
        const test::Evaluation e = fx.eval(QString::fromUtf8(c.formula));
        // An error on our side stops the whole test here rather than only failing this case.
        ASSERT_EQ(e.errorType, 0) << e.extra.toStdString();
        // A text result must match LibreOffice's field exactly, while a number is parsed from the
        // field and compared within a tolerance.
        if (e.value.isText()) {
            EXPECT_EQ(e.value.toText().toStdString(), expected.toStdString());
            continue;
        }
        double number = 0;
        ASSERT_TRUE(parseDecimal(expected, number)) << "LibreOffice gave " << expected.toStdString()
                                                    << ", we " << e.value.toDouble();
        // The tolerance is relative: 1e-9 times the expected magnitude, and never below 1e-9. For
        // example, 45366 allows about 4.5e-5, while 0.5 allows 1e-9.
        EXPECT_NEAR(e.value.toDouble(), number, 1e-9 * std::max(1.0, std::fabs(number)));
    }
}

}  // namespace
}  // namespace tabulon
