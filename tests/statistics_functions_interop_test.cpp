// The conditional aggregates, statistics and lookup functions against an independent
// implementation: a block of data and a column of formulas whose results LibreOffice defines the
// same way are written into one flat spreadsheet (wildcards on in conditions, as ours), converted to
// CSV by LibreOffice headless in one run, and compared with what we compute over the same data.
// Skipped without soffice.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "platform/number_text.h"
#include "test_support.h"

namespace tabulon {
namespace {

// Columns A to E of rows 1 to 8; "" is a blank cell, a text that reads as a number is a number.
const char* const kData[8][5] = {
    {"3", "apple", "10", "north", "-1000"},
    {"1", "Banana", "x", "south", "300"},
    {"4", "berry", "", "north", "400"},
    {"1", "cherry", "2.5", "east", "500"},
    {"5", "date", "7", "south", "200"},
    {"9", "fig", "", "north", ""},
    {"2", "grape", "y", "east", ""},
    {"6", "kiwi", "4", "north", ""},
};

// Only cases the two programs define alike: no errors, exact-mode lookups, no texts among numbers
// where one skips them and the other counts them.
const char* const kCases[] = {
    "=COUNT(A1:C8)", "=COUNTA(A1:C8)", "=COUNTBLANK(C1:C8)", "=COUNT(A1, 2, C3)",
    "=COUNTIF(A1:A8, \">3\")", "=COUNTIF(A1:A8, 1)", "=COUNTIF(A1:A8, \"<=2\")", "=COUNTIF(B1:B8, \"b*\")",
    "=COUNTIF(B1:B8, \"?i*\")", "=COUNTIF(B1:B8, \"BERRY\")", "=COUNTIF(C1:C8, \">=4\")", "=COUNTIF(D1:D8, D1)",
    "=SUMIF(D1:D8, \"north\", A1:A8)", "=SUMIF(A1:A8, \">=4\")", "=SUMIF(D1:D8, \"<>north\", A1:A8)",
    "=SUMIF(B1:B8, \"*e*\", A1:A8)", "=AVERAGEIF(D1:D8, \"south\", A1:A8)", "=AVERAGEIF(A1:A8, \"<5\")",
    "=SUMIFS(A1:A8, D1:D8, \"north\", B1:B8, \"<g\")", "=COUNTIFS(D1:D8, \"north\", A1:A8, \">3\")",
    "=AVERAGEIFS(A1:A8, D1:D8, \"east\")", "=MAXIFS(A1:A8, D1:D8, \"north\")", "=MINIFS(A1:A8, D1:D8, \"south\")",
    "=MAXIFS(A1:A8, D1:D8, \"north\", B1:B8, \"<c\")",
    "=AVERAGE(A1:A8)", "=AVERAGE(A1:A4, 10)", "=MIN(C1:C8)", "=MAX(A1:A8)", "=MIN(A1:A8, -3)", "=MEDIAN(A1:A8)",
    "=MEDIAN(A1:A7)", "=MODE(A1:A8)", "=STDEV(A1:A8)", "=STDEVP(A1:A8)", "=VAR(A1:A8)", "=DEVSQ(A1:A8)",
    "=STDEV(C1:C8)", "=SMALL(A1:A8, 3)", "=LARGE(A1:A8, 2)", "=SMALL(A1:A8, 8)",
    "=NPV(0.1, E2:E5)", "=NPV(0.05, 100, 200)", "=IRR(E1:E5)", "=IRR(E1:E5, 0.2)",
    "=SUMPRODUCT(A1:A4, A5:A8)", "=SUMPRODUCT(A1:B4, A5:B8)",
    "=MATCH(\"berry\", B1:B8, 0)", "=MATCH(\"c*\", B1:B8, 0)", "=MATCH(5, A1:A8, 0)", "=MATCH(\"?ate\", B1:B8, 0)",
    "=INDEX(A1:B8, 3, 2)", "=INDEX(A1:A8, 6)", "=INDEX(A1:E8, 2, 5)",
    "=SUM(OFFSET(A1:A1, 2, 0, 3))", "=SUM(OFFSET(A1:B2, 1, 2))", "=INDIRECT(\"A5\")", "=SUM(INDIRECT(\"A1:A3\"))",
    "=INDIRECT(\"R2C1\", 0)", "=ADDRESS(2, 3)", "=ADDRESS(17, 27)", "=ROWS(A1:C5)", "=COLUMNS(A1:C5)",
    "=INDEX(B1:B8, MATCH(\"fig\", B1:B8, 0))",
};

// Ours as OpenFormula writes it, the functions LibreOffice keeps in a namespace of their own prefixed.
QString fileFormula(const QString& formula) {
    static const QRegularExpression prefixed(QStringLiteral("(?<![A-Z.])(MAXIFS|MINIFS)\\("));
    return test::OpenFormulaText(formula).replace(prefixed, QStringLiteral("COM.MICROSOFT.\\1("));
}

QString dataCell(const char* text) {
    const QString t = QString::fromUtf8(text);
    if (t.isEmpty()) return QStringLiteral("<table:table-cell/>");
    double number = 0;
    if (parseDecimal(t, number)) {
        return QStringLiteral("<table:table-cell office:value-type=\"float\" office:value=\"%1\"/>").arg(t);
    }
    return QStringLiteral("<table:table-cell office:value-type=\"string\"><text:p>%1</text:p></table:table-cell>")
        .arg(t.toHtmlEscaped());
}

// Data in A1:E8, the formulas down column G.
QByteArray flatSpreadsheet() {
    QString rows;
    const int count = int(std::size(kCases));
    for (int r = 0; r < count; ++r) {
        rows += QStringLiteral("<table:table-row>");
        for (int c = 0; c < 5; ++c) rows += dataCell(r < 8 ? kData[r][c] : "");
        rows += QStringLiteral("<table:table-cell/><table:table-cell table:formula=\"%1\"/></table:table-row>\n")
                    .arg(fileFormula(QString::fromUtf8(kCases[r])));
    }
    return test::FlatSpreadsheet(rows,
                                 QStringLiteral("table:case-sensitive=\"false\" "
                                                "table:search-criteria-must-apply-to-whole-cell=\"true\" "
                                                "table:use-regular-expressions=\"false\" table:use-wildcards=\"true\""));
}

TEST(StatisticsFunctionsInterop, LibreOfficeAgreesOnATableOfCases) {
    const test::LibreOfficeCsv libreOffice = test::ConvertWithLibreOffice(flatSpreadsheet(), QStringLiteral("tabulon-statistics-interop-libreoffice-profile"));
    if (libreOffice.missing) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    ASSERT_TRUE(libreOffice.ok) << libreOffice.error.toStdString();
    const std::vector<QStringList> theirs = test::CsvRows(libreOffice.csv);
    ASSERT_EQ(theirs.size(), std::size(kCases));

    test::SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 5; ++c) {
            if (*kData[r][c]) g.SetCellEx(c + 1, r + 1, QString::fromUtf8(kData[r][c]));
        }
    }
    for (std::size_t k = 0; k < std::size(kCases); ++k) {
        SCOPED_TRACE(kCases[k]);
        ASSERT_GE(theirs[k].size(), 7);
        const QString& expected = theirs[k][6];
        const test::Evaluation e = fx.eval(QString::fromUtf8(kCases[k]));
        EXPECT_EQ(e.errorType, 0) << e.extra.toStdString();
        if (e.value.isText()) {
            EXPECT_EQ(e.value.toText().toStdString(), expected.toStdString());
            continue;
        }
        // A rate comes formatted as a percentage even when values are written as computed.
        const bool percent = expected.endsWith(u'%');
        double number = 0;
        if (!parseDecimal(percent ? expected.chopped(1) : expected, number)) {
            ADD_FAILURE() << "LibreOffice gave " << expected.toStdString() << ", we " << e.value.toDouble();
            continue;
        }
        if (percent) number /= 100;
        EXPECT_NEAR(e.value.toDouble(), number, 1e-9 * std::max(1.0, std::fabs(number)));
    }
}

}  // namespace
}  // namespace tabulon
