// The XLS adapter: workbooks through a file and back, what other programs see of the files
// it writes, and damaged or unusual files.
#include <gtest/gtest.h>

#include <cstring>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include "fileformats/compound_document_reader.h"
#include "fileformats/compound_document_shared.h"
#include "fileformats/compound_document_writer.h"
#include "fileformats/format_error.h"
#include "fileformats/number_format_writer.h"
#include "fileformats/xls_adapter.h"
#include "fileformats/xls_file.h"
#include "fileformats/xls_formula_shared.h"
#include "formula/advspreadgrid.h"
#include "formula/value_reader.h"
#include "formula/workbook.h"
#include "platform/grid_limits.h"

namespace tabulon {
namespace {

// Picture bytes that must come back byte for byte; they are also written out as the linked picture
// file.
const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==");

// Returns the message of a FormatError thrown by f, or an empty string when none is thrown. Other
// exceptions pass through.
QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const FormatError& e) {
        return e.message();
    }
    return QString();
}

// A missing or unopenable file reads as an empty array.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Automatic recalculation is off, so formulas get results only when exportBook recalculates.
TAdvSpreadGrid* addSheet(Workbook& book, const QString& name, int cols = 10, int rows = 20) {
    TAdvSpreadGrid* s = book.AddSheet(name);
    s->AutoRecalc = false;
    s->SetColCount(cols);
    s->SetRowCount(rows);
    return s;
}

// Recalculating first makes the export write current results as the formulas' cached values.
void exportBook(Workbook& book, const QString& file) {
    for (int i = 0; i < book.SheetCount(); ++i) book.Sheet(i)->Recalc(false);
    TAdvGridExcelIO io(&book);
    EXPECT_TRUE(io.XLSExport(file));
}

// When given, replaced receives how many formulas the import replaced with their cached values.
std::unique_ptr<Workbook> importBook(const QString& file, LocaleSettings locale = LocaleSettings::englishUS(),
                                     int* replaced = nullptr) {
    auto book = std::make_unique<Workbook>(locale);
    TAdvGridExcelIO io(book.get());
    io.XLSImport(file);
    if (replaced) *replaced = io.ReplacedFormulaCount();
    return book;
}

// ActiveSheet counts from 1 and the sheets vector from 0. The cast takes the active sheet to be a
// worksheet.
TWorkSheet& activeSheet(TXLSFile& f) { return static_cast<TWorkSheet&>(*f.workbook().sheets[size_t(f.ActiveSheet() - 1)]); }

class XlsAdapter : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

// ---- round trips -----------------------------------------------------------------------

TEST_F(XlsAdapter, ValuesOfEveryKindComeBackAsTheyWere) {
    struct Case {
        const char* text;      // typed into the cell
        const char* expected;  // the cell's text after a save and reopen
    };
    const Case cases[] = {
        {"42", "42"},
        {"3.14159", "3.14159"},
        {"-0.5", "-0.5"},
        {"0.1", "0.1"},
        {"123456789012.375", "123456789012.375"},
        {"hello", "hello"},
        {"two\r\nlines", "two\r\nlines"},
        {"TRUE", "TRUE"},
        {"1/15/2024", "1/15/2024"},
        {"2:30:15 PM", "2:30:15 PM"},
        {"1/15/2024 3:45:10 PM", "1/15/2024 3:45:10 PM"},
        {"=SUM(B1:B3)", "=SUM(B1:B3)"},
        {"=Second!A1*2", "=Second!A1*2"},
        {"=IF(B1>1,\"yes\",\"no\")", "=IF(B1>1,\"yes\",\"no\")"},
        {"=\"a\"&\"b\"", "=\"a\"&\"b\""},
    };
    // B1:B3 hold 1, 2 and 3, so the SUM in row 12 gives 6. Second!A1 holds 21, so row 13 gives 42.
    // The cases fill column A one per row.
    Workbook book;
    TAdvSpreadGrid* s = addSheet(book, QStringLiteral("Data"), 4, 20);
    addSheet(book, QStringLiteral("Second"))->SetCells(1, 1, QStringLiteral("21"));
    for (int r = 1; r <= 3; ++r) s->SetCells(2, r, QString::number(r));
    int row = 1;
    for (const Case& c : cases) s->SetCells(1, row++, QString::fromUtf8(c.text));
    exportBook(book, path("values.xls"));

    auto back = importBook(path("values.xls"));
    ASSERT_EQ(back->SheetCount(), 2);
    TAdvSpreadGrid* b = back->Sheet(0);
    row = 1;
    for (const Case& c : cases) {
        EXPECT_EQ(b->Cells(1, row), QString::fromUtf8(c.expected)) << c.text;
        // Only texts typed with a leading '=' may come back as formulas.
        EXPECT_EQ(b->HasFormula(1, row), c.text[0] == '=') << c.text;
        ++row;
    }
    // Formulas calculate again in the grid.
    b->AutoRecalc = true;
    // Row 13 reads the second sheet, so both sheets need automatic recalculation.
    back->Sheet(1)->AutoRecalc = true;
    b->Recalc(false);
    EXPECT_EQ(b->GetCalculatedValue(1, 12).toDouble(), 6.0);
    EXPECT_EQ(b->GetCalculatedValue(1, 13).toDouble(), 42.0);
}

TEST_F(XlsAdapter, SheetsKeepTheirNamesOrderAndTheFileOpensOnTheFirst) {
    Workbook book;
    for (const char* name : {"Zeta", "Alpha", "Mid"}) addSheet(book, QString::fromUtf8(name))->SetCells(1, 1, QString::fromUtf8(name));
    // SetActiveSheet(2) makes the third sheet active, yet the written file must open on the first
    // and the import activate index 0.
    book.SetActiveSheet(2);
    exportBook(book, path("sheets.xls"));

    TXLSFile f;
    f.OpenFile(path("sheets.xls"));
    ASSERT_EQ(f.SheetCount(), 3);
    EXPECT_EQ(f.SelectedSheet(), 1);
    auto back = importBook(path("sheets.xls"));
    ASSERT_EQ(back->SheetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back->Sheet(i)->SheetName(), book.Sheet(i)->SheetName());
        EXPECT_EQ(back->Sheet(i)->Cells(1, 1), book.Sheet(i)->SheetName());
    }
    EXPECT_EQ(back->ActiveSheetIndex(), 0);

    // The sheet a file opens on becomes the active one.
    f.SelectSheet(3);
    f.Save(path("third.xls"));
    EXPECT_EQ(importBook(path("third.xls"))->ActiveSheetIndex(), 2);
}

TEST_F(XlsAdapter, FormatsMergesCommentsSizesPanesAndOutlinesComeBack) {
    Workbook book;
    TAdvSpreadGrid* s = addSheet(book, QStringLiteral("Styled"), 8, 12);
    s->SetFixedRows(2);
    s->SetFixedCols(3);
    s->SetColWidths(3, 64);
    s->SetRowHeights(4, 20);

    CellProperties font;
    font.FontName = QStringLiteral("Courier New");
    font.FontSize = 14;
    font.FontStyle = fsBold | fsItalic | fsUnderline | fsStrikeOut;
    font.FontColor = 0x0000FF;   // red
    font.BrushColor = 0x00FFFF;  // yellow
    font.Alignment = TAlignment::taRightJustify;
    font.VAlignment = TVAlignment::vtaCenter;
    s->SetCells(1, 1, QStringLiteral("styled"));
    s->SetCellProps(1, 1, font);

    CellProperties merged;
    // Spans count the extra cells. CellSpanX 1 and CellSpanY 2 at column 2, row 3 cover columns 2
    // to 3 and rows 3 to 5, so (3, 5) is a covered cell.
    merged.CellSpanX = 1;
    merged.CellSpanY = 2;
    merged.Alignment = TAlignment::taCenter;
    s->SetCells(2, 3, QStringLiteral("merged"));
    s->SetCellProps(2, 3, merged);

    CellProperties rotatedUp, rotatedDown, readOnly, commented;
    rotatedUp.EditGraphic().CellType = TCellType::ctRotated;
    rotatedUp.EditGraphic().CellAngle = 45;
    rotatedDown.EditGraphic().CellType = TCellType::ctRotated;
    rotatedDown.EditGraphic().CellAngle = -45;
    // Only this cell may come back read-only; the checks below confirm the flag stays off
    // elsewhere.
    readOnly.ReadOnly = true;
    commented.Comment = QStringLiteral("first line\r\nsecond line");
    s->SetCells(5, 1, QStringLiteral("up"));
    s->SetCellProps(5, 1, rotatedUp);
    s->SetCells(5, 2, QStringLiteral("down"));
    s->SetCellProps(5, 2, rotatedDown);
    s->SetCells(6, 1, QStringLiteral("fixed"));
    s->SetCellProps(6, 1, readOnly);
    s->SetCells(6, 2, QStringLiteral("noted"));
    s->SetCellProps(6, 2, commented);
    s->SetCells(7, 7, QStringLiteral("plain"));
    for (int r = 6; r <= 9; ++r) s->SetCells(1, r, QString::number(r));
    SetOutlineNode(*s, 6, 4, 0);  // rows 7..9 are its detail

    CellProperties picture;
    CellGraphic g;
    g.CellType = TCellType::ctPicture;
    g.ImageData = kPng;
    g.PictureKind = QStringLiteral("TPngImage");
    picture.SetGraphic(g);
    // A picture cell without text must still return with its graphic and exact bytes.
    s->SetCellProps(4, 8, picture);

    exportBook(book, path("styled.xls"));
    auto back = importBook(path("styled.xls"));
    TAdvSpreadGrid* b = back->Sheet(0);

    const CellProperties* p = b->CellProps(1, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->FontName, font.FontName);
    EXPECT_EQ(p->FontSize, 14);
    EXPECT_EQ(p->FontStyle, font.FontStyle);
    EXPECT_EQ(p->FontColor, 0x0000FFu);
    EXPECT_EQ(p->BrushColor, 0x00FFFFu);
    EXPECT_EQ(p->Alignment, TAlignment::taRightJustify);
    EXPECT_EQ(p->VAlignment, TVAlignment::vtaCenter);
    EXPECT_FALSE(p->ReadOnly);

    p = b->CellProps(2, 3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->CellSpanX, 1);
    EXPECT_EQ(p->CellSpanY, 2);
    EXPECT_EQ(p->Alignment, TAlignment::taCenter);
    ASSERT_NE(b->CellProps(3, 5), nullptr);
    EXPECT_FALSE(b->CellProps(3, 5)->IsBaseCell);
    EXPECT_EQ(b->Cells(2, 3), QStringLiteral("merged"));

    ASSERT_NE(b->CellProps(5, 1), nullptr);
    ASSERT_NE(b->CellProps(5, 1)->Graphic(), nullptr);
    EXPECT_EQ(b->CellProps(5, 1)->Graphic()->CellAngle, 45);
    ASSERT_NE(b->CellProps(5, 2), nullptr);
    ASSERT_NE(b->CellProps(5, 2)->Graphic(), nullptr);
    EXPECT_EQ(b->CellProps(5, 2)->Graphic()->CellAngle, -45);
    ASSERT_NE(b->CellProps(6, 1), nullptr);
    EXPECT_TRUE(b->CellProps(6, 1)->ReadOnly);
    ASSERT_NE(b->CellProps(6, 2), nullptr);
    EXPECT_EQ(b->CellProps(6, 2)->Comment, commented.Comment);
    EXPECT_FALSE(b->CellProps(6, 2)->ReadOnly);
    EXPECT_EQ(b->CellProps(7, 7), nullptr);  // a plain cell gets no properties

    ASSERT_NE(b->CellProps(4, 8), nullptr);
    ASSERT_NE(b->CellProps(4, 8)->Graphic(), nullptr);
    EXPECT_EQ(b->CellProps(4, 8)->Graphic()->CellType, TCellType::ctPicture);
    EXPECT_EQ(b->CellProps(4, 8)->Graphic()->ImageData, kPng);

    EXPECT_EQ(b->ColWidths(3), 64);
    EXPECT_EQ(b->RowHeights(4), 20);
    // Row 5 was never sized, so it must return at the default height, not 20.
    EXPECT_EQ(b->RowHeights(5), s->DefaultRowHeight());
    EXPECT_EQ(b->FixedRows(), 2);
    EXPECT_EQ(b->FixedCols(), 3);
    // The node at row 6 keeps its span of 4, and its detail row 7 is no node itself.
    EXPECT_EQ(OutlineNodeSpan(*b, 6), 4);
    EXPECT_EQ(OutlineNodeSpan(*b, 7), 0);
}

TEST_F(XlsAdapter, PicturesOfEveryKindTheFileHoldsComeBack) {
    // A 1 x 1 bitmap: file header, information header, one red pixel padded to four bytes.
    QByteArray bmp = QByteArray::fromHex("424d00000000000000003600000028000000010000000100000001001800000000000400000013"
                                         "0b0000130b0000000000000000000000ff0000");
    // Puts the buffer's own length, cut to one byte, into the header at offset 2.
    bmp[2] = char(bmp.size());
    writeAll(path("linked.png"), kPng);
    struct Case {
        const char* what;
        TCellType type;
        QByteArray data;
        const char* kind;  // of the picture read back
    };
    const Case cases[] = {
        {"PNG", TCellType::ctPicture, kPng, "TPngImage"},
        {"BMP", TCellType::ctPicture, bmp, "TBitmap"},
        {"linked PNG file", TCellType::ctFilePicture, kPng, "TPngImage"},
    };
    Workbook book;
    TAdvSpreadGrid* s = addSheet(book, QStringLiteral("Pictures"));
    int row = 1;
    for (const Case& c : cases) {
        CellProperties p;
        CellGraphic g;
        g.CellType = c.type;
        // The linked case stores only a file name; its expected data is that file's content, kPng.
        if (c.type == TCellType::ctFilePicture) g.FileName = path("linked.png");
        else g.ImageData = c.data;
        g.PictureKind = QString::fromUtf8(c.kind);
        p.SetGraphic(g);
        s->SetCellProps(2, row, p);
        row += 2;
    }
    exportBook(book, path("pictures.xls"));
    auto back = importBook(path("pictures.xls"));
    row = 1;
    for (const Case& c : cases) {
        const CellProperties* p = back->Sheet(0)->CellProps(2, row);
        ASSERT_NE(p, nullptr) << c.what;
        ASSERT_NE(p->Graphic(), nullptr) << c.what;
        // Every case, the linked one too, comes back as an embedded picture.
        EXPECT_EQ(p->Graphic()->CellType, TCellType::ctPicture) << c.what;
        EXPECT_EQ(p->Graphic()->ImageData, c.data) << c.what;
        EXPECT_EQ(p->Graphic()->PictureKind, QString::fromUtf8(c.kind)) << c.what;
        row += 2;
    }
}

TEST_F(XlsAdapter, SizesPanesColoursAndRotationAreWrittenInTheFileUnits) {
    Workbook book;
    TAdvSpreadGrid* s = addSheet(book, QStringLiteral("Units"));
    s->SetColWidths(2, 64);
    s->SetRowHeights(3, 20);
    CellProperties aqua;
    aqua.BrushColor = 0xFFFF00;  // aqua, 0x00BBGGRR
    aqua.EditGraphic().CellType = TCellType::ctRotated;
    aqua.EditGraphic().CellAngle = -45;
    s->SetCells(1, 1, QStringLiteral("x"));
    s->SetCellProps(1, 1, aqua);
    exportBook(book, path("units.xls"));

    TXLSFile f;
    f.OpenFile(path("units.xls"));
    EXPECT_EQ(f.GetColWidth(2), 2267);  // round(62 * 256 / 7)
    EXPECT_EQ(f.GetRowHeight(3), 270);  // (20 - 2) * 15
    int row = 0, col = 0;
    f.GetFrozenPanes(row, col);
    EXPECT_EQ(row, 1);  // the header row and column alone freeze nothing
    EXPECT_EQ(col, 1);
    const TFlxFormat format = f.GetFormat(f.GetCellXF(1, 1));
    EXPECT_EQ(format.FillPattern.Pattern, 2);
    EXPECT_EQ(format.FillPattern.FgColorIndex, 8);
    EXPECT_EQ(format.Rotation, 135);
    // The cell is not read-only, so it must be written unlocked.
    EXPECT_FALSE(format.Locked);
}

TEST_F(XlsAdapter, AFileWithoutFrozenPanesGivesOneFixedRowAndColumn) {
    TXLSFile f;
    f.NewFile(1);
    f.SetCellValue(1, 1, TXlsCellValue::Number(1));
    f.Save(path("nopanes.xls"));
    auto back = importBook(path("nopanes.xls"));
    EXPECT_EQ(back->Sheet(0)->FixedRows(), 1);
    EXPECT_EQ(back->Sheet(0)->FixedCols(), 1);
}

TEST_F(XlsAdapter, NumbersComeInAsTheirShortestDigits) {
    struct Case {
        double number;
        const char* text;
    };
    // Each value must come back as the fewest digits that give the same double. 1/3 needs sixteen
    // threes, while 9999999999.9375 keeps all its digits.
    const Case cases[] = {
        {1979.75, "1979.75"},       {-0.0625, "-0.0625"},         {0.5, "0.5"},
        {-7.125, "-7.125"},         {123456.1875, "123456.1875"}, {9999999999.9375, "9999999999.9375"},
        {10000000000.5, "10000000000.5"}, {0.1, "0.1"},           {1.0 / 3, "0.3333333333333333"},
        {-2, "-2"},                 {0, "0"},
    };
    TXLSFile f;
    f.NewFile(1);
    int row = 1;
    // TXLSFile takes the row before the column, the grid's Cells the column first, so file row r
    // is checked as Cells(1, r).
    for (const Case& c : cases) f.SetCellValue(row++, 1, TXlsCellValue::Number(c.number));
    f.Save(path("numbers.xls"));
    auto back = importBook(path("numbers.xls"));
    row = 1;
    for (const Case& c : cases) EXPECT_EQ(back->Sheet(0)->Cells(1, row++), QString::fromLatin1(c.text)) << c.text;
}

TEST_F(XlsAdapter, DatesOfA1904WorkbookAreTheSameDays) {
    TXLSFile f;
    f.NewFile(1);
    // Under the 1904 date system, A1 must still come back as 15 January 2024. The plain number 2.5
    // in row 2 must not be shifted.
    f.SetDates1904(true);
    TFlxFormat date = f.GetFormat(kXlsDefaultXf);
    date.Format = QStringLiteral("yyyy-mm-dd");
    f.SetCellValue(1, 1, TXlsCellValue::Date(DateToSerial(QDate(2024, 1, 15))), f.AddFormat(date));
    f.SetCellValue(2, 1, TXlsCellValue::Number(2.5));
    f.Save(path("1904.xls"));
    auto back = importBook(path("1904.xls"));
    EXPECT_EQ(back->Sheet(0)->Cells(1, 1), QStringLiteral("1/15/2024"));
    EXPECT_EQ(back->Sheet(0)->Cells(1, 2), QStringLiteral("2.5"));
}

TEST_F(XlsAdapter, ProgressRunsFromZeroToAHundredBothWays) {
    Workbook book;
    // 500 filled rows give enough work for at least ten progress reports each way.
    TAdvSpreadGrid* s = addSheet(book, QStringLiteral("Long"), 3, 502);
    for (int r = 1; r <= 500; ++r) s->SetCells(1, r, QString::number(r));
    for (const bool exporting : {true, false}) {
        std::vector<int> seen;
        TAdvGridExcelIO io(&book);
        // Every reported percentage is kept; the list must start at 0, end at 100 and never go
        // down.
        io.OnFileProgress = [&](int percent) { seen.push_back(percent); };
        if (exporting) io.XLSExport(path("long.xls"));
        else io.XLSImport(path("long.xls"));
        ASSERT_GE(seen.size(), 10u) << exporting;
        EXPECT_EQ(seen.front(), 0);
        EXPECT_EQ(seen.back(), 100);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    }
}

// ---- faults mended ---------------------------------------------------------------------

TEST_F(XlsAdapter, AnExportThatCannotBeWrittenFailsBeforeTouchingTheFile) {
    struct Case {
        const char* what;
        std::function<void(Workbook&)> make;
        const char* messagePart;
    };
    // Each case builds a workbook the file format cannot hold. The export must throw a message
    // containing messagePart and leave kept.xls as it was.
    const Case cases[] = {
        {"names that clash once cleaned",
         [](Workbook& b) {
             addSheet(b, QStringLiteral("a/b"))->SetCells(1, 1, QStringLiteral("1"));
             addSheet(b, QStringLiteral("A_B"));
         },
         "same name"},
        {"a text over 32,767 characters",
         [](Workbook& b) { addSheet(b, QStringLiteral("S"))->SetCells(2, 3, QString(32768, u'x')); }, "32,767"},
        {"a column past IV",
         [](Workbook& b) { addSheet(b, QStringLiteral("S"), 300, 5)->SetCells(257, 1, QStringLiteral("1")); }, "IV65536"},
        {"a row past 65,536",
         [](Workbook& b) { addSheet(b, QStringLiteral("S"), 5, 70000)->SetCells(1, 65537, QStringLiteral("1")); }, "IV65536"},
    };
    for (const Case& c : cases) {
        Workbook book;
        c.make(book);
        writeAll(path("kept.xls"), "the previous file");
        TAdvGridExcelIO io(&book);
        const QString message = errorOf([&] { io.XLSExport(path("kept.xls")); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.messagePart))) << c.what << ": " << message.toStdString();
        EXPECT_EQ(readAll(path("kept.xls")), QByteArray("the previous file")) << c.what;
    }
    // The largest text and the last cell are fine.
    Workbook book;
    // The grid sizes include the header column and row, so grid cell (256, 65536) is the file's
    // last cell, IV65536.
    TAdvSpreadGrid* s = addSheet(book, QStringLiteral("S"), 257, 65537);
    s->SetCells(1, 1, QString(32767, u'y'));
    s->SetCells(256, 65536, QStringLiteral("last"));
    exportBook(book, path("limits.xls"));
    auto back = importBook(path("limits.xls"));
    EXPECT_EQ(back->Sheet(0)->Cells(1, 1).size(), 32767);
    EXPECT_EQ(back->Sheet(0)->Cells(256, 65536), QStringLiteral("last"));
}

TEST_F(XlsAdapter, FormulasAreWrittenAsFormulasWithTheirValues) {
    Workbook book;
    // kMaxColCount columns let the grid hold IW1, which the file cannot address.
    TAdvSpreadGrid* s = addSheet(book, QStringLiteral("F"), kMaxColCount, 10);
    s->SetCells(1, 1, QStringLiteral("1"));
    s->SetCells(1, 2, QStringLiteral("2"));
    s->SetCells(1, 3, QStringLiteral("3"));
    s->SetCells(2, 1, QStringLiteral("=SUM(A1:A3)"));
    s->SetCells(2, 2, QStringLiteral("=IF(A1,\"xy\",\"z\")"));
    s->SetCells(2, 3, QStringLiteral("=A1*2.5"));
    s->SetCells(2, 4, QStringLiteral("=1/0"));
    s->SetCells(2, 5, QStringLiteral("=A1+IW1"));  // past column IV: no file formula can hold it
    s->Recalc(false);
    TAdvGridExcelIO io(&book);
    io.OnGetFormulaErrorType = [](const TAdvSpreadGrid&, int, int) { return 2; };
    io.XLSExport(path("formulas.xls"));
    // Only the formula reaching IW1 falls back to its value.
    EXPECT_EQ(io.FormulasWrittenAsValues(), 1);

    TXLSFile f;
    f.OpenFile(path("formulas.xls"));
    // TXLSFile addresses cells as row, column: (1, 2) is B1, holding the SUM with 6 cached.
    EXPECT_EQ(f.GetCellFormula(1, 2), QStringLiteral("=SUM(A1:A3)"));
    TXlsCellValue v = f.GetCellValue(1, 2);
    EXPECT_EQ(v.kind, TXlsCellValue::Kind::Formula);
    EXPECT_EQ(v.cached, TXlsCellValue::Kind::Number);
    EXPECT_EQ(v.number, 6.0);
    // B2: A1 is 1, so the IF caches the text xy.
    v = f.GetCellValue(2, 2);
    EXPECT_EQ(v.cached, TXlsCellValue::Kind::Text);
    EXPECT_EQ(v.text, QStringLiteral("xy"));
    v = f.GetCellValue(3, 2);
    EXPECT_EQ(v.cached, TXlsCellValue::Kind::Number);
    EXPECT_EQ(v.number, 2.5);
    v = f.GetCellValue(4, 2);
    EXPECT_EQ(v.cached, TXlsCellValue::Kind::Error);
    EXPECT_EQ(v.error, 0x07);  // #DIV/0!
    // B5 is written as its result, 1, with the empty IW1 counting as 0, and carries no formula.
    v = f.GetCellValue(5, 2);
    EXPECT_EQ(v.kind, TXlsCellValue::Kind::Number);
    EXPECT_EQ(v.number, 1.0);
    EXPECT_TRUE(f.GetCellFormula(5, 2).isEmpty());
}

TEST_F(XlsAdapter, NumbersShownAsCurrencyKeepTheirFullValue) {
    Workbook book;
    TAdvSpreadGrid* s = addSheet(book, QStringLiteral("Money"));
    s->SetCells(1, 1, QStringLiteral("3.14159"));
    s->SetCells(1, 2, QStringLiteral("-2.71828"));
    s->SetCells(1, 3, QStringLiteral("-$2.50"));
    s->SetCells(1, 4, QStringLiteral("($1,234.50)"));
    s->SetCells(1, 5, QStringLiteral("3.14159"));
    TAdvGridExcelIO io(&book);
    // Rows 1 and 2 get the %.2m float format. The file must still store their full values with the
    // currency number format, while row 5 holds the same value without it.
    io.OnGetFloatFormat = [](int, int row, bool&, QString& format) {
        if (row <= 2) format = QStringLiteral("%.2m");
    };
    io.XLSExport(path("money.xls"));

    TXLSFile f(NumberFormatLocale::fromSettings(LocaleSettings::englishUS()));
    f.OpenFile(path("money.xls"));
    const QString currency = currencyNumberFormat(true, NumberFormatLocale::fromSettings(LocaleSettings::englishUS()));
    const struct {
        int row;
        double value;
        bool isCurrency;
    } expected[] = {{1, 3.14159, true}, {2, -2.71828, true}, {5, 3.14159, false}};
    for (const auto& e : expected) {
        const TXlsCellValue v = f.GetCellValue(e.row, 1);
        EXPECT_EQ(v.kind, TXlsCellValue::Kind::Number) << e.row;
        EXPECT_EQ(v.number, e.value) << e.row;
        // Currency is recognised by the exact format currencyNumberFormat gives for US English.
        EXPECT_EQ(f.GetFormat(f.GetCellXF(e.row, 1)).Format == currency, e.isCurrency) << e.row;
    }
    // Amounts typed as texts stay the texts they show.
    EXPECT_EQ(f.GetCellValue(3, 1).text, QStringLiteral("-$2.50"));
    EXPECT_EQ(f.GetCellValue(4, 1).text, QStringLiteral("($1,234.50)"));
}

TEST_F(XlsAdapter, AChartInsideASheetIsKeptAndTheSheetStillLoads) {
    TXLSFile f;
    f.NewFile(1);
    f.SetCellValue(1, 1, TXlsCellValue::Number(7));
    QByteArray bof(16, '\0');
    bof[0] = 0x00;
    bof[1] = 0x06;  // BIFF8
    bof[2] = 0x20;  // a chart
    // These records give the active sheet's drawing list a chart substream from its own BOF to its
    // own EOF. A1 still reading 7 shows the sheet's cells are read.
    activeSheet(f).drawing.push_back(XlsRecord(0x0809, bof));
    activeSheet(f).drawing.push_back(XlsRecord(0x1033, QByteArray()));  // BEGIN
    activeSheet(f).drawing.push_back(XlsRecord(0x1034, QByteArray()));  // END
    activeSheet(f).drawing.push_back(XlsRecord(0x000A, QByteArray()));  // EOF
    f.Save(path("chart.xls"));
    auto back = importBook(path("chart.xls"));
    EXPECT_EQ(back->Sheet(0)->Cells(1, 1), QStringLiteral("7"));
}

// A file whose formula at A1 has an expression the reader cannot turn into text, with 3 cached.
void writeBrokenFormula(const QString& file, const QByteArray& expression) {
    TXLSFile f;
    f.NewFile(1);
    // SetCellFormula takes the row first: A1 gets the formula to be broken, and B1 gets a valid
    // =1+1 that must survive.
    f.SetCellFormula(1, 1, QStringLiteral("=SUM(1,2)"));
    f.SetCellFormula(1, 2, QStringLiteral("=1+1"));
    TWorkSheet& s = activeSheet(f);
    // findCell takes 0-based coordinates, so (0, 0) is A1.
    XlsCell* cell = s.findCell(0, 0);
    ASSERT_NE(cell, nullptr);
    XlsFormulaData& data = s.formulas[cell->index];
    const double three = 3;
    // The cached result becomes the 8 bytes of the double 3 in the machine's byte order, and the
    // parsed tokens are swapped for the given expression.
    data.result = QByteArray(reinterpret_cast<const char*>(&three), 8);
    data.parts.expression = expression;
    f.Save(file);
}

TEST_F(XlsAdapter, AFormulaThatCannotBeReadGivesItsCachedValueAndIsCounted) {
    int unknown = -1;
    // Takes the lowest function number the reader does not know; without one the test cannot run.
    for (int n = 0; n < kXlsFunctionCount && unknown < 0; ++n) {
        if (!xlsFunctionIsKnown(n)) unknown = n;
    }
    ASSERT_GE(unknown, 0);
    // A token sequence calling function number unknown, given as its low byte, then its high byte.
    const QByteArray unknownFunction = QByteArray::fromHex("0300") + char(0x41) + char(unknown & 0xFF) + char(unknown >> 8);
    const struct {
        const char* what;
        QByteArray expression;
    } cases[] = {
        {"unknown function number", unknownFunction},
        {"damaged token", QByteArray::fromHex("0100FF")},
    };
    for (const auto& c : cases) {
        writeBrokenFormula(path("broken.xls"), c.expression);
        int replaced = -1;
        auto back = importBook(path("broken.xls"), LocaleSettings::englishUS(), &replaced);
        // Grid (1, 1) is A1, back as its cached 3. Grid (2, 1) is B1, still a formula. Exactly one
        // formula was replaced.
        EXPECT_EQ(back->Sheet(0)->Cells(1, 1), QStringLiteral("3")) << c.what;
        EXPECT_EQ(back->Sheet(0)->Cells(2, 1), QStringLiteral("=1+1")) << c.what;
        EXPECT_EQ(replaced, 1) << c.what;
    }
}

TEST_F(XlsAdapter, RichTextCellsAreWrittenAsTheirPlainText) {
    Workbook book;
    TAdvSpreadGrid* s = addSheet(book, QStringLiteral("Rich"));
    s->SetCells(1, 1, QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
                                     "\\f0 Bold \\b text\\b0\\par second \\'e9t\\'e9 \\u8364? {\\*\\gen x}\\{x\\}\\par}"));
    exportBook(book, path("rich.xls"));
    TXLSFile f;
    f.OpenFile(path("rich.xls"));
    EXPECT_EQ(f.GetCellValue(1, 1).text, QString::fromUtf8("Bold text\nsecond \u00e9t\u00e9 \u20ac {x}"));
}

TEST_F(XlsAdapter, LineBreaksAreCrLfInTheGridAndLineFeedsInTheFile) {
    Workbook book;
    TAdvSpreadGrid* s = addSheet(book, QStringLiteral("Lines"));
    s->SetCells(1, 1, QStringLiteral("a\r\nb\r\nc"));
    // A lone CR is a line break too and becomes a line feed in the file.
    s->SetCells(1, 2, QStringLiteral("x\ry"));
    exportBook(book, path("lines.xls"));
    TXLSFile f;
    f.OpenFile(path("lines.xls"));
    EXPECT_EQ(f.GetCellValue(1, 1).text, QStringLiteral("a\nb\nc"));
    EXPECT_EQ(f.GetCellValue(2, 1).text, QStringLiteral("x\ny"));
    // A multi-line text is given wrapping so it shows on several lines.
    EXPECT_TRUE(f.GetFormat(f.GetCellXF(1, 1)).WrapText);

    // File row 3, column 1 is grid cell (1, 3). Its LF and CRLF must both come in as CRLF.
    f.SetCellValue(3, 1, TXlsCellValue::Text(QStringLiteral("p\nq\r\nr")));
    f.Save(path("lines2.xls"));
    auto back = importBook(path("lines2.xls"));
    EXPECT_EQ(back->Sheet(0)->Cells(1, 1), QStringLiteral("a\r\nb\r\nc"));
    EXPECT_EQ(back->Sheet(0)->Cells(1, 3), QStringLiteral("p\r\nq\r\nr"));
}

TEST_F(XlsAdapter, AFormulaUnderATextFormatComesInAsItsFormula) {
    TXLSFile f;
    f.NewFile(1);
    TFlxFormat text = f.GetFormat(kXlsDefaultXf);
    // Under the text format @, and under a prefixed text format in row 2, each formula must still
    // come in as a formula, not as text.
    text.Format = QStringLiteral("@");
    f.SetCellFormula(1, 1, QStringLiteral("=1+2"), f.AddFormat(text));
    TFlxFormat prefixed = text;
    prefixed.Format = QStringLiteral("\"Total: \"@");
    f.SetCellFormula(2, 1, QStringLiteral("=\"a\"&\"b\""), f.AddFormat(prefixed));
    f.Save(path("textformat.xls"));
    auto back = importBook(path("textformat.xls"));
    EXPECT_EQ(back->Sheet(0)->Cells(1, 1), QStringLiteral("=1+2"));
    EXPECT_EQ(back->Sheet(0)->Cells(1, 2), QStringLiteral("=\"a\"&\"b\""));
}

TEST_F(XlsAdapter, CommentsAtTheSheetsEdgesStayOnTheSheet) {
    Workbook book;
    TAdvSpreadGrid* s = addSheet(book, QStringLiteral("Edges"), 257, 10);
    CellProperties note;
    note.Comment = QStringLiteral("corner");
    s->SetCellProps(1, 1, note);  // the row above is the header row
    note.Comment = QStringLiteral("last column");
    s->SetCellProps(256, 2, note);  // the column after is past IV
    exportBook(book, path("edges.xls"));
    TXLSFile f;
    f.OpenFile(path("edges.xls"));
    // Both notes must be in the file, not dropped at the sheet's edges.
    ASSERT_EQ(f.ParseComments().size(), 2u);
    auto back = importBook(path("edges.xls"));
    ASSERT_NE(back->Sheet(0)->CellProps(1, 1), nullptr);
    EXPECT_EQ(back->Sheet(0)->CellProps(1, 1)->Comment, QStringLiteral("corner"));
    ASSERT_NE(back->Sheet(0)->CellProps(256, 2), nullptr);
    EXPECT_EQ(back->Sheet(0)->CellProps(256, 2)->Comment, QStringLiteral("last column"));
}

TEST_F(XlsAdapter, DatesFollowTheUsersDayMonthOrder) {
    const LocaleSettings british = LocaleSettings::fromQLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    ASSERT_EQ(british.dateOrder, DateOrder::DayMonthYear);
    Workbook book(british);
    addSheet(book, QStringLiteral("D"))->SetCells(1, 1, QStringLiteral("3/4/2024"));  // 3 April
    exportBook(book, path("dmy.xls"));
    TXLSFile f;
    f.OpenFile(path("dmy.xls"));
    // The file holds 3 April 2024 as a serial whatever the locale. Read in US English it shows
    // month first, 4/3/2024.
    EXPECT_EQ(f.GetCellValue(1, 1).number, DateToSerial(QDate(2024, 4, 3)));
    EXPECT_EQ(importBook(path("dmy.xls"), british)->Sheet(0)->Cells(1, 1), QStringLiteral("3/4/2024"));
    EXPECT_EQ(importBook(path("dmy.xls"))->Sheet(0)->Cells(1, 1), QStringLiteral("4/3/2024"));
}

TEST_F(XlsAdapter, ABadFileIsRefusedWithTheWorkbookLayersMessageAndTheDocumentStays) {
    Workbook good;
    addSheet(good, QStringLiteral("Good"))->SetCells(1, 1, QStringLiteral("ok"));
    exportBook(good, path("good.xls"));
    const QByteArray whole = readAll(path("good.xls"));
    writeAll(path("text.xls"), "this is no workbook at all");
    // Damaged copies of a valid file: plain text, its first half, and every seventh byte from
    // offset 2048 XORed with 0x5A. missing.xls is never written.
    writeAll(path("cut.xls"), whole.left(whole.size() / 2));
    QByteArray scrambled = whole;
    for (qsizetype i = 2048; i < scrambled.size(); i += 7) scrambled[i] = char(scrambled[i] ^ 0x5A);
    writeAll(path("scrambled.xls"), scrambled);

    for (const char* name : {"text.xls", "cut.xls", "scrambled.xls", "missing.xls"}) {
        QString layerMessage;
        // The file layer alone is tried first, activating every sheet. Its FormatError message, if
        // any, is what the import must repeat.
        try {
            TXLSFile f;
            f.OpenFile(path(QString::fromUtf8(name)));
            for (int i = 1; i <= f.SheetCount(); ++i) f.SetActiveSheet(i);
        } catch (const FormatError& e) {
            layerMessage = e.message();
        }
        Workbook book;
        TAdvSpreadGrid* mine = addSheet(book, QStringLiteral("Mine"));
        mine->SetCells(1, 1, QStringLiteral("keep me"));
        TAdvGridExcelIO io(&book);
        const QString message = errorOf([&] { io.XLSImport(path(QString::fromUtf8(name))); });
        if (layerMessage.isEmpty()) {
            // Damage the layer reads past: the file loads without a crash.
            EXPECT_TRUE(message.isEmpty()) << name << message.toStdString();
            continue;
        }
        // A refused import leaves the workbook as it was: the same single sheet object with its
        // text.
        EXPECT_EQ(message, layerMessage) << name;
        ASSERT_EQ(book.SheetCount(), 1) << name;
        EXPECT_EQ(book.Sheet(0), mine);
        EXPECT_EQ(mine->Cells(1, 1), QStringLiteral("keep me"));
    }
}

TEST_F(XlsAdapter, EveryFileOfTheWorkbookFuzzCorpusLoadsOrFailsCleanly) {
    // Damaged, hostile and other programs' workbooks: each loads, or fails with a message and
    // leaves the document alone; what loads is written and read again.
    const QDir corpus(QStringLiteral(TABULON_TEST_TOOLS "/../../../fuzz/corpus/xls_workbook"));
    const QStringList files = corpus.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    int loaded = 0;
    for (const QString& name : files) {
        QByteArray bytes = readAll(corpus.filePath(name));
        // An entry without the compound-document signature is taken as a bare workbook stream. It
        // is placed in a minimal compound document under the stream name Workbook.
        if (!bytes.startsWith(QByteArray(cfb::kSignature, 8))) {
            const CompoundDocumentReader empty(cfb::minimalCompoundDocument(QStringLiteral("Workbook")));
            bytes = CompoundDocumentWriter::replaceStream(empty, QStringLiteral("Workbook"), bytes);
        }
        writeAll(path(QStringLiteral("corpus.xls")), bytes);
        Workbook book;
        TAdvSpreadGrid* mine = addSheet(book, QStringLiteral("Mine"));
        mine->SetCells(1, 1, QStringLiteral("keep me"));
        TAdvGridExcelIO io(&book);
        const QString message = errorOf([&] { io.XLSImport(path(QStringLiteral("corpus.xls"))); });
        if (!message.isEmpty()) {
            ASSERT_EQ(book.SheetCount(), 1) << name.toStdString();
            EXPECT_EQ(book.Sheet(0)->Cells(1, 1), QStringLiteral("keep me")) << name.toStdString();
            continue;
        }
        EXPECT_GE(book.SheetCount(), 1) << name.toStdString();
        // What loads is exported again, and only when that export succeeds must reimporting it
        // succeed too.
        const QString again = errorOf([&] { io.XLSExport(path(QStringLiteral("again.xls"))); });
        if (again.isEmpty()) {
            EXPECT_TRUE(errorOf([&] { importBook(path(QStringLiteral("again.xls"))); }).isEmpty()) << name.toStdString();
        }
        ++loaded;
    }
    EXPECT_GE(loaded, 3);  // the files of other programs at least
}

TEST_F(XlsAdapter, ACellFarOutDoesNotMakeTheSheetDense) {
    TXLSFile f;
    f.NewFile(1);
    f.SetCellValue(65536, 256, TXlsCellValue::Number(5));
    // Rows come first here too: the value goes to IV65536, which is grid cell (256, 65536).
    f.MergeCells(1, 1, 65000, 256);  // a hostile merge over nearly the whole sheet
    f.Save(path("far.xls"));
    auto back = importBook(path("far.xls"));
    const TAdvSpreadGrid* s = back->Sheet(0);
    EXPECT_EQ(s->Cells(256, 65536), QStringLiteral("5"));
    // The grid grows to the last cell plus its header row and column, yet holds one cell and at
    // most two property entries, so the merge is not expanded cell by cell.
    EXPECT_EQ(s->RowCount(), 65537);
    EXPECT_EQ(s->ColCount(), 257);
    EXPECT_EQ(s->store().cellCount(), 1u);
    EXPECT_LE(s->CellPropsCount(), 2u);
}

TEST_F(XlsAdapter, ResultsWithoutAFiniteValueAreWrittenAsErrors) {
    Workbook book;
    TAdvSpreadGrid* s = addSheet(book, QStringLiteral("E"));
    // 1E+308 times 10 overflows and SQRT(-1) has no real result. With formulas off only values are
    // written, and neither may go out as a number.
    s->SetCells(1, 1, QStringLiteral("=1E+308*10"));
    s->SetCells(1, 2, QStringLiteral("=SQRT(-1)"));
    s->Recalc(false);
    TAdvGridExcelIO io(&book);
    io.Options.ExportFormulas = false;  // the values alone
    io.XLSExport(path("errors.xls"));
    TXLSFile f;
    f.OpenFile(path("errors.xls"));
    for (int row : {1, 2}) {
        const TXlsCellValue v = f.GetCellValue(row, 1);
        EXPECT_EQ(v.kind, TXlsCellValue::Kind::Error) << row;
        EXPECT_NE(v.error, 0) << row;
    }
}

TEST(XlsAdapterSyntax, FormulasTranslateBetweenTheLocaleAndTheFile) {
    const LocaleSettings german = LocaleSettings::german();
    const struct {
        const char* grid;
        const char* file;
    } cases[] = {
        {"=SUM(A1;2,5)", "=SUM(A1,2.5)"},
        {"=IF(A1>0,5;\"a;b,c\";'S,1'!B2)", "=IF(A1>0.5,\"a;b,c\",'S,1'!B2)"},
        {"=A1*,5", "=A1*.5"},
    };
    // Each case is checked both ways. The German grid uses ; between arguments and , as decimal
    // mark, where the file uses , and ., so ,5 becomes .5. Separators inside quoted texts and
    // quoted sheet names stay as they are.
    for (const auto& c : cases) {
        EXPECT_EQ(FormulaToFileSyntax(QString::fromUtf8(c.grid), german), QString::fromUtf8(c.file)) << c.grid;
        EXPECT_EQ(FormulaFromFileSyntax(QString::fromUtf8(c.file), german), QString::fromUtf8(c.grid)) << c.file;
    }
    // With US English the grid syntax already matches the file's, so nothing changes.
    EXPECT_EQ(FormulaToFileSyntax(QStringLiteral("=SUM(A1,2.5)"), LocaleSettings::englishUS()), QStringLiteral("=SUM(A1,2.5)"));
}

}  // namespace
}  // namespace tabulon
