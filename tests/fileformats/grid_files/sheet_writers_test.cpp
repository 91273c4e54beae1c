// What the one-sheet writers and the converter put out of a user's sheet: every data cell,
// whatever the sheet's fixed rows and columns.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "fileformats/converter.h"
#include "fileformats/csv_writer.h"
#include "fileformats/text_writer.h"
#include "grid_files_support.h"

namespace tabulon {
namespace {

using test::readBytes;
using test::Sheet;
using test::writeBytes;

const QByteArray kBom = "\xEF\xBB\xBF";

// A 3 x 3 block of texts "r<row>c<col>" from A1.
void fillBlock(TAdvStringGrid& grid) {
    for (int row = 1; row <= 3; ++row) {
        for (int col = 1; col <= 3; ++col) grid.SetCells(col, row, QStringLiteral("r%1c%2").arg(row).arg(col));
    }
}

const QByteArray kBlockCsv = kBom + "r1c1,r1c2,r1c3\r\nr2c1,r2c2,r2c3\r\nr3c1,r3c2,r3c3\r\n";
const QByteArray kBlockTxt = kBom + "r1c1 r1c2 r1c3 \r\nr2c1 r2c2 r2c3 \r\nr3c1 r3c2 r3c3 \r\n";

// Frozen rows and columns are fixed rows and columns of the sheet (the header row and column
// counted): none of them is left out of a file written without the header.
TEST(SheetWriters, WriteEveryDataCellWhateverIsFixed) {
    const std::pair<int, int> fixed[] = {{1, 1}, {2, 3}, {3, 3}, {4, 1}, {1, 4}};
    for (const auto& [rows, cols] : fixed) {
        SCOPED_TRACE(testing::Message() << rows << " fixed rows, " << cols << " fixed columns");
        Sheet s(LocaleSettings::englishUS(), 6, 6);
        fillBlock(s.grid());
        s->SetFixedRows(rows);
        s->SetFixedCols(cols);
        s->SaveFixedCells = s->SaveFixedRows = s->SaveFixedCols = false;
        EXPECT_EQ(CsvBytes(s.grid()), kBlockCsv);
        EXPECT_EQ(TextBytes(s.grid()), kBlockTxt);
    }
}

TEST(SheetWriters, TheConverterWritesTheFrozenRowsAndColumnsOfAWorkbook) {
    QTemporaryDir dir;
    Workbook book;
    TAdvSpreadGrid* sheet = book.AddSheet(QStringLiteral("Frozen"));
    sheet->SetColCount(6);
    sheet->SetRowCount(6);
    fillBlock(*sheet);
    sheet->SetFixedRows(3);
    sheet->SetFixedCols(2);
    const QString xls = dir.filePath(QStringLiteral("frozen.xls"));
    SaveWorkbookFile(book, xls);
    ConvertFile(xls, dir.filePath(QStringLiteral("out.csv")));
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("out.csv"))), kBlockCsv);
    ConvertFile(xls, dir.filePath(QStringLiteral("out.txt")));
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("out.txt"))), kBlockTxt);
}

// A multi-line cell is one quoted field holding its line breaks, as other programs write and
// read it; the 0x0B some files hold for a break is still read as one.
TEST(SheetWriters, MultiLineCellsAreQuotedFieldsWithTheirLineBreaks) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.csv"));
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    writeBytes(in, "\"two\r\nlines\",x\r\n\"lf\nonly\",\"a,b\nc\"\r\nold\x0bstyle,y\r\n");
    ConvertFile(in, out);
    EXPECT_EQ(readBytes(out),
              kBom + "\"two\r\nlines\",x\r\n\"lf\r\nonly\",\"a,b\r\nc\"\r\n\"old\r\nstyle\",y\r\n");
}

// A formula reading a large range, in a sheet grown to hold it, adds no empty cells to a file.
TEST(SheetWriters, CoverTheCellsThatHoldSomethingWhateverAFormulaReads) {
    Sheet s(LocaleSettings::englishUS(), 702, 5001);
    s->SaveFixedCells = false;
    s->SetCells(1, 1, QStringLiteral("=SUM(B2:ZY5000)"));
    for (int row = 2; row <= 4; ++row) s->SetCells(1, row, QString::number(row));
    s->Recalc();
    EXPECT_EQ(CsvBytes(s.grid()), kBom + "=SUM(B2:ZY5000)\r\n2\r\n3\r\n4\r\n");
    EXPECT_EQ(TextBytes(s.grid()), kBom + "=SUM(B2:ZY5000) \r\n2               \r\n3               \r\n"
                                          "4               \r\n");
}

// Formulas an .XLS file cannot hold travel as "//=" texts, as the window writes them, and come
// back as formulas; the converter counts them for the user.
TEST(SheetWriters, FormulasAnXlsFileCannotHoldTravelAsTextsAndComeBack) {
    QTemporaryDir dir;
    const QByteArray csv = kBom + "5,\"=IF(GT(A1,0),1,2)\",\"=EQ(A1,5)\",=SUM(undefinedname),=Sheet9!A1,=A1*2\r\n";
    writeBytes(dir.filePath(QStringLiteral("c.csv")), csv);
    const ConvertReport report = ConvertFile(dir.filePath(QStringLiteral("c.csv")), dir.filePath(QStringLiteral("c.xls")));
    EXPECT_EQ(report.FormulasAsTexts, 4);
    EXPECT_EQ(report.FormulasAsValues, 0);
    EXPECT_EQ(ConvertFile(dir.filePath(QStringLiteral("c.xls")), dir.filePath(QStringLiteral("back.csv"))).FormulasAsTexts,
              0);
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("back.csv"))), csv);
    // Values hold no formula to keep.
    ConvertOptions values;
    values.Mode = ConvertMode::Values;
    EXPECT_EQ(ConvertFile(dir.filePath(QStringLiteral("c.csv")), dir.filePath(QStringLiteral("v.xls")), values).FormulasAsTexts,
              0);
}

// A text file is written in pieces as its lines are made: its padded text is never held whole.
TEST(SheetWriters, ATextFileIsWrittenAsItsLinesAreMade) {
    QTemporaryDir dir;
    Sheet s(LocaleSettings::englishUS(), 3, 41);
    s->SaveFixedCells = false;
    s->SetCells(1, 1, QString(200'000, u'y'));  // every line is padded to its width
    for (int row = 2; row <= 40; ++row) s->SetCells(1, row, QString::number(row));
    GridFileOptions options;
    qint64 writtenBeforeTheEnd = 0;
    options.OnFileProgress = [&](int percent) {
        if (percent != 90) return;
        // The file being written may have no name yet: found through the descriptors open in its folder.
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
            if (fd.symLinkTarget().startsWith(dir.path())) writtenBeforeTheEnd += QFileInfo(fd.filePath()).size();
        }
    };
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    SaveToASCII(s.grid(), out, true, false, options);
    EXPECT_GT(writtenBeforeTheEnd, 4'000'000);
    EXPECT_EQ(QFileInfo(out).size(), 3 + 40 * 200'003);
    EXPECT_EQ(readBytes(out).right(200'003), "40" + QByteArray(199'999, ' ') + "\r\n");
}

}  // namespace
}  // namespace tabulon
