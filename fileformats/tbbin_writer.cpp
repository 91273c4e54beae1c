/*
 * Serializes a grid rectangle, or a spreadsheet's cell names, into tagged binary records and
 * writes them to a file in one step. Every record is built by RecordWriter, which appends into one
 * buffer that it grows as needed; take() trims the buffer and hands it over. SaveRectToBinStream
 * clamps the requested rectangle and writes the grid record first. It then writes one cell record
 * per cell, each followed, when the cell has them, by its property, graphic and payload records in
 * that order. A full-grid save writes only used cells and may write stored numbers directly; a
 * partial save writes every cell. SaveToBinFile appends the names records after the cell records.
 */
#include "fileformats/tbbin_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "fileformats/byte_order.h"
#include "fileformats/tbbin_shared.h"
#include "formula/advspreadgrid.h"
#include "platform/advstringgrid.h"

namespace tabulon {

using namespace tbbin;

namespace {

// Appends the tagged property entries of object records to a buffer that grows
// geometrically; small pieces go in with memcpy, not one container call each.
class RecordWriter {
public:
    // `expected` is a first guess of the size; the buffer grows past it as needed.
    explicit RecordWriter(qint64 expected) { buf_.resize(qsizetype(std::clamp<qint64>(expected, 256, 1 << 28))); }

    // The bytes written; the writer is empty afterwards.
    QByteArray take() {
        // Trimming to used_ drops the spare bytes that room() grew ahead of need. Resetting used_
        // keeps the count in line with the moved-out buffer, so a later put() starts again at
        // offset 0.
        buf_.resize(used_);
        used_ = 0;
        return std::move(buf_);
    }

    // Every record opens with the 4-byte signature and the class name as a short string. Each
    // begin() in this file is matched by one end() after the record's properties.
    void begin(const char* className) {
        put(kSignature, 4);
        shortString(className);
        put('\0');  // object name: always empty
    }
    void end() { put("\0\0", 2); }  // end of properties, end of children

    // The name is followed by the narrowest integer tag that holds v (see integerValue), so 200
    // costs a tag and two bytes.
    void integer(const char* name, qint64 v) {
        shortString(name);
        integerValue(v);
    }
    void boolean(const char* name, bool v) {
        shortString(name);
        put(char(v ? kTrue : kFalse));
    }
    void identifier(const char* name, const char* ident) {
        shortString(name);
        put(char(kIdentifier));
        shortString(ident);
    }
    // Colours of the table by name, others as their signed 32-bit value.
    void color(const char* name, ColorValue v) {
        // ColorIdentifier gives null for a colour with no table name; the value is then narrowed
        // to qint32, so a colour above 0x7FFFFFFF is written as a negative number.
        if (const char* ident = ColorIdentifier(v)) identifier(name, ident);
        else integer(name, qint32(v));
    }
    // Bit i of bits writes members[i] as a short string, and bits at or past members.size() are
    // ignored. For example, bits 0b101 with three members writes members 0 and 2. A zero length
    // byte closes the list.
    void set(const char* name, unsigned bits, std::span<const char* const> members) {
        shortString(name);
        put(char(kSet));
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (bits & (1u << i)) shortString(members[i]);
        }
        put('\0');
    }
    void extended(const char* name, double v) {
        if (v == 0) return;  // floats of 0 are left out
        shortString(name);
        put(char(kExtended));
        // PutExtended fills the 10 bytes that room() reserved, and only then does used_ advance
        // past them. The pointer must be used before any other put, because room() may reallocate.
        PutExtended(room(10), v);
        used_ += 10;
    }
    void text(const char* name, QStringView v) {
        if (v.isEmpty()) return;  // empty texts are left out
        shortString(name);
        textValue(v);
    }
    // A text known to be ASCII (sizes lists, numbers).
    void asciiText(const char* name, const char* v, qsizetype size) {
        if (size == 0) return;
        shortString(name);
        // A length above 255 does not fit the one-byte form: 300 bytes are written as kLongString
        // with a 32-bit length of 300, while 255 still uses kString.
        if (size > 255) {
            put(char(kLongString));
            put32(quint32(size));
        } else {
            put(char(kString));
            put(char(size));
        }
        put(v, size);
    }
    void binary(const char* name, const QByteArray& v) {
        shortString(name);
        put(char(kBinary));
        put32(quint32(v.size()));
        put(v.constData(), v.size());
    }
    void strings(const char* name, const QStringList& lines) {
        shortString(name);
        // The texts follow one after another, each with its own tag, and the list ends at the
        // kNull tag.
        put(char(kList));
        for (const QString& line : lines) textValue(line);
        put(char(kNull));
    }

private:
    char* room(qsizetype n) {
        // The buffer grows to at least twice its size, or to the exact need if that is larger, so
        // appends are amortized. Any pointer returned earlier may be invalid after the next call.
        if (used_ + n > buf_.size()) buf_.resize(std::max(buf_.size() * 2, used_ + n));
        return buf_.data() + used_;
    }
    void put(const char* p, qsizetype n) {
        std::memcpy(room(n), p, std::size_t(n));
        used_ += n;
    }
    void put(char c) {
        *room(1) = c;
        ++used_;
    }
    void put16(quint16 v) {
        le::put16(room(2), v);
        used_ += 2;
    }
    void put32(quint32 v) {
        le::put32(room(4), v);
        used_ += 4;
    }
    void shortString(const char* s) {
        // The length is one byte, so a name longer than 255 characters is cut to its first 255.
        const qsizetype n = std::min<qsizetype>(qsizetype(std::strlen(s)), 255);
        put(char(n));
        put(s, n);
    }
    void integerValue(qint64 v) {
        // The narrowest tag that holds v is used: 100 takes kInt8, -129 takes kInt16, 70000 takes
        // kInt32, and 2^32 takes kInt64.
        if (v >= -128 && v <= 127) {
            put(char(kInt8));
            put(char(v));
        } else if (v >= -32768 && v <= 32767) {
            put(char(kInt16));
            put16(quint16(v));
        } else if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
            put(char(kInt32));
            put32(quint32(v));
        } else {
            put(char(kInt64));
            // The 64-bit value is written low 32 bits first and then the high 32 bits, each
            // little-endian, which makes a little-endian 64-bit integer.
            put32(quint32(quint64(v) & 0xFFFFFFFFu));
            put32(quint32(quint64(v) >> 32));
        }
    }
    void textValue(QStringView v) {
        const char16_t* units = v.utf16();
        bool ascii = true;
        // The scan stops at the first UTF-16 unit of 0x80 or more; one such unit sends the whole
        // text to the UTF-8 or wide form.
        for (qsizetype i = 0; i < v.size() && ascii; ++i) ascii = units[i] < 0x80;
        if (ascii) {
            // ASCII is always shorter than its UTF-16 form: tag 6, or 12 past 255 bytes.
            if (v.size() > 255) {
                put(char(kLongString));
                put32(quint32(v.size()));
            } else {
                put(char(kString));
                put(char(v.size()));
            }
            char* out = room(v.size());
            // Every unit was checked to be below 0x80, so narrowing each one to a char keeps its
            // value and gives one byte per character.
            for (qsizetype i = 0; i < v.size(); ++i) out[i] = char(units[i]);
            used_ += v.size();
            return;
        }
        const QByteArray utf8 = v.toUtf8();
        // TextTag chooses from the UTF-8 bytes and the unit count. kWideString writes the unit
        // count and then each UTF-16 unit as two little-endian bytes; any other tag writes the
        // UTF-8 byte count and the bytes.
        const Tag tag = TextTag(utf8, v.size());
        put(char(tag));
        if (tag == kWideString) {
            put32(quint32(v.size()));
            for (qsizetype i = 0; i < v.size(); ++i) put16(units[i]);
            return;
        }
        put32(quint32(utf8.size()));  // tag 20: not ASCII, so never tag 6 or 12 here
        put(utf8.constData(), utf8.size());
    }

    QByteArray buf_;
    qsizetype used_ = 0;
};

// Builds the sizes as comma-separated decimals, calling the getter once per index from first to
// last inclusive. For example, widths 64 and 20 give "64,20". The reserve of 4 bytes per entry is
// only a guess.
QByteArray sizesList(int first, int last, int (TAdvStringGrid::*size)(int) const, const TAdvStringGrid& grid) {
    QByteArray list;
    list.reserve(qsizetype(last - first + 1) * 4);
    char digits[16];
    for (int i = first; i <= last; ++i) {
        if (i > first) list.append(',');
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, (grid.*size)(i));
        list.append(digits, end - digits);
    }
    return list;
}

void writeGridRecord(RecordWriter& w, const TAdvStringGrid& grid, const GridRect& rect, bool fullGrid) {
    w.begin(kGridRecord);
    // The counts are those of the rectangle, not of the grid: a 3-by-2 rectangle writes ColCount 3
    // and RowCount 2.
    w.integer(field::kColCount, rect.right - rect.left + 1);
    w.integer(field::kRowCount, rect.bottom - rect.top + 1);
    const QByteArray widths = sizesList(rect.left, rect.right, &TAdvStringGrid::ColWidths, grid);
    const QByteArray heights = sizesList(rect.top, rect.bottom, &TAdvStringGrid::RowHeights, grid);
    w.asciiText(field::kColWidths, widths.constData(), widths.size());
    w.asciiText(field::kRowHeights, heights.constData(), heights.size());
    // FullGrid tells the reader whether the record replaces the whole grid or is placed over part
    // of it.
    w.boolean(field::kFullGrid, fullGrid);
    w.integer(field::kId, 0);  // no window handle here; readers ignore it
    // Frozen rows and columns beyond the header, only where there are some: a sheet without
    // them writes the record as it always was.
    if (rect.left == 0 && rect.top == 0 && (grid.FixedRows() != 1 || grid.FixedCols() != 1)) {
        w.integer(field::kFixedRows, grid.FixedRows());
        w.integer(field::kFixedCols, grid.FixedCols());
    }
    w.end();
}

// Walks the field table in order and writes each field as its kind requires; the table fixes both
// the order and the names of the properties.
template <class Record>
void writeFields(RecordWriter& w, std::span<const Field<Record>> fields, const Record& r) {
    for (const Field<Record>& f : fields) {
        switch (f.kind) {
        case FieldKind::Boolean: w.boolean(f.name, f.get(r) != 0); break;
        case FieldKind::Integer: w.integer(f.name, f.get(r)); break;
        // The value read from the record is used as an index into members(), so it must lie within
        // that list.
        case FieldKind::Enumeration: w.identifier(f.name, f.members()[std::size_t(f.get(r))]); break;
        case FieldKind::Set: w.set(f.name, unsigned(f.get(r)), f.members()); break;
        case FieldKind::Color: w.color(f.name, ColorValue(f.get(r))); break;
        case FieldKind::Text: w.text(f.name, r.*f.text); break;
        case FieldKind::Extended: w.extended(f.name, r.*f.real); break;
        }
    }
}

void writePropertyRecord(RecordWriter& w, const CellProperties& p, bool hasGraphic) {
    w.begin(kCellPropRecord);
    writeFields(w, PropertyFields(), p);
    // HasGraphic tells the reader whether a graphic record follows this property record.
    w.boolean(field::kHasGraphic, hasGraphic);
    w.end();
}

// The comment rides in the graphic record: as the text of picture kinds, or as a graphic of
// kind ctComment in place of any other kind.
CellGraphic graphicToWrite(const CellProperties& p) {
    // Works on a copy, so merging the comment into the graphic never changes the cell's own
    // properties.
    CellGraphic g = p.Graphic() ? *p.Graphic() : CellGraphic();
    if (!p.Comment.isEmpty()) {
        // Picture kinds keep their type and payload, and the comment rides in CellText and
        // CellAngle. Any other kind becomes ctComment, which drops its own graphic data, and
        // writeCell then writes no payload record.
        if (g.CellType == TCellType::ctImageList || g.CellType == TCellType::ctImages ||
            g.CellType == TCellType::ctPicture) {
            g.CellText = p.Comment;
            g.CellAngle = qint32(p.CommentColor);
        } else {
            g.CellType = TCellType::ctComment;
            g.CellText = p.Comment;
            g.CellIndex = qint32(p.CommentColor);
        }
    }
    return g;
}

void writeGraphicRecord(RecordWriter& w, const CellGraphic& g) {
    w.begin(kGraphicRecord);
    writeFields(w, GraphicFields(), g);
    w.end();
}

// Prefixes the image with its 32-bit little-endian length, so a 1000-byte image gives 1004 bytes.
QByteArray sizedImage(const QByteArray& image) {
    QByteArray out;
    le::append32(out, quint32(image.size()));
    out.append(image);
    return out;
}

void writePayloadRecord(RecordWriter& w, const CellGraphic& g) {
    const char* record = PayloadRecordOf(g.CellType);
    // Kinds for which PayloadRecordOf gives null write no payload record at all, not even an empty
    // one.
    if (!record) return;
    w.begin(record);
    switch (g.CellType) {
    case TCellType::ctIcon:
        if (!g.ImageData.isEmpty()) w.binary("Icon.Data", g.ImageData);
        break;
    case TCellType::ctRadio:
    case TCellType::ctImages:
        if (!g.Strings.isEmpty()) w.strings("Strings.Strings", g.Strings);
        break;
    case TCellType::ctPicture: {
        QByteArray data;
        if (!g.PictureKind.isEmpty()) {
            // The picture data is a length byte, the kind name cut to 255 UTF-8 bytes, and then
            // the image. The image carries a size prefix only for kinds where PictureKindHasSize
            // holds.
            const QByteArray kind = g.PictureKind.toUtf8().left(255);
            data.append(char(kind.size()));
            data.append(kind);
            data.append(PictureKindHasSize(g.PictureKind) ? sizedImage(g.ImageData) : g.ImageData);
        } else {
            // A zero-length kind name stands for a picture record without an image.
            data.append('\0');  // no image
        }
        w.binary("Picture.Data", data);
        break;
    }
    // An empty FileName is skipped by text(), which leaves the record with no properties.
    case TCellType::ctFilePicture: w.text("Picture.Filename", g.FileName); break;
    default:  // the bitmap kinds
        if (!g.ImageData.isEmpty()) w.binary("Bitmap.Data", sizedImage(g.ImageData));
        break;
    }
    w.end();
}

// The cell record is written even when the text is empty, which lets a partial save empty the
// cells it covers. HasProp tells the reader whether a property record follows.
void writeCell(RecordWriter& w, const TAdvStringGrid& grid, int col, int row, QStringView text) {
    const CellProperties* props = grid.CellProps(col, row);
    w.begin(kCellRecord);
    // Rows past 65535 take a wider integer than the 16-bit field, never wrapping onto row 0.
    w.integer(field::kCol, col);
    w.integer(field::kRow, row);
    w.text(field::kCell, text);
    w.boolean(field::kHasProp, props != nullptr);
    w.end();
    if (!props) return;
    // Every graphic is written, the pictures the program inserts included.
    const bool hasGraphic = props->Graphic() != nullptr || !props->Comment.isEmpty();
    writePropertyRecord(w, *props, hasGraphic);
    if (!hasGraphic) return;
    const CellGraphic g = graphicToWrite(*props);
    writeGraphicRecord(w, g);
    // A ctComment graphic has no payload: its text already went into the graphic record.
    if (g.CellType != TCellType::ctComment) writePayloadRecord(w, g);
}

// A cell the store keeps as a number, written straight from the double: its text is the
// fixed-notation form, which no locale normalisation changes when "." is the decimal separator.
bool writeNumberCell(RecordWriter& w, const TAdvStringGrid& grid, int col, int row) {
    // Returns false to send the cell down the general writeCell path. That happens for a missing
    // slot, a value that is not a number, a header label, or a cell with properties, since
    // properties need their own records.
    const auto slot = grid.store().find(col, row);
    if (!slot || slot->kind != CellKind::Number || grid.ShowsHeaderLabel(col, row) || grid.CellProps(col, row)) {
        return false;
    }
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, slot->number, std::chars_format::fixed);
    // Fixed notation of a very large value such as 1e300 needs more than 64 characters, so
    // to_chars fails here and the cell takes the general path.
    if (result.ec != std::errc()) return false;
    w.begin(kCellRecord);
    w.integer(field::kCol, col);
    w.integer(field::kRow, row);
    w.asciiText(field::kCell, digits, result.ptr - digits);
    w.boolean(field::kHasProp, false);
    w.end();
    return true;
}

}  // namespace

QByteArray SaveRectToBinStream(const TAdvStringGrid& grid, const GridRect& requested, const GridFileOptions& options) {
    GridRect rect;
    // Each edge is clamped into the grid, and right and bottom are kept at or past left and top.
    // On a 10-column grid, a requested left of -5 and right of 1000 give columns 0 to 9; a right
    // below left gives one column.
    rect.left = std::clamp(requested.left, 0, grid.ColCount() - 1);
    rect.top = std::clamp(requested.top, 0, grid.RowCount() - 1);
    rect.right = std::clamp(requested.right, rect.left, grid.ColCount() - 1);
    rect.bottom = std::clamp(requested.bottom, rect.top, grid.RowCount() - 1);
    const int cols = rect.right - rect.left + 1;
    const int rows = rect.bottom - rect.top + 1;
    // With SaveFixedCells on, the rectangle is full only if it covers every row and column. With
    // it off, it is full when it covers every row and column except kHeaderCount of each.
    const bool fullGrid = grid.SaveFixedCells
                              ? cols == grid.ColCount() && rows == grid.RowCount()
                              : cols == grid.ColCount() - kHeaderCount && rows == grid.RowCount() - kHeaderCount;

    const LocaleSettings& locale = GridLocale(grid);
    // The fast path for numbers is used only when cell texts are not saved as shown and the
    // locale's separators cannot be confused with fixed notation: the decimal separator is '.',
    // and the thousands separator is neither a digit, '.' nor '-'.
    const bool plainNumbers = !options.SavedText && locale.decimalSeparator == u'.' &&
                              !locale.thousandSeparator.isDigit() && locale.thousandSeparator != u'.' &&
                              locale.thousandSeparator != u'-';
    ProgressReporter progress(options.OnFileProgress);
    // Kept at least 1, so a one-row rectangle still reports progress against a nonzero total.
    const int span = std::max(1, rect.bottom - rect.top);
    if (fullGrid) {
        // The reader empties the whole grid first, so cells that hold nothing need no record.
        const std::vector<std::uint64_t> cells = UsedCellsByRows(grid, rect);
        // The capacity is only a first guess: 64 bytes per used cell, 4 per row for the sizes
        // lists, and 4096 for the rest. The writer grows past it as needed.
        RecordWriter w(qint64(cells.size()) * 64 + qint64(rect.bottom - rect.top + 1) * 4 + 4096);
        writeGridRecord(w, grid, rect, true);
        for (std::uint64_t key : cells) {
            const int col = KeyCol(key), row = KeyRow(key);
            // The fast path writes the whole cell record itself, so the general path is skipped
            // for that cell.
            if (plainNumbers && writeNumberCell(w, grid, col, row)) {
                progress.report(row - rect.top, span);
                continue;
            }
            // Header labels are drawn by the grid that reads the file; they need no record.
            if (grid.ShowsHeaderLabel(col, row) && !grid.CellProps(col, row)) continue;
            writeCell(w, grid, col, row, WrittenCellText(grid, col, row, locale, options));
            progress.report(row - rect.top, span);
        }
        progress.report(100);
        return w.take();
    }
    // A partial save writes every cell of the rectangle, empty ones included, so the guess scales
    // with cols times rows.
    RecordWriter w(qint64(cols) * rows * 40 + 4096);
    writeGridRecord(w, grid, rect, false);
    for (int row = rect.top; row <= rect.bottom; ++row) {
        for (int col = rect.left; col <= rect.right; ++col) {
            writeCell(w, grid, col, row, WrittenCellText(grid, col, row, locale, options));
        }
        // Progress is reported once per row, not per cell.
        progress.report(row - rect.top, span);
    }
    progress.report(100);
    return w.take();
}

QByteArray SaveToBinStream(const TAdvStringGrid& grid, const GridFileOptions& options) {
    return SaveRectToBinStream(grid, SaveRectangle(grid), options);
}

QByteArray SaveNamesToBinStream(const TAdvStringGrid& grid) {
    // Only spreadsheet grids carry cell names; any other grid, or a sheet without names, gives an
    // empty result.
    const auto* sheet = dynamic_cast<const TAdvSpreadGrid*>(&grid);
    if (!sheet || sheet->CellNameArr.empty()) return {};
    RecordWriter w(qint64(sheet->CellNameArr.size()) * 96 + 64);
    for (const CellName& name : sheet->CellNameArr) {
        const bool range = name.isRange();
        w.begin(kNamesRecord);
        w.text(field::kCellName, name.name);
        w.integer("startcellx", name.rect.left);
        w.integer("startcelly", name.rect.top);
        // A single-cell name writes -1 as its end coordinates and isrange false.
        w.integer("endcellx", range ? name.rect.right : -1);
        w.integer("endcelly", range ? name.rect.bottom : -1);
        w.boolean("isrange", range);
        w.end();
    }
    return w.take();
}

void SaveToBinFile(const TAdvStringGrid& grid, const QString& fileName, const GridFileOptions& options) {
    QByteArray bytes = SaveToBinStream(grid, options);
    // The names records come after every cell record, so a reader meets them only once the cells
    // are done.
    bytes += SaveNamesToBinStream(grid);
    WriteFileAtomically(fileName, bytes, {}, options.BeforeReplace);
}

}  // namespace tabulon
