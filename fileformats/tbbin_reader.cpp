/*
 * Reads the binary grid stream: a run of object records, each a signature, class name, object
 * name, typed named properties and a closing zero byte. A load first reads the grid record, and
 * only for a full grid applies its counts, sizes and fixed rows and columns. Each cell record then
 * stores its text. If it has properties, a property record follows, then optionally a graphic
 * record and a payload record, until a names record starts the trailing cell names. Cells land
 * offset by the load point; a partial grid is also shifted so its first cell falls on that point.
 * Every malformed input raises FormatError.
 */
#include "fileformats/tbbin_reader.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include "fileformats/byte_order.h"
#include "fileformats/format_error.h"
#include "fileformats/tbbin_shared.h"
#include "formula/advspreadgrid.h"
#include "platform/advstringgrid.h"
#include "platform/grid_limits.h"

namespace tabulon {

using namespace tbbin;

namespace {

// UTF-8 as stored: a byte-order mark at the start of a text is a character of the cell
// (QString::fromUtf8 would drop it).
QString utf8Text(const auto& raw) {
    // ConvertInitialBom keeps a leading U+FEFF as a character instead of dropping it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(raw.data(), qsizetype(raw.size())));
}


[[noreturn]] void fail(const char* message) { throw FormatError(QString::fromLatin1(message)); }
[[noreturn]] void invalidValue() { fail(kInvalidPropertyValue); }

// Reads little-endian fields; every length is checked against the bytes left before use.
class ByteReader {
public:
    // The reader does not own the bytes; the views from take, shortString and since point into the
    // caller's buffer.
    ByteReader(const char* data, qsizetype size) : data_(data), size_(size) {}

    qsizetype pos() const { return pos_; }
    qsizetype size() const { return size_; }
    qsizetype left() const { return size_ - pos_; }

    // Lengths arrive as qint64, so a 32-bit count, or twice one, cannot overflow; a negative
    // length fails too.
    void need(qint64 n) const {
        if (n < 0 || n > left()) fail(kStreamReadError);
    }
    quint8 u8() {
        need(1);
        return quint8(data_[pos_++]);
    }
    quint32 u32() {
        need(4);
        const quint32 v = le::u32(data_ + pos_);
        pos_ += 4;
        return v;
    }
    const char* take(qint64 n) {
        need(n);
        const char* p = data_ + pos_;
        pos_ += qsizetype(n);
        return p;
    }
    // A short string is one length byte followed by up to 255 bytes.
    QByteArrayView shortString() {
        const quint8 n = u8();
        return QByteArrayView(take(n), n);
    }
    quint8 peek() const {
        need(1);
        return quint8(data_[pos_]);
    }
    // Whether a record of that kind starts here (nothing is read).
    bool atRecordOf(const char* className) const {
        const qsizetype n = qsizetype(std::strlen(className));
        // A record starts with the 4-byte signature, a class-name length byte and the class name.
        return left() >= 5 + n && std::memcmp(data_ + pos_, kSignature, 4) == 0 && quint8(data_[pos_ + 4]) == n &&
               std::memcmp(data_ + pos_ + 5, className, std::size_t(n)) == 0;
    }
    // The bytes from `start` up to the current position.
    QByteArrayView since(qsizetype start) const { return QByteArrayView(data_ + start, pos_ - start); }

private:
    const char* data_;
    qsizetype size_;
    qsizetype pos_ = 0;
};

// One property value as it stands in the stream; lists and sets keep their raw bytes and
// are taken apart when converted.
struct Value {
    Tag tag = kNull;
    qint64 integer = 0;
    const char* extended = nullptr;
    QByteArrayView raw;  // bytes of strings, identifiers, binaries; the items of lists and sets
    qint64 units = 0;    // UTF-16 code units of a wide string
};

// Each value is a tag byte followed by a payload whose size depends on the tag; an unknown tag
// throws.
Value readValue(ByteReader& r, bool inList = false) {
    Value v;
    v.tag = Tag(r.u8());
    switch (v.tag) {
    case kInt8: v.integer = qint8(r.u8()); break;
    case kInt16: v.integer = qint16(le::u16(r.take(2))); break;
    case kInt32: v.integer = qint32(r.u32()); break;
    case kInt64: v.integer = qint64(le::u64(r.take(8))); break;
    // Ten raw bytes, turned into a double only by asFloat through GetExtended.
    case kExtended: v.extended = r.take(10); break;
    case kString:
    case kIdentifier: v.raw = r.shortString(); break;
    case kLongString:
    case kUtf8String:
    case kBinary: {
        const quint32 n = r.u32();
        v.raw = QByteArrayView(r.take(n), qsizetype(n));
        break;
    }
    case kWideString: {
        // units is a 32-bit count held in a qint64, so units * 2 cannot overflow before need
        // checks it.
        v.units = r.u32();
        v.raw = QByteArrayView(r.take(v.units * 2), qsizetype(v.units * 2));
        break;
    }
    case kSet: {
        const qsizetype start = r.pos();
        // Set members are short strings ending at an empty one; raw includes that terminator.
        while (!r.shortString().isEmpty()) {
        }
        v.raw = r.since(start);
        break;
    }
    case kList: {
        // Lists hold plain values only, so a hostile stream cannot nest them deeply.
        if (inList) invalidValue();
        const qsizetype start = r.pos();
        while (r.peek() != kNull) readValue(r, true);
        // Consumes the null terminator, which then remains the last byte of raw.
        r.u8();
        v.raw = r.since(start);
        break;
    }
    case kFalse:
    case kTrue:
    case kNil:
    case kNull: break;
    default: invalidValue();
    }
    return v;
}

// Any integer width is accepted; only the value is range-checked, by default to qint32.
qint64 asInteger(const Value& v, qint64 min = std::numeric_limits<qint32>::min(),
                 qint64 max = std::numeric_limits<qint32>::max()) {
    if (v.tag != kInt8 && v.tag != kInt16 && v.tag != kInt32 && v.tag != kInt64) invalidValue();
    if (v.integer < min || v.integer > max) invalidValue();
    return v.integer;
}

qint32 asInt32(const Value& v) { return qint32(asInteger(v)); }

bool asBool(const Value& v) {
    if (v.tag == kTrue) return true;
    if (v.tag == kFalse) return false;
    invalidValue();
}

template <typename E>
E asEnum(const Value& v, std::span<const char* const> names) {
    if (v.tag != kIdentifier) invalidValue();
    const int index = MemberIndex(names, v.raw);
    if (index < 0) invalidValue();
    return E(index);
}

// An integer colour may range from qint32's minimum up to 0xFFFFFFFF; the quint32 cast maps -1 to
// 0xFFFFFFFF.
ColorValue asColor(const Value& v) {
    if (v.tag == kIdentifier) {
        ColorValue color = 0;
        if (!ColorFromIdentifier(v.raw, color)) invalidValue();
        return color;
    }
    return ColorValue(quint32(asInteger(v, std::numeric_limits<qint32>::min(), 0xFFFFFFFFll)));
}

QString asText(const Value& v) {
    switch (v.tag) {
    case kString:
    // Short and long strings are Latin-1: each byte becomes the code point of the same number.
    case kLongString: return QString::fromLatin1(v.raw.data(), v.raw.size());
    case kUtf8String: return utf8Text(v.raw);
    case kWideString: {
        QString s(qsizetype(v.units), Qt::Uninitialized);
        // Little-endian UTF-16 code units are copied one by one, without checking surrogate pairs.
        for (qsizetype i = 0; i < v.units; ++i) s[i] = QChar(le::u16(v.raw.data() + 2 * i));
        return s;
    }
    default: invalidValue();
    }
}

// As asText, into `out`, reusing its buffer when no one else holds it.
void decodeText(const Value& v, QString& out) {
    switch (v.tag) {
    case kString:
    case kLongString: {
        // resize and data() give a buffer of the right size, detaching it first if it is shared.
        out.resize(v.raw.size());
        QChar* d = out.data();
        for (qsizetype i = 0; i < v.raw.size(); ++i) d[i] = QChar(uchar(v.raw[i]));
        return;
    }
    case kWideString: {
        out.resize(qsizetype(v.units));
        QChar* d = out.data();
        for (qsizetype i = 0; i < v.units; ++i) d[i] = QChar(le::u16(v.raw.data() + 2 * i));
        return;
    }
    case kUtf8String: out = utf8Text(v.raw); return;
    default: invalidValue();
    }
}

// Integers of any width are accepted as numbers too.
double asFloat(const Value& v) {
    if (v.tag == kExtended) return GetExtended(v.extended);
    return double(asInteger(v, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()));
}

unsigned asSet(const Value& v, std::span<const char* const> members) {
    if (v.tag != kSet) invalidValue();
    ByteReader r(v.raw.data(), v.raw.size());
    unsigned bits = 0;
    for (QByteArrayView name = r.shortString(); !name.isEmpty(); name = r.shortString()) {
        const int index = MemberIndex(members, name);
        if (index < 0) invalidValue();
        // Each member sets the bit at its index in the member list.
        bits |= 1u << index;
    }
    return bits;
}

QByteArray asBinary(const Value& v) {
    if (v.tag != kBinary) invalidValue();
    return v.raw.toByteArray();
}

QStringList asStrings(const Value& v) {
    if (v.tag != kList) invalidValue();
    ByteReader r(v.raw.data(), v.raw.size());
    QStringList lines;
    while (r.left() > 1) lines.append(asText(readValue(r, true)));
    return lines;
}

// Reads one object record, handing each property to `onProperty(name, value)`, which returns
// false for a name the record kind does not have.
template <typename F>
void readRecord(ByteReader& r, F&& onProperty) {
    // A record whose first four bytes are not the signature is rejected as an invalid stream
    // format.
    const char* signature = r.take(4);
    if (std::memcmp(signature, kSignature, 4) != 0) fail(kInvalidStreamFormat);
    r.shortString();  // class name
    r.shortString();  // object name
    for (QByteArrayView name = r.shortString(); !name.isEmpty(); name = r.shortString()) {
        const Value value = readValue(r);
        if (!onProperty(name, value)) {
            // An unknown property name fails with the name in the message, so no property is
            // silently skipped.
            throw FormatError(messageText(kPropertyDoesNotExist, QString::fromUtf8(name.data(), name.size())));
        }
    }
    // The closing zero byte ends the record's child list; any other value is rejected.
    if (r.u8() != 0) fail(kInvalidStreamFormat);  // records of this file have no children
}

struct GridHeader {
    qint64 colCount = 0;
    qint64 rowCount = 0;
    QString colWidths;
    QString rowHeights;
    bool fullGrid = false;
    qint64 fixedRows = -1;  // -1: not in the record, the header alone
    qint64 fixedCols = -1;
};

GridHeader readGridRecord(ByteReader& r) {
    GridHeader h;
    // Each property goes through its as* reader for type and range; the Id is checked as an
    // integer and then dropped.
    readRecord(r, [&](QByteArrayView name, const Value& v) {
        if (name == field::kColCount) h.colCount = asInt32(v);
        else if (name == field::kRowCount) h.rowCount = asInt32(v);
        else if (name == field::kColWidths) h.colWidths = asText(v);
        else if (name == field::kRowHeights) h.rowHeights = asText(v);
        else if (name == field::kFullGrid) h.fullGrid = asBool(v);
        else if (name == field::kId) asInteger(v, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
        else if (name == field::kFixedRows) h.fixedRows = asInt32(v);
        else if (name == field::kFixedCols) h.fixedCols = asInt32(v);
        else return false;
        return true;
    });
    return h;
}

// The first `count` entries of a comma-separated sizes list.
std::vector<int> parseSizes(const QString& list, qint64 count) {
    std::vector<int> sizes;
    // The reservation is bounded by the list's length, so a huge count with a short list does not
    // allocate much.
    sizes.reserve(std::size_t(std::min<qint64>(count, list.size() / 2 + 1)));
    qsizetype pos = 0;
    for (qint64 i = 0; i < count; ++i) {
        // For "64,64,80" with count 2 the result is [64,64], and extra entries are ignored. A list
        // that runs out before count throws with the missing index. A trailing comma gives an
        // empty entry, which fails as not a valid integer.
        if (pos > list.size() || list.isEmpty()) throw FormatError(messageText(kListIndexOutOfBounds, (long long)i));
        qsizetype end = list.indexOf(u',', pos);
        if (end < 0) end = list.size();
        const QStringView entry = QStringView(list).mid(pos, end - pos).trimmed();
        bool ok = false;
        const int value = entry.toInt(&ok);
        if (!ok) throw FormatError(messageText(kNotAValidInteger, entry.toString()));
        sizes.push_back(value);
        pos = end + 1;
    }
    return sizes;
}

// Sizes are kept sparse against a default: the most common size becomes the default.
void applySizes(const std::vector<int>& sizes, TAdvStringGrid& grid, bool columns) {
    std::unordered_map<int, int> counts;
    int common = columns ? grid.DefaultColWidth() : grid.DefaultRowHeight();
    int best = 0;
    for (int s : sizes) {
        // Sizes are counted after clamping to 0 to kMaxCellSize. On a tie, the size that first
        // reached the top count wins; with no sizes, the grid's current default stays.
        const int n = ++counts[std::clamp(s, 0, TAdvStringGrid::kMaxCellSize)];
        if (n > best) {
            best = n;
            common = std::clamp(s, 0, TAdvStringGrid::kMaxCellSize);
        }
    }
    if (columns) grid.SetDefaultColWidth(common);
    else grid.SetDefaultRowHeight(common);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // For [64,64,80], the default becomes 64 and only index 2 is set, to 80. Entries are
        // compared unclamped, so an out-of-range size is set individually.
        if (sizes[i] == common) continue;
        if (columns) grid.SetColWidths(int(i), sizes[i]);
        else grid.SetRowHeights(int(i), sizes[i]);
    }
}

void applyGridHeader(TAdvStringGrid& grid, const GridHeader& h) {
    if (h.colCount < 0 || h.colCount > kMaxColCount || h.rowCount < 0 || h.rowCount > kMaxRowCount) invalidValue();
    // Cells and per-index sizes are cleared before the counts change, so nothing from the previous
    // grid survives a full load.
    grid.ClearCells();
    grid.ResetSizes();
    grid.SetColCount(int(h.colCount));
    grid.SetRowCount(int(h.rowCount));
    applySizes(parseSizes(h.colWidths, h.colCount), grid, true);
    applySizes(parseSizes(h.rowHeights, h.rowCount), grid, false);
    // At least one row and one column stay outside the fixed ones.
    if (h.fixedRows < -1 || h.fixedCols < -1) invalidValue();
    // For example, 5 fixed rows in a 3-row grid become 2, and an empty grid gets 0.
    if (h.fixedRows >= 0) grid.SetFixedRows(int(std::min<qint64>(h.fixedRows, std::max(grid.RowCount() - 1, 0))));
    if (h.fixedCols >= 0) grid.SetFixedCols(int(std::min<qint64>(h.fixedCols, std::max(grid.ColCount() - 1, 0))));
}

struct CellRecord {
    qint64 col = 0;
    qint64 row = 0;
    QString text;
    bool hasProp = false;
};

// Reads into `cell`, whose text buffer is reused from record to record.
void readCellRecord(ByteReader& r, CellRecord& cell) {
    // cell is reused from record to record, so every field is reset first; a property absent from
    // the record leaves 0, false or an empty text.
    cell.col = 0;
    cell.row = 0;
    cell.hasProp = false;
    cell.text.resize(0);
    readRecord(r, [&](QByteArrayView name, const Value& v) {
        // Coordinates must lie between 0 and qint32's maximum; targetOf applies the grid limits
        // later.
        if (name == field::kCol) cell.col = asInteger(v, 0);
        else if (name == field::kRow) cell.row = asInteger(v, 0);
        else if (name == field::kCell) decodeText(v, cell.text);
        else if (name == field::kHasProp) cell.hasProp = asBool(v);
        else return false;
        return true;
    });
}

// Reads one property of a record over `r`; false when the record has no property of that name.
template <class Record>
bool readField(std::span<const Field<Record>> fields, QByteArrayView name, const Value& v, Record& r) {
    // A linear search by name through the record kind's field table; the field's kind picks the
    // reader that checks the value.
    for (const Field<Record>& f : fields) {
        if (name != f.name) continue;
        switch (f.kind) {
        case FieldKind::Boolean: f.put(r, asBool(v)); break;
        case FieldKind::Integer: f.put(r, asInt32(v)); break;
        case FieldKind::Enumeration: f.put(r, asEnum<int>(v, f.members())); break;
        case FieldKind::Set: f.put(r, asSet(v, f.members())); break;
        case FieldKind::Color: f.put(r, asColor(v)); break;
        case FieldKind::Text: r.*f.text = asText(v); break;
        case FieldKind::Extended: r.*f.real = asFloat(v); break;
        }
        return true;
    }
    return false;
}

// Reads the property record over `p`; returns HasGraphic.
bool readPropertyRecord(ByteReader& r, CellProperties& p) {
    bool hasGraphic = false;
    readRecord(r, [&](QByteArrayView name, const Value& v) {
        if (name == field::kHasGraphic) {
            hasGraphic = asBool(v);
            return true;
        }
        // Ignored fields are still checked as 32-bit integers before being skipped.
        if (IsIgnoredPropertyField(name)) {
            asInt32(v);
            return true;
        }
        // p arrives holding the cell's current properties, so fields the record does not name keep
        // their values.
        return readField(PropertyFields(), name, v, p);
    });
    return hasGraphic;
}

CellGraphic readGraphicRecord(ByteReader& r) {
    CellGraphic g;
    g.CellType = TCellType(0);  // absent properties take their zero defaults
    readRecord(r, [&](QByteArrayView name, const Value& v) { return readField(GraphicFields(), name, v, g); });
    return g;
}

// An image preceded by its 4-byte size.
QByteArray sizedImage(ByteReader& r) {
    // take checks the declared size against the bytes left in the value.
    const quint32 size = r.u32();
    return QByteArray(r.take(size), qsizetype(size));
}

void readPayloadRecord(ByteReader& r, CellGraphic& g) {
    readRecord(r, [&](QByteArrayView name, const Value& v) {
        // The accepted property depends on g.CellType, so the graphic record must be read first.
        switch (g.CellType) {
        case TCellType::ctIcon:
            if (name != "Icon.Data") return false;
            g.ImageData = asBinary(v);
            return true;
        case TCellType::ctRadio:
        case TCellType::ctImages:
            if (name != "Strings.Strings") return false;
            g.Strings = asStrings(v);
            return true;
        case TCellType::ctPicture: {
            if (name != "Picture.Data") return false;
            if (v.tag != kBinary) invalidValue();
            ByteReader data(v.raw.data(), v.raw.size());
            // Picture data starts with a short-string kind. An empty kind means no image.
            // Otherwise a sized image follows, or the whole rest is the image, as
            // PictureKindHasSize decides.
            const QByteArrayView kind = data.shortString();
            g.PictureKind = QString::fromUtf8(kind.data(), kind.size());
            if (g.PictureKind.isEmpty()) g.ImageData.clear();
            else if (PictureKindHasSize(g.PictureKind)) g.ImageData = sizedImage(data);
            else {
                const qsizetype n = data.left();
                g.ImageData = QByteArray(data.take(n), n);
            }
            return true;
        }
        case TCellType::ctFilePicture:
            if (name != "Picture.Filename") return false;
            g.FileName = asText(v);
            return true;
        default: {
            if (name != "Bitmap.Data") return false;
            if (v.tag != kBinary) invalidValue();
            ByteReader data(v.raw.data(), v.raw.size());
            g.ImageData = sizedImage(data);
            return true;
        }
        }
    });
}

// Where a cell record goes: checked against the program's limits, the grid grown to hold it.
// The cell names after the cells of a sheet file, each defined as the table does it; they go to a
// sheet's table when the whole grid was read, a grid without names or a rectangle skips them.
void readNameRecords(ByteReader& r, TAdvStringGrid& grid, bool fullGrid) {
    // Outside a full load of a TAdvSpreadGrid, the name records are still parsed, which checks and
    // consumes them, but are then dropped.
    auto* sheet = fullGrid ? dynamic_cast<TAdvSpreadGrid*>(&grid) : nullptr;
    // The old names are cleared before the first name record is read.
    if (sheet) sheet->CellNameArr.clear();
    // As in the cell loop, a single stray last byte is left unread.
    while (r.pos() < r.size() - 1) {
        QString name;
        qint32 startCol = -1, startRow = -1, endCol = -1, endRow = -1;
        bool range = false;
        readRecord(r, [&](QByteArrayView property, const Value& v) {
            if (property == field::kCellName) name = asText(v);
            else if (property == "startcellx") startCol = asInt32(v);
            else if (property == "startcelly") startRow = asInt32(v);
            else if (property == "endcellx") endCol = asInt32(v);
            else if (property == "endcelly") endRow = asInt32(v);
            else if (property == "isrange") range = asBool(v);
            else return false;
            return true;
        });
        if (!sheet || name.trimmed().isEmpty() || !grid.InGrid(startCol, startRow)) continue;
        if (range && !grid.InGrid(endCol, endRow)) continue;
        // Names are stored trimmed, and blank names are skipped. A name whose cell or range end
        // lies outside the grid is skipped too. End coordinates of -1 mark a single cell.
        sheet->SetCellName(startCol, startRow, range ? endRow : -1, range ? endCol : -1, name.trimmed());
    }
}

GridCoord targetOf(TAdvStringGrid& grid, qint64 col, qint64 row) {
    if (col < 0 || row < 0 || col >= kMaxColCount || row >= kMaxRowCount) invalidValue();
    // The grid grows to hold the cell; if EnsureGridSize refuses, the cell counts as an invalid
    // value.
    if (!EnsureGridSize(grid, col + 1, row + 1)) invalidValue();
    return GridCoord{int(col), int(row)};
}

}  // namespace

void LoadAtPointFromBinStream(TAdvStringGrid& grid, GridCoord point, const QByteArray& bytes,
                              const GridFileOptions& options) {
    ByteReader r(bytes.constData(), bytes.size());
    const GridHeader header = readGridRecord(r);
    // A partial stream keeps the grid's current counts, sizes and fixed rows and columns.
    if (header.fullGrid) applyGridHeader(grid, header);

    const LocaleSettings& locale = GridLocale(grid);
    ProgressReporter progress(options.OnFileProgress);
    bool haveOrigin = false;
    qint64 originCol = 0, originRow = 0;
    CellRecord cell;
    // A stray last byte after the final record is tolerated.
    while (r.pos() < r.size() - 1) {
        if (r.atRecordOf(kNamesRecord)) {
            readNameRecords(r, grid, header.fullGrid);
            // The names record ends the cells; nothing after the names is read.
            break;
        }
        readCellRecord(r, cell);
        // For a partial grid the first cell becomes the origin. For example, a first cell at (5,3)
        // loaded at point (0,0) puts the cell (6,4) at (1,1).
        if (!header.fullGrid && !haveOrigin) {
            originCol = cell.col;
            originRow = cell.row;
            haveOrigin = true;
        }
        const GridCoord at = header.fullGrid
                                 ? targetOf(grid, point.col + cell.col, point.row + cell.row)
                                 : targetOf(grid, point.col + cell.col - originCol, point.row + cell.row - originRow);
        StoreLoadedText(grid, at.col, at.row, LoadedCellText(cell.text, locale));

        if (cell.hasProp) {
            const CellProperties* current = grid.CellProps(at.col, at.row);
            // Starting from the cell's existing properties, a property record overwrites only the
            // fields it names.
            CellProperties props = current ? *current : CellProperties();
            const bool hasGraphic = readPropertyRecord(r, props);
            grid.SetCellProps(at.col, at.row, props);
            if (hasGraphic) {
                CellGraphic g = readGraphicRecord(r);
                // The comment is rebuilt from the graphic record. A ctComment graphic turns into a
                // plain comment whose colour comes from CellIndex, and the cell keeps no graphic.
                props.Comment.clear();
                props.CommentColor = 0;
                if (g.CellType == TCellType::ctComment) {
                    g.CellType = TCellType::ctNone;
                    props.Comment = g.CellText;
                    props.CommentColor = ColorValue(g.CellIndex);
                    g.CellText.clear();
                } else if (g.CellType == TCellType::ctImageList || g.CellType == TCellType::ctImages ||
                           g.CellType == TCellType::ctPicture) {
                    // Their angle field carries the comment's colour.
                    props.Comment = g.CellText;
                    if (!props.Comment.isEmpty()) {
                        props.CommentColor = ColorValue(g.CellAngle);
                        g.CellAngle = 0;
                    }
                    g.CellText.clear();
                }
                // Only the cell types PayloadRecordOf selects carry a payload record; others must
                // have none, or their next record would be read as a cell.
                if (PayloadRecordOf(g.CellType)) readPayloadRecord(r, g);
                props.SetGraphic(g);
                grid.SetCellProps(at.col, at.row, props);
            }
        }
        // Progress counts rows relative to the origin for a partial grid, against the header's row
        // count.
        progress.report(header.fullGrid ? cell.row : cell.row - originRow, header.rowCount);
    }
    progress.report(100);
}

void LoadFromBinStream(TAdvStringGrid& grid, const QByteArray& bytes, const GridFileOptions& options) {
    LoadAtPointFromBinStream(grid, GridCoord{0, 0}, bytes, options);
}

// Only file loads run AfterLoad; LoadFromBinStream alone, as the undo snapshots use it, does not.
void LoadFromBinFile(TAdvStringGrid& grid, const QString& fileName, const GridFileOptions& options) {
    const FileBytes file = ReadWholeFile(fileName);
    LoadFromBinStream(grid, file.bytes(), options);
    AfterLoad(grid);
}

}  // namespace tabulon
