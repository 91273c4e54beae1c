// The structure of a sheet through .XLS and .TBBIN files: frozen panes, sizes and fonts at any
// zoom, merged areas past the cells, hidden rows, and sheets the workbook keeps as records.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "fileformats/converter.h"
#include "fileformats/format_error.h"
#include "fileformats/tbbin_reader.h"
#include "fileformats/tbbin_writer.h"
#include "fileformats/xls_adapter.h"
#include "fileformats/xls_file.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"

namespace tabulon {
namespace {

class XlsStructure : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }

    void exportBook(Workbook& book, const QString& file) {
        TAdvGridExcelIO io(&book);
        EXPECT_TRUE(io.XLSExport(file));
    }

    std::unique_ptr<Workbook> importBook(const QString& file) {
        auto book = std::make_unique<Workbook>(LocaleSettings::englishUS());
        TAdvGridExcelIO io(book.get());
        io.XLSImport(file);
        return book;
    }

    // A one-sheet file written through the workbook interface, for what the adapter reads.
    QString saved(TXLSFile& f, const QString& name) {
        f.Save(path(name));
        return path(name);
    }

    QTemporaryDir dir_;
};

// The fixed rows and columns of a sheet are its header and the frozen ones after it: the file
// freezes exactly those after the header, and a sheet with just its header freezes nothing.
TEST_F(XlsStructure, FrozenPanesMapExactlyBothWays) {
    struct Case {
        int fixedRows, fixedCols;  // in the grid
        int fileRow, fileCol;      // first unfrozen row and column of the file, 1-based
        bool frozen;
    };
    const Case cases[] = {
        {1, 1, 1, 1, false},  // the header alone
        {4, 4, 4, 4, true},   // three rows and three columns
        {3, 1, 3, 1, true},   // two rows only
        {1, 2, 1, 2, true},   // one column only
        {2, 2, 2, 2, true},   // one of each
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fixedRows << " x " << c.fixedCols);
        Workbook book;
        TAdvSpreadGrid* s = book.AddSheet(QStringLiteral("Panes"));
        s->SetColCount(10);
        s->SetRowCount(20);
        s->SetFixedRows(c.fixedRows);
        s->SetFixedCols(c.fixedCols);
        s->SetCells(5, 5, QStringLiteral("x"));
        exportBook(book, path("panes.xls"));

        TXLSFile f;
        f.OpenFile(path("panes.xls"));
        int row = 0, col = 0;
        f.GetFrozenPanes(row, col);
        EXPECT_EQ(row, c.fileRow);
        EXPECT_EQ(col, c.fileCol);
        const auto records = static_cast<const TWorkSheet&>(*f.workbook().sheets[0]).windowRecords;
        const bool hasPane = std::any_of(records.begin(), records.end(), [](const XlsRecord& r) { return r.id == xlsid::Pane; });
        EXPECT_EQ(hasPane, c.frozen);

        auto back = importBook(path("panes.xls"));
        EXPECT_EQ(back->Sheet(0)->FixedRows(), c.fixedRows);
        EXPECT_EQ(back->Sheet(0)->FixedCols(), c.fixedCols);
    }
}

TEST_F(XlsStructure, AFreezeBelowTheLastCellIsKept) {
    TXLSFile f;
    f.NewFile(1);
    f.SetCellValue(1, 1, TXlsCellValue::Number(1));
    f.SetCellValue(2, 2, TXlsCellValue::Number(2));
    f.FreezePanes(11, 5);  // ten rows and four columns frozen over two rows of data
    auto back = importBook(saved(f, "past.xls"));
    const TAdvSpreadGrid& s = *back->Sheet(0);
    EXPECT_EQ(s.FixedRows(), 11);
    EXPECT_EQ(s.FixedCols(), 5);
    EXPECT_GT(s.RowCount(), 11);
    EXPECT_GT(s.ColCount(), 5);

    // A freeze past the columns a sheet can have leaves one column outside it.
    f.FreezePanes(2, 1001);
    auto wide = importBook(saved(f, "wide.xls"));
    EXPECT_EQ(wide->Sheet(0)->FixedRows(), 2);
    EXPECT_EQ(wide->Sheet(0)->FixedCols(), wide->Sheet(0)->ColCount() - 1);
}

// Sizes and fonts are those of the file at any zoom the sheet was viewed at.
TEST_F(XlsStructure, SizesAndFontsDoNotFollowTheZoom) {
    for (const int zoom : {50, 100, 200}) {
        SCOPED_TRACE(zoom);
        TXLSFile f;
        f.NewFile(1);
        f.SetSheetZoom(zoom);
        f.SetColWidth(2, 2267);   // 62 pixels
        f.SetRowHeight(3, 600);   // 40 pixels
        f.SetDefaultRowHeight(300);
        TFlxFormat big = f.GetFormat(kXlsDefaultXf);
        big.Font.Size20 = 320;  // 16 points
        f.SetCellValue(1, 1, TXlsCellValue::Text(QStringLiteral("big")), f.AddFormat(big));
        auto back = importBook(saved(f, "zoom.xls"));
        const TAdvSpreadGrid& s = *back->Sheet(0);
        EXPECT_EQ(s.ColWidths(2), 64);
        EXPECT_EQ(s.RowHeights(3), 42);
        EXPECT_EQ(s.DefaultRowHeight(), 22);
        ASSERT_NE(s.CellProps(1, 1), nullptr);
        EXPECT_EQ(s.CellProps(1, 1)->FontSize, 16);
    }
}

// A merged area reaches past the sheet's cells when only its first cell holds something.
TEST_F(XlsStructure, AMergedAreaPastTheCellsComesBackWhole) {
    TXLSFile f;
    f.NewFile(1);
    f.SetCellValue(11, 12, TXlsCellValue::Text(QStringLiteral("merged")));  // L11
    f.SetCellValue(18, 1, TXlsCellValue::Text(QStringLiteral("last")));     // A18
    f.MergeCells(11, 12, 26, 17);                                            // L11:Q26
    auto back = importBook(saved(f, "merged.xls"));
    const TAdvSpreadGrid& s = *back->Sheet(0);
    const CellProperties* origin = s.CellProps(12, 11);
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->CellSpanX, 5);
    EXPECT_EQ(origin->CellSpanY, 15);

    exportBook(*back, path("merged_again.xls"));
    TXLSFile again;
    again.OpenFile(path("merged_again.xls"));
    ASSERT_EQ(again.MergedCells().size(), 1u);
    EXPECT_EQ(again.MergedCells()[0], (XlsRange{10, 25, 11, 16}));
}

// A freeze travels in the grid record of a sheet file; a sheet without one writes the record
// as it always was.
TEST_F(XlsStructure, TheBinaryGridFileKeepsTheFixedRowsAndColumns) {
    Workbook book;
    TAdvSpreadGrid* s = book.AddSheet(QStringLiteral("Sheet1"));
    s->SetColCount(10);
    s->SetRowCount(20);
    s->SetCells(2, 2, QStringLiteral("x"));
    EXPECT_FALSE(SaveToBinStream(*s).contains("FixedRows"));

    s->SetFixedRows(4);
    s->SetFixedCols(2);
    const QByteArray bytes = SaveToBinStream(*s);
    TAdvSpreadGrid* back = book.AddSheet(QStringLiteral("Back"));
    LoadFromBinStream(*back, bytes);
    EXPECT_EQ(back->FixedRows(), 4);
    EXPECT_EQ(back->FixedCols(), 2);
    EXPECT_EQ(back->Cells(2, 2), QStringLiteral("x"));
}

// Hidden rows and columns stay hidden from a workbook file through a sheet file and back.
TEST_F(XlsStructure, HiddenRowsAndColumnsSurviveTheBinaryGridFile) {
    TXLSFile f;
    f.NewFile(1);
    for (int r = 1; r <= 10; ++r) f.SetCellValue(r, 1, TXlsCellValue::Number(r));
    f.SetRowHidden(3, true);
    f.SetRowHidden(9, true);
    f.SetRowHeight(6, 500);
    f.SetColHidden(4, true);
    auto book = importBook(saved(f, "hidden.xls"));

    const QByteArray bytes = SaveToBinStream(*book->Sheet(0));
    Workbook sheetFile;
    TAdvSpreadGrid* s = sheetFile.AddSheet(QStringLiteral("Sheet1"));
    LoadFromBinStream(*s, bytes);
    EXPECT_EQ(s->RowHeights(3), 0);
    EXPECT_EQ(s->RowHeights(9), 0);
    EXPECT_EQ(s->ColWidths(4), 0);
    exportBook(sheetFile, path("hidden_again.xls"));

    TXLSFile again;
    again.OpenFile(path("hidden_again.xls"));
    for (int r = 1; r <= 10; ++r) EXPECT_EQ(again.GetRowHidden(r), r == 3 || r == 9) << r;
    EXPECT_EQ(again.GetRowHeight(6), 495);  // 33 pixels less the margin of 2, in twips
    EXPECT_TRUE(again.GetColHidden(4));
}

// Chart and macro sheets cannot be shown: the import says which it keeps as records, so
// that nobody expects them in a .TBBIN or .CSV file.
TEST_F(XlsStructure, AnImportNamesTheChartAndMacroSheetsItKeeps) {
    TXLSFile f;
    f.NewFile(2);
    f.SetCellValue(1, 1, TXlsCellValue::Number(1));
    const auto addSection = [&](const QString& name, quint8 type, quint16 bofType, int at) {
        QByteArray bof(16, '\0');
        bof[1] = 0x06;  // BIFF8
        bof[2] = char(bofType & 0xFF);
        bof[3] = char(bofType >> 8);
        auto section = std::make_unique<TFlxChart>(bofType == 0x0020 ? TSheet::Kind::Chart : TSheet::Kind::Other);
        section->records = {XlsRecord(xlsid::Bof, bof), XlsRecord(xlsid::Eof, QByteArray())};
        TWorkbookGlobals::BoundSheet bound;
        bound.name = name;
        bound.type = type;
        f.workbook().globals.sheets.insert(f.workbook().globals.sheets.begin() + at, bound);
        f.workbook().sheets.insert(f.workbook().sheets.begin() + at, std::move(section));
    };
    addSection(QStringLiteral("Chart1"), 2, 0x0020, 1);
    addSection(QStringLiteral("Macro1"), 1, 0x0040, 3);
    const QString file = saved(f, "charts.xls");

    auto book = std::make_unique<Workbook>(LocaleSettings::englishUS());
    TAdvGridExcelIO io(book.get());
    io.XLSImport(file);
    EXPECT_EQ(book->SheetCount(), 2);
    EXPECT_EQ(io.SheetsKept(), (QStringList{QStringLiteral("Chart1"), QStringLiteral("Macro1")}));
    EXPECT_EQ(io.ImportNotes(), (QStringList{QStringLiteral(
                                     "The sheets \"Chart1\", \"Macro1\" are chart, macro or dialog sheets, which this "
                                     "program cannot show: they are kept and written back when the workbook is saved "
                                     "as an .XLS file, but not in .TBBIN, .CSV or .TXT files.")}));

    io.XLSImport(file);
    EXPECT_EQ(io.SheetsKept().size(), 2);  // counted afresh, not added to the last import's

    // The converter passes the same notes on, for standard error.
    const ConvertReport report = ConvertFile(file, file + QStringLiteral(".csv"), ConvertOptions());
    EXPECT_EQ(report.ReadNotes, io.ImportNotes());
}

// Names are given all at once and told apart without regard to case; new sheets take the
// first free "Sheet" numbers.
TEST_F(XlsStructure, SheetNamesAreCheckedAndFoundFreeAsASet) {
    TXLSFile f;
    f.NewFile(3);
    f.SetSheetNames({QStringLiteral("a/b"), QStringLiteral("Sheet2"), QStringLiteral("c")});
    f.SetActiveSheet(1);
    EXPECT_EQ(f.ActiveSheetName(), QStringLiteral("a_b"));
    try {
        f.SetSheetNames({QStringLiteral("x"), QStringLiteral("a_b"), QStringLiteral("A/B")});
        ADD_FAILURE() << "two names alike were taken";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Sheet name already exists: A_B"));
    }
    f.SetActiveSheet(2);
    EXPECT_EQ(f.ActiveSheetName(), QStringLiteral("Sheet2"));  // a failed call changes nothing

    f.InsertAndCopySheets(0, 2, 3);
    QStringList names;
    for (int i = 1; i <= f.SheetCount(); ++i) {
        f.SetActiveSheet(i);
        names << f.ActiveSheetName();
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("a_b"), QStringLiteral("Sheet1"), QStringLiteral("Sheet3"),
                                  QStringLiteral("Sheet4"), QStringLiteral("Sheet2"), QStringLiteral("c")}));
    EXPECT_EQ(f.workbook().globals.formulaWorkbook.sheetNames, names);
}

}  // namespace
}  // namespace tabulon
