// A reference whose cells were deleted (#REF! in the formula) goes into .xls as an invalid
// reference token and comes back as #REF!; other programs show it as one.
#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QTemporaryDir>

#include "fileformats/xls_adapter.h"
#include "fileformats/xls_formula_reader.h"
#include "fileformats/xls_formula_writer.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"
#include "interop_support.h"

namespace tabulon {
namespace {

TEST(XlsInvalidReference, WrittenAsInvalidReferenceTokens) {
    struct Case {
        const char* formula;
        const char* tokens;  // hex
    };
    const Case cases[] = {
        // ptgRefErr in value class, then the multiplication.
        {"=#REF!*10", "4a00000000" "1e0a00" "05"},
        // Alone in a reference argument it stands for a range: ptgAreaErr.
        {"=SUM(#REF!)", "2b0000000000000000" "42010400"},
        {"=SUM(A1,#REF!)", "240000" "00c0" "2b0000000000000000" "42020400"},
        // An error value the formula writes stays one.
        {"=#N/A", "1c2a"},
    };
    XlsFormulaWorkbook wb;
    wb.sheetNames = {QStringLiteral("Sheet1")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        TParseString parser(QString::fromLatin1(c.formula), XlsRefMode::Value, wb);
        parser.Parse();
        EXPECT_EQ(parser.tokens().toHex().toStdString(), c.tokens);
        EXPECT_EQ(XlsFormulaReader(wb).decode(parser.expression()).text.toStdString(), c.formula);
    }
}

TEST(XlsInvalidReference, DeletedColumnTravelsThroughTheFile) {
    Workbook book;
    TAdvSpreadGrid& sheet = *book.AddSheet(QStringLiteral("Sheet1"));
    sheet.SetRowCount(8);
    sheet.SetColCount(4);
    for (int r = 1; r <= 6; ++r) sheet.SetCells(1, r, QString::number(r));
    sheet.SetCells(2, 1, QStringLiteral("=SUM(A1:A6)"));
    sheet.SetCells(2, 3, QStringLiteral("=A4*10"));
    ASSERT_TRUE(sheet.RemoveCols(1, 1));
    sheet.Recalc(false);
    ASSERT_EQ(sheet.GetCellsEx(1, 3), QStringLiteral("=#REF!*10"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("deleted.xls"));
    ASSERT_TRUE(TAdvGridExcelIO(&book).XLSExport(file));

    Workbook back;
    TAdvGridExcelIO(&back).XLSImport(file);
    ASSERT_GE(back.SheetCount(), 1);
    EXPECT_EQ(back.Sheet(0)->GetCellsEx(1, 1), QStringLiteral("=SUM(#REF!)"));
    EXPECT_EQ(back.Sheet(0)->GetCellsEx(1, 3), QStringLiteral("=#REF!*10"));

    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) GTEST_SKIP() << "no LibreOffice";
    const test::ToolRun run = test::convertWithLibreOffice(
        file, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,false,false,false"), dir.path(),
        dir.filePath(QStringLiteral("profile")));
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
    const QStringList lines = QString::fromUtf8(test::readFile(dir.filePath(QStringLiteral("deleted.csv")))).split(u'\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("#REF!"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("#REF!"))) << lines[2].toStdString();
}

}  // namespace
}  // namespace tabulon
