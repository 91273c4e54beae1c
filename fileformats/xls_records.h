#pragma once

#include <vector>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace tabulon {

// Record ids of the BIFF8 workbook stream.
namespace xlsid {
constexpr quint16 Formula = 0x0006, Eof = 0x000A, CalcCount = 0x000C, CalcMode = 0x000D, Precision = 0x000E,
                  RefMode = 0x000F, Delta = 0x0010, Iteration = 0x0011, Protect = 0x0012, Password = 0x0013,
                  Header = 0x0014, Footer = 0x0015, ExternSheet = 0x0017, Name = 0x0018, WindowProtect = 0x0019,
                  VerticalPageBreaks = 0x001A, HorizontalPageBreaks = 0x001B, Note = 0x001C, Selection = 0x001D,
                  DateMode1904 = 0x0022, ExternName = 0x0023, LeftMargin = 0x0026, RightMargin = 0x0027,
                  TopMargin = 0x0028, BottomMargin = 0x0029, PrintHeaders = 0x002A, PrintGridLines = 0x002B,
                  FilePass = 0x002F, Font = 0x0031, Continue = 0x003C, Window1 = 0x003D, Backup = 0x0040,
                  Pane = 0x0041, CodePage = 0x0042, Pls = 0x004D, DefColWidth = 0x0055, Xct = 0x0059, Crn = 0x005A,
                  Obj = 0x005D, SaveRecalc = 0x005F, Template = 0x0060, ColInfo = 0x007D, Guts = 0x0080,
                  WsBool = 0x0081, GridSet = 0x0082, HCenter = 0x0083, VCenter = 0x0084, BoundSheet = 0x0085,
                  WriteProt = 0x0086, Country = 0x008C, HideObj = 0x008D, Palette = 0x0092, FnGroupCount = 0x009C,
                  AutoFilterInfo = 0x009D, Scl = 0x00A0, Setup = 0x00A1, MulRk = 0x00BD, MulBlank = 0x00BE,
                  Mms = 0x00C1, RString = 0x00D6, DbCell = 0x00D7, BookBool = 0x00DA, Xf = 0x00E0,
                  InterfaceHdr = 0x00E1, InterfaceEnd = 0x00E2, MergedCells = 0x00E5, MsoDrawingGroup = 0x00EB,
                  MsoDrawing = 0x00EC, MsoDrawingSelection = 0x00ED, Sst = 0x00FC, LabelSst = 0x00FD,
                  ExtSst = 0x00FF, TabId = 0x013D, ObProj = 0x00D3, CodeName = 0x01BA, UsesElfs = 0x0160,
                  DSF = 0x0161, SupBook = 0x01AE, Prot4Rev = 0x01AF, CondFmt = 0x01B0, Cf = 0x01B1, DVal = 0x01B2,
                  TxO = 0x01B6, RefreshAll = 0x01B7, HLink = 0x01B8, Prot4RevPass = 0x01BC, Dv = 0x01BE,
                  Excel9File = 0x01C0, RecalcId = 0x01C1, Dimensions = 0x0200, Blank = 0x0201, Number = 0x0203,
                  Label = 0x0204, BoolErr = 0x0205, String = 0x0207, Row = 0x0208, Index = 0x020B,
                  Array = 0x0221, DefaultRowHeight = 0x0225, Table = 0x0236, Window2 = 0x023E, Rk = 0x027E,
                  Style = 0x0293, Format = 0x041E, ShrFmla = 0x04BC, HLinkTooltip = 0x0800, Bof = 0x0809,
                  BookExt = 0x0863, PhoneticInfo = 0x00EF, StandardWidth = 0x0099, WriteAccess = 0x005C,
                  ChartBegin = 0x1033, ChartEnd = 0x1034, ChartAi = 0x1051, ChartFontX = 0x1060;
}  // namespace xlsid

// BOF substream types.
namespace xlsbof {
constexpr quint16 Globals = 0x0005, Worksheet = 0x0010, Chart = 0x0020, MacroSheet = 0x0040;
}

// Largest body of one record; longer data continues in CONTINUE records.
constexpr int kMaxRecordBody = 8224;

// A record kept as it was read: its id, its body with the bodies of its CONTINUE
// records appended, and where each CONTINUE began, so it is written back as it came.
struct XlsRecord {
    quint16 id = 0;
    QByteArray body;
    std::vector<int> continueAt;  // offsets in body where a CONTINUE record began

    XlsRecord() = default;
    XlsRecord(quint16 recordId, QByteArray recordBody) : id(recordId), body(std::move(recordBody)) {}
};

// A record as the reader hands it out: a view into the stream (or into the
// reader's buffer when CONTINUE records were joined), valid until the next call.
struct XlsRecordView {
    quint16 id = 0;
    const char* data = nullptr;
    int size = 0;
    const std::vector<int>* continueAt = nullptr;  // empty unless CONTINUE records were joined
    qint64 streamOffset = 0;                       // position of the record header in the stream

    XlsRecord toRecord() const;
};

// Reads the records of a workbook stream one by one, joining CONTINUE records to
// the record they follow. Bounded by the bytes of the stream: a record cut short
// ends the stream with the invalid-file message.
class XlsRecordReader {
public:
    explicit XlsRecordReader(const QByteArray& stream) : stream_(stream) {}

    // False at the end of the stream (or at the zero padding after the last record).
    bool next(XlsRecordView& record);
    qint64 position() const { return position_; }
    // Reads again from a record's position (XlsRecordView::streamOffset).
    void seek(qint64 position) { position_ = position; }

private:
    const QByteArray& stream_;
    qint64 position_ = 0;
    QByteArray joined_;
    std::vector<int> continueAt_;
};

// Appends records to a stream, splitting long bodies into CONTINUE records.
class XlsRecordWriter {
public:
    explicit XlsRecordWriter(QByteArray& out) : out_(out) {}

    // A record with a body of at most kMaxRecordBody bytes, or split into CONTINUE records at
    // the given offsets (kept records) or every kMaxRecordBody bytes.
    void write(quint16 id, const char* body, int size, const std::vector<int>* continueAt = nullptr);
    void write(quint16 id, const QByteArray& body) { write(id, body.constData(), int(body.size())); }
    void write(const XlsRecord& record) { write(record.id, record.body.constData(), int(record.body.size()), &record.continueAt); }
    qint64 position() const { return out_.size(); }
    QByteArray& buffer() { return out_; }

private:
    void writePiece(quint16 id, const char* data, int size);
    QByteArray& out_;
};

// Reads fields of one record body; every read checks the bytes left and fails with
// the invalid-file message instead of reading past the body. Strings follow the
// CONTINUE rules: characters that cross into a CONTINUE record start again with an
// option byte, which may switch between one and two bytes a character.
class XlsBodyReader {
public:
    XlsBodyReader(const char* data, int size, const std::vector<int>* continueAt = nullptr)
        : data_(data), size_(size), continueAt_(continueAt) {}
    explicit XlsBodyReader(const XlsRecordView& r) : XlsBodyReader(r.data, r.size, r.continueAt) {}
    explicit XlsBodyReader(const XlsRecord& r) : XlsBodyReader(r.body.constData(), int(r.body.size()), &r.continueAt) {}

    quint8 u8();
    quint16 u16();
    quint32 u32();
    double f64();
    void skip(qint64 count);
    int position() const { return pos_; }
    int left() const { return size_ - pos_; }
    bool atEnd() const { return pos_ >= size_; }

    // XLUnicodeString (16-bit count) and ShortXLUnicodeString (8-bit count).
    QString unicodeString16() { return unicodeString(u16()); }
    QString unicodeString8() { return unicodeString(u8()); }
    // XLUnicodeRichExtendedString (the SST entry). formatting, when given, receives the run count
    // (2 bytes), the phonetic data size (4 bytes), the runs and the phonetic data; empty for a plain string.
    QString richExtendedString(QByteArray* formatting = nullptr);
    // count bytes as they stand, across CONTINUE records.
    QByteArray bytes(qint64 count);
    // A string whose count was read already: the option byte, run and phonetic sizes when flagged,
    // the characters (across CONTINUE records), then the runs and phonetic data, skipped.
    QString unicodeString(int charCount, QByteArray* formatting = nullptr);
    // Characters without the option byte (as in NOTE authors after the flags, or TXO text).
    QString characters(int charCount, bool wide);

    [[noreturn]] static void fail();

private:
    int nextBoundary();
    QString continuedCharacters(int charCount, bool wide);
    void need(qint64 count) const;

    const char* data_;
    int size_;
    const std::vector<int>* continueAt_;
    int pos_ = 0;
    size_t boundaryIndex_ = 0;
};

// Appends BIFF8 string forms to a body.
void appendUnicodeString16(QByteArray& out, const QString& text);
void appendUnicodeString8(QByteArray& out, const QString& text);
// One byte a character when every character fits in one byte.
bool fitsCompressed(const QChar* chars, qsizetype count);

// The invalid-file message of the workbook layer.
QString xlsInvalidFileMessage();

}  // namespace tabulon
