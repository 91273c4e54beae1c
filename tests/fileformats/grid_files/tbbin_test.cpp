/*
 * Tests the binary grid stream both ways: writer output compared byte for byte with records built
 * by hand, round trips through SaveToBinStream and LoadFromBinStream, and the reader's messages on
 * damaged streams. Bytes chains the pieces of a record in stream order: the "TPF0" signature and a
 * class name, named properties each followed by a one-byte tag and its value, then two zero bytes.
 * gridRecord and cellRecord use it for the header record and for one cell's record. After a load
 * the tests check cells, properties, graphics, sizes, names and progress reports, and that cells
 * from records read before a failure stay in the grid.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "fileformats/format_error.h"
#include "fileformats/tbbin_reader.h"
#include "fileformats/tbbin_shared.h"
#include "fileformats/tbbin_writer.h"
#include "grid_files_support.h"

namespace tabulon {
namespace {

using test::cellTexts;
using test::errorOf;
using test::Sheet;

// Builds expected bytes by hand, field by field.
struct Bytes {
    // Accumulates the stream; every builder method appends here and returns *this, so chained
    // calls lay the bytes down in call order.
    QByteArray b;
    Bytes& raw(const QByteArray& x) {
        b += x;
        return *this;
    }
    // One length byte, then the bytes, so a name or value given here must be shorter than 256
    // bytes.
    Bytes& shortStr(const QByteArray& s) {
        b += char(s.size());
        b += s;
        return *this;
    }
    // Opens a record: the "TPF0" signature, the class name as a short string, then one zero byte.
    Bytes& begin(const QByteArray& cls) { return raw("TPF0").shortStr(cls).raw(QByteArray(1, '\0')); }
    // Closes a record with two zero bytes; the comment-graphic test expects the stream to end with
    // them.
    Bytes& end() { return raw(QByteArray(2, '\0')); }
    // Tag 2 and a single value byte; -1 becomes 0xFF, as the names test writes for an unset end
    // cell.
    Bytes& int8(const QByteArray& name, int v) { return shortStr(name).raw(QByteArray(1, 2)).raw(QByteArray(1, char(v))); }
    // Tag 4 and the value in four bytes, least significant first: 500 = 0x1F4 becomes F4 01 00 00.
    Bytes& int32(const QByteArray& name, qint32 v) {
        shortStr(name).raw(QByteArray(1, 4));
        for (int i = 0; i < 4; ++i) b += char((quint32(v) >> (8 * i)) & 0xFF);
        return *this;
    }
    // A boolean carries no value byte: the tag itself is 9 for true and 8 for false.
    Bytes& boolean(const QByteArray& name, bool v) { return shortStr(name).raw(QByteArray(1, v ? 9 : 8)); }
    // Tag 6 followed by a short string, the form the writer uses for short ASCII cell texts and
    // for the comma-separated size lists.
    Bytes& string(const QByteArray& name, const QByteArray& v) { return shortStr(name).raw(QByteArray(1, 6)).shortStr(v); }
};

// Counts as one-byte integers; widths and heights as comma-separated texts with one entry per
// column or row, starting at index 0. A rectangle's header writes FullGrid false.
QByteArray gridRecord(int cols, int rows, const QByteArray& widths, const QByteArray& heights, bool full = true) {
    Bytes b;
    b.begin("TGridPropIO").int8("ColCount", cols).int8("RowCount", rows).string("ColWidths", widths);
    b.string("RowHeights", heights).boolean("FullGrid", full).int8("ID", 0).end();
    return b.b;
}

// An empty text leaves out the Cell property entirely, which is how a rectangle's empty cells
// appear.
QByteArray cellRecord(int col, int row, const QByteArray& text, bool hasProp = false) {
    Bytes b;
    b.begin("TGridCellIO").int8("Col", col).int8("Row", row);
    if (!text.isEmpty()) b.string("Cell", text);
    b.boolean("HasProp", hasProp).end();
    return b.b;
}

// The tag byte that follows a property name in the stream.
int tagAfter(const QByteArray& stream, const QByteArray& name) {
    // Matching the length byte too keeps "Cell" from matching inside longer names, since
    // "CellProperties..." has a different length byte; only the first match counts.
    const QByteArray key = char(name.size()) + name;
    const qsizetype at = stream.indexOf(key);
    // -1 when the name is absent; quint8 keeps tags above 127 positive.
    return at < 0 ? -1 : quint8(stream[at + key.size()]);
}

// Returns the bytes written so a caller can inspect them after the load.
QByteArray roundTrip(const TAdvStringGrid& from, TAdvStringGrid& to) {
    const QByteArray bytes = SaveToBinStream(from);
    LoadFromBinStream(to, bytes);
    return bytes;
}

TEST(BinaryGridWriter, WritesTheRecordsByteForByte) {
    Sheet s(LocaleSettings::englishUS(), 3, 2);
    s->SetCells(1, 1, QStringLiteral("ab"));
    s->SetCells(2, 1, QStringLiteral("=A1"));
    s->SetColWidths(2, 100);
    // Unset sizes are 80 and 24; column 2's width of 100 is the third entry because the list
    // starts at column 0. The cell records follow in column order along row 1.
    const QByteArray expected = gridRecord(3, 2, "80,80,100", "24,24") + cellRecord(1, 1, "ab") + cellRecord(2, 1, "=A1");
    EXPECT_EQ(SaveToBinStream(s.grid()).toHex(' '), expected.toHex(' '));
}

TEST(BinaryGridWriter, ARectangleWritesEveryCellSoALoadAtAPointEmptiesWhatItCovers) {
    Sheet s;
    s->SetCells(2, 2, QStringLiteral("x"));  // (3, 2) and the row below stay empty
    // The corners (2,2) and (3,3) give a 2 x 2 block, as the expected records below show.
    const QByteArray rect = SaveRectToBinStream(s.grid(), GridRect{2, 2, 3, 3});
    // Empty cells still get records, without a Cell property, in row order.
    const QByteArray expected = gridRecord(2, 2, "80,80", "24,24", false) + cellRecord(2, 2, "x") + cellRecord(3, 2, "") +
                                cellRecord(2, 3, "") + cellRecord(3, 3, "");
    EXPECT_EQ(rect.toHex(' '), expected.toHex(' '));

    Sheet target;
    target->SetCells(5, 5, QStringLiteral("old"));
    target->SetCells(6, 6, QStringLiteral("old"));
    target->SetCells(7, 7, QStringLiteral("outside"));
    // The block lands with its corner at (5,5): (6,6) loses "old" because an empty record covers
    // it, while (7,7) lies outside and keeps its text.
    LoadAtPointFromBinStream(target.grid(), GridCoord{5, 5}, rect);
    EXPECT_EQ(cellTexts(target.grid(), 5, 5, 7, 7), "x||\n||\n||outside");
}

TEST(BinaryGridWriter, ChoosesTheTextTagByTheShorterEncoding) {
    struct Case {
        QString text;
        int tag;
    };
    // "café" takes 5 bytes in UTF-8 against 8 in UTF-16, so UTF-8 wins. "é" takes 2 either way and
    // expects the wide tag, so a tie goes to UTF-16. Two CJK characters take 6 against 4 bytes,
    // and 300 ASCII characters overflow a one-byte length.
    const Case cases[] = {
        {QStringLiteral("plain"), tbbin::kString},
        {QString(300, u'x'), tbbin::kLongString},
        {QStringLiteral("caf\u00e9"), tbbin::kUtf8String},
        {QStringLiteral("\u00e9"), tbbin::kWideString},
        {QStringLiteral("\u4e2d\u6587"), tbbin::kWideString},
    };
    for (const Case& c : cases) {
        Sheet s;
        s->SetCells(1, 1, c.text);
        const QByteArray bytes = SaveToBinStream(s.grid());
        // Only the first ten characters go into a failure message.
        EXPECT_EQ(tagAfter(bytes, "Cell"), c.tag) << c.text.left(10).toStdString();
        Sheet back;
        LoadFromBinStream(back.grid(), bytes);
        EXPECT_EQ(back->Cells(1, 1), c.text);
    }
}

TEST(BinaryGridWriter, WritesTableColoursByNameAndOthersAsIntegers) {
    Sheet s;
    CellProperties p;
    p.BrushColor = clWhite;
    p.FontColor = 0x00123456;
    p.BorderColor = 0xFF000040;  // a system colour without a name
    s->SetCellProps(1, 1, p);
    const QByteArray bytes = SaveToBinStream(s.grid());
    // Literals are split after each hex escape because an escape takes in every following hex
    // digit, and a "C" or "c" would otherwise join it.
    EXPECT_TRUE(bytes.contains(QByteArray("\x19" "CellProperties.BrushColor\x07\x07" "clWhite")));
    // The explicit size is needed because the value bytes hold zeros, which would end a C string:
    // 30 = length byte + 24 name bytes + tag + 4 value bytes.
    EXPECT_TRUE(bytes.contains(QByteArray("\x18" "CellProperties.FontColor\x04\x56\x34\x12\x00", 30)));
    EXPECT_TRUE(bytes.contains(QByteArray("\x1a" "CellProperties.BorderColor\x04\x40\x00\x00\xFF", 32)));
    Sheet back;
    LoadFromBinStream(back.grid(), bytes);
    ASSERT_NE(back->CellProps(1, 1), nullptr);
    EXPECT_EQ(*back->CellProps(1, 1), p);
    // The brush colour is also what Colors reports for the cell.
    EXPECT_EQ(back->Colors(1, 1), clWhite);
}

TEST(BinaryGridWriter, KeepsTheRawTextWithLocaleFreeNumbers) {
    struct Case {
        const char* raw;
        const char* written;
        const char* readInGerman;
    };
    // Grouped numbers lose their separators and are written with "."; texts English does not read
    // as a number go out unchanged. A German load shows decimals with ",".
    const Case cases[] = {
        {"1,234.5", "1234.5", "1234,5"},
        {"-12,345,678", "-12345678", "-12345678"},
        {"$3.14", "$3.14", "$3.14"},        // the raw text, never what a number format shows
        {"3.14159", "3.14159", "3,14159"},
        {",", ",", ","},                    // a lone separator is no number
        {"1.2.3", "1.2.3", "1.2.3"},
        {"1e5", "1e5", "1e5"},
        {"=SUM(A1:A2)", "=SUM(A1:A2)", "=SUM(A1:A2)"},
    };
    for (const Case& c : cases) {
        Sheet english;
        english->SetCells(1, 1, QString::fromUtf8(c.raw));
        const QByteArray bytes = SaveToBinStream(english.grid());
        EXPECT_TRUE(bytes.contains(QByteArray("\x04" "Cell\x06") + char(std::strlen(c.written)) + c.written)) << c.raw;
        Sheet german(LocaleSettings::german());
        LoadFromBinStream(german.grid(), bytes);
        EXPECT_EQ(german->Cells(1, 1), QString::fromUtf8(c.readInGerman)) << c.raw;
    }
    // German texts are written the English way.
    Sheet german(LocaleSettings::german());
    german->SetCells(1, 1, QStringLiteral("1.234,5"));
    // The second 0x06 is the length of "1234.5", after the string tag.
    EXPECT_TRUE(SaveToBinStream(german.grid()).contains("\x04" "Cell\x06\x06" "1234.5"));
}

TEST(BinaryGridWriter, RowsBeyondSixteenBitsTakeAWiderIntegerAndNeverWrap) {
    Sheet s(LocaleSettings::englishUS(), 3, 70002);
    // 40000 = 0x9C40 is above 32767, so it needs the four-byte form.
    s->SetCells(1, 40000, QStringLiteral("forty"));  // within 16 bits: int32 as the smallest fit
    s->SetCells(1, 70000, QStringLiteral("seventy"));
    const QByteArray bytes = SaveToBinStream(s.grid());
    // Nine bytes: length byte, "Row", tag 4, and 40000 least significant byte first.
    EXPECT_TRUE(bytes.contains(QByteArray("\x03Row\x04\x40\x9c\x00\x00", 9)));
    // 70000 = 0x00011170, written the same way.
    EXPECT_TRUE(bytes.contains(QByteArray("\x03Row\x04\x70\x11\x01\x00", 9)));
    Sheet back(LocaleSettings::englishUS(), 2, 2);
    LoadFromBinStream(back.grid(), bytes);
    EXPECT_EQ(back->RowCount(), 70002);
    EXPECT_EQ(back->Cells(1, 70000), "seventy");
    EXPECT_EQ(back->Cells(1, 40000), "forty");
    // Row 4464, where row 70000 would land if only 16 bits were kept, stays empty.
    EXPECT_EQ(back->Cells(1, 70000 - 65536), "");
    // Only the two texts are stored after the load; nothing was created for rows in between.
    EXPECT_EQ(back->store().cellCount(), 2u);
}

TEST(BinaryGridWriter, AMillionRowSheetWithAFewCellsWritesAFewRecords) {
    Sheet s(LocaleSettings::englishUS(), 14, kMaxRowCount);
    s->SetCells(1, 1, QStringLiteral("top"));
    s->SetCells(13, kMaxRowIndex, QStringLiteral("bottom"));
    s->SetRowHeights(500000, 40);
    const QByteArray bytes = SaveToBinStream(s.grid());
    // Only cells holding something produce records, however many rows the sheet has.
    EXPECT_EQ(bytes.count("TGridCellIO"), 2);
    Sheet back(LocaleSettings::englishUS(), 2, 2);
    LoadFromBinStream(back.grid(), bytes);
    EXPECT_EQ(back->RowCount(), kMaxRowCount);
    EXPECT_EQ(back->Cells(13, kMaxRowIndex), "bottom");
    EXPECT_EQ(back->RowHeights(500000), 40);
    // Row 499999 keeps the default 24, and only one custom height is kept rather than a full list.
    EXPECT_EQ(back->RowHeights(499999), 24);
    EXPECT_EQ(back->CustomRowHeightCount(), 1);
}

// Values such as 300, -70000, a colour with its top byte set and a non-ASCII font name each need
// more than a byte or plain ASCII, so a field written too narrowly would show in the round trip.
CellProperties everyProperty() {
    CellProperties p;
    p.IsBaseCell = false;
    p.CellSpanX = 2;
    p.CellSpanY = 300;
    p.Alignment = TAlignment::taCenter;
    p.BorderColor = 0x00808080;
    p.BorderWidth = 3;
    p.BrushColor = 0x0000FFFF;
    p.BrushColorTo = 0x00ABCDEF;
    p.BrushStyle = TBrushStyle::bsDiagCross;
    p.CellObject = -70000;
    p.FontColor = 0xFF00000E;
    p.FontName = QStringLiteral("Segoe UI \u00e9");
    p.FontSize = 14;
    p.FontStyle = fsBold | fsStrikeOut;
    p.Editor = TEditorType::edMaskEditBtn;
    p.GradientDirection = TCellGradientDirection::GradientHorizontal;
    p.ReadOnly = true;
    p.VAlignment = TVAlignment::vtaBottom;
    p.WordWrap = true;
    p.NodeLevel = 4;
    return p;
}

TEST(BinaryGridProperties, EveryPropertyAndGraphicSurvivesARoundTrip) {
    Sheet s;
    s->SetCells(1, 1, QStringLiteral("props"));
    s->SetCellProps(1, 1, everyProperty());

    // Properties whose only change is a graphic of the given kind, filled in by the callback.
    const auto withGraphic = [](TCellType type, auto&& fill) {
        CellProperties p;
        CellGraphic g;
        g.CellType = type;
        fill(g);
        p.SetGraphic(g);
        return p;
    };
    s->SetCellProps(2, 1, withGraphic(TCellType::ctPicture, [](CellGraphic& g) {
        g.CellCreated = true;  // inserted by the program: written all the same
        g.PictureKind = QStringLiteral("TPngImage");
        g.ImageData = QByteArray("\x89PNG fake image", 15);
        g.CellVAlign = TCellVAlign::vaFull;
        g.CellHAlign = TCellHAlign::haAfterText;
    }));
    s->SetCellProps(3, 1, withGraphic(TCellType::ctPicture, [](CellGraphic& g) {
        g.PictureKind = QStringLiteral("TJPEGImage");  // sized kind
        g.ImageData = QByteArray("\xFF\xD8 jpeg", 7);
    }));
    s->SetCellProps(4, 1, withGraphic(TCellType::ctBitmap, [](CellGraphic& g) { g.ImageData = "BM bitmap"; }));
    s->SetCellProps(5, 1, withGraphic(TCellType::ctIcon, [](CellGraphic& g) { g.ImageData = QByteArray("\0\0\1\0", 4); }));
    s->SetCellProps(6, 1, withGraphic(TCellType::ctRadio, [](CellGraphic& g) {
        g.Strings = {QStringLiteral("one"), QStringLiteral("tw\u00f6"), QString()};
    }));
    s->SetCellProps(7, 1, withGraphic(TCellType::ctImages, [](CellGraphic& g) { g.Strings = {"1", "3"}; }));
    s->SetCellProps(8, 1, withGraphic(TCellType::ctFilePicture, [](CellGraphic& g) { g.FileName = "/pics/a b.png"; }));
    s->SetCellProps(9, 1, withGraphic(TCellType::ctProgress, [](CellGraphic& g) {
        g.CellValue = 0.1;
        g.CellText = QStringLiteral("caption");
        g.CellErrFrom = 2;
        g.CellErrLen = 5;
    }));
    s->SetCellProps(10, 1, withGraphic(TCellType::ctCheckBox, [](CellGraphic& g) {
        g.CellBoolean = true;
        g.CellCheckBoxState = TCheckBoxState::cbGrayed;
        g.CellTransparent = true;
        g.CellAngle = -45;
        g.CellIndex = 7;
    }));
    CellProperties commented;
    commented.Comment = QStringLiteral("a note\r\nover two lines");
    commented.CommentColor = 0x0080FFFF;
    s->SetCellProps(11, 1, commented);
    // Starts from column 2's picture properties so one cell carries both a picture and a comment.
    CellProperties pictureWithComment = s->CellProps(2, 1) ? *s->CellProps(2, 1) : CellProperties();
    pictureWithComment.Comment = QStringLiteral("about the picture");
    pictureWithComment.CommentColor = 0x00FF00FF;
    s->SetCellProps(12, 1, pictureWithComment);

    const QByteArray first = SaveToBinStream(s.grid());
    Sheet back;
    LoadFromBinStream(back.grid(), first);
    // Column 11 is left out because it comes back changed, as checked below.
    for (int col : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}) {
        ASSERT_NE(back->CellProps(col, 1), nullptr) << col;
        EXPECT_EQ(*back->CellProps(col, 1), *s->CellProps(col, 1)) << col;
    }
    // A comment alone comes back as a graphic of kind ctNone carrying it.
    ASSERT_NE(back->CellProps(11, 1), nullptr);
    EXPECT_EQ(back->CellProps(11, 1)->Comment, commented.Comment);
    EXPECT_EQ(back->CellProps(11, 1)->CommentColor, commented.CommentColor);
    ASSERT_NE(back->CellProps(11, 1)->Graphic(), nullptr);
    EXPECT_EQ(back->CellProps(11, 1)->Graphic()->CellType, TCellType::ctNone);
    EXPECT_EQ(back->Cells(1, 1), "props");
    // Read and written again, not a byte changes.
    EXPECT_EQ(SaveToBinStream(back.grid()).toHex(), first.toHex());
}

TEST(BinaryGridProperties, ACommentIsWrittenAsACommentGraphicWithoutPayload) {
    Sheet s;
    CellProperties p;
    p.Comment = QStringLiteral("note");
    p.CommentColor = 0x00FFFF80;
    s->SetCellProps(1, 1, p);
    const QByteArray bytes = SaveToBinStream(s.grid());
    // HasGraphic is written as true, tag 9.
    EXPECT_TRUE(bytes.contains(QByteArray("\x0a" "HasGraphic\x09")));
    EXPECT_TRUE(bytes.contains(QByteArray("\x14" "CellGraphic.CellType\x07\x09" "ctComment")));
    // The comment colour 0x00FFFF80 travels in CellIndex as a four-byte integer, least significant
    // first; 27 = 1 + 21 name bytes + tag + 4.
    EXPECT_TRUE(bytes.contains(QByteArray("\x15" "CellGraphic.CellIndex\x04\x80\xff\xff\x00", 27)));
    // The text is the stream's last property, followed by the two zero bytes Bytes::end also
    // writes; 29 counts length byte, 20 name bytes, tag, length, "note" and those two zeros.
    EXPECT_TRUE(bytes.endsWith(QByteArray("\x14" "CellGraphic.CellText\x06\x04" "note\0\0", 29)));
}

TEST(BinaryGridProperties, FontSizesConvertBetweenPointsAndPixelHeights) {
    // A height is minus points * dpi / 72: 12 pt at 96 dpi is 16 pixels, at 120 dpi 20, and 9 pt
    // at 96 dpi is 12.
    EXPECT_EQ(FontHeightFromPoints(12, 96), -16);
    EXPECT_EQ(FontPointsFromHeight(-16, 96), 12);
    EXPECT_EQ(FontHeightFromPoints(12, 120), -20);
    EXPECT_EQ(FontHeightFromPoints(9, 96), -12);
    EXPECT_EQ(FontPointsFromHeight(-15, 96), 11);  // 11.25 rounds to 11
    EXPECT_EQ(FontHeightFromPoints(11, 96), -15);  // 14.67 rounds away from zero

    Sheet s;
    CellProperties p;
    p.FontSize = 12;
    s->SetCellProps(1, 1, p);
    const QByteArray bytes = SaveToBinStream(s.grid());
    // The stream holds the point size, 12 (0x0C) with tag 2, not a pixel height.
    EXPECT_TRUE(bytes.contains(QByteArray("\x17" "CellProperties.FontSize\x02\x0c")));
}

TEST(BinaryGridProperties, SizesSurviveARoundTripAndSparseStaysSparse) {
    Sheet s(LocaleSettings::englishUS(), 5, 6);
    // Column 0 and a zero row height are among the sizes that must come back.
    s->SetColWidths(0, 40);
    s->SetColWidths(3, 200);
    s->SetRowHeights(5, 0);
    Sheet back(LocaleSettings::englishUS(), 2, 2);
    // The 2 x 2 target takes the source's 5 columns and 6 rows from the stream.
    roundTrip(s.grid(), back.grid());
    for (int c = 0; c < 5; ++c) EXPECT_EQ(back->ColWidths(c), s->ColWidths(c)) << c;
    for (int r = 0; r < 6; ++r) EXPECT_EQ(back->RowHeights(r), s->RowHeights(r)) << r;
    EXPECT_EQ(back->ColCount(), 5);
    EXPECT_EQ(back->RowCount(), 6);
}

TEST(BinaryGridFloats, ExtendedValuesHoldEveryDoubleExactly) {
    char one[10];
    // Little endian: an 8-byte mantissa with its leading 1 bit stored (0x80 in its top byte), then
    // sign and a 15-bit exponent biased by 16383, so 1.0 ends with 0x3FFF.
    tbbin::PutExtended(one, 1.0);
    EXPECT_EQ(QByteArray(one, 10).toHex(), "0000000000000080ff3f");
    // 3.0 is 1.5 * 2: mantissa top byte 0xC0, exponent 0x4000, and the sign bit makes it 0xC000.
    tbbin::PutExtended(one, -3.0);
    EXPECT_EQ(QByteArray(one, 10).toHex(), "00000000000000c000c0");
    // Includes the smallest subnormal, the smallest normal and the largest double, the ends of a
    // double's range.
    const double values[] = {0.1, -2.5, 1e300, -1e-300, 5e-324, 2.2250738585072014e-308,
                             std::numeric_limits<double>::max(), 123456789.125};
    for (double v : values) {
        char bytes[10];
        tbbin::PutExtended(bytes, v);
        EXPECT_EQ(tbbin::GetExtended(bytes), v) << v;
    }
    // Beyond a double's range: infinity; below it: zero.
    const char huge[10] = {0, 0, 0, 0, 0, 0, 0, char(0x80), char(0xFF), 0x7F - 1};
    EXPECT_TRUE(std::isinf(tbbin::GetExtended(huge)));
    const char tiny[10] = {0, 0, 0, 0, 0, 0, 0, char(0x80), 0x01, 0x00};
    EXPECT_EQ(tbbin::GetExtended(tiny), 0.0);
}

TEST(BinaryGridReader, ReadsAFileWithAllCellRecordsAndHeaderLabels) {
    Sheet s(LocaleSettings::englishUS(), 2, 2);
    LoadFromBinFile(s.grid(), test::dataFile("tbbin_header_labels.tbbin"));
    EXPECT_EQ(s->ColCount(), 3);
    EXPECT_EQ(s->RowCount(), 3);
    // cellTexts joins columns with "|" and rows with a newline.
    EXPECT_EQ(cellTexts(s.grid(), 1, 1, 2, 2), QStringLiteral("12.5|=A1*2\ncaf\u00e9|x"));
    // The labels are the grid's own: nothing is stored for them.
    EXPECT_EQ(s->store().cellCount(), 4u);
    // Column 2's header reads "B" although no stored cell holds it.
    EXPECT_EQ(s->Cells(2, 0), "B");
    EXPECT_EQ(s->ColWidths(1), 80);
    EXPECT_EQ(s->ColWidths(2), 100);
    EXPECT_EQ(s->RowHeights(1), 30);
    const CellProperties* p = s->CellProps(2, 2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->FontName, "Tahoma");
    EXPECT_EQ(p->FontSize, 9);
    EXPECT_EQ(p->FontStyle, fsBold);
    EXPECT_EQ(p->Alignment, TAlignment::taRightJustify);
    EXPECT_EQ(p->VAlignment, TVAlignment::vtaCenter);
    EXPECT_TRUE(p->ReadOnly);
    EXPECT_EQ(p->BrushColor, 0x0000FFFFu);
    EXPECT_EQ(p->BorderColor, 0x00808080u);
    EXPECT_EQ(p->Comment, "note");
    EXPECT_EQ(p->CommentColor, 0x00FFFF80u);

    // Written again and read back, the cells and properties are the same.
    Sheet again(LocaleSettings::englishUS(), 2, 2);
    LoadFromBinStream(again.grid(), SaveToBinStream(s.grid()));
    // Row and column 0 are compared too, so the labels must match as well.
    EXPECT_EQ(cellTexts(again.grid(), 0, 0, 2, 2), cellTexts(s.grid(), 0, 0, 2, 2));
    ASSERT_NE(again->CellProps(2, 2), nullptr);
    EXPECT_EQ(*again->CellProps(2, 2), *p);
}

TEST(BinaryGridReader, ReadsAPictureWithItsCommentAndAStrayLastByte) {
    Sheet s;
    LoadFromBinFile(s.grid(), test::dataFile("tbbin_picture.tbbin"));
    EXPECT_EQ(s->Cells(1, 1), QStringLiteral("\u4e2d\u6587"));
    const CellProperties* p = s->CellProps(1, 1);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->Graphic(), nullptr);
    EXPECT_EQ(p->Graphic()->CellType, TCellType::ctPicture);
    EXPECT_EQ(p->Graphic()->PictureKind, "TPngImage");
    EXPECT_TRUE(p->Graphic()->ImageData.startsWith("\x89PNG"));
    EXPECT_EQ(p->Graphic()->ImageData.size(), 70);
    EXPECT_TRUE(p->Graphic()->CellCreated);
    EXPECT_EQ(p->Comment, "a picture");
    EXPECT_EQ(p->CommentColor, 255u);
    EXPECT_EQ(p->FontStyle, fsItalic | fsUnderline);
    EXPECT_EQ(p->BrushColor, 0x00123456u);
}

TEST(BinaryGridReader, StopsAtTheFailingRecordWithItsMessage) {
    // The cases below are built from this header and cell record a.
    const QByteArray header = gridRecord(3, 3, "80,80,80", "24,24,24");
    const QByteArray a = cellRecord(1, 1, "a");
    QByteArray unknownProperty = a;
    // The new name has the same length as HasProp, so only the name is wrong.
    unknownProperty.replace("\x07HasProp", "\x07NotProp");
    QByteArray wrongTag = a;
    // Col's one-byte integer is replaced by tag 8, a boolean false, where an integer is expected.
    wrongTag.replace(QByteArray("\x03" "Col\x02\x01"), QByteArray("\x03" "Col\x08"));
    Bytes badEnum;
    // Cell (2,2) announces properties, and the property record after it names an Alignment member
    // the enum does not have.
    badEnum.raw(cellRecord(2, 2, "p", true)).begin("TGridCellPropIO").shortStr("CellProperties.Alignment");
    badEnum.raw("\x07").shortStr("taSideways").end();
    Bytes badProperty;
    badProperty.raw(cellRecord(2, 2, "p", true)).begin("TGridCellPropIO").boolean("CellProperties.Blink", true).end();
    Bytes hugeText;
    // The four bytes after the tag give a length far beyond the three bytes that follow; hugeWide
    // does the same with another tag.
    hugeText.begin("TGridCellIO").shortStr("Cell").raw(QByteArray("\x0c\xf0\xff\xff\xff", 5)).raw("abc");
    Bytes hugeWide;
    hugeWide.begin("TGridCellIO").shortStr("Cell").raw(QByteArray("\x12\xff\xff\xff\x7f", 5)).raw("abc");
    Bytes nestedList;
    // A thousand 0x01 bytes; the load must end with a message instead of following them.
    nestedList.begin("TGridCellIO").shortStr("Cell").raw(QByteArray(1000, '\x01'));
    Bytes withChild;
    // Record a's final zero becomes 0x01, so the record claims children.
    withChild.raw(a.left(a.size() - 1)).raw("\x01");

    struct Case {
        const char* name;
        QByteArray stream;
        QString message;
        // Records read before the failure stay applied and the failing one adds nothing: "a|"
        // means record a was applied, "|" that it was not.
        const char* cellsAfter;  // row 1 of the grid, columns 1..2
    };
    const Case cases[] = {
        {"not a stream", QByteArray("PK\x03\x04 not a grid at all"), "Invalid stream format", "|"},
        {"empty", QByteArray(), "Stream read error", "|"},
        {"second record damaged", header + a + QByteArray("TPX0") + a.mid(4), "Invalid stream format", "a|"},
        {"ends inside a record", header + a + a.left(20), "Stream read error", "a|"},
        {"unknown property", header + unknownProperty, "Property NotProp does not exist", "|"},
        {"unknown nested property", header + a + badProperty.b, "Property CellProperties.Blink does not exist", "a|"},
        {"value of the wrong kind", header + wrongTag, "Invalid property value", "|"},
        {"unknown member", header + a + badEnum.b, "Invalid property value", "a|"},
        {"length beyond the stream", header + a + hugeText.b, "Stream read error", "a|"},
        {"wide length beyond the stream", header + a + hugeWide.b, "Stream read error", "a|"},
        {"lists nested in lists", header + a + nestedList.b, "Invalid property value", "a|"},
        {"a record with children", header + a + withChild.b, "Invalid stream format", "a|"},
        {"too few widths", gridRecord(3, 3, "80,80", "24,24,24") + a, "List index out of bounds (2)", "|"},
        {"a width that is no number", gridRecord(3, 3, "80,8x,80", "24,24,24") + a, "'8x' is not a valid integer value", "|"},
        {"two stray bytes", header + a + QByteArray(2, '\0'), "Stream read error", "a|"},
        {"a column beyond the limit", header + cellRecord(1, 1, "a").replace("\x03" "Col\x02\x01", QByteArray("\x03" "Col\x04\x00\x10\x00\x00", 9)),
         "Invalid property value", "|"},
        {"too many columns", gridRecord(3, 3, "80,80,80", "24,24,24").replace("ColCount\x02\x03", QByteArray("ColCount\x04\x40\x42\x0f\x00", 13)),
         "Invalid property value", "|"},
    };
    for (const Case& c : cases) {
        Sheet s;
        EXPECT_EQ(errorOf([&] { LoadFromBinStream(s.grid(), c.stream); }), c.message) << c.name;
        // Only row 1, columns 1 and 2, is compared.
        EXPECT_EQ(cellTexts(s.grid(), 1, 1, 2, 1), c.cellsAfter) << c.name;
    }
}

TEST(BinaryGridReader, ToleratesOneStrayByteAndReportsProgressOnce) {
    Sheet s;
    for (int r = 1; r <= 99; ++r) s->SetCells(1, r, QString::number(r));
    std::vector<int> written;
    GridFileOptions options;
    options.OnFileProgress = [&](int p) { written.push_back(p); };
    // The same options serve both directions, with the callback replaced before the load.
    QByteArray bytes = SaveToBinStream(s.grid(), options);
    // One byte past the last record; the load must still finish.
    bytes.append('\x7f');
    std::vector<int> read;
    options.OnFileProgress = [&](int p) { read.push_back(p); };
    Sheet back;
    LoadFromBinStream(back.grid(), bytes, options);
    EXPECT_EQ(back->Cells(1, 99), "99");
    // Both directions must report ascending percentages ending at 100, each value once, and more
    // than 50 reports for 99 rows.
    for (const auto* seen : {&written, &read}) {
        ASSERT_FALSE(seen->empty());
        EXPECT_EQ(seen->back(), 100);
        EXPECT_TRUE(std::is_sorted(seen->begin(), seen->end()));
        EXPECT_EQ(std::adjacent_find(seen->begin(), seen->end()), seen->end());  // only changes are reported
        EXPECT_GT(seen->size(), 50u);
    }
}

TEST(BinaryGridReader, LoadingAFormulaSheetRecalculatesWhenAsked) {
    Sheet s;
    s->SetCells(1, 1, QStringLiteral("2"));
    s->SetCells(1, 2, QStringLiteral("=A1*21"));
    // The process id keeps concurrent test processes from sharing one file.
    const QString path = QDir::tempPath() + QStringLiteral("/tabulon_recalc_%1.tbbin").arg(QCoreApplication::applicationPid());
    SaveToBinFile(s.grid(), path);
    Sheet back;
    // Set before loading, so the load computes A2 from A1: 2 * 21 = 42.
    back->AutoRecalc = true;
    LoadFromBinFile(back.grid(), path);
    QFile::remove(path);
    EXPECT_EQ(back->GetCalculatedValue(1, 2).toDouble(), 42);
}

// Texts that are hard for a decoder keep every character, a leading byte-order mark included
// (found by the fuzzer: it used to be dropped on reading).
TEST(BinaryGridText, UnusualTextsSurviveASaveAndALoad) {
    const QString texts[] = {QString(QChar(0xFEFF)) + QStringLiteral("name;amount"), QStringLiteral("\u00e9t\u00e9"),
                             QString(QChar(0xFEFF)), QStringLiteral("tab\there"), QString(300, QChar(0x4E2D))};
    Sheet source;
    for (int i = 0; i < int(std::size(texts)); ++i) source->SetCells(1, i + 1, texts[i]);
    const QByteArray saved = SaveToBinStream(source.grid());
    Sheet copy;
    LoadFromBinStream(copy.grid(), saved);
    for (int i = 0; i < int(std::size(texts)); ++i) EXPECT_EQ(copy->Cells(1, i + 1), texts[i]) << i;
    // Writing the loaded copy reproduces the first stream byte for byte.
    EXPECT_EQ(SaveToBinStream(copy.grid()), saved);
}


TEST(BinaryGridFile, CellNamesFollowTheCellsAndComeBackInTheirOrder) {
    Sheet from;
    from->SetCells(2, 2, QStringLiteral("10"));
    from->SetCellNameSimple(2, 2, QStringLiteral("Tax"));
    from->SetCellName(1, 1, 3, 1, QStringLiteral("Block"));
    const QByteArray cells = SaveToBinStream(from.grid());
    const QByteArray names = SaveNamesToBinStream(from.grid());
    // A snapshot stream keeps the cells only; the names are records of their own after them.
    EXPECT_EQ(cells.indexOf("TGridNamesIO"), -1);
    Bytes expected;
    expected.begin("TGridNamesIO").string("CellName", "Tax").int8("startcellx", 2).int8("startcelly", 2);
    // A single-cell name writes -1 (0xFF) for both end coordinates and isrange false.
    expected.int8("endcellx", -1).int8("endcelly", -1).boolean("isrange", false).end();
    expected.begin("TGridNamesIO").string("CellName", "Block").int8("startcellx", 1).int8("startcelly", 1);
    // The call SetCellName(1, 1, 3, 1) is stored with end x 1 and end y 3.
    expected.int8("endcellx", 1).int8("endcelly", 3).boolean("isrange", true).end();
    EXPECT_EQ(names, expected.b);

    Sheet to;
    to->SetCellNameSimple(5, 5, QStringLiteral("Old"));
    // The load replaces the target's names: "Old" is gone and the two return in the order written.
    LoadFromBinStream(to.grid(), cells + names);
    ASSERT_EQ(to->CellNameArr.size(), 2u);
    EXPECT_EQ(to->CellNameArr[0].name, QStringLiteral("Tax"));
    // A single-cell name's rect repeats its start as its end.
    EXPECT_EQ(to->CellNameArr[0].rect, (GridRect{2, 2, 2, 2}));
    EXPECT_EQ(to->CellNameArr[1].rect, (GridRect{1, 1, 1, 3}));
    EXPECT_EQ(to->GetCellsEx(2, 2), QStringLiteral("10"));

    // A grid without a names table reads past them; a name record with a stranger property fails.
    TAdvStringGrid plain;
    LoadFromBinStream(plain, cells + names);
    EXPECT_EQ(plain.Cells(2, 2), QStringLiteral("10"));
    Bytes bad;
    bad.begin("TGridNamesIO").string("CellName", "X").int8("colour", 1).end();
    EXPECT_EQ(errorOf([&] { LoadFromBinStream(to.grid(), cells + bad.b); }), QStringLiteral("Property colour does not exist"));
    // Names outside the grid are left out.
    Bytes outside;
    // 500 needs the four-byte form, as it does not fit one byte.
    outside.begin("TGridNamesIO").string("CellName", "Far").int32("startcellx", 500).int8("startcelly", 1).end();
    LoadFromBinStream(to.grid(), cells + outside.b);
    // The only name here is dropped and the earlier ones are gone too, so a load replaces the list
    // even when it adds nothing.
    EXPECT_TRUE(to->CellNameArr.empty());
}

}  // namespace
}  // namespace tabulon
