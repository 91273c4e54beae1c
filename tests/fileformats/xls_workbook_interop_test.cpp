// The workbook record layer against independent implementations: files written by
// Python's xlwt, LibreOffice and Gnumeric's ssconvert are read as xlrd reads them, and
// what we write is read by xlrd without a warning.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "fileformats/byte_order.h"
#include "fileformats/compound_document_reader.h"
#include "fileformats/xls_file.h"
#include "interop_support.h"

namespace tabulon {
namespace {

using test::xlrdDump;

// Runs the xlwt_styled.py helper with the target path inside the given temporary directory and
// returns that path. A failed run is only reported with EXPECT, so the path is returned anyway and
// the caller's later open or comparison fails on the missing file. The directory must outlive
// every use of the returned path. Each caller gets the same file name, styled.xls, and the
// LibreOffice conversions rely on that name.
QString makeXlwtFile(const QTemporaryDir& dir) {
    const QString file = dir.filePath(QStringLiteral("styled.xls"));
    const test::ToolRun run = test::runPythonTool(QStringLiteral("xlwt_styled.py"), {file});
    EXPECT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
    return file;
}

// Counts every cell held in the row records of the active sheet. It is compared against the number
// of cells xlrd lists for the same sheet.
int cellCount(const TXLSFile& f) {
    int n = 0;
    // ActiveSheet() is 1-based and the workbook's sheet list is 0-based, hence the minus one. The
    // entry is viewed as a TWorkSheet to reach its rows.
    for (const XlsRow& r : static_cast<const TWorkSheet&>(*f.workbook().sheets[size_t(f.ActiveSheet() - 1)]).rows) {
        n += int(r.cells.size());
    }
    return n;
}

// Every sheet, cell, XF, font and number format as xlrd reads the file, compared with what we read.
void expectReadAsXlrdReadsIt(const QString& file) {
    // xlrdDump returns an empty object when the dump could not be produced, so the assertion stops
    // the comparison before any field is read from nothing.
    const QJsonObject x = xlrdDump(file);
    ASSERT_FALSE(x.isEmpty());
    TXLSFile f;
    f.OpenFile(file);
    const QJsonArray sheets = x[QStringLiteral("sheets")].toArray();
    const QJsonArray fonts = x[QStringLiteral("fonts")].toArray();
    const QJsonArray xfs = x[QStringLiteral("xfs")].toArray();
    const QJsonObject formats = x[QStringLiteral("formats")].toObject();
    // This is an assertion rather than an expectation because the loop below indexes the xlrd
    // sheet list by our sheet numbers.
    ASSERT_EQ(f.SheetCount(), sheets.size());
    EXPECT_EQ(f.Dates1904(), x[QStringLiteral("datemode")].toInt() == 1);
    QSet<int> usedXfs;
    // xlrd numbers sheets, rows and columns from 0 while our API numbers them from 1, so every
    // index taken from the dump is shifted by one before it is used with f.
    for (int s = 0; s < sheets.size(); ++s) {
        const QJsonObject sheet = sheets[s].toObject();
        f.SetActiveSheet(s + 1);
        EXPECT_EQ(f.ActiveSheetName(), sheet[QStringLiteral("name")].toString());
        EXPECT_EQ(f.SheetVisibility(s + 1), sheet[QStringLiteral("visibility")].toInt());
        const QJsonArray cells = sheet[QStringLiteral("cells")].toArray();
        EXPECT_EQ(cellCount(f), cells.size()) << "sheet " << s;
        for (const QJsonValue& v : cells) {
            const QJsonArray c = v.toArray();
            // Each xlrd cell is an array: 0-based row, 0-based column, type code, value, XF index.
            // For example, [4, 2, 1, "x", 17] is checked at R5C3 as text "x" with XF 17.
            const int row = c[0].toInt() + 1, column = c[1].toInt() + 1, type = c[2].toInt(), xf = c[4].toInt();
            const QString where = QStringLiteral("%1 R%2C%3").arg(sheet[QStringLiteral("name")].toString()).arg(row).arg(column);
            const TXlsCellValue value = f.GetCellValue(row, column);
            const bool formula = value.kind == TXlsCellValue::Kind::Formula;
            // For a formula cell, the cached result is compared against the value xlrd reports,
            // because xlrd shows the result and not the formula.
            const TXlsCellValue::Kind kind = formula ? value.cached : value.kind;
            EXPECT_EQ(f.GetCellXF(row, column), xf) << qPrintable(where);
            // Only XFs that some cell actually uses are collected, and only those are compared
            // with xlrd's XF table after all sheets are done.
            usedXfs.insert(xf);
            switch (type) {
            case 1:  // text
                // A formula whose cached result is empty is let through here without checking the
                // text.
                if (!(formula && kind == TXlsCellValue::Kind::Empty)) {
                    EXPECT_EQ(kind, TXlsCellValue::Kind::Text) << qPrintable(where);
                    EXPECT_EQ(value.text, c[3].toString()) << qPrintable(where);
                }
                break;
            case 2: case 3:  // number, date
                EXPECT_EQ(kind, TXlsCellValue::Kind::Number) << qPrintable(where);
                EXPECT_EQ(value.number, c[3].toDouble()) << qPrintable(where);
                break;
            case 4:
                EXPECT_EQ(kind, TXlsCellValue::Kind::Boolean) << qPrintable(where);
                EXPECT_EQ(value.boolean, c[3].toInt() != 0) << qPrintable(where);
                break;
            case 5:
                EXPECT_EQ(kind, TXlsCellValue::Kind::Error) << qPrintable(where);
                EXPECT_EQ(value.error, c[3].toInt()) << qPrintable(where);
                break;
            case 6:
                // This compares the cell's own kind rather than a cached one, so a formula cell in
                // a slot xlrd reports as type 6 fails.
                EXPECT_EQ(value.kind, TXlsCellValue::Kind::Empty) << qPrintable(where);
                break;
            }
        }
        QSet<QString> merged, ours;
        for (const QJsonValue& m : sheet[QStringLiteral("merged")].toArray()) {
            const QJsonArray a = m.toArray();
            // xlrd gives merged areas as row start, row end, column start, column end, with the
            // ends exclusive. The ends are lowered by one to match our inclusive XlsRange. For
            // example, xlrd's (4, 6, 2, 4) becomes "4:5:2:3", which is MergeCells(5, 3, 6, 4) in
            // 1-based terms.
            merged.insert(QStringLiteral("%1:%2:%3:%4").arg(a[0].toInt()).arg(a[1].toInt() - 1).arg(a[2].toInt()).arg(a[3].toInt() - 1));
        }
        for (const XlsRange& m : f.MergedCells()) {
            ours.insert(QStringLiteral("%1:%2:%3:%4").arg(m.firstRow).arg(m.lastRow).arg(m.firstColumn).arg(m.lastColumn));
        }
        // Both sides are sets, so the order in which merged areas are listed is not compared, and
        // duplicates collapse.
        EXPECT_EQ(ours, merged);
        const QJsonObject widths = sheet[QStringLiteral("colwidths")].toObject();
        // Only the columns and rows that xlrd reports an explicit width or height for are checked.
        // The JSON keys are 0-based indexes held as strings.
        for (auto it = widths.begin(); it != widths.end(); ++it) {
            EXPECT_EQ(f.GetColWidth(it.key().toInt() + 1), it.value().toInt()) << "column " << it.key().toInt();
        }
        const QJsonObject heights = sheet[QStringLiteral("rowheights")].toObject();
        for (auto it = heights.begin(); it != heights.end(); ++it) {
            EXPECT_EQ(f.GetRowHeight(it.key().toInt() + 1), it.value().toInt()) << "row " << it.key().toInt();
        }
    }
    for (int xf : usedXfs) {
        // This guards the xfs[xf] lookup below. An XF index used by a cell but missing from xlrd's
        // table stops the test here.
        ASSERT_LT(xf, xfs.size());
        const TFlxFormat format = f.GetFormat(xf);
        // The first element of an xlrd XF entry is its font index into the fonts array, and the
        // second element is its number-format id.
        const QJsonObject font = fonts[xfs[xf].toArray()[0].toInt()].toObject();
        EXPECT_EQ(format.Font.Name, font[QStringLiteral("name")].toString()) << "XF " << xf;
        EXPECT_EQ(format.Font.Size20, font[QStringLiteral("height")].toInt()) << "XF " << xf;
        EXPECT_EQ(format.Font.Bold, font[QStringLiteral("bold")].toBool()) << "XF " << xf;
        EXPECT_EQ(format.Font.Italic, font[QStringLiteral("italic")].toBool()) << "XF " << xf;
        EXPECT_EQ(format.Font.StrikeOut, font[QStringLiteral("strike")].toBool()) << "XF " << xf;
        EXPECT_EQ(format.Font.Underline, font[QStringLiteral("underline")].toInt()) << "XF " << xf;
        const int colour = font[QStringLiteral("colour")].toInt();
        // xlrd colour indexes 8 through 63 are expected as our palette number minus seven;
        // anything else is expected as 0. For example, xlrd colour 10 must read as ColorIndex 3.
        EXPECT_EQ(format.Font.ColorIndex, colour >= 8 && colour <= 63 ? colour - 7 : 0) << "XF " << xf;
        // Alignment, borders, fill and protection, field by field (colours as BIFF indexes).
        const QJsonArray d = x[QStringLiteral("xfdetails")].toArray()[xf].toArray();
        // This is the inverse of the font mapping above. A nonzero palette number n becomes n + 7,
        // and 0 becomes the given automatic value. For example, ColorIndex 3 becomes 10, and
        // ColorIndex 0 on a border becomes 64.
        auto biff = [](int paletteNumber, int automatic) { return paletteNumber ? paletteNumber + 7 : automatic; };
        // The order of this list must match the order of xlrd's xfdetails entry field by field.
        // The colour fields sit at positions 7, 9, 11, 13, 15, 18 and 19, and the check below
        // relies on that.
        const QList<int> ours = {format.HAlignment, format.VAlignment, format.WrapText, format.Rotation, format.Indent,
                                 format.ShrinkToFit, format.Left.Style, biff(format.Left.ColorIndex, 64),
                                 format.Right.Style, biff(format.Right.ColorIndex, 64), format.Top.Style,
                                 biff(format.Top.ColorIndex, 64), format.Bottom.Style, biff(format.Bottom.ColorIndex, 64),
                                 format.Diagonal.Style, biff(format.Diagonal.ColorIndex, 64), format.DiagonalKind,
                                 format.FillPattern.Pattern - 1, biff(format.FillPattern.FgColorIndex, 64),
                                 biff(format.FillPattern.BgColorIndex, 65), format.Locked, format.Hidden};
        for (int i = 0; i < ours.size(); ++i) {
            const int theirs = d[i].toInt();
            // Automatic colours (and 0, which some writers use for none) stand for no palette entry.
            const bool colour = i == 7 || i == 9 || i == 11 || i == 13 || i == 15 || i == 18 || i == 19;
            // When xlrd reports a colour outside 8 to 63, that field is skipped, so automatic
            // colours on either side are never compared.
            if (colour && (theirs < 8 || theirs > 63)) continue;
            EXPECT_EQ(ours[i], theirs) << "XF " << xf << " field " << i;
        }
        const int formatId = xfs[xf].toArray()[1].toInt();
        // Only format ids from 164 upward are compared as format strings against xlrd's format
        // table. Lower ids are not checked here.
        if (formatId >= 164) {
            EXPECT_EQ(format.Format, formats[QString::number(formatId)].toString()) << "XF " << xf;
        }
    }
}

TEST(XlsWorkbookInterop, XlwtWorkbookReadsAsXlrdReadsIt) {
    REQUIRE_PYTHON("xlrd, xlwt");
    QTemporaryDir dir;
    expectReadAsXlrdReadsIt(makeXlwtFile(dir));
}

TEST(XlsWorkbookInterop, LibreOfficeWorkbookReadsAsXlrdReadsIt) {
    REQUIRE_PYTHON("xlrd, xlwt");
    // The check for the executable comes before any work, so machines without LibreOffice skip
    // this test instead of failing it.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) GTEST_SKIP() << "no LibreOffice";
    QTemporaryDir dir;
    const QString source = makeXlwtFile(dir);
    const QString out = dir.filePath(QStringLiteral("lo"));
    QDir().mkpath(out);
    // LibreOffice rewrites the xlwt file as BIFF8 into the lo directory, keeping the source's base
    // name. That is why the result is opened as lo/styled.xls. A separate profile directory inside
    // the temporary dir is passed along.
    const test::ToolRun run = test::convertWithLibreOffice(source, QStringLiteral("xls:MS Excel 97"), out,
                                                           dir.filePath(QStringLiteral("profile")));
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
    expectReadAsXlrdReadsIt(out + QStringLiteral("/styled.xls"));
}

TEST(XlsWorkbookInterop, SsconvertWorkbookReadsAsXlrdReadsIt) {
    REQUIRE_PYTHON("xlrd, xlwt");
    if (QStandardPaths::findExecutable(QStringLiteral("ssconvert")).isEmpty()) GTEST_SKIP() << "no ssconvert";
    QTemporaryDir dir;
    const QString source = makeXlwtFile(dir);
    const QString out = dir.filePath(QStringLiteral("gnumeric.xls"));
    // ssconvert takes the output path directly, so the converted file is read from that exact
    // path.
    const test::ToolRun run = test::runTool(QStringLiteral("ssconvert"),
                                            {QStringLiteral("--export-type=Gnumeric_Excel:excel_biff8"), source, out});
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
    expectReadAsXlrdReadsIt(out);
}

// What we write: a workbook built from the template and one loaded and changed.
TEST(XlsWorkbookInterop, WhatWeWriteXlrdReadsWithoutWarnings) {
    REQUIRE_PYTHON("xlrd, xlwt");
    QTemporaryDir dir;
    TXLSFile file;
    // Creates a new workbook with three sheets. The format of XF 15 is used as the base for a new
    // bold, coloured, filled, percent-formatted style.
    file.NewFile(3);
    TFlxFormat bold = file.GetFormat(15);
    bold.Font.Bold = true;
    bold.Font.Name = QStringLiteral("Courier New");
    bold.Font.ColorIndex = 3;
    bold.FillPattern = {2, 6, 0};
    bold.Format = QStringLiteral("0.0%");
    // The returned index is later used directly as an index into xlrd's xfs array, so this test
    // depends on our XF numbering matching what xlrd reads.
    const int boldXf = file.AddFormat(bold);
    for (int s = 1; s <= 3; ++s) {
        file.SetActiveSheet(s);
        file.SetActiveSheetName(QStringLiteral("Data %1").arg(s));
        // 300 rows per sheet, each with a number and a text cell in the new style. The texts
        // differ by row and by sheet and all contain a non-Latin-1 character.
        for (int r = 1; r <= 300; ++r) {
            file.SetCellValue(r, 1, TXlsCellValue::Number(r * 1.5));
            file.SetCellValue(r, 2, TXlsCellValue::Text(QStringLiteral("text %1 on sheet %2 \u4E2D").arg(r).arg(s)), boldXf);
        }
        file.SetCellValue(1, 3, TXlsCellValue::Boolean(true));
        file.SetCellValue(2, 3, TXlsCellValue::Error(0x07));
        // Each sheet also gets a boolean, an error, a formula, a merged area, a column width, a
        // row height and frozen panes. expectReadAsXlrdReadsIt then checks the cell kinds, merges,
        // widths and heights against xlrd.
        file.SetCellFormula(3, 3, QStringLiteral("=A1+A2"));
        file.MergeCells(5, 3, 6, 4);
        file.SetColWidth(2, 4000);
        file.SetRowHeight(2, 400);
        file.FreezePanes(2, 2);
    }
    // Strings that cross into CONTINUE records, changing their character width there.
    file.SetActiveSheet(1);
    const QStringList crossing = {QString(8000, u'a'), QString(200, QChar(0x4E2D)) + QString(30, u'b'),
                                  QString(9000, u'c') + QString(5, QChar(0x0416))};
    // The three long strings go to rows 400 to 402 of the first sheet, away from the 300 generated
    // rows.
    for (int i = 0; i < crossing.size(); ++i) file.SetCellValue(400 + i, 1, TXlsCellValue::Text(crossing[i]));
    file.SelectSheet(1);
    const QString ours = dir.filePath(QStringLiteral("ours.xls"));
    file.Save(ours);
    const QJsonObject x = xlrdDump(ours);
    // xlrd's warnings, captured as text, must be empty. Any complaint while parsing our file fails
    // the test even if the values themselves match.
    EXPECT_EQ(x[QStringLiteral("warnings")].toString(), QString());
    expectReadAsXlrdReadsIt(ours);
    const QJsonArray sheets = x[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_EQ(sheets[2].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Data 3"));
    const QJsonArray fonts = x[QStringLiteral("fonts")].toArray();
    const QJsonArray xfs = x[QStringLiteral("xfs")].toArray();
    // The font is found through xlrd's XF entry at boldXf, so this confirms that the style we
    // added resolved to the right font and format in the written file.
    const QJsonObject font = fonts[xfs[boldXf].toArray()[0].toInt()].toObject();
    EXPECT_EQ(font[QStringLiteral("name")].toString(), QStringLiteral("Courier New"));
    EXPECT_TRUE(font[QStringLiteral("bold")].toBool());
    EXPECT_EQ(x[QStringLiteral("formats")].toObject()[QString::number(xfs[boldXf].toArray()[1].toInt())].toString(),
              QStringLiteral("0.0%"));

    // A file of another writer, loaded, changed and saved: its text with formatting runs keeps them.
    const QString styled = makeXlwtFile(dir);
    TXLSFile other;
    other.OpenFile(styled);
    other.SetActiveSheet(1);
    // A cell far below the existing data forces the sheet to be rewritten while the file's other
    // content must survive.
    other.SetCellValue(3000, 5, TXlsCellValue::Text(QStringLiteral("added")));
    const QString changed = dir.filePath(QStringLiteral("changed.xls"));
    other.Save(changed);
    const QJsonObject before = xlrdDump(styled);
    const QJsonObject after = xlrdDump(changed);
    EXPECT_EQ(after[QStringLiteral("warnings")].toString(), QString());
    const QJsonArray runs = before[QStringLiteral("sheets")].toArray()[0].toObject()[QStringLiteral("runs")].toArray();
    // The xlwt file is expected to carry exactly one formatting-run entry on its first sheet, and
    // after our save the list must be identical.
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(after[QStringLiteral("sheets")].toArray()[0].toObject()[QStringLiteral("runs")].toArray(), runs);
    expectReadAsXlrdReadsIt(changed);
}

// Every record of a section whose id the layer does not interpret, in order.
QList<test::BiffRecord> opaqueRecords(const QByteArray& stream, int sectionIndex) {
    // Record ids that the layer rebuilds itself. Anything not in this set is treated as opaque and
    // is expected to be copied through unchanged.
    static const QSet<quint16> interpreted = {
        0x0809, 0x000A, 0x00FC, 0x00FD, 0x0031, 0x041E, 0x00E0, 0x0092, 0x0085, 0x0201, 0x0203, 0x027E, 0x0204,
        0x00D6, 0x0205, 0x0006, 0x00BD, 0x00BE, 0x0207, 0x04BC, 0x0221, 0x0236, 0x0208, 0x007D, 0x0200, 0x00E5,
        0x00D7, 0x00ED, 0x00FF, 0x013D, 0x01C1, 0x020B, 0x0059, 0x005A, 0x1060, 0x0022, 0x003D, 0x003C, 0x023E};
    QList<test::BiffRecord> out;
    // Each record with id 0x0809 starts a new section. Records before the first such record fall
    // in section -1 and are never returned. The order of the stream is kept.
    int section = -1;
    for (const auto& r : test::biffRecords(stream)) {
        if (r.id == 0x0809) ++section;
        if (section == sectionIndex && !interpreted.contains(r.id)) out.append(r);
    }
    return out;
}

TEST(XlsWorkbookInterop, LoadAndSaveKeepsRecordsNotUnderstoodByteForByte) {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) GTEST_SKIP() << "no LibreOffice";
    REQUIRE_PYTHON("xlrd, xlwt");
    QTemporaryDir dir;
    const QString source = makeXlwtFile(dir);
    const QString out = dir.filePath(QStringLiteral("lo"));
    QDir().mkpath(out);
    const test::ToolRun run = test::convertWithLibreOffice(source, QStringLiteral("xls:MS Excel 97"), out,
                                                           dir.filePath(QStringLiteral("profile")));
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
    TXLSFile file;
    file.OpenFile(out + QStringLiteral("/styled.xls"));
    // The Workbook stream is read once from the LibreOffice file on disk and once from our
    // in-memory save of the same file, without writing ours to disk.
    const QByteArray before = CompoundDocumentReader::fromFile(out + QStringLiteral("/styled.xls")).readStream(QStringLiteral("Workbook"));
    const QByteArray after = CompoundDocumentReader(file.SaveToDocument()).readStream(QStringLiteral("Workbook"));
    for (int section = 0; section < 3; ++section) {
        const auto a = opaqueRecords(before, section);
        const auto b = opaqueRecords(after, section);
        ASSERT_EQ(a.size(), b.size()) << "section " << section;
        // At least four opaque records per section are required, so the byte-for-byte comparison
        // cannot pass merely because there was nothing to compare.
        ASSERT_GT(a.size(), 3) << "section " << section;
        for (qsizetype i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].id, b[i].id) << "section " << section << " record " << i;
            // The body is compared as well as the id, so a record that was copied but altered
            // still fails. The id is printed in hex to name the record.
            EXPECT_EQ(a[i].body, b[i].body) << "section " << section << " record " << i << " id " << std::hex << a[i].id;
        }
    }
    // The other streams of the document (summary information) are carried over.
    const QStringList streams = CompoundDocumentReader(file.SaveToDocument()).streamPaths();
    EXPECT_EQ(streams, CompoundDocumentReader::fromFile(out + QStringLiteral("/styled.xls")).streamPaths());
}

// A small PNG image used as an opaque payload. It must come back from our reader byte for byte.
const QByteArray kPng = QByteArray::fromHex(
    "89504e470d0a1a0a0000000d49484452000000040000000308020000003b9639910000001049444154789c63f8cfc000470c383900f531"
    "0bf5357bfb820000000049454e44ae426082");

// Comments, a picture, hyperlinks and defined names as we write them, read by xlrd and by us, and
// comments and the picture again after LibreOffice has rewritten the file.
TEST(XlsWorkbookInterop, CommentsPicturesLinksAndNamesAreReadByOthers) {
    REQUIRE_PYTHON("xlrd, xlwt");
    QTemporaryDir dir;
    TXLSFile file;
    file.NewFile(2);
    file.SetActiveSheet(2);
    file.SetCellValue(1, 1, TXlsCellValue::Text(QStringLiteral("annotated")));
    // Both comments go on sheet 2, which is made active just above. The brace lists are anchor
    // values passed through as they stand.
    file.SetCellComment(1, 1, {3, 100, 1, 20, 5, 0, 5, 0}, QStringLiteral("first note"));
    file.SetCellComment(4, 3, {5, 0, 3, 0, 7, 0, 8, 0}, QStringLiteral("second \u4E2D note\nwith two lines"));
    const TImageProperties anchor{2, 10, 10, 20, 4, 0, 14, 0};
    // The same anchor value is later compared whole against what we read back.
    file.AddImage(kPng, TXlsImgType::Png, anchor);
    THyperLink url;
    url.Description = QStringLiteral("the site");
    url.Text = QStringLiteral("https://example.org/page");
    url.Hint = QStringLiteral("go there");
    // This URL link covers row 6, columns 1 to 2. Below, xlrd is expected to report row 5 and 1
    // for it, the 0-based forms of row 6 and column 2.
    file.AddHyperLink(6, 1, 6, 2, url);
    THyperLink local;
    local.LinkType = THyperLink::Kind::CurrentWorkbook;
    local.TextMark = QStringLiteral("Sheet1!B2");
    file.AddHyperLink(7, 1, 7, 1, local);
    file.AddRange(QStringLiteral("Block"), QStringLiteral("=$B$2:$C$9"), false);
    // Called with true while sheet 2 is active. xlrd is then expected to list this name as the
    // built-in Print_Titles with scope 1, the 0-based index of that sheet. It has two areas.
    file.AddRange(QStringLiteral("\x07"), QStringLiteral("=$A$1:$IV$2, $A$1:$B$65536"), true);
    // Sheet 1 is selected before saving; the checks below still look at sheet 2.
    file.SelectSheet(1);
    const QString ours = dir.filePath(QStringLiteral("objects.xls"));
    file.Save(ours);

    TXLSFile back;
    back.OpenFile(ours);
    back.SetActiveSheet(2);
    // Our own reader must return the comments in the order they were added, with their cells and
    // their text, including the line break.
    const std::vector<TXlsComment> comments = back.ParseComments();
    ASSERT_EQ(comments.size(), 2u);
    EXPECT_EQ(comments[0].row, 1);
    EXPECT_EQ(comments[0].column, 1);
    EXPECT_EQ(comments[0].text, QStringLiteral("first note"));
    EXPECT_EQ(comments[1].row, 4);
    EXPECT_EQ(comments[1].column, 3);
    EXPECT_EQ(comments[1].text, QStringLiteral("second \u4E2D note\nwith two lines"));
    ASSERT_EQ(back.ImageCount(), 1);
    EXPECT_EQ(back.GetPicture(0).data, kPng);
    EXPECT_EQ(back.GetPicture(0).type, TXlsImgType::Png);
    EXPECT_EQ(back.GetPicture(0).anchor, anchor);

    const QJsonObject x = xlrdDump(ours);
    EXPECT_EQ(x[QStringLiteral("warnings")].toString(), QString());
    // Index 1 is the second sheet, where the comments, picture and links were placed.
    const QJsonObject sheet = x[QStringLiteral("sheets")].toArray()[1].toObject();
    const QJsonArray notes = sheet[QStringLiteral("notes")].toArray();
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[0].toArray()[2].toString(), QStringLiteral("first note"));
    // The second note's first field is 3, the 0-based form of row 4.
    EXPECT_EQ(notes[1].toArray()[0].toInt(), 3);
    EXPECT_EQ(notes[1].toArray()[2].toString(), QStringLiteral("second \u4E2D note\nwith two lines"));
    const QJsonArray links = sheet[QStringLiteral("links")].toArray();
    ASSERT_EQ(links.size(), 2);
    const QJsonArray first = links[0].toArray();
    EXPECT_EQ(first[0].toInt(), 5);
    EXPECT_EQ(first[3].toInt(), 1);
    EXPECT_EQ(first[4].toString(), QStringLiteral("url"));
    EXPECT_EQ(first[5].toString(), QStringLiteral("https://example.org/page"));
    EXPECT_EQ(first[6].toString(), QStringLiteral("the site"));
    EXPECT_EQ(first[8].toString(), QStringLiteral("go there"));
    EXPECT_EQ(links[1].toArray()[4].toString(), QStringLiteral("workbook"));
    EXPECT_EQ(links[1].toArray()[7].toString(), QStringLiteral("Sheet1!B2"));
    const QJsonArray names = x[QStringLiteral("names")].toArray();
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Block"));
    EXPECT_EQ(names[0].toObject()[QStringLiteral("scope")].toInt(), -1);
    // xlrd areas are sheet start, sheet end, row start, row end, column start, column end, with
    // every end exclusive. For example, $B$2:$C$9 becomes rows 1 to 9 and columns 1 to 3 on sheet
    // 1 only.
    EXPECT_EQ(names[0].toObject()[QStringLiteral("refs")].toArray(), (QJsonArray{QJsonArray{1, 2, 1, 9, 1, 3}}));
    EXPECT_EQ(names[1].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Print_Titles"));
    EXPECT_TRUE(names[1].toObject()[QStringLiteral("builtin")].toBool());
    EXPECT_EQ(names[1].toObject()[QStringLiteral("scope")].toInt(), 1);
    EXPECT_EQ(names[1].toObject()[QStringLiteral("refs")].toArray(),
              (QJsonArray{QJsonArray{1, 2, 0, 2, 0, 256}, QJsonArray{1, 2, 0, 65536, 0, 2}}));

    // The checks above have already run by this point, so a missing LibreOffice skips only the
    // round trip through it.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) GTEST_SKIP() << "no LibreOffice";
    const QString out = dir.filePath(QStringLiteral("lo"));
    QDir().mkpath(out);
    const test::ToolRun run = test::convertWithLibreOffice(ours, QStringLiteral("xls:MS Excel 97"), out,
                                                           dir.filePath(QStringLiteral("profile")));
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.output.constData();
    TXLSFile rewritten;
    rewritten.OpenFile(out + QStringLiteral("/objects.xls"));
    rewritten.SetActiveSheet(2);
    const std::vector<TXlsComment> again = rewritten.ParseComments();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].text, QStringLiteral("first note"));
    EXPECT_EQ(again[1].text, QStringLiteral("second \u4E2D note\nwith two lines"));
    EXPECT_EQ(again[1].row, 4);
    ASSERT_EQ(rewritten.ImageCount(), 1);
    // After LibreOffice only the top-left cell of the picture's anchor is compared, not the whole
    // anchor.
    EXPECT_EQ(rewritten.GetPicture(0).anchor.Col1, 2);
    EXPECT_EQ(rewritten.GetPicture(0).anchor.Row1, 10);
    // A comment added to the drawing LibreOffice wrote.
    rewritten.SetCellComment(9, 1, {2, 0, 8, 0, 4, 0, 12, 0}, QStringLiteral("added later"));
    const QString added = dir.filePath(QStringLiteral("added.xls"));
    rewritten.Save(added);
    const QJsonArray addedNotes = xlrdDump(added)[QStringLiteral("sheets")].toArray()[1].toObject()[QStringLiteral("notes")].toArray();
    // xlrd must now see three notes with the new one last, and our reader must still find all
    // three comments and the one picture.
    ASSERT_EQ(addedNotes.size(), 3);
    EXPECT_EQ(addedNotes[2].toArray()[2].toString(), QStringLiteral("added later"));
    TXLSFile reread;
    reread.OpenFile(added);
    reread.SetActiveSheet(2);
    EXPECT_EQ(reread.ParseComments().size(), 3u);
    EXPECT_EQ(reread.ImageCount(), 1);
}

}  // namespace
}  // namespace tabulon
