// The workbook record layer: records kept and written back, the string table with its
// CONTINUE records, formats and fonts, sheets, and damaged or hostile workbook streams.
#include <gtest/gtest.h>

#include <cstring>

#include <QDir>

#include "fileformats/byte_order.h"
#include "fileformats/compound_document_reader.h"
#include "fileformats/compound_document_writer.h"
#include "fileformats/xls_file.h"
#include "fileformats/xls_records.h"
#include "fileformats/xls_template.h"
#include "fileformats/xls_workbook.h"
#include "format_error_text.h"
#include "interop_support.h"

namespace tabulon {
namespace {

using test::BiffRecord;
using test::biffRecords;
using test::errorOf;

// Appends the value as two little-endian bytes, so u16(0x0600) gives the bytes 00 06; values above
// 0xFFFF are cut to their low 16 bits by the cast.
QByteArray u16(int v) {
    QByteArray b;
    le::append16(b, quint16(v));
    return b;
}
// Four little-endian bytes, so the record counts and offsets in the built streams read back with
// le::u32.
QByteArray u32(quint32 v) {
    QByteArray b;
    le::append32(b, v);
    return b;
}
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// Every BIFF record is a 4-byte header (id, then body length, both 16-bit) followed by the body;
// the tests find records in saved streams by searching for these exact bytes.
QByteArray record(quint16 id, const QByteArray& body) {
    return u16(id) + u16(int(body.size())) + body;
}

// The first word is the version that the "older record format" case replaces with 0x0500, and the
// second is the substream type: stream() passes 0x0005 for the globals and 0x0010 for each
// worksheet, and the chart and macro sections use 0x0020 and 0x0040.
QByteArray bofBody(int type) { return u16(0x0600) + u16(type) + u16(0x1338) + u16(0x07CD) + u32(0xC1) + u32(0x306); }

// The 6-byte prefix of cell records; row and column are 0-based here, while TXLSFile takes 1-based
// numbers, so cell(0, 1, …) is the cell read as (1, 2).
QByteArray cell(int row, int column, int xf) { return u16(row) + u16(column) + u16(xf); }

// A BIFF8 string with an 8-bit character count, as BOUNDSHEET names and font names use.
QByteArray shortString(const QString& s) {
    QByteArray b;
    appendUnicodeString8(b, s);
    return b;
}

// A small but complete workbook stream: globals with one font, 16 XFs, the given extra records
// and one BOUNDSHEET per sheet body (each body is the records between the sheet's BOF and EOF).
QByteArray stream(const QByteArray& globalsExtra, const QList<QByteArray>& sheetBodies,
                  const QByteArray& sst = record(xlsid::Sst, u32(0) + u32(0))) {
    // Globals first; the caller's extra records are placed after WINDOW1 and before the
    // BOUNDSHEETs, SST and EOF.
    QByteArray g = record(xlsid::Bof, bofBody(0x0005));
    // Four identical fonts make indexes 0 to 3, so XF font references and the rule that font 4 is
    // skipped behave as they do in the template.
    const QByteArray font = u16(200) + u16(0) + u16(0x7FFF) + u16(400) + u16(0) + hex("00000000") + shortString("Arial");
    for (int i = 0; i < 4; ++i) g += record(xlsid::Font, font);
    // The 16 XFs differ only in the third word: 0 to 14 get 0xFFF5 and XF 15 gets 1. The cells in
    // these tests use XF 15, and the damaged-stream cases use 16 as the first index past the
    // table.
    for (int i = 0; i < 16; ++i) g += record(xlsid::Xf, u16(0) + u16(0) + u16(i < 15 ? 0xFFF5 : 1) + hex("2000000000000000000000000000"));
    g += record(xlsid::Window1, u16(0) + u16(0) + u16(1000) + u16(1000) + u16(0x38) + u16(0) + u16(0) + u16(1) + u16(600));
    g += globalsExtra;
    for (int i = 0; i < sheetBodies.size(); ++i) {
        // The sheet offset is left at 0 here; the test of a new file checks that saved offsets
        // point at the real BOFs.
        g += record(xlsid::BoundSheet, u32(0) + u16(0) + shortString(QStringLiteral("S%1").arg(i + 1)));
    }
    g += sst;
    g += record(xlsid::Eof, {});
    for (const QByteArray& body : sheetBodies) {
        // Each sheet section gets a WINDOW2 after its body. RecordsNotUnderstood... searches for
        // these exact 22 bytes to insert a record after it.
        g += record(xlsid::Bof, bofBody(0x0010)) + body + record(xlsid::Window2, u16(0x06B6) + QByteArray(16, '\0')) +
             record(xlsid::Eof, {});
    }
    return g;
}

QByteArray document(const QByteArray& workbookStream) {
    // An empty compound document that holds a stream named Workbook, used as a base whose stream
    // content is then replaced.
    const CompoundDocumentReader empty(cfb::minimalCompoundDocument(QStringLiteral("Workbook")));
    return CompoundDocumentWriter::replaceStream(empty, QStringLiteral("Workbook"), workbookStream);
}

// Reads the Workbook stream back out of a saved document, so biffRecords can split it into
// records.
QByteArray workbookStreamOf(const QByteArray& doc) {
    CompoundDocumentReader reader(doc);
    return reader.readStream(QStringLiteral("Workbook"));
}

QList<quint16> idsOf(const QList<BiffRecord>& records) {
    QList<quint16> ids;
    for (const auto& r : records) ids.append(r.id);
    return ids;
}

// NewFile(3) builds three sheets from the embedded template. The saved stream is then split into
// records to check which records are rebuilt on save and which are left out.
TEST(XlsWorkbook, NewFileHasTheTemplateSheetsAndDropsTheRecordsThatAreWrittenAfresh) {
    TXLSFile file;
    file.NewFile(3);
    ASSERT_EQ(file.SheetCount(), 3);
    for (int i = 1; i <= 3; ++i) {
        file.SetActiveSheet(i);
        EXPECT_EQ(file.ActiveSheetName(), QStringLiteral("Sheet%1").arg(i));
        EXPECT_EQ(file.DefaultRowHeight(), 255);
        // Default column width is compared in the file's own units: eight times 293.
        EXPECT_EQ(file.DefaultColWidth(), 8 * 293);
    }
    // 21 formats, the same as the 21 XF records the template test counts.
    EXPECT_EQ(file.FormatCount(), 21);
    EXPECT_EQ(file.GetFormat(15).Font.Name, QStringLiteral("Arial"));
    EXPECT_EQ(file.GetFormat(15).Font.Size20, 200);
    EXPECT_EQ(file.GetFormat(16).Format, QStringLiteral(R"(_ * #,##0.00_ ;_ * \-#,##0.00_ ;_ * "-"??_ ;_ @_ )"));
    EXPECT_EQ(file.GetFormat(20).Format, QStringLiteral("0%"));

    const QByteArray doc = file.SaveToDocument();
    CompoundDocumentReader reader(doc);
    EXPECT_TRUE(reader.streamPaths().contains(QStringLiteral("\x05SummaryInformation")));
    EXPECT_TRUE(reader.streamPaths().contains(QStringLiteral("\x05" "DocumentSummaryInformation")));
    const QList<BiffRecord> records = biffRecords(reader.readStream(QStringLiteral("Workbook")));
    const QList<quint16> ids = idsOf(records);
    // These records hold offsets or ids that depend on the layout, so saving must not copy them
    // from the template. The test only checks that none of them appears.
    for (quint16 dropped : {xlsid::TabId, xlsid::RecalcId, xlsid::Index, xlsid::DbCell}) {
        EXPECT_FALSE(ids.contains(dropped)) << std::hex << dropped;
    }
    // One BOF for the globals plus one for each of the three sheets.
    EXPECT_EQ(ids.count(xlsid::Bof), 4);
    EXPECT_EQ(ids.count(xlsid::BoundSheet), 3);
    EXPECT_EQ(ids.count(xlsid::ExtSst), 1);

    // Each BOUNDSHEET points at its sheet's BOF.
    const QByteArray ws = reader.readStream(QStringLiteral("Workbook"));
    for (const auto& r : records) {
        if (r.id != xlsid::BoundSheet) continue;
        // The first four bytes of a BOUNDSHEET body hold the absolute stream offset of that
        // sheet's BOF. The type word sits 6 bytes in, after the 4-byte header and the version
        // word, and 0x0010 is the worksheet type that stream() also uses.
        const quint32 at = le::u32(r.body.constData());
        ASSERT_LT(qsizetype(at) + 8, ws.size());
        EXPECT_EQ(le::u16(ws.constData() + at), xlsid::Bof);
        EXPECT_EQ(le::u16(ws.constData() + at + 6), 0x0010);
    }
}

// The template is embedded as bytes; they must be what our record code builds. When they differ,
// the source file with the new bytes is written beside the test's temporary files.
TEST(XlsTemplate, EmbeddedBytesAreWhatTheRecordCodeBuilds) {
    // The template is built from the record code and then compared with the embedded copy. On a
    // mismatch the test writes a regenerated source file and fails, which leaves its path in the
    // failure message.
    const QByteArray built = xlsBuildTemplateDocument();
    if (xlsTemplateDocument() != built) {
        const QString path = QDir::temp().filePath(QStringLiteral("xls_template_data.cpp"));
        test::writeFile(path, xlsTemplateDataSource(built));
        FAIL() << "fileformats/xls_template_data.cpp is out of date: the new one is " << qPrintable(path);
    }
    // What the template holds, as another reader sees it.
    const QList<BiffRecord> records = biffRecords(workbookStreamOf(built));
    const QList<quint16> ids = idsOf(records);
    EXPECT_EQ(ids.count(xlsid::Font), 4);
    EXPECT_EQ(ids.count(xlsid::Format), 8);
    EXPECT_EQ(ids.count(xlsid::Xf), 21);
    EXPECT_EQ(ids.count(xlsid::Style), 6);
    EXPECT_EQ(ids.first(), xlsid::Bof);
    EXPECT_EQ(records.first().body, QByteArray::fromHex("000605003813cd07c1c0000006030000"));
    const qsizetype writeAccess = ids.indexOf(xlsid::WriteAccess);
    ASSERT_GE(writeAccess, 0);
    // The WRITEACCESS body has a fixed length of 112 bytes, whatever name is stored in it.
    EXPECT_EQ(records[writeAccess].body.size(), 112);
}

TEST(XlsWorkbook, NumbersAreWrittenAsRkWhenTheyHaveAnRkForm) {
    struct Case {
        double value;
        quint16 id;
        quint32 rk;  // for RK records
    } cases[] = {
        {0.5, xlsid::Rk, 0x3FE00000},
        {1234567.89, xlsid::Rk, (quint32(123456789) << 2) | 3},
        {42, xlsid::Rk, (42u << 2) | 2},
        {-7, xlsid::Rk, quint32(-7 * 4) | 2},
        {0.1 + 0.2, xlsid::Number, 0},
        {1e300, xlsid::Number, 0},
    };
    for (const Case& c : cases) {
        TXLSFile file;
        file.NewFile(1);
        file.SetCellValue(1, 1, TXlsCellValue::Number(c.value));
        const QList<BiffRecord> records = biffRecords(workbookStreamOf(file.SaveToDocument()));
        bool found = false;
        for (const auto& r : records) {
            if (r.id != xlsid::Rk && r.id != xlsid::Number) continue;
            found = true;
            EXPECT_EQ(r.id, c.id) << c.value;
            // Both record kinds keep the value 6 bytes into the body, after row, column and XF.
            if (r.id == xlsid::Rk) EXPECT_EQ(le::u32(r.body.constData() + 6), c.rk) << c.value;
            if (r.id == xlsid::Number) EXPECT_EQ(le::f64(r.body.constData() + 6), c.value);
        }
        EXPECT_TRUE(found) << c.value;
        TXLSFile back;
        back.OpenDocument(file.SaveToDocument());
        EXPECT_EQ(back.GetCellValue(1, 1).number, c.value);
    }
}

// A format is added once, and adding the same format again returns its old index. Fonts follow the
// same rule, and custom number strings get new FORMAT records.
TEST(XlsWorkbook, FormatsAndFontsAreReusedAndNewOnesAppended) {
    TXLSFile file;
    file.NewFile(1);
    TFlxFormat f = file.GetFormat(15);
    f.Font.Bold = true;
    f.Font.ColorIndex = 3;
    // These fields cover fill, alignment, rotation, indent, protection and borders, including the
    // diagonal. The later round trip compares the whole struct, so every field must survive
    // AddFormat and GetFormat.
    f.FillPattern = {2, 5, 0};
    f.HAlignment = 2;
    f.VAlignment = 1;
    f.WrapText = true;
    f.Rotation = 135;
    f.Indent = 2;
    f.Locked = false;
    f.Left = {1, 8};
    f.Bottom = {2, 56};
    f.Diagonal = {1, 4};
    f.DiagonalKind = 3;
    const int first = file.AddFormat(f);
    // The template has 21 formats (0 to 20), so the first new one is 21.
    EXPECT_EQ(first, 21);
    EXPECT_EQ(file.AddFormat(f), first);
    const TFlxFormat back = file.GetFormat(first);
    EXPECT_EQ(back, f);

    // The template has four fonts (0..3); the next one is font 5, never 4.
    TFlxFont big;
    big.Size20 = 400;
    // The bold colored font is not among the template's fonts, so it takes 5, the first index
    // after the skipped 4. The 400-size font then gets 6, and a second add of it finds 6 again.
    EXPECT_EQ(file.AddFont(f.Font), 5);
    EXPECT_EQ(file.AddFont(big), 6);
    EXPECT_EQ(file.AddFont(big), 6);

    f.Format = QStringLiteral("0.000");
    const int custom = file.AddFormat(f);
    EXPECT_EQ(file.GetFormat(custom).Format, QStringLiteral("0.000"));
    const QList<BiffRecord> records = biffRecords(workbookStreamOf(file.SaveToDocument()));
    bool has164 = false;
    // Custom number format strings are numbered from 164 upward, so the first one added is written
    // as a FORMAT record whose first word is 164.
    for (const auto& r : records) has164 = has164 || (r.id == xlsid::Format && le::u16(r.body.constData()) == 164);
    EXPECT_TRUE(has164);
    // A built-in string is not added again.
    f.Format = QStringLiteral("mm:ss.0");
    // "mm:ss.0" already exists as built-in format 47, so it is found there and no custom FORMAT
    // record is added.
    EXPECT_EQ(file.GetFormat(file.AddFormat(f)).Format, QStringLiteral("mm:ss.0"));
    EXPECT_EQ(xlsBuiltInFormat(47, {}), QStringLiteral("mm:ss.0"));
}

// Palette indexes are 1-based and run 1 to 56. Both the getter and the setter reject an index
// outside that range with the same message. A changed entry must survive a save, and the entries
// that were not changed keep their defaults.
TEST(XlsWorkbook, PaletteDefaultsAndChecksItsIndex) {
    TXLSFile file;
    file.NewFile(1);
    EXPECT_EQ(file.GetColorPalette(1), 0x000000u);
    EXPECT_EQ(file.GetColorPalette(3), 0x0000FFu);
    // The nearest match to 0x00FFFF00 in the default palette is index 8.
    EXPECT_EQ(file.NearestColorIndex(0x00FFFF00), 8);
    EXPECT_EQ(errorOf([&] { file.GetColorPalette(57); }),
              QStringLiteral("The index \"57\" of the property \"Palette index\" is not in the range 1-56"));
    EXPECT_EQ(errorOf([&] { file.SetColorPalette(0, 0); }),
              QStringLiteral("The index \"0\" of the property \"Palette index\" is not in the range 1-56"));
    file.SetColorPalette(10, 0x123456);
    TXLSFile back;
    back.OpenDocument(file.SaveToDocument());
    EXPECT_EQ(back.GetColorPalette(10), 0x123456u);
    EXPECT_EQ(back.GetColorPalette(9), file.GetColorPalette(9));
}

// MergeCells takes (first row, first column, last row, last column). A single cell, a reversed
// range and a range past row 65536 are all ignored silently, not rejected with an error.
TEST(XlsWorkbook, MergedAreasAreCheckedJoinedAndWrittenInRecordsOf513) {
    TXLSFile file;
    file.NewFile(1);
    file.MergeCells(1, 1, 1, 1);      // a single cell
    file.MergeCells(3, 3, 2, 2);      // reversed
    file.MergeCells(1, 1, 65537, 2);  // beyond the last row
    EXPECT_TRUE(file.MergedCells().empty());
    file.MergeCells(1, 1, 2, 2);
    // B2:C3 overlaps A1:B2, so the two are joined into their bounding box A1:C3 and one area
    // remains.
    file.MergeCells(2, 2, 3, 3);  // overlaps: one area A1:C3
    ASSERT_EQ(file.MergedCells().size(), 1u);
    EXPECT_EQ(file.CellMergedBounds(3, 1), (XlsRange{1, 3, 1, 3}));
    // A cell outside every merged area returns itself as its bounds.
    EXPECT_EQ(file.CellMergedBounds(5, 5), (XlsRange{5, 5, 5, 5}));

    // The 599 new one-row areas plus A1:C3 make 600 areas. Each MERGEDCELLS record holds at most
    // 513, so the areas are written as 513 + 87, and all 600 are read back.
    for (int i = 0; i < 599; ++i) file.MergeCells(10 + i, 1, 10 + i, 2);
    const QList<BiffRecord> records = biffRecords(workbookStreamOf(file.SaveToDocument()));
    QList<int> counts;
    for (const auto& r : records) {
        if (r.id == xlsid::MergedCells) counts.append(le::u16(r.body.constData()));
    }
    EXPECT_EQ(counts, (QList<int>{513, 87}));
    TXLSFile back;
    back.OpenDocument(file.SaveToDocument());
    EXPECT_EQ(back.MergedCells().size(), 600u);
}

TEST(XlsWorkbook, CellsAreCheckedAndAFarCellMakesNothingDense) {
    TXLSFile file;
    file.NewFile(1);
    // Rows run 1 to 65536 and columns 1 to 256. Values outside these ranges raise errors that name
    // the bad value.
    EXPECT_EQ(errorOf([&] { file.SetCellValue(65537, 1, TXlsCellValue::Number(1)); }), QStringLiteral("Invalid Row (65537)"));
    EXPECT_EQ(errorOf([&] { file.SetCellValue(1, 257, TXlsCellValue::Number(1)); }), QStringLiteral("Invalid Column (257)"));
    EXPECT_EQ(errorOf([&] { file.GetCellValue(0, 1); }), QStringLiteral("Invalid Row (0)"));
    EXPECT_EQ(errorOf([&] { file.SetActiveSheet(2); }), QStringLiteral("Sheet number \"2\" invalid. Must be between 1 and 1"));
    file.SetCellValue(65536, 256, TXlsCellValue::Text(QStringLiteral("far")));
    EXPECT_EQ(file.MaxRow(), 65536);
    EXPECT_EQ(file.MaxCol(), 256);
    // Rows are stored only where cells exist, so a single cell in the last row leaves one row
    // entry and no filled-in rows before it.
    const auto& ws = static_cast<const TWorkSheet&>(*file.workbook().sheets[0]);
    EXPECT_EQ(ws.rows.size(), 1u);
    TXLSFile back;
    back.OpenDocument(file.SaveToDocument());
    EXPECT_EQ(back.GetCellValue(65536, 256).text, QStringLiteral("far"));

    TXLSFile closed;
    // A TXLSFile with neither NewFile nor OpenDocument called refuses every sheet call.
    EXPECT_EQ(errorOf([&] { closed.SheetCount(); }), QStringLiteral("There is no open file"));
}

TEST(XlsWorkbook, ValuesOfEveryKindComeBack) {
    TXLSFile file;
    file.NewFile(1);
    file.SetCellValue(1, 1, TXlsCellValue::Text(QStringLiteral("Grüße \u4E2D")));
    file.SetCellValue(1, 2, TXlsCellValue::Boolean(true));
    file.SetCellValue(1, 3, TXlsCellValue::Error(0x07));
    file.SetCellValue(1, 4, TXlsCellValue::Date(45000.25));
    // An empty text with the default XF stores nothing, so after reopening GetCellXF reports -1
    // for "no cell".
    file.SetCellValue(1, 5, TXlsCellValue::Text(QString()));  // empty with the default XF: no cell
    file.SetCellFormula(2, 1, QStringLiteral("=SUM(A1:B1)*2"));
    // The cached result is written with the formula. Its kind is read back through .cached, while
    // .kind stays Formula.
    file.SetCellFormulaResult(2, 1, TXlsCellValue::Number(7.5));
    file.SetCellFormula(2, 2, QStringLiteral("=\"a\"&\"b\""));
    file.SetCellFormulaResult(2, 2, TXlsCellValue::Text(QStringLiteral("ab")));
    file.SetCellFormula(2, 3, QStringLiteral("=1<2"));
    file.SetCellFormulaResult(2, 3, TXlsCellValue::Boolean(true));
    file.SetCellFormula(2, 4, QStringLiteral("=1/0"));
    file.SetCellFormulaResult(2, 4, TXlsCellValue::Error(0x07));
    file.SetCellValue(3, 1, TXlsCellValue::Text(QStringLiteral("Grüße \u4E2D")));
    TXLSFile back;
    back.OpenDocument(file.SaveToDocument());
    EXPECT_EQ(back.GetCellValue(1, 1).text, QStringLiteral("Grüße \u4E2D"));
    EXPECT_TRUE(back.GetCellValue(1, 2).boolean);
    EXPECT_EQ(back.GetCellValue(1, 3).kind, TXlsCellValue::Kind::Error);
    EXPECT_EQ(back.GetCellValue(1, 4).number, 45000.25);
    EXPECT_EQ(back.GetCellXF(1, 5), -1);
    EXPECT_EQ(back.GetCellFormula(2, 1), QStringLiteral("=SUM(A1:B1)*2"));
    EXPECT_EQ(back.GetCellValue(2, 1).kind, TXlsCellValue::Kind::Formula);
    EXPECT_EQ(back.GetCellValue(2, 1).number, 7.5);
    EXPECT_EQ(back.GetCellValue(2, 2).cached, TXlsCellValue::Kind::Text);
    EXPECT_EQ(back.GetCellValue(2, 2).text, QStringLiteral("ab"));
    EXPECT_EQ(back.GetCellValue(2, 3).cached, TXlsCellValue::Kind::Boolean);
    EXPECT_TRUE(back.GetCellValue(2, 3).boolean);
    EXPECT_EQ(back.GetCellValue(2, 4).cached, TXlsCellValue::Kind::Error);
    EXPECT_EQ(back.GetCellValue(2, 4).error, 0x07);
    // The same text twice is one shared string with two references.
    EXPECT_EQ(back.workbook().globals.sst.count(), 1);
    EXPECT_EQ(back.workbook().globals.sst.references(0), 2);
}

TEST(XlsWorkbook, SheetNamesAreMadeValidAndMustBeUnique) {
    TXLSFile file;
    file.NewFile(2);
    file.SetActiveSheet(1);
    // Characters that are not allowed in sheet names are replaced rather than rejected: "/"
    // becomes "_".
    file.SetActiveSheetName(QStringLiteral("a/b"));
    EXPECT_EQ(file.ActiveSheetName(), QStringLiteral("a_b"));
    file.SetActiveSheet(2);
    // A name that equals another sheet's name after cleaning is an error, not a rename.
    EXPECT_EQ(errorOf([&] { file.SetActiveSheetName(QStringLiteral("a_b")); }), QStringLiteral("Sheet name already exists: a_b"));
    file.SetActiveSheetName(QStringLiteral("x:y[1]*?\\") + QString(40, u'z'));
    // ":" becomes ".", the brackets, "*", "?" and "\" become "_", and the result is cut to 31
    // characters.
    EXPECT_EQ(file.ActiveSheetName(), (QStringLiteral("x.y_1____") + QString(40, u'z')).left(31));
    // After both renames, "Sheet1" is free again, and the inserted sheet takes that default name.
    file.InsertAndCopySheets(0, 3, 1);
    file.SetActiveSheet(3);
    EXPECT_EQ(file.ActiveSheetName(), QStringLiteral("Sheet1"));
}

TEST(XlsWorkbook, SavingNeedsAVisibleSelectedSheet) {
    TXLSFile file;
    file.NewFile(2);
    // Sheet 2 is selected and then hidden. Saving must then fail until a visible sheet is
    // selected, and it also fails when no sheet is visible at all.
    file.SelectSheet(2);
    file.SetSheetVisibility(2, 1);
    EXPECT_EQ(errorOf([&] { file.SaveToDocument(); }), QStringLiteral("To save this file, you must select a visible sheet"));
    file.SetSheetVisibility(1, 1);
    EXPECT_EQ(errorOf([&] { file.SaveToDocument(); }), QStringLiteral("There are not visible sheets on the file"));
    file.SetSheetVisibility(1, 0);
    file.SelectSheet(1);
    TXLSFile back;
    back.OpenDocument(file.SaveToDocument());
    // Visibility 1 (hidden) of sheet 2 is kept in the saved file.
    EXPECT_EQ(back.SheetVisibility(2), 1);
}

TEST(XlsWorkbook, SheetViewAndPrintSettingsComeBack) {
    TXLSFile file;
    file.NewFile(1);
    file.FreezePanes(3, 2);
    file.SetSheetZoom(150);
    file.SetShowGridLines(false);
    file.SetPrintOptions(0x02);
    file.SetPrintScale(80);
    file.SetPageHeader(QStringLiteral("&CTitle"));
    file.SetColWidth(3, 2267);
    file.SetRowHeight(4, 270);
    file.SetRowHidden(5, true);
    file.SetColHidden(6, true);
    file.SetRowOutlineLevel(7, 2);
    file.SetDates1904(true);
    file.SetDefaultRowHeight(300);
    file.SetDefaultColWidth(3000);
    TXLSFile back;
    back.OpenDocument(file.SaveToDocument());
    int row = 0, column = 0;
    back.GetFrozenPanes(row, column);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, 2);
    EXPECT_EQ(back.SheetZoom(), 150);
    EXPECT_FALSE(back.ShowGridLines());
    EXPECT_EQ(back.PrintOptions(), 0x02);
    EXPECT_EQ(back.PrintScale(), 80);
    EXPECT_EQ(back.PageHeader(), QStringLiteral("&CTitle"));
    EXPECT_EQ(back.GetColWidth(3), 2267);
    // Column 4 was never set, so it reads back the default width of 3000, as column 10 does below.
    EXPECT_EQ(back.GetColWidth(4), 3000);
    EXPECT_EQ(back.GetRowHeight(4), 270);
    EXPECT_TRUE(back.GetRowHidden(5));
    EXPECT_TRUE(back.GetColHidden(6));
    EXPECT_EQ(back.GetRowOutlineLevel(7), 2);
    EXPECT_TRUE(back.Dates1904());
    EXPECT_EQ(back.DefaultRowHeight(), 300);
    EXPECT_EQ(back.DefaultColWidth(), 3000);
    EXPECT_EQ(back.GetColWidth(10), 3000);

    // Freezing again on a reopened file must replace the pane setting read from the file, not keep
    // the old 3 and 2.
    back.FreezePanes(1, 1);
    TXLSFile again;
    again.OpenDocument(back.SaveToDocument());
    again.GetFrozenPanes(row, column);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 1);
}

TEST(XlsWorkbook, CopiedSheetsKeepTheirCellsAndStrings) {
    TXLSFile file;
    file.NewFile(1);
    file.SetCellValue(1, 1, TXlsCellValue::Text(QStringLiteral("shared")));
    file.SetCellValue(2, 1, TXlsCellValue::Number(2));
    file.MergeCells(3, 1, 4, 2);
    // Two copies of sheet 1 are inserted before sheet 2; sheet 3 gets the next free default name.
    file.InsertAndCopySheets(1, 2, 2);
    ASSERT_EQ(file.SheetCount(), 3);
    file.SetActiveSheet(3);
    EXPECT_EQ(file.ActiveSheetName(), QStringLiteral("Sheet3"));
    // Changing the copy leaves the original alone.
    file.SetCellValue(1, 1, TXlsCellValue::Text(QStringLiteral("changed")));
    TXLSFile back;
    back.OpenDocument(file.SaveToDocument());
    back.SetActiveSheet(1);
    EXPECT_EQ(back.GetCellValue(1, 1).text, QStringLiteral("shared"));
    back.SetActiveSheet(2);
    EXPECT_EQ(back.GetCellValue(1, 1).text, QStringLiteral("shared"));
    EXPECT_EQ(back.GetCellValue(2, 1).number, 2);
    EXPECT_EQ(back.MergedCells().size(), 1u);
    back.SetActiveSheet(3);
    EXPECT_EQ(back.GetCellValue(1, 1).text, QStringLiteral("changed"));
    // "shared" is now used by sheets 1 and 2 only; sheet 3's cell refers to "changed", so the
    // count of string 0 is 2.
    EXPECT_EQ(back.workbook().globals.sst.references(0), 2);
}

TEST(XlsWorkbook, AWorkbookInABookStreamIsReadAndWrittenAsWorkbook) {
    TXLSFile source;
    source.NewFile(1);
    source.SetCellValue(1, 1, TXlsCellValue::Text(QStringLiteral("old name")));
    const QByteArray stream = workbookStreamOf(source.SaveToDocument());
    // The same stream is placed in a document under the name "Book" instead of "Workbook". It must
    // open the same way, and saving writes it under "Workbook".
    const CompoundDocumentReader empty(cfb::minimalCompoundDocument(QStringLiteral("Book")));
    TXLSFile file;
    file.OpenDocument(CompoundDocumentWriter::replaceStream(empty, QStringLiteral("Book"), stream));
    EXPECT_EQ(file.GetCellValue(1, 1).text, QStringLiteral("old name"));
    CompoundDocumentReader saved(file.SaveToDocument());
    // The saved document holds exactly one stream, named "Workbook".
    EXPECT_EQ(saved.streamPaths(), QStringList{QStringLiteral("Workbook")});

    const CompoundDocumentReader other(cfb::minimalCompoundDocument(QStringLiteral("Data")));
    // Any other stream name is treated as not holding a workbook at all.
    EXPECT_EQ(errorOf([&] { file.OpenDocument(CompoundDocumentWriter::replaceStream(other, QStringLiteral("Data"), stream)); }),
              QStringLiteral("Error reading Excel records. File invalid"));
}

TEST(XlsWorkbook, WorkbooksWithMacrosGiveEverySheetACodeName) {
    TWorkbook book;
    // An OBPROJ record in the globals marks a workbook with macros. The saved stream must then
    // hold one CODENAME record for each of the two sheets, and still a single OBPROJ.
    book.load(stream(record(xlsid::ObProj, {}), {QByteArray(), QByteArray()}));
    const QList<BiffRecord> records = biffRecords(book.save());
    EXPECT_EQ(idsOf(records).count(xlsid::CodeName), 2);
    EXPECT_EQ(idsOf(records).count(xlsid::ObProj), 1);
}

// --- the string table

// SST bodies split by hand: a string whose characters continue in a CONTINUE record that
// switches to two bytes a character (and back), rich-text runs and phonetic data crossing
// a record boundary.
TEST(XlsSharedStrings, ContinueRecordsAreReadAcrossEncodingSwitchesRunsAndPhoneticData) {
    // Total and unique counts come first, then string 1's header: 6 characters, option byte 0 (one
    // byte a character), and only 3 of them fit here.
    QByteArray first = u32(3) + u32(3);
    first += u16(6) + hex("00") + "abc";  // "abc" + 3 more characters in the next record
    // A CONTINUE record that resumes a string's characters starts with a fresh option byte, here
    // 01. The remaining three characters are read as 16-bit values.
    QByteArray second = hex("01") + u16(0x4E2D) + u16(0x0416) + u16('z');  // now two bytes a character
    // A rich string with two runs and 6 bytes of phonetic data; the runs cross into the third record.
    second += u16(2) + hex("0C") + u16(2) + u32(6) + "xy" + hex("01000000");
    // Run and phonetic bytes continue with no option byte; only characters get one. The second run
    // and the 6 phonetic bytes are skipped, so the next string starts right after them.
    QByteArray third = hex("02000100") + hex("010203040506");
    third += u16(3) + hex("01") + u16('p');  // a wide string continued compressed
    // String 3 began wide with "p" and resumes here with option 0, so "qr" is read one byte a
    // character.
    QByteArray fourth = hex("00") + "qr";
    const QByteArray sst = record(xlsid::Sst, first) + record(xlsid::Continue, second) + record(xlsid::Continue, third) +
                           record(xlsid::Continue, fourth);
    const QByteArray sheet = record(xlsid::LabelSst, cell(0, 0, 15) + u32(0)) + record(xlsid::LabelSst, cell(0, 1, 15) + u32(1)) +
                             record(xlsid::LabelSst, cell(0, 2, 15) + u32(2));
    TWorkbook book;
    book.load(stream({}, {sheet}, sst));
    ASSERT_EQ(book.globals.sst.count(), 3);
    EXPECT_EQ(book.globals.sst.at(0), QStringLiteral("abc\u4E2D\u0416z"));
    EXPECT_EQ(book.globals.sst.at(1), QStringLiteral("xy"));
    EXPECT_EQ(book.globals.sst.at(2), QStringLiteral("pqr"));
}

// Formatting runs and phonetic data stay with their string when it is written again, also when
// they do not fit in the record their characters end in.
TEST(XlsSharedStrings, FormattingRunsAndPhoneticDataAreWrittenBack) {
    QByteArray runs;
    for (int i = 0; i < 10; ++i) runs += u16(i) + u16(i % 2 ? 5 : 0);
    const QByteArray phonetic = hex("0100080000000000");
    // Counts (8 bytes) plus string 0's header (3) and its 8190 characters make 8201 bytes of the
    // SST body. The rich string is then placed entirely in a CONTINUE record.
    const QByteArray first = u32(2) + u32(2) + u16(8190) + hex("00") + QByteArray(8190, 'a');
    const QByteArray second = u16(12) + hex("0C") + u16(10) + u32(quint32(phonetic.size())) + "rich strings" + runs + phonetic;
    const QByteArray sst = record(xlsid::Sst, first) + record(xlsid::Continue, second);
    const QByteArray sheet = record(xlsid::LabelSst, cell(0, 0, 15) + u32(0)) + record(xlsid::LabelSst, cell(1, 0, 15) + u32(1));
    TWorkbook book;
    book.load(stream({}, {sheet}, sst));
    // formatting() keeps the run count, the phonetic length, the runs and the phonetic bytes
    // together, without the character data.
    const QByteArray expected = u16(10) + u32(quint32(phonetic.size())) + runs + phonetic;
    ASSERT_NE(book.globals.sst.formatting(1), nullptr);
    EXPECT_EQ(*book.globals.sst.formatting(1), expected);
    EXPECT_EQ(book.globals.sst.at(1), QStringLiteral("rich strings"));
    const QByteArray saved = book.save();
    // The characters end in the SST record two bytes before its end; the runs go on in the CONTINUE record.
    const QList<BiffRecord> records = biffRecords(saved);
    qsizetype at = -1;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (records[i].id == xlsid::Sst) at = i;
    }
    ASSERT_GE(at, 0);
    EXPECT_EQ(records[at].body.size(), kMaxRecordBody);
    // On save, string 1's 9-byte header and 12 characters bring the SST body to 8222 bytes. That
    // leaves room for exactly the first 2 bytes of the 40 run bytes; the other 38 start the
    // CONTINUE record.
    EXPECT_EQ(records[at].body.right(14), QByteArray("rich strings") + runs.left(2));
    EXPECT_EQ(records[at + 1].id, xlsid::Continue);
    EXPECT_TRUE(records[at + 1].body.startsWith(runs.mid(2)));
    TWorkbook again;
    // Loading the saved bytes gives back the same formatting blob and text, so the split made on
    // save is read the same way as the split built by hand.
    again.load(saved);
    ASSERT_NE(again.globals.sst.formatting(1), nullptr);
    EXPECT_EQ(*again.globals.sst.formatting(1), expected);
    EXPECT_EQ(again.globals.sst.at(1), QStringLiteral("rich strings"));
    EXPECT_EQ(again.globals.sst.at(0), QString(8190, u'a'));
}

TEST(XlsRowCells, BlocksOfEverySizeKeepTheirCellsApartWhenFreedAndHandedOutAgain) {
    // Rows of 1 to 300 cells (past a row's 256 the heap takes over), every other one freed and
    // allocated again with another size: no row's cells may be overwritten by another's.
    std::vector<std::vector<XlsCell, RowCellAllocator<XlsCell>>> rows(300);
    const auto fill = [&](size_t i) {
        rows[i].assign(i % 300 + 1, XlsCell{});
        for (size_t k = 0; k < rows[i].size(); ++k) rows[i][k].number = double(i * 1000 + k);
    };
    for (size_t i = 0; i < rows.size(); ++i) fill(i);
    // Swapping with an empty vector gives the storage back to the allocator; clear() would keep
    // it. The freed blocks are then handed out again for rows of other sizes.
    for (size_t i = 0; i < rows.size(); i += 2) std::vector<XlsCell, RowCellAllocator<XlsCell>>().swap(rows[i]);
    for (size_t i = 0; i < rows.size(); i += 2) {
        // Even rows get 299 - i cells on the second pass, so their sizes change and blocks are
        // reused across size classes.
        rows[i].assign(299 - i, XlsCell{});
        for (size_t k = 0; k < rows[i].size(); ++k) rows[i][k].number = -double(i * 1000 + k);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        // Odd rows were never freed and keep positive values; even rows were refilled with negated
        // values.
        const double sign = i % 2 ? 1 : -1;
        ASSERT_EQ(rows[i].size(), i % 2 ? i + 1 : 299 - i);
        for (size_t k = 0; k < rows[i].size(); ++k) ASSERT_EQ(rows[i][k].number, sign * double(i * 1000 + k));
    }
}

TEST(XlsSharedStrings, AStringAddedThroughAViewIsKeptAsACopy) {
    QString cellText = QString::number(2675).prepend(u't');  // on the heap, changed in place below
    TSst sst;
    // fromRawData makes a QString that shares cellText's buffer without copying. The table must
    // store its own copy, or the change at the line below would alter the stored entry and its
    // lookup.
    const int index = sst.add(QString::fromRawData(cellText.constData(), cellText.size()));
    EXPECT_EQ(sst.add(QStringLiteral("t2675")), index);
    // The cell changes afterwards: the table still holds, and finds, what was added.
    cellText[1] = u'9';
    EXPECT_EQ(sst.at(index), QStringLiteral("t2675"));
    EXPECT_EQ(sst.add(QStringLiteral("t2675")), index);
    // Three adds of equal text: one entry, three references.
    EXPECT_EQ(sst.references(index), 3);
    EXPECT_EQ(sst.count(), 1);
}

TEST(XlsSharedStrings, LongTablesAreSplitWithOptionBytesAndIndexedByExtSst) {
    TXLSFile file;
    file.NewFile(1);
    // 700 strings of 30 characters, some wide, some switching in the middle: well over 8224 bytes.
    QStringList texts;
    for (int i = 0; i < 700; ++i) {
        QString s = QStringLiteral("string %1 ").arg(i, 4, 10, QLatin1Char('0'));
        // Every third string uses a CJK character and needs 16 bits a character. Every fifth also
        // gets a Cyrillic tail, so strings of both widths sit side by side in the table.
        s += (i % 3 == 0) ? QString(20, QChar(0x4E00 + i)) : QString(20, QChar(u'a' + i % 26));
        if (i % 5 == 0) s += QStringLiteral("\u0416tail");
        texts.append(s);
        file.SetCellValue(i + 1, 1, TXlsCellValue::Text(s));
    }
    const QByteArray ws = workbookStreamOf(file.SaveToDocument());
    const QList<BiffRecord> records = biffRecords(ws);
    int continues = 0;
    qsizetype sstAt = -1;
    for (qsizetype i = 0; i < records.size(); ++i) {
        EXPECT_LE(records[i].body.size(), kMaxRecordBody);
        if (records[i].id == xlsid::Sst) sstAt = i;
        // Only CONTINUE records that follow the SST without a gap are counted, so CONTINUEs
        // belonging to other records are left out.
        if (sstAt >= 0 && records[i].id == xlsid::Continue && i == sstAt + 1 + continues) ++continues;
    }
    EXPECT_GE(continues, 2);
    const BiffRecord* ext = nullptr;
    for (const auto& r : records) {
        if (r.id == xlsid::ExtSst) ext = &r;
    }
    ASSERT_NE(ext, nullptr);
    // The first EXTSST word is the number of strings per bucket, 8. 700 strings need 88 buckets of
    // 8 bytes, which gives 2 + 704 = 706 bytes.
    EXPECT_EQ(le::u16(ext->body.constData()), 8);
    ASSERT_EQ(ext->body.size(), 2 + 8 * ((700 + 7) / 8));
    // Every bucket points at the character count of its first string.
    for (int b = 0; b < 700 / 8; ++b) {
        // Each bucket begins with the absolute stream offset of its first string. The loop stops
        // at 87 full buckets, so the last bucket, which holds 4 strings, is not checked.
        const quint32 at = le::u32(ext->body.constData() + 2 + 8 * b);
        ASSERT_LT(qsizetype(at) + 2, ws.size());
        EXPECT_EQ(le::u16(ws.constData() + at), texts[b * 8].size()) << b;
    }
    TXLSFile back;
    back.OpenDocument(file.SaveToDocument());
    for (int i = 0; i < 700; ++i) ASSERT_EQ(back.GetCellValue(i + 1, 1).text, texts[i]) << i;
}

// Strings sized so that one crosses into a CONTINUE record from two bytes a character to one,
// and a later one from one byte to two.
QStringList strings_crossing_records() {
    // String 0 fills 11 + 8200 = 8211 bytes of the SST, and string 1's header and its five wide
    // characters add 3 + 10, so the record ends at 8224 exactly where the "b"s begin. In the
    // CONTINUE record, option byte and 30 "b"s plus string 2's header take 34 bytes, which leaves
    // room for 8190 narrow "c"s.
    return {QString(8200, u'a'), QString(5, QChar(0x4E2D)) + QString(30, u'b'), QString(9000, u'c') + QString(5, QChar(0x0416))};
}

TEST(XlsSharedStrings, AStringContinuedInTheNextRecordChangesItsCharacterWidth) {
    TXLSFile file;
    file.NewFile(1);
    const QStringList texts = strings_crossing_records();
    for (int i = 0; i < texts.size(); ++i) file.SetCellValue(i + 1, 1, TXlsCellValue::Text(texts[i]));
    const QList<BiffRecord> records = biffRecords(workbookStreamOf(file.SaveToDocument()));
    QList<QByteArray> continues;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (records[i].id != xlsid::Sst) continue;
        EXPECT_EQ(records[i].body.size(), kMaxRecordBody);  // filled up with five wide characters
        for (qsizetype k = i + 1; k < records.size() && records[k].id == xlsid::Continue; ++k) continues.append(records[k].body);
    }
    ASSERT_EQ(continues.size(), 2);
    // The second string went on compressed after five wide characters, the third wide after 8190 narrow ones.
    EXPECT_EQ(continues[0].left(31), QByteArray(1, '\0') + QByteArray(30, 'b'));
    // The rest of string 2 includes the wide tail, so its continuation starts with option byte 1.
    EXPECT_EQ(quint8(continues[1][0]), 1);
    TXLSFile back;
    back.OpenDocument(file.SaveToDocument());
    for (int i = 0; i < texts.size(); ++i) EXPECT_EQ(back.GetCellValue(i + 1, 1).text, texts[i]) << i;
}

// --- records kept as they were

TEST(XlsWorkbook, RecordsNotUnderstoodAreWrittenBackByteForByteInTheirPart) {
    // Unknown ids are placed in three parts of the workbook: the globals, a sheet's header part
    // before the cells, and the part after WINDOW2. Each must come back byte for byte in the same
    // part.
    const QByteArray globalUnknown = record(0x0898, hex("98080000000000000000000001020304"));
    const QByteArray headerUnknown = record(0x089C, hex("9C08000000000000000000000A0B"));
    const QByteArray windowUnknown = record(0x0862, hex("6208000000000000000000000000010203"));
    // An unknown record followed by a CONTINUE is kept together with it.
    const QByteArray longUnknown = record(0x0877, QByteArray(100, 'x')) + record(xlsid::Continue, QByteArray(10, 'y'));
    const QByteArray sheetBody = headerUnknown + longUnknown + record(xlsid::Number, cell(0, 0, 15) + QByteArray(8, '\0'));
    QByteArray s = stream(globalUnknown, {sheetBody});
    // The window part: after WINDOW2.
    s.replace(record(xlsid::Window2, u16(0x06B6) + QByteArray(16, '\0')),
              record(xlsid::Window2, u16(0x06B6) + QByteArray(16, '\0')) + windowUnknown);
    TWorkbook book;
    book.load(s);
    const QByteArray saved = book.save();
    EXPECT_TRUE(saved.contains(globalUnknown));
    EXPECT_TRUE(saved.contains(longUnknown));
    const qsizetype window2 = saved.indexOf(record(xlsid::Window2, u16(0x06B6) + QByteArray(16, '\0')));
    ASSERT_GE(window2, 0);
    // The NUMBER holding 0.0 is rewritten as an RK of 2 (integer 0 with the integer bit). The
    // header record must still come before that cell.
    EXPECT_LT(saved.indexOf(headerUnknown), saved.indexOf(record(xlsid::Rk, cell(0, 0, 15) + u32(2))));
    EXPECT_GT(saved.indexOf(windowUnknown), window2);
    // A second round changes nothing.
    TWorkbook again;
    again.load(saved);
    // Once the RK rewrite has happened, a save of the saved bytes is identical, so loading and
    // saving reach a fixed point.
    EXPECT_EQ(again.save(), saved);
}

TEST(XlsWorkbook, ChartSheetsMacroSheetsAndEmbeddedSubstreamsAreKept) {
    const QByteArray chartBody = record(xlsid::ChartBegin, {}) + record(0x1002, QByteArray(16, '\1')) +
                                 record(xlsid::ChartFontX, u16(5)) + record(xlsid::ChartEnd, {});
    // An OBJ followed by a complete BOF…EOF chart substream inside a worksheet. It is kept inside
    // the sheet's records, not treated as a new section.
    const QByteArray embedded = record(xlsid::Obj, hex("15001200050001000000000000000000000000000000")) +
                                record(xlsid::Bof, bofBody(0x0020)) + chartBody + record(xlsid::Eof, {});
    QByteArray s = stream({}, {embedded + record(xlsid::Number, cell(1, 1, 15) + QByteArray(8, '\0'))});
    // Two more sections: a chart sheet and a macro sheet.
    const QByteArray chart = record(xlsid::Bof, bofBody(0x0020)) + chartBody + record(xlsid::Eof, {});
    const QByteArray macro = record(xlsid::Bof, bofBody(0x0040)) + record(0x0999, hex("0102")) + record(xlsid::Eof, {});
    const QByteArray bound1 = record(xlsid::BoundSheet, u32(0) + u16(0) + shortString(QStringLiteral("S1")));
    // The second byte of the BOUNDSHEET option word gives the sheet type: 02 is loaded as
    // Kind::Chart and 01 as Kind::Other. The sections added at the end follow the same order.
    s.replace(bound1, bound1 + record(xlsid::BoundSheet, u32(0) + hex("0002") + shortString(QStringLiteral("Chart"))) +
                          record(xlsid::BoundSheet, u32(0) + hex("0001") + shortString(QStringLiteral("Macro"))));
    s += chart + macro;
    TWorkbook book;
    book.load(s);
    ASSERT_EQ(book.sheets.size(), 3u);
    EXPECT_EQ(book.sheets[1]->kind(), TSheet::Kind::Chart);
    EXPECT_EQ(book.sheets[2]->kind(), TSheet::Kind::Other);
    const QByteArray saved = book.save();
    EXPECT_TRUE(saved.contains(embedded));
    // Chart and macro sections are written back unchanged and in their order, after the worksheet.
    EXPECT_TRUE(saved.endsWith(chart + macro));
}

// --- damaged and hostile streams

TEST(XlsWorkbook, DamagedAndHostileStreamsFailWithTheLayersMessage) {
    const QString invalid = QStringLiteral("Error reading Excel records. File invalid");
    const QByteArray number = record(xlsid::Number, cell(0, 0, 15) + QByteArray(8, '\0'));
    struct Case {
        const char* name;
        QByteArray stream;
        QString message;
        QString fileMessage = QString();  // where opening the file says more than the record layer
    };
    QByteArray truncated = stream({}, {number});
    // The last 10 bytes are the 4-byte EOF and 6 of WINDOW2's 22 bytes, so the sheet section ends
    // inside a record.
    truncated.chop(10);  // into the WINDOW2 before the last EOF
    QByteArray noSections = record(xlsid::Number, cell(0, 0, 15) + QByteArray(8, '\0'));
    QByteArray recordBetween = stream({}, {number});
    // The first EOF belongs to the globals; +4 skips its header, so the stray record lands between
    // the globals and the sheet's BOF.
    recordBetween.insert(recordBetween.indexOf(record(xlsid::Eof, {})) + 4, record(0x0999, {}));
    QByteArray twoSheetsOneSection = stream({}, {number});
    const QByteArray bound = record(xlsid::BoundSheet, u32(0) + u16(0) + shortString(QStringLiteral("S1")));
    // Two BOUNDSHEETs announce two sheets, but only one sheet section follows.
    twoSheetsOneSection.replace(bound, bound + bound);
    const Case cases[] = {
        {"password", stream(record(xlsid::FilePass, hex("0000")), {number}), QStringLiteral("File is password protected")},
        {"password in a sheet", stream({}, {record(xlsid::FilePass, hex("0000"))}), QStringLiteral("File is password protected")},
        {"no BOF", noSections, invalid},
        {"empty", QByteArray(), invalid},
        {"record between sections", recordBetween, invalid},
        {"BOF inside the globals", stream(record(xlsid::Bof, bofBody(5)), {number}), invalid},
        {"older record format", record(xlsid::Bof, u16(0x0500) + u16(5) + QByteArray(12, '\0')) + record(xlsid::Eof, {}), invalid,
         QStringLiteral("The file \"\" is a BIFF5 (Excel 5.0/95) workbook. This version is not supported: only Excel "
                        "97-2003 workbooks (BIFF8) can be opened.")},
        {"sheet first", record(xlsid::Bof, bofBody(0x10)) + record(xlsid::Eof, {}), invalid},
        {"cut short", truncated, invalid},
        {"sheet missing", twoSheetsOneSection, invalid},
        {"string table index", stream({}, {record(xlsid::LabelSst, cell(0, 0, 15) + u32(0))}), invalid},
        {"XF index", stream({}, {record(xlsid::Number, cell(0, 0, 16) + QByteArray(8, '\0'))}), invalid},
        {"row XF index", stream({}, {record(xlsid::Row, u16(0) + u16(0) + u16(1) + u16(255) + u32(0) + u32(0x80 | (900u << 16)))}), invalid},
        {"column XF index", stream({}, {record(xlsid::ColInfo, u16(0) + u16(3) + u16(100) + u16(300) + u16(0) + u16(0))}), invalid},
        {"column past IV", stream({}, {record(xlsid::Number, cell(0, 256, 15) + QByteArray(8, '\0'))}), invalid},
        {"MULRK past IV", stream({}, {record(xlsid::MulRk, u16(0) + u16(255) + u16(15) + u32(2) + u16(15) + u32(2) + u16(256))}), invalid},
        {"MULRK cut", stream({}, {record(xlsid::MulRk, u16(0) + u16(0) + u16(15) + u32(2) + u16(1) + hex("00"))}), invalid},
        {"short cell", stream({}, {record(xlsid::Number, cell(0, 0, 15))}), invalid},
        {"STRING without a formula", stream({}, {record(xlsid::String, u16(1) + hex("00") + "a")}), invalid},
        {"ARRAY without a formula", stream({}, {record(xlsid::Array, QByteArray(14, '\0'))}), invalid},
        {"tooltip without a link", stream({}, {record(xlsid::HLinkTooltip, QByteArray(10, '\0'))}), invalid},
        {"formula longer than its record", stream({}, {record(xlsid::Formula, cell(0, 0, 15) + QByteArray(14, '\0') + u16(500) + hex("1E01"))}), invalid},
        {"string count larger than the characters", stream({}, {}, record(xlsid::Sst, u32(1) + u32(1) + u16(60000) + hex("00") + "ab")), invalid},
        {"runs beyond the record", stream({}, {}, record(xlsid::Sst, u32(1) + u32(1) + u16(1) + hex("08") + u16(60000) + "a")), invalid},
        {"palette count beyond the record", stream(record(xlsid::Palette, u16(0xFFFF) + u32(0)), {number}), invalid},
        {"merged count beyond the record", stream({}, {record(xlsid::MergedCells, u16(0xFFFF) + QByteArray(8, '\0'))}), invalid},
        {"shared formula without a formula", stream({}, {record(xlsid::ShrFmla, QByteArray(12, '\0'))}), invalid},
        {"no EOF", record(xlsid::Bof, bofBody(5)), invalid},
        {"no sheets", stream({}, {}), invalid},
    };
    // The same cases run through both entry points, so a check added to only one layer makes this
    // loop fail.
    for (const Case& c : cases) {
        TWorkbook book;
        EXPECT_EQ(errorOf([&] { book.load(c.stream); }), c.message) << c.name;
        TXLSFile file;
        EXPECT_EQ(errorOf([&] { file.OpenDocument(document(c.stream)); }), c.fileMessage.isEmpty() ? c.message : c.fileMessage)
            << c.name;
        EXPECT_FALSE(file.IsOpen()) << c.name;
    }
}

// Counts read from the file must be checked against the bytes actually present before they are
// used to allocate.
TEST(XlsWorkbook, HugeCountsInTheFileAreNotTakenAsSizes) {
    // Four billion strings claimed, none stored; ranges reaching the last row and column.
    const QByteArray sheet = record(xlsid::ColInfo, u16(0) + u16(0xFFFF) + u16(100) + u16(15) + u16(0) + u16(0)) +
                             record(xlsid::Number, cell(65535, 255, 15) + QByteArray(8, '\0')) +
                             record(xlsid::MergedCells, u16(1) + u16(0) + u16(65535) + u16(0) + u16(255));
    TWorkbook book;
    book.load(stream({}, {sheet}, record(xlsid::Sst, u32(0xFFFFFFFF) + u32(0xFFFFFFFF))));
    // The SST claims 0xFFFFFFFF strings but stores none, so the table stays empty.
    EXPECT_EQ(book.globals.sst.count(), 0);
    const auto& ws = static_cast<const TWorkSheet&>(*book.sheets[0]);
    // A cell in the last row still creates just one row entry.
    EXPECT_EQ(ws.rows.size(), 1u);
    EXPECT_EQ(ws.columns[255].width, 100);
    EXPECT_EQ(ws.mergedCells.size(), 1u);
}

TEST(XlsWorkbook, SharedFormulasAreExpandedIntoTheirCells) {
    // B1 = A1*2 shared over B1:B3: ptgRefN(row +0, column -1) * 2.
    const QByteArray shared = u16(9) + hex("2C") + u16(0) + u16(0xC0FF) + hex("1E0200") + hex("05");
    // Each FORMULA has the shared flag 0x0008 and an exp token naming B1 (row 0, column 1) as the
    // anchor. The SHRFMLA record follows the first FORMULA only.
    const QByteArray exp = u16(5) + hex("01") + u16(0) + u16(1);
    QByteArray body;
    for (int r = 0; r < 3; ++r) {
        body += record(xlsid::Number, cell(r, 0, 15) + QByteArray(8, '\0'));
        body += record(xlsid::Formula, cell(r, 1, 15) + QByteArray(8, '\0') + u16(0x0008) + u32(0) + exp);
        // The range covers rows 0 to 2 in column 1, and its tokens are given relative to each
        // cell.
        if (r == 0) body += record(xlsid::ShrFmla, u16(0) + u16(2) + hex("0101") + hex("0003") + shared);
    }
    TXLSFile file;
    file.OpenDocument(document(stream({}, {body})));
    // The relative reference resolves against each cell's row, so B3 becomes A3*2.
    EXPECT_EQ(file.GetCellFormula(1, 2), QStringLiteral("=A1*2"));
    EXPECT_EQ(file.GetCellFormula(3, 2), QStringLiteral("=A3*2"));
    // Written back as ordinary formulas.
    const QList<quint16> ids = idsOf(biffRecords(workbookStreamOf(file.SaveToDocument())));
    // The expanded formulas are saved as three plain FORMULA records, and no SHRFMLA is written
    // back.
    EXPECT_FALSE(ids.contains(xlsid::ShrFmla));
    EXPECT_EQ(ids.count(xlsid::Formula), 3);
}

}  // namespace
}  // namespace tabulon
