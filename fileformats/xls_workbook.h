#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include "fileformats/number_format_shared.h"
#include "fileformats/xls_formula_shared.h"
#include "fileformats/xls_records.h"

namespace tabulon {

// Row and column limits of a BIFF8 sheet (0-based).
constexpr int kXlsMaxRow = 65535;
constexpr int kXlsMaxColumn = 255;
constexpr int kXlsPaletteSize = 56;
constexpr int kXlsDefaultXf = 15;

// A font as the workbook interface hands it out.
struct TFlxFont {
    QString Name = QStringLiteral("Arial");
    int Size20 = 200;     // twentieths of a point
    int ColorIndex = 0;   // palette entry 1..56; 0 automatic
    bool Bold = false;
    bool Italic = false;
    bool StrikeOut = false;
    int Underline = 0;    // 0 none, 1 single, 2 double, 0x21 single accounting, 0x22 double accounting
    int Script = 0;       // 0 none, 1 superscript, 2 subscript
    int Family = 0;
    int CharSet = 0;
    bool operator==(const TFlxFont&) const = default;
};

struct TFlxBorder {
    int Style = 0;       // 0 none, 1 thin, 2 medium, ...
    int ColorIndex = 0;  // palette entry 1..56; 0 automatic
    bool operator==(const TFlxBorder&) const = default;
};

struct TFlxFillPattern {
    int Pattern = 1;  // 1 none, 2 solid, then the BIFF fill patterns + 1
    int FgColorIndex = 0;
    int BgColorIndex = 0;
    bool operator==(const TFlxFillPattern&) const = default;
};

// A cell format: what an XF record says, with its font and number format resolved.
struct TFlxFormat {
    TFlxFont Font;
    TFlxBorder Left, Right, Top, Bottom, Diagonal;
    int DiagonalKind = 0;  // bit 0 down, bit 1 up
    QString Format;        // number format string; empty is General
    TFlxFillPattern FillPattern;
    int HAlignment = 0;  // 0 general, 1 left, 2 centre, 3 right, 4 fill, 5 justify, 6 centre across, 7 distributed
    int VAlignment = 2;  // 0 top, 1 centre, 2 bottom, 3 justify, 4 distributed
    bool Locked = true;
    bool Hidden = false;
    bool WrapText = false;
    bool ShrinkToFit = false;
    int Rotation = 0;  // 0..90 up, 91..180 down, 255 vertical text
    int Indent = 0;
    bool operator==(const TFlxFormat&) const = default;
};

// A cell value as the interface reads and writes it.
struct TXlsCellValue {
    enum class Kind { Empty, Number, Text, Boolean, Error, Date, Formula };
    Kind kind = Kind::Empty;
    double number = 0;
    QString text;
    bool boolean = false;
    quint8 error = 0;          // BIFF error code (0x07 #DIV/0!, ...)
    Kind cached = Kind::Empty;  // formulas: the kind of the cached result (Number, Text, Boolean, Error, Empty)

    static TXlsCellValue Number(double d) { TXlsCellValue v; v.kind = Kind::Number; v.number = d; return v; }
    static TXlsCellValue Date(double d) { TXlsCellValue v; v.kind = Kind::Date; v.number = d; return v; }
    static TXlsCellValue Text(QString s) { TXlsCellValue v; v.kind = Kind::Text; v.text = std::move(s); return v; }
    static TXlsCellValue Boolean(bool b) { TXlsCellValue v; v.kind = Kind::Boolean; v.boolean = b; return v; }
    static TXlsCellValue Error(quint8 code) { TXlsCellValue v; v.kind = Kind::Error; v.error = code; return v; }
};

// The shared string table: strings with their reference counts, found by hashing.
class TSst {
public:
    int count() const { return int(strings_.size()); }
    const QString& at(int index) const { return strings_[size_t(index)]; }
    // The index of the string, added when new (as a copy of its own, so text may be a view made
    // with QString::fromRawData); each call counts one reference.
    int add(const QString& text);
    // A string as read from the file, in file order (duplicates kept apart); formatting as
    // XlsBodyReader::richExtendedString gives it, empty for a plain string.
    void addLoaded(QString text, const QByteArray& formatting = QByteArray());
    // The rich-text runs and phonetic data of a string, nullptr for a plain one.
    const QByteArray* formatting(int index) const;
    // The string of another table with its formatting; formatted strings are never shared.
    int addCopy(const TSst& from, int index);
    void addReference(int index) { ++references_[size_t(index)]; }
    void release(int index);
    int references(int index) const { return references_[size_t(index)]; }
    void clear();
    void reserve(qsizetype n);

private:
    std::vector<QString> strings_;
    std::vector<int> references_;
    QHash<QString, int> lookup_;  // plain strings only
    QHash<int, QByteArray> formatting_;
};

// The record ids a list of kept records is matched against.
const XlsRecord* findRecord(const std::vector<XlsRecord>& records, quint16 id);
XlsRecord* findRecord(std::vector<XlsRecord>& records, quint16 id);

// One entry of a sheet's merged areas (0-based, inclusive).
struct XlsRange {
    int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
    bool contains(int row, int column) const {
        return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
    }
    bool intersects(const XlsRange& o) const {
        return firstRow <= o.lastRow && o.firstRow <= lastRow && firstColumn <= o.lastColumn && o.firstColumn <= lastColumn;
    }
    bool operator==(const XlsRange&) const = default;
};

// A cell record held compactly: no allocation per cell.
enum class XlsCellKind : quint8 { Blank, Number, String, Boolean, Error, Formula };
struct XlsCell {
    quint16 column = 0;
    quint16 xf = kXlsDefaultXf;
    XlsCellKind kind = XlsCellKind::Blank;
    quint8 small = 0;    // Boolean value or error code
    quint32 index = 0;   // string table index, or the formula's place in the sheet's formula list
    double number = 0;   // Number cells, and the cached number of a Formula cell
};

// A formula cell's parts beyond the cell.
struct XlsFormulaData {
    XlsFormulaCell parts;       // expression, ARRAY and TABLE bodies
    QByteArray result;          // the 8 bytes of the cached result
    quint16 flags = 0;          // FORMULA option flags
    QString cachedText;         // the STRING record's text when the result is a text
    bool hasCachedText = false;
};

// Storage for the cells of rows: blocks up to kPooledRowCellBytes come from huge-page regions kept for
// the program's life and reused through lists by size, since a sheet of a million cells otherwise
// faults in its heap pages 4 KB at a time; larger blocks (only a damaged file's row asks for one) come
// from the heap.
inline constexpr std::size_t kPooledRowCellBytes = 8192;
void* allocateRowCells(std::size_t bytes);
void freeRowCells(void* p, std::size_t bytes) noexcept;

template <typename T>
struct RowCellAllocator {
    using value_type = T;
    RowCellAllocator() = default;
    template <typename U>
    RowCellAllocator(const RowCellAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(allocateRowCells(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { freeRowCells(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const RowCellAllocator<U>&) const noexcept { return true; }
};

struct XlsRow {
    int row = 0;
    quint16 height = 255;  // twips
    quint16 xf = kXlsDefaultXf;
    quint32 flags = 0x100;  // ROW option bits (outline level, collapsed, hidden, custom height, formatted)
    bool hasRecord = false;
    std::vector<XlsCell, RowCellAllocator<XlsCell>> cells;  // by column

    bool formatted() const { return flags & 0x80; }
    bool hidden() const { return flags & 0x20; }
    int outlineLevel() const { return int(flags & 7); }
};

struct XlsColumn {
    bool hasRecord = false;
    quint16 width = 0;  // 1/256 of a character
    quint16 xf = kXlsDefaultXf;
    quint16 options = 0;  // COLINFO flags: hidden, outline level, collapsed
    bool operator==(const XlsColumn&) const = default;
};

// A sheet section of the workbook stream.
class TSheet {
public:
    enum class Kind { Worksheet, Chart, Other };
    virtual ~TSheet() = default;
    virtual Kind kind() const = 0;
    virtual void write(XlsRecordWriter& out, const class TWorkbookGlobals& globals) const = 0;
    virtual std::unique_ptr<TSheet> clone() const = 0;
};

// Chart and other sheets, and anything not understood: every record kept in order.
class TFlxChart : public TSheet {
public:
    explicit TFlxChart(Kind kind = Kind::Chart) : kind_(kind) {}
    Kind kind() const override { return kind_; }
    void write(XlsRecordWriter& out, const TWorkbookGlobals& globals) const override;
    std::unique_ptr<TSheet> clone() const override { return std::make_unique<TFlxChart>(*this); }
    std::vector<XlsRecord> records;  // BOF to EOF

private:
    Kind kind_;
};

class TWorkSheet : public TSheet, public XlsFormulaCells {
public:
    Kind kind() const override { return Kind::Worksheet; }
    void write(XlsRecordWriter& out, const TWorkbookGlobals& globals) const override;
    std::unique_ptr<TSheet> clone() const override { return std::make_unique<TWorkSheet>(*this); }
    const XlsFormulaCell* formulaAt(int row, int column) const override;

    XlsRow* findRow(int row);
    const XlsRow* findRow(int row) const;
    XlsRow& rowForWrite(int row);
    const XlsCell* findCell(int row, int column) const;
    XlsCell* findCell(int row, int column);
    // Puts a cell in place (replacing one at its column); the caller releases what it replaces.
    XlsCell& cellForWrite(int row, int column);
    void removeCell(int row, int column);
    int maxRow() const;     // last row holding a cell or a row record + 1 (0-based count)
    int maxColumn() const;  // last column holding a cell + 1

    XlsRecord bof;
    std::vector<XlsRecord> headerRecords;
    std::vector<XlsRecord> pageBreaks;
    std::vector<XlsRecord> drawing;  // MSODRAWING, OBJ, TXO and embedded substreams, in order
    std::vector<XlsRecord> notes;
    std::vector<XlsRecord> windowRecords;
    std::vector<XlsRecord> conditionalFormats;  // CONDFMT with CF, DVAL with DV
    std::vector<XlsRecord> hyperlinks;           // HLINK with HLINKTOOLTIP
    std::vector<XlsRecord> codeName;
    std::vector<XlsRange> mergedCells;
    std::array<XlsColumn, kXlsMaxColumn + 1> columns{};
    std::vector<XlsRow> rows;  // by row
    std::vector<XlsFormulaData> formulas;
    int defaultColumnWidth = 8 * 293;  // 1/256 of a character
    int defaultRowHeight = 255;        // twips

private:
    mutable size_t rowHint_ = 0;  // the row found last
};

// The globals substream.
class TWorkbookGlobals {
public:
    // An entry of the kept records: a record, or the place of one of the lists (where its first
    // record stood in the file), so that a workbook is written back in the order it was read.
    enum class Place : quint8 { Record, Fonts, Formats, Xfs, BoundSheets, References, Names, DrawingGroup, Sst };
    struct Entry {
        Place place = Place::Record;
        XlsRecord record;
    };
    struct BoundSheet {
        QString name;
        quint8 visibility = 0;  // 0 visible, 1 hidden, 2 very hidden
        quint8 type = 0;        // 0 worksheet, 1 macro sheet, 2 chart, 6 module
        quint32 offset = 0;     // stream position of the sheet's BOF, recomputed on write
    };

    XlsRecord bof;
    std::vector<Entry> records;
    std::vector<QByteArray> fonts;  // FONT bodies; list position p is font index p (p < 4) or p + 1
    std::vector<std::pair<int, QString>> formats;
    std::vector<QByteArray> xfs;  // XF bodies, 20 bytes each
    std::vector<BoundSheet> sheets;
    std::vector<XlsRecord> names;
    std::vector<XlsRecord> references;  // SUPBOOK, EXTERNSHEET, EXTERNNAME in order
    std::vector<XlsRecord> drawingGroup;
    TSst sst;
    std::array<quint32, kXlsPaletteSize> palette{};  // 0x00BBGGRR, entries 1..56 at 0..55
    bool hasPalette = false;
    bool dates1904 = false;
    bool isTemplate = false;
    bool hasMacros = false;

    // Index lookups, kept in step with the lists.
    int fontIndexOf(const QByteArray& body) const;
    int xfIndexOf(const QByteArray& body) const;
    int formatIdOf(const QString& format) const;
    int addFontBody(const QByteArray& body);  // returns the font index (4 skipped)
    int addXfBody(const QByteArray& body);
    int addFormat(const QString& format);
    void rebuildLookups();
    int fontCount() const { return int(fonts.size()); }
    // The FONT body of a font index, nullptr when there is none.
    const QByteArray* font(int fontIndex) const;
    QString formatString(int id) const;

    XlsFormulaWorkbook formulaWorkbook;  // sheet names, defined names and references for formulas
    NumberFormatLocale locale;           // for the built-in number formats that follow the locale

private:
    QHash<QByteArray, int> fontLookup_;
    QHash<QByteArray, int> xfLookup_;
    QHash<QString, int> formatLookup_;
    QHash<int, QString> formatById_;
    QHash<QString, int> builtInLookup_;
    int nextFormatId_ = kFirstCustomFormatId;
};

// The whole workbook as lists of records.
class TWorkbook {
public:
    TWorkbook();
    TWorkbook(const TWorkbook&);
    TWorkbook& operator=(const TWorkbook&);

    // Reads a BIFF8 workbook stream. Throws FormatError with the layer's messages.
    void load(const QByteArray& stream);
    // The workbook stream. Throws FormatError when the workbook cannot be written.
    QByteArray save();

    TWorkbookGlobals globals;
    std::vector<std::unique_ptr<TSheet>> sheets;  // in BOUNDSHEET order
    // Records of the file that could not be read and were left out by load.
    int skippedRecords = 0;
};

// The BIFF8 default palette (entries 1..56), 0x00BBGGRR.
const std::array<quint32, kXlsPaletteSize>& xlsDefaultPalette();
// A built-in number format by id (0..49), empty for ids without one; 47 is "mm:ss.0".
QString xlsBuiltInFormat(int id, const NumberFormatLocale& locale);

// Message texts of the layer.
QString xlsTooManyEntriesMessage(long long count, long long maximum);

}  // namespace tabulon
