/*
 * Builds the bytes of the template workbook. Record helpers write a globals substream and a
 * worksheet substream, and the two are joined into the workbook stream. buildDocument starts from
 * a minimal compound document, adds two empty property-set entries to its directory, then fills
 * all three streams in turn through CompoundDocumentWriter::replaceStream. At run time the bytes
 * come from the embedded array kXlsTemplateDocument, wrapped without copying.
 * xlsTemplateDataSource turns a built document into C++ source for that array, so the array can be
 * regenerated whenever the record code changes.
 */
#include "fileformats/xls_template.h"

#include <cstring>

#include <QString>

#include "fileformats/byte_order.h"
#include "fileformats/compound_document_reader.h"
#include "fileformats/compound_document_writer.h"
#include "fileformats/xls_records.h"

namespace tabulon {

namespace {

// Little-endian body builder: each call appends to b and returns *this, so a whole record body is
// written as one chain ending in .b; u8 and u16 keep only the low 8 or 16 bits of their int.
struct Fields {
    QByteArray b;
    Fields& u8(int v) { b.append(char(v)); return *this; }
    Fields& u16(int v) { le::append16(b, quint16(v)); return *this; }
    Fields& u32(quint32 v) { le::append32(b, v); return *this; }
    Fields& f64(double v) { le::appendF64(b, v); return *this; }
    Fields& zeros(int n) { b.append(QByteArray(n, '\0')); return *this; }
};

// A BOF body in which only the substream word varies: the globals pass 0x0005 and the worksheet
// passes 0x0010, and every other field is the same for both.
QByteArray bof(int substream) {
    return Fields().u16(0x0600).u16(substream).u16(0x1338).u16(0x07CD).u32(0x0000C0C1).u32(0x00000306).b;
}

// A body holding one 16-bit value, used by most of the flag and count records below.
QByteArray u16Body(int v) { return Fields().u16(v).b; }

// The four 16-bit fields start with 200, the same size in twentieths of a point as the TFlxFont
// default, and the face name Arial follows the four zero bytes.
QByteArray fontBody() {
    Fields f;
    f.u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0);
    appendUnicodeString8(f.b, QStringLiteral("Arial"));
    return f.b;
}

// An XF record: font, number format, the protection and parent word, alignment, used attributes.
QByteArray xfBody(int font, int format, int protection, int usedAttributes) {
    // Three u16 fields, four bytes, two u32 fields and the closing u16 add up to 20 bytes, the XF
    // size TWorkbookGlobals expects.
    return Fields()
        .u16(font).u16(format).u16(protection).u8(0x20).u8(0).u8(0).u8(usedAttributes)
        .u32(0).u32(0).u16(0x20C0).b;
}

// The 0x8000 bit is ORed into the XF index, so builtInStyle(16, 3) gives 0x8010, then 3, then
// 0xFF.
QByteArray builtInStyle(int xf, int style) {
    return Fields().u16(0x8000 | xf).u8(style).u8(0xFF).b;
}

// Records go out in a fixed order from BOF to EOF; the STYLE records refer to XFs by their
// position, so adding or removing an XF write shifts every later index.
QByteArray globalsRecords() {
    QByteArray stream;
    XlsRecordWriter out(stream);
    out.write(xlsid::Bof, bof(0x0005));
    out.write(xlsid::InterfaceHdr, u16Body(0x04B0));
    out.write(xlsid::Mms, u16Body(0));
    out.write(xlsid::InterfaceEnd, QByteArray());
    {
        // The user name is padded with spaces so that the whole record body is 112 bytes.
        QByteArray user;
        appendUnicodeString16(user, QStringLiteral("Tabulon"));
        user.append(QByteArray(112 - user.size(), ' '));
        out.write(xlsid::WriteAccess, user);
    }
    out.write(xlsid::CodePage, u16Body(0x04B0));
    out.write(xlsid::DSF, u16Body(0));
    out.write(xlsid::Excel9File, QByteArray());
    out.write(xlsid::TabId, u16Body(1));
    out.write(xlsid::FnGroupCount, u16Body(14));
    out.write(xlsid::WindowProtect, u16Body(0));
    out.write(xlsid::Protect, u16Body(0));
    out.write(xlsid::Password, u16Body(0));
    out.write(xlsid::Prot4Rev, u16Body(0));
    out.write(xlsid::Prot4RevPass, u16Body(0));
    out.write(xlsid::Window1,
              Fields().u16(0x0168).u16(0x00F0).u16(0x3A5C).u16(0x23BE).u16(0x0038).u16(0).u16(0).u16(1).u16(600).b);
    out.write(xlsid::Backup, u16Body(0));
    out.write(xlsid::HideObj, u16Body(0));
    out.write(xlsid::DateMode1904, u16Body(0));
    out.write(xlsid::Precision, u16Body(1));
    out.write(xlsid::RefreshAll, u16Body(0));
    out.write(xlsid::BookBool, u16Body(0));
    // Four identical fonts take font indexes 0..3; TWorkbookGlobals::font skips index 4, so these
    // fill every index below it.
    for (int i = 0; i < 4; ++i) out.write(xlsid::Font, fontBody());
    // Each FORMAT body is the id followed by its string through appendUnicodeString16, written in
    // this array order, not in id order.
    const struct {
        int id;
        const char* format;
    } formats[] = {
        {5, R"("$U"\ #,##0;"$U"\ \-#,##0)"},
        {6, R"("$U"\ #,##0;[Red]"$U"\ \-#,##0)"},
        {7, R"("$U"\ #,##0.00;"$U"\ \-#,##0.00)"},
        {8, R"("$U"\ #,##0.00;[Red]"$U"\ \-#,##0.00)"},
        {42, R"(_ "$U"\ * #,##0_ ;_ "$U"\ * \-#,##0_ ;_ "$U"\ * "-"_ ;_ @_ )"},
        {41, R"(_ * #,##0_ ;_ * \-#,##0_ ;_ * "-"_ ;_ @_ )"},
        {44, R"(_ "$U"\ * #,##0.00_ ;_ "$U"\ * \-#,##0.00_ ;_ "$U"\ * "-"??_ ;_ @_ )"},
        {43, R"(_ * #,##0.00_ ;_ * \-#,##0.00_ ;_ * "-"??_ ;_ @_ )"},
    };
    for (const auto& f : formats) {
        QByteArray body = u16Body(f.id);
        appendUnicodeString16(body, QString::fromUtf8(f.format));
        out.write(xlsid::Format, body);
    }
    // Style XFs 0..14 (the Normal style and the fourteen it lends its fonts to), the default cell XF 15,
    // then the XFs of the Comma, Comma [0], Currency, Currency [0] and Percent styles.
    out.write(xlsid::Xf, xfBody(0, 0, 0xFFF5, 0x00));
    // Fonts by XF: XFs 1 and 2 use font 1, XFs 3 and 4 use font 2, and XFs 5 to 14 use font 0.
    for (int i = 1; i < 15; ++i) out.write(xlsid::Xf, xfBody(i <= 2 ? 1 : i <= 4 ? 2 : 0, 0, 0xFFF5, 0xF4));
    // XF 15 is the index kXlsDefaultXf that new cells, rows and columns take; it carries
    // protection word 0x0001 where the style XFs carry 0xFFF5.
    out.write(xlsid::Xf, xfBody(0, 0, 0x0001, 0x00));
    // In loop order, XF 16 gets format 43, XF 17 gets 41, XF 18 gets 44, XF 19 gets 42 and XF 20
    // gets 9.
    for (int format : {43, 41, 44, 42, 9}) out.write(xlsid::Xf, xfBody(1, format, 0xFFF5, 0xF8));
    // Each STYLE pairs an XF with a built-in style number: 16 with 3, 17 with 6, 18 with 4, 19
    // with 7, 0 with 0 and 20 with 5.
    out.write(xlsid::Style, builtInStyle(16, 3));
    out.write(xlsid::Style, builtInStyle(17, 6));
    out.write(xlsid::Style, builtInStyle(18, 4));
    out.write(xlsid::Style, builtInStyle(19, 7));
    out.write(xlsid::Style, builtInStyle(0, 0));
    out.write(xlsid::Style, builtInStyle(20, 5));
    out.write(xlsid::UsesElfs, u16Body(0));
    {
        // The sheet's stream offset is written as zero, followed by visibility 0 and type 0, which
        // the BoundSheet fields read as a visible worksheet, and then the name.
        QByteArray sheet = Fields().u32(0).u8(0).u8(0).b;
        appendUnicodeString8(sheet, QStringLiteral("Sheet1"));
        out.write(xlsid::BoundSheet, sheet);
    }
    out.write(xlsid::Country, Fields().u16(1).u16(598).b);
    // Both the RecalcId and the BookExt bodies begin with their own record id.
    out.write(xlsid::RecalcId, Fields().u16(xlsid::RecalcId).u16(0).u32(0).b);
    // Both SST counts are zero, because the template holds no strings.
    out.write(xlsid::Sst, Fields().u32(0).u32(0).b);
    out.write(xlsid::ExtSst, u16Body(8));
    out.write(xlsid::BookExt, Fields().u16(xlsid::BookExt).u16(0).zeros(8).u32(20).u32(0).b);
    out.write(xlsid::Eof, QByteArray());
    return stream;
}

// Sheet settings, a Dimensions record of 14 zero bytes for an empty sheet, and the window and
// selection, with no cell records at all.
QByteArray worksheetRecords() {
    QByteArray stream;
    XlsRecordWriter out(stream);
    out.write(xlsid::Bof, bof(0x0010));
    out.write(xlsid::Index, Fields().zeros(16).b);
    out.write(xlsid::CalcMode, u16Body(1));
    out.write(xlsid::CalcCount, u16Body(100));
    out.write(xlsid::RefMode, u16Body(1));
    out.write(xlsid::Iteration, u16Body(0));
    out.write(xlsid::Delta, Fields().f64(0.001).b);
    out.write(xlsid::SaveRecalc, u16Body(1));
    out.write(xlsid::PrintHeaders, u16Body(0));
    out.write(xlsid::PrintGridLines, u16Body(0));
    out.write(xlsid::GridSet, u16Body(1));
    out.write(xlsid::Guts, Fields().zeros(8).b);
    // Height 255 matches the default defaultRowHeight of TWorkSheet, in twips.
    out.write(xlsid::DefaultRowHeight, Fields().u16(0).u16(255).b);
    out.write(xlsid::WsBool, u16Body(0x04C1));
    out.write(xlsid::Header, QByteArray());
    out.write(xlsid::Footer, QByteArray());
    out.write(xlsid::HCenter, u16Body(0));
    out.write(xlsid::VCenter, u16Body(0));
    out.write(xlsid::Setup,
              Fields().u16(0).u16(255).u16(1).u16(1).u16(1).u16(0x0004).u16(0).u16(0).f64(0.5).f64(0.5).u16(0).b);
    // Width 8 in characters; TWorkSheet keeps its default as 8 * 293 in 1/256 units.
    out.write(xlsid::DefColWidth, u16Body(8));
    out.write(xlsid::Dimensions, Fields().zeros(14).b);
    out.write(xlsid::Window2, Fields().u16(0x06B6).u16(0).u16(0).u16(0x40).u16(0).u16(0).u16(0).u32(0).b);
    out.write(xlsid::Selection, Fields().u8(3).u16(0).u16(0).u16(0).u16(1).u16(0).u16(0).u8(0).u8(0).b);
    out.write(xlsid::PhoneticInfo, Fields().u16(0).u16(0x0037).u16(0).b);
    out.write(xlsid::Eof, QByteArray());
    return stream;
}

// The first three fields are written little-endian and the last eight bytes are copied as given;
// d4 has nine chars so that a string literal with its terminator fits, and only eight of them are
// copied.
void appendGuid(QByteArray& out, quint32 d1, quint16 d2, quint16 d3, const char (&d4)[9]) {
    le::append32(out, d1);
    le::append16(out, d2);
    le::append16(out, d3);
    out.append(d4, 8);
}

// A property set stream with one section: the code page and, when given, the application name.
QByteArray propertySet(bool summary) {
    QByteArray section;
    const QByteArray application = QByteArrayLiteral("Tabulon");
    const int count = summary ? 2 : 1;
    // The section header holds the size and count words plus one id and offset pair per property:
    // 24 bytes for the summary stream and 16 for the other.
    const int headerSize = 8 + 8 * count;
    QByteArray values;
    std::vector<std::pair<int, int>> ids;
    // Offsets count from the start of the section. For the summary stream, the code page sits at
    // 24 and takes 8 bytes (type 4, value 2, padding 2), and the name sits at 32 and takes 16
    // bytes (type 4, length 4, then "Tabulon" and its zero in 8), which makes the section 48 bytes
    // long.
    ids.push_back({1, headerSize + int(values.size())});
    le::append32(values, 2);  // VT_I2
    le::append16(values, 1252);
    le::append16(values, 0);
    if (summary) {
        ids.push_back({0x12, headerSize + int(values.size())});
        le::append32(values, 0x1E);  // VT_LPSTR
        le::append32(values, quint32(application.size() + 1));
        values.append(application).append('\0');
        while (values.size() % 4) values.append('\0');
    }
    le::append32(section, quint32(headerSize + values.size()));
    le::append32(section, quint32(count));
    for (const auto& [id, offset] : ids) {
        le::append32(section, quint32(id));
        le::append32(section, quint32(offset));
    }
    section.append(values);

    QByteArray out;
    // Stream header: the 0xFFFE word, a zero word, a fixed 32-bit word, 16 zero bytes and a
    // section count of 1; then the section's identifier and its offset.
    le::append16(out, 0xFFFE);
    le::append16(out, 0);
    le::append32(out, 0x00020006);
    out.append(QByteArray(16, '\0'));
    le::append32(out, 1);
    if (summary) {
        appendGuid(out, 0xF29F85E0, 0x4FF9, 0x1068, "\xAB\x91\x08\x00\x2B\x27\xB3\xD9");
    } else {
        appendGuid(out, 0xD5CDD502, 0x2E9C, 0x101B, "\x93\x97\x08\x00\x2B\x2C\xF9\xAE");
    }
    // The offset counts its own 4 bytes: 28 header bytes plus the 16-byte identifier make 44, so
    // the section starts at 48, right after this field.
    le::append32(out, quint32(out.size() + 4));
    out.append(section);
    return out;
}

// Clears the 64-byte name field, writes the name as UTF-16LE code units and stores its byte length
// including the terminator, for example 18 for "Workbook"; the name must fit in 31 units.
void putEntryName(char* entry, const QString& name) {
    std::memset(entry, 0, 64);
    for (int i = 0; i < name.size(); ++i) le::put16(entry + 2 * i, name[i].unicode());
    le::put16(entry + cfb::entry::kNameLength, quint16(2 * (name.size() + 1)));
}

QByteArray buildDocument() {
    const QString workbook = QStringLiteral("Workbook");
    const QString summary = QStringLiteral("\x05SummaryInformation");
    // The literal is split so that the \x05 escape does not swallow the following D, which is a
    // hex digit.
    const QString documentSummary = QStringLiteral("\x05" "DocumentSummaryInformation");
    QByteArray doc = cfb::minimalCompoundDocument(workbook);
    // Three streams under the root, as a tree ordered by name length: Workbook < Summary < DocumentSummary.
    char* dir = doc.data() + cfb::kHeaderSize + 512;
    // The writes assume the directory begins one 512-byte sector past the header and has room for
    // entries 2 and 3 beside the root (0) and Workbook (1).
    char* root = dir;
    char* first = dir + cfb::kDirectoryEntrySize;
    // The root points at entry 2, the middle of the three names, whose lengths are 8, 19 and 27
    // units.
    le::put32(root + cfb::entry::kChild, 2);
    for (int i = 2; i < 4; ++i) {
        char* e = dir + i * cfb::kDirectoryEntrySize;
        putEntryName(e, i == 2 ? summary : documentSummary);
        e[cfb::entry::kType] = char(cfb::EntryType::Stream);
        e[cfb::entry::kType + 1] = 1;  // black
        le::put32(e + cfb::entry::kLeft, cfb::kNoEntry);
        le::put32(e + cfb::entry::kRight, cfb::kNoEntry);
        le::put32(e + cfb::entry::kChild, cfb::kNoEntry);
        // New entries are empty streams with no sectors, ready for replaceStream to fill.
        le::put32(e + cfb::entry::kStartSector, cfb::kEndOfChain);
        le::put32(e + cfb::entry::kSize, 0);
    }
    Q_UNUSED(first);
    char* middle = dir + 2 * cfb::kDirectoryEntrySize;
    // Entry 2 links Workbook on its left and DocumentSummaryInformation on its right.
    le::put32(middle + cfb::entry::kLeft, 1);
    le::put32(middle + cfb::entry::kRight, 3);

    // Each call parses the document it is given, so every replacement works on the result of the
    // previous one.
    doc = CompoundDocumentWriter::replaceStream(CompoundDocumentReader(doc), summary, propertySet(true));
    doc = CompoundDocumentWriter::replaceStream(CompoundDocumentReader(doc), documentSummary, propertySet(false));
    doc = CompoundDocumentWriter::replaceStream(CompoundDocumentReader(doc), workbook, xlsTemplateWorkbookStream());
    return doc;
}

}  // namespace

// The globals substream followed by the worksheet substream.
QByteArray xlsTemplateWorkbookStream() {
    return globalsRecords() + worksheetRecords();
}

// The embedded template, in xls_template_data.cpp.
extern const unsigned char kXlsTemplateDocument[];
extern const int kXlsTemplateDocumentSize;

QByteArray xlsTemplateDocument() {
    // fromRawData wraps the static array without copying it.
    return QByteArray::fromRawData(reinterpret_cast<const char*>(kXlsTemplateDocument), kXlsTemplateDocumentSize);
}

QByteArray xlsBuildTemplateDocument() {
    return buildDocument();
}

// Writes a source file that defines the size and the bytes, 16 per line, each as 0x followed by
// two lowercase hex digits, so byte 5 becomes "0x05,".
QByteArray xlsTemplateDataSource(const QByteArray& document) {
    QByteArray out =
        "// The built-in template workbook, generated by xlsBuildTemplateDocument (xls_template.cpp).\n"
        "// Regenerate it with the test XlsTemplate.EmbeddedBytesAreWhatTheRecordCodeBuilds when that code changes.\n"
        "namespace tabulon {\n\n"
        "extern const int kXlsTemplateDocumentSize;\n"
        "extern const unsigned char kXlsTemplateDocument[];\n\n"
        "const int kXlsTemplateDocumentSize = " + QByteArray::number(document.size()) + ";\n"
        "const unsigned char kXlsTemplateDocument[] = {";
    // A new line starts before every sixteenth byte, including the first, and a space separates
    // the others.
    for (qsizetype i = 0; i < document.size(); ++i) {
        out += (i % 16 == 0) ? "\n    " : " ";
        out += "0x" + QByteArray::number(quint8(document[i]), 16).rightJustified(2, '0') + ",";
    }
    out += "\n};\n\n}  // namespace tabulon\n";
    return out;
}

}  // namespace tabulon
