// Formulas with comparisons and joined texts saved in an .xls workbook: they go in as formulas
// (comparison and join tokens), come back as the same formulas, read in LibreOffice as the same
// formulas, and xlrd reads their results without a warning.
#include <map>

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "fileformats/xls_adapter.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"
#include "interop_support.h"

namespace tabulon {
namespace {

// Each case is one formula in column A at its row, and all three texts must agree for that row's
// checks in every test below.
struct Case {
    int row;                  // in column A; B1:D1 hold 1, 2, 3 and E1 the text abc
    const char* formula;
    const char* libreOffice;  // the same formula as LibreOffice writes it
    const char* value;        // our result: a number, or a text after "'"
};
// The results follow from B1:D1 = 1, 2, 3 and E1 = abc. =B1>=C1 is 1>=2, so 0. =1+2&3 adds first
// to get 3, then joins "3", giving the text 33. =E1="ABC" gives 1, so abc and ABC compare equal.
// SUM(B1:D1) is 6, which is over 5, so the IF gives yes.
const Case kCases[] = {
    {2, "=B1<C1", "of:=[.B1]<[.C1]", "1"},
    {3, "=B1<>C1", "of:=[.B1]<>[.C1]", "1"},
    {4, "=B1>=C1", "of:=[.B1]>=[.C1]", "0"},
    {5, "=D1=3", "of:=[.D1]=3", "1"},
    {6, "=C1<=B1", "of:=[.C1]<=[.B1]", "0"},
    {7, "=D1>C1", "of:=[.D1]>[.C1]", "1"},
    {8, "=E1&\"x\"&B1", "of:=[.E1]&\"x\"&[.B1]", "'abcx1"},
    {9, "=IF(SUM(B1:D1)>5,\"yes\",\"no\")", "of:=IF(SUM([.B1:.D1])>5;\"yes\";\"no\")", "'yes"},
    {10, "=1+2&3", "of:=1+2&3", "'33"},
    {11, "=E1=\"ABC\"", "of:=[.E1]=\"ABC\"", "1"},
};

// Builds the sheet that every test starts from: the constants of row 1 first, then each case's
// formula in column A, then one recalculation so that there are results to check and to save.
std::unique_ptr<Workbook> operatorsWorkbook() {
    auto book = std::make_unique<Workbook>(LocaleSettings::englishUS());
    TAdvSpreadGrid* s = book->AddSheet(QStringLiteral("Operators"));
    s->SetColCount(8);
    s->SetRowCount(16);
    // SetCells takes the column before the row. c runs over B, C and D and stores c - 1, so B1 =
    // 1, C1 = 2 and D1 = 3.
    for (int c = 2; c <= 4; ++c) s->SetCells(c, 1, QString::number(c - 1));
    s->SetCells(5, 1, QStringLiteral("abc"));
    for (const Case& c : kCases) s->SetCells(1, c.row, QString::fromUtf8(c.formula));
    s->Recalc(false);
    return book;
}

// Each test gets a fresh temporary directory holding operators.xls, written from operatorsWorkbook
// once its results have been checked.
class XlsOperators : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("operators.xls"));
        auto book = operatorsWorkbook();
        for (const Case& c : kCases) {
            // The results are checked before saving, so a later mismatch points at the file rather
            // than at the computation.
            const CellValue v = book->Sheet(0)->GetCalculatedValue(1, c.row);
            // Texts get a leading apostrophe and numbers go through QString::number, so a true
            // comparison reads "1", as the value column expects.
            const QString shown = v.isText() ? u'\'' + v.toText() : QString::number(v.toDouble());
            ASSERT_EQ(shown, QString::fromUtf8(c.value)) << c.formula;
        }
        // An ASSERT in SetUp stops the test before its body runs.
        ASSERT_TRUE(TAdvGridExcelIO(book.get()).XLSExport(file));
    }
    QTemporaryDir dir;
    QString file;
};

TEST_F(XlsOperators, ComeBackAsTheSameFormulas) {
    Workbook book(LocaleSettings::englishUS());
    TAdvGridExcelIO io(&book);
    io.XLSImport(file);
    // A count above zero would mean that some formula was not read as written.
    EXPECT_EQ(io.ReplacedFormulaCount(), 0);
    ASSERT_EQ(book.SheetCount(), 1);
    TAdvSpreadGrid& s = *book.Sheet(0);
    // Recalculated here, so the results checked below come from the imported formulas and not from
    // values stored in the file.
    s.Recalc(false);
    for (const Case& c : kCases) {
        // Cells gives the formula text, which must match what was typed, operators and quotes
        // included.
        EXPECT_EQ(s.Cells(1, c.row), QString::fromUtf8(c.formula));
        const CellValue v = s.GetCalculatedValue(1, c.row);
        EXPECT_EQ(v.isText() ? u'\'' + v.toText() : QString::number(v.toDouble()), QString::fromUtf8(c.value))
            << c.formula;
    }
}

TEST_F(XlsOperators, XlrdReadsTheirResults) {
    REQUIRE_PYTHON("xlrd");
    // xlrdDump gives each cell of a sheet as an array: its 0-based row, its 0-based column, xlrd's
    // cell type, then the value.
    const QJsonObject x = test::xlrdDump(file);
    EXPECT_EQ(x[QStringLiteral("warnings")].toString(), QString());
    const QJsonArray sheets = x[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 1);
    int seen = 0;
    for (const QJsonValue& v : sheets[0].toObject()[QStringLiteral("cells")].toArray()) {
        const QJsonArray cell = v.toArray();
        // Only column A holds the cases.
        if (cell[1].toInt() != 0) continue;
        for (const Case& c : kCases) {
            // The case rows are 1-based and xlrd's rows are 0-based, so case row 2 is xlrd row 1.
            if (cell[0].toInt() != c.row - 1) continue;
            ++seen;
            // Type 1 is a text in xlrd; it gets the same apostrophe as in SetUp.
            const QString got = cell[2].toInt() == 1 ? u'\'' + cell[3].toString() : QString::number(cell[3].toDouble());
            EXPECT_EQ(got, QString::fromUtf8(c.value)) << c.formula;
        }
    }
    // Each case must be found once, so a formula cell that xlrd leaves out fails here.
    EXPECT_EQ(seen, int(std::size(kCases)));
}

TEST_F(XlsOperators, LibreOfficeReadsTheSameFormulas) {
    // Skipped, not failed, where LibreOffice is not installed.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) GTEST_SKIP() << "no LibreOffice";
    const QString out = dir.filePath(QStringLiteral("lo"));
    QDir().mkpath(out);
    const test::ToolRun run =
        test::convertWithLibreOffice(file, QStringLiteral("fods"), out, dir.filePath(QStringLiteral("profile")));
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
    // The formulas of column A, by row.
    std::map<int, QString> formulas;
    QXmlStreamReader xml(test::readFile(out + QStringLiteral("/operators.fods")));
    // row counts table-row elements, so the sheet's first row is row 1, as in kCases. col counts
    // the columns seen so far in the current row.
    int row = 0, col = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"table-row") {
            ++row;
            col = 0;
        } else if (xml.name() == u"table-cell" || xml.name() == u"covered-table-cell") {
            const QXmlStreamAttributes a = xml.attributes();
            // Only a cell at column 0 is in column A, and its formula is kept under its row.
            if (col == 0 && a.hasAttribute(QStringLiteral("table:formula"))) formulas[row] = a.value(QStringLiteral("table:formula")).toString();
            // A repeated cell stands for several columns, so col moves on by the repeat count to
            // keep the later cells in place.
            col += a.hasAttribute(QStringLiteral("table:number-columns-repeated")) ? a.value(QStringLiteral("table:number-columns-repeated")).toInt() : 1;
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // A row with no formula found maps to an empty text, so the comparison fails.
    for (const Case& c : kCases) EXPECT_EQ(formulas[c.row], QString::fromUtf8(c.libreOffice)) << c.formula;
}

}  // namespace
}  // namespace tabulon
