// The comparison and joining operators against an independent implementation: a few data cells
// and a column of formulas are written into one flat spreadsheet, converted to CSV by LibreOffice
// headless in one run, and compared with what we compute over the same data. LibreOffice compares
// texts case-sensitively unless the document says otherwise; the document here says so, as ours
// never heeds letter case. Skipped without soffice.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "platform/number_text.h"
#include "test_support.h"

namespace tabulon {
namespace {

// The data: A1 abc, A2 ABC, A3 blank, A4 0; B1:D1 1, 2, 3.
const char* const kDataRows =
    "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>abc</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
    "<table:table-cell office:value-type=\"float\" office:value=\"2\"/>"
    "<table:table-cell office:value-type=\"float\" office:value=\"3\"/></table:table-row>\n"
    "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>ABC</text:p></table:table-cell>"
    "</table:table-row>\n"
    "<table:table-row><table:table-cell/></table:table-row>\n"
    "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"0\"/></table:table-row>\n";
constexpr int kDataRowCount = 4;

// Cases both programs define alike: no errors, no sign before a power (ours binds it tighter), no
// number written in scientific notation by a join.
const char* const kCases[] = {
    "=IF(5>2,\"yes\",\"no\")", "=2>1", "=2*3>5", "=SUM(B1:D1)>5", "=\"a\"&\"b\"", "=1+2&3", "=IF(1=1,\"a\",\"b\")",
    "=(1=1)", "=1<>2", "=2<=2", "=3>=4", "=B1<C1", "=D1=3", "=0.1+0.2=0.3", "=0.1+0.2>0.3", "=\"abc\"<\"abd\"",
    "=\"B\">\"a\"", "=\"a\"<\"B\"", "=\"a\"=\"A\"", "=A1=A2", "=A1<>A2", "=1<\"a\"", "=\"1\"=1", "=\"10\">9",
    "=B1<A1", "=A3=0", "=A3=\"\"", "=A3<1", "=A3<\"a\"", "=A3&\"x\"", "=A4=\"\"", "=A3+0=\"\"", "=1&2",
    "=1.5&\"x\"", "=\"x\"&-1", "=0.1+0.2&\"\"", "=1/3&\"\"", "=B1&C1&D1", "=A1&A2", "=\"x\"&2*3", "=2^3&\"\"",
    "=1-3&4", "=\"a\"&1+1", "=1&2=\"12\"", "=1&2=12", "=1+1=2", "=2=1+1", "=10/4>2", "=1<2<3", "=3>2>1",
    "=2=2=2", "=(1<2)+(2<3)", "=(1<2)*5", "=IF(B1+C1=D1,\"sum\",\"no\")", "=IF(A3=\"\",\"empty\",\"full\")",
    "=SUM(1=1,2>1,3<1)", "=IF(AND(1<2,3>2),\"both\",\"no\")", "=LEN(\"ab\"&\"cd\")", "=UPPER(A1&\"x\")",
    "=NOT(1>2)", "=COUNTIF(B1:D1,\">\"&B1)", "=COUNTIF(B1:D1,\"<\"&C1+1)", "=ROUND(10/3,2)>=3.33",
};

QByteArray flatSpreadsheet() {
    QString rows = QString::fromUtf8(kDataRows);
    // The formulas down column F, from row 6 on.
    rows += QStringLiteral("<table:table-row><table:table-cell/></table:table-row>\n");
    for (const char* formula : kCases) {
        rows += QStringLiteral("<table:table-row><table:table-cell table:number-columns-repeated=\"5\"/>"
                               "<table:table-cell table:formula=\"%1\"/></table:table-row>\n")
                    .arg(test::OpenFormulaText(QString::fromUtf8(formula)));
    }
    return test::FlatSpreadsheet(rows, QStringLiteral("table:case-sensitive=\"false\""));
}

TEST(FormulaOperatorsInterop, LibreOfficeAgreesOnATableOfCases) {
    const test::LibreOfficeCsv libreOffice =
        test::ConvertWithLibreOffice(flatSpreadsheet(), QStringLiteral("tabulon-operators-interop-libreoffice-profile"));
    if (libreOffice.missing) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    ASSERT_TRUE(libreOffice.ok) << libreOffice.error.toStdString();
    const std::vector<QStringList> theirs = test::CsvRows(libreOffice.csv);
    ASSERT_EQ(theirs.size(), std::size_t(kDataRowCount + 1) + std::size(kCases));

    test::SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    g.SetCellEx(1, 1, QStringLiteral("abc"));
    g.SetCellEx(1, 2, QStringLiteral("ABC"));
    g.SetCellEx(1, 4, QStringLiteral("0"));
    for (int c = 2; c <= 4; ++c) g.SetCellEx(c, 1, QString::number(c - 1));
    std::size_t row = kDataRowCount + 1;
    for (const char* formula : kCases) {
        SCOPED_TRACE(formula);
        const QStringList& fields = theirs[row++];
        ASSERT_GE(fields.size(), 6);
        QString expected = fields[5];
        // A logical value is 1 or 0 to us.
        if (expected == QStringLiteral("TRUE")) expected = QStringLiteral("1");
        if (expected == QStringLiteral("FALSE")) expected = QStringLiteral("0");
        const test::Evaluation e = fx.eval(QString::fromUtf8(formula));
        ASSERT_EQ(e.errorType, 0) << e.extra.toStdString();
        if (e.value.isText()) {
            EXPECT_EQ(e.value.toText().toStdString(), expected.toStdString());
            continue;
        }
        double number = 0;
        ASSERT_TRUE(parseDecimal(expected, number)) << "LibreOffice gave " << expected.toStdString() << ", we "
                                                    << e.value.toDouble();
        EXPECT_NEAR(e.value.toDouble(), number, 1e-9 * std::max(1.0, std::fabs(number)));
    }
}

}  // namespace
}  // namespace tabulon
