/*
 * Holds the in-memory model behind BIFF8 load and save: palette and built-in format helpers, a
 * pooled allocator for row cell vectors, the reference-counted shared string table, the globals'
 * font, XF and format lists with hash lookups, and sheet rows and cells. Rows stay sorted by row
 * and cells by column, so lookups use binary search, and writes append when the index is past the
 * end and insert otherwise. The add* methods of TWorkbookGlobals update only the hashes they
 * touch, so rebuildLookups must run after the public lists are replaced directly. Copying a
 * TWorkbook clones each sheet.
 */
#include "fileformats/xls_workbook.h"

#include <algorithm>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "fileformats/format_error.h"
#include "platform/huge_pages.h"

namespace tabulon {

// Palette entry 0 is colour index 8, so index i is found at i - 8.
const std::array<quint32, kXlsPaletteSize>& xlsDefaultPalette() {
    // 0x00BBGGRR, colour indexes 8..63.
    static const std::array<quint32, kXlsPaletteSize> palette = {
        0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x000080, 0x008000,
        0x800000, 0x008080, 0x800080, 0x808000, 0xC0C0C0, 0x808080, 0xFF9999, 0x663399, 0xCCFFFF, 0xFFFFCC,
        0x660066, 0x8080FF, 0xCC6600, 0xFFCCCC, 0x800000, 0xFF00FF, 0x00FFFF, 0xFFFF00, 0x800080, 0x000080,
        0x808000, 0xFF0000, 0xFFCC00, 0xFFFFCC, 0xCCFFCC, 0x99FFFF, 0xFFCC99, 0xCC99FF, 0xFF99CC, 0x99CCFF,
        0xFF6633, 0xCCCC33, 0x00CC99, 0x00CCFF, 0x0099FF, 0x0066FF, 0x996666, 0x969696, 0x663300, 0x669933,
        0x003300, 0x003333, 0x003399, 0x663399, 0x993333, 0x333333};
    return palette;
}

QString xlsBuiltInFormat(int id, const NumberFormatLocale& locale) {
    // Tenths of a second take the point, whatever the locale's decimal separator.
    if (id == 47) return QStringLiteral("mm:ss.0");
    // Id 0 is handled here, so that formatString can turn it into an empty string.
    if (id == 0) return QStringLiteral("General");
    return builtInNumberFormat(id, locale);
}

QString xlsTooManyEntriesMessage(long long count, long long maximum) {
    return QString::asprintf("Too many entries for this kind of record (%lld out of a maximum of %lld)", count, maximum);
}

// --- cells of rows

namespace {

// Blocks in steps of kRowCellStep bytes; free blocks of each size are chained through their first bytes.
constexpr std::size_t kRowCellStep = 128;
// 2 << 20 is 2,097,152 bytes, which holds 16,384 blocks of the smallest size.
constexpr std::size_t kRowCellRegion = std::size_t(2) << 20;

// Freed blocks are off limits to the address sanitizer until they are handed out again.
#if defined(__SANITIZE_ADDRESS__)
void poison(void* p, std::size_t bytes) { ASAN_POISON_MEMORY_REGION(p, bytes); }
void unpoison(void* p, std::size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(p, bytes); }
#else
void poison(void*, std::size_t) {}
void unpoison(void*, std::size_t) {}
#endif

// freeBlocks is indexed by step count: 8192 / 128 = 64 gives 65 slots, and slot 0 is never used
// because every block has at least one step. Regions are never returned.
struct RowCellPool {
    std::mutex lock;
    std::array<void*, kPooledRowCellBytes / kRowCellStep + 1> freeBlocks{};
    char* next = nullptr;  // unused room of the newest region
    std::size_t left = 0;
};

RowCellPool& rowCellPool() {
    static RowCellPool* pool = new RowCellPool;  // never destroyed: blocks may be freed during exit
    return *pool;
}

}  // namespace

// Sizes are rounded up to a multiple of 128, so 300 bytes take 3 steps and 384 bytes, and 0 bytes
// take 1 step; freeRowCells rounds the same way, so a block must be freed with the byte count it
// was allocated with.
void* allocateRowCells(std::size_t bytes) {
    if (bytes > kPooledRowCellBytes) return ::operator new(bytes);
    const std::size_t steps = std::max<std::size_t>(1, (bytes + kRowCellStep - 1) / kRowCellStep);
    const std::size_t size = steps * kRowCellStep;
    RowCellPool& pool = rowCellPool();
    const std::lock_guard<std::mutex> guard(pool.lock);
    void* block = pool.freeBlocks[steps];
    if (block) {
        unpoison(block, size);
        // Pops the list head: the next free block's address is stored in the block's first bytes.
        pool.freeBlocks[steps] = *static_cast<void**>(block);
        return block;
    }
    if (pool.left < size) {
        // The rest of the old region is left unused: at most one block's worth.
        pool.next = static_cast<char*>(AllocateLarge(kRowCellRegion));
        pool.left = kRowCellRegion;
    }
    // Blocks carved from a region are handed out without poisoning and are never unpoisoned, since
    // they were never poisoned.
    block = pool.next;
    pool.next += size;
    pool.left -= size;
    return block;
}

// Null is ignored; a pooled block goes to the head of the list for its step count and is not
// returned to the region.
void freeRowCells(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (bytes > kPooledRowCellBytes) {
        ::operator delete(p);
        return;
    }
    const std::size_t steps = std::max<std::size_t>(1, (bytes + kRowCellStep - 1) / kRowCellStep);
    RowCellPool& pool = rowCellPool();
    const std::lock_guard<std::mutex> guard(pool.lock);
    *static_cast<void**>(p) = pool.freeBlocks[steps];
    pool.freeBlocks[steps] = p;
    // Everything past the link.
    poison(static_cast<char*>(p) + sizeof(void*), steps * kRowCellStep - sizeof(void*));
}

// --- string table

int TSst::add(const QString& text) {
    // A repeated plain string returns its first index and gains one reference instead of a new
    // entry.
    const auto it = lookup_.constFind(text);
    if (it != lookup_.constEnd()) {
        ++references_[size_t(*it)];
        return *it;
    }
    // The new string's index is the table size before it is added.
    const int index = int(strings_.size());
    // A copy of its own: callers may look a string up through a view of their text.
    const QString kept(text.constData(), text.size());
    strings_.push_back(kept);
    references_.push_back(1);
    lookup_.insert(kept, index);
    return index;
}

// Loaded strings start with no references; cells add them through addReference. Formatted strings
// never enter lookup_, so add never returns one.
void TSst::addLoaded(QString text, const QByteArray& formatting) {
    const int index = int(strings_.size());
    if (formatting.isEmpty()) {
        lookup_.insert(text, index);  // a later duplicate is found under its own text: any copy serves
    } else {
        formatting_.insert(index, formatting);
    }
    strings_.push_back(std::move(text));
    references_.push_back(0);
}

const QByteArray* TSst::formatting(int index) const {
    const auto it = formatting_.constFind(index);
    return it == formatting_.constEnd() ? nullptr : &*it;
}

// A plain string goes through add and may share an existing entry; a formatted one always gets a
// new entry with one reference and its own copy of the formatting.
int TSst::addCopy(const TSst& from, int index) {
    const QByteArray* f = from.formatting(index);
    if (!f) return add(from.at(index));
    const int copy = int(strings_.size());
    strings_.push_back(from.at(index));
    references_.push_back(1);
    formatting_.insert(copy, *f);
    return copy;
}

// Out-of-range indexes and counts already at zero are ignored, so counts never go negative;
// entries stay in the table even when their count reaches zero.
void TSst::release(int index) {
    if (index >= 0 && size_t(index) < references_.size() && references_[size_t(index)] > 0) --references_[size_t(index)];
}

void TSst::clear() {
    strings_.clear();
    references_.clear();
    lookup_.clear();
    formatting_.clear();
}

void TSst::reserve(qsizetype n) {
    strings_.reserve(size_t(n));
    references_.reserve(size_t(n));
    lookup_.reserve(n);
}

// A linear scan that returns the first record with the id, or nullptr.
const XlsRecord* findRecord(const std::vector<XlsRecord>& records, quint16 id) {
    for (const XlsRecord& r : records) {
        if (r.id == id) return &r;
    }
    return nullptr;
}

XlsRecord* findRecord(std::vector<XlsRecord>& records, quint16 id) {
    for (XlsRecord& r : records) {
        if (r.id == id) return &r;
    }
    return nullptr;
}

// --- globals

int TWorkbookGlobals::fontIndexOf(const QByteArray& body) const {
    const auto it = fontLookup_.constFind(body);
    if (it == fontLookup_.constEnd()) return -1;
    // List positions from 4 up map to font index position + 1, so position 4 is font index 5.
    return *it < 4 ? *it : *it + 1;
}

int TWorkbookGlobals::xfIndexOf(const QByteArray& body) const {
    return xfLookup_.value(body, -1);
}

int TWorkbookGlobals::formatIdOf(const QString& format) const {
    return formatLookup_.value(format, -1);
}

// An identical body returns the index it already has; past 0xFFFE bodies a new font throws.
int TWorkbookGlobals::addFontBody(const QByteArray& body) {
    const int existing = fontIndexOf(body);
    if (existing >= 0) return existing;
    if (fonts.size() >= 0xFFFE) throw FormatError(xlsTooManyEntriesMessage(qint64(fonts.size()) + 1, 0xFFFE));
    const int position = int(fonts.size());
    fonts.push_back(body);
    fontLookup_.insert(body, position);
    return position < 4 ? position : position + 1;
}

// Identical bodies share one XF index.
int TWorkbookGlobals::addXfBody(const QByteArray& body) {
    const int existing = xfIndexOf(body);
    if (existing >= 0) return existing;
    // XF indexes are 12 bits in ROW records and 16 in cells; keep to what both can hold.
    if (xfs.size() >= 4050) throw FormatError(xlsTooManyEntriesMessage(qint64(xfs.size()) + 1, 4050));
    const int index = int(xfs.size());
    xfs.push_back(body);
    xfLookup_.insert(body, index);
    return index;
}

int TWorkbookGlobals::addFormat(const QString& format) {
    // Empty and General, in any case, map to id 0 without being stored.
    if (format.isEmpty() || format.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) return 0;
    const int existing = formatIdOf(format);
    if (existing >= 0) return existing;
    // Formats already stored are checked before built-ins, so a stored format whose text matches a
    // built-in keeps its own id. The built-in table is filled on first need by a full rebuild.
    if (builtInLookup_.isEmpty()) rebuildLookups();
    const auto builtIn = builtInLookup_.constFind(format);
    if (builtIn != builtInLookup_.constEnd()) return *builtIn;
    const int id = nextFormatId_;
    // New ids count up from nextFormatId_, and an id past 0xFFFF throws.
    if (id > 0xFFFF) throw FormatError(xlsTooManyEntriesMessage(id, 0xFFFF));
    formats.emplace_back(id, format);
    formatLookup_.insert(format, id);
    formatById_.insert(id, format);
    nextFormatId_ = id + 1;
    return id;
}

// The first entry wins for duplicate bodies, strings and ids. The next format id becomes one past
// the largest stored id, never below kFirstCustomFormatId.
void TWorkbookGlobals::rebuildLookups() {
    fontLookup_.clear();
    xfLookup_.clear();
    formatLookup_.clear();
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (!fontLookup_.contains(fonts[i])) fontLookup_.insert(fonts[i], int(i));
    }
    for (size_t i = 0; i < xfs.size(); ++i) {
        if (!xfLookup_.contains(xfs[i])) xfLookup_.insert(xfs[i], int(i));
    }
    formatById_.clear();
    nextFormatId_ = kFirstCustomFormatId;
    for (const auto& f : formats) {
        if (!formatLookup_.contains(f.second)) formatLookup_.insert(f.second, f.first);
        if (!formatById_.contains(f.first)) formatById_.insert(f.first, f.second);
        nextFormatId_ = std::max(nextFormatId_, f.first + 1);
    }
    builtInLookup_.clear();
    // The built-in table depends on locale, so a changed locale needs this rebuild. For built-in
    // ids that share a string, the lowest id wins.
    for (int id = 1; id < kBuiltInFormatCount; ++id) {
        const QString builtIn = xlsBuiltInFormat(id, locale);
        if (!builtIn.isEmpty() && !builtInLookup_.contains(builtIn)) builtInLookup_.insert(builtIn, id);
    }
}

const QByteArray* TWorkbookGlobals::font(int fontIndex) const {
    // Index 4 and negative indexes have no font; index 5 reads list position 4.
    if (fontIndex < 0 || fontIndex == 4) return nullptr;
    const size_t position = size_t(fontIndex < 4 ? fontIndex : fontIndex - 1);
    return position < fonts.size() ? &fonts[position] : nullptr;
}

QString TWorkbookGlobals::formatString(int id) const {
    const auto it = formatById_.constFind(id);
    if (it != formatById_.constEnd()) return *it;
    const QString builtIn = xlsBuiltInFormat(id, locale);
    // Stored formats come before built-ins; id 0 comes back empty, which TFlxFormat reads as
    // General.
    return builtIn == QLatin1String("General") ? QString() : builtIn;
}

// --- worksheet

XlsRow* TWorkSheet::findRow(int row) {
    // Records come row by row: the row of the last call, or the one after it, is the usual answer.
    if (rowHint_ < rows.size()) {
        if (rows[rowHint_].row == row) return &rows[rowHint_];
        if (rowHint_ + 1 < rows.size() && rows[rowHint_ + 1].row == row) return &rows[++rowHint_];
    }
    // Binary search, which is correct only while rows stay sorted by row.
    auto it = std::lower_bound(rows.begin(), rows.end(), row, [](const XlsRow& r, int v) { return r.row < v; });
    if (it == rows.end() || it->row != row) return nullptr;
    rowHint_ = size_t(it - rows.begin());
    return &*it;
}

const XlsRow* TWorkSheet::findRow(int row) const {
    return const_cast<TWorkSheet*>(this)->findRow(row);
}

XlsRow& TWorkSheet::rowForWrite(int row) {
    // Writing past the last row appends; a new row takes the sheet's defaultRowHeight. Appending
    // or inserting may move the vector, which invalidates pointers to rows taken earlier.
    if (rows.empty() || rows.back().row < row) {
        rows.emplace_back();
        rows.back().row = row;
        rows.back().height = quint16(defaultRowHeight);
        rowHint_ = rows.size() - 1;
        return rows.back();
    }
    if (XlsRow* found = findRow(row)) return *found;
    // findRow has failed by this point; the search finds where the new row must be inserted to
    // keep the order.
    auto it = std::lower_bound(rows.begin(), rows.end(), row, [](const XlsRow& r, int v) { return r.row < v; });
    if (it != rows.end() && it->row == row) return *it;
    it = rows.insert(it, XlsRow{});
    it->row = row;
    it->height = quint16(defaultRowHeight);
    rowHint_ = size_t(it - rows.begin());
    return *it;
}

XlsCell* TWorkSheet::findCell(int row, int column) {
    XlsRow* r = findRow(row);
    if (!r) return nullptr;
    auto it = std::lower_bound(r->cells.begin(), r->cells.end(), column,
                               [](const XlsCell& c, int v) { return c.column < v; });
    return it != r->cells.end() && it->column == column ? &*it : nullptr;
}

const XlsCell* TWorkSheet::findCell(int row, int column) const {
    return const_cast<TWorkSheet*>(this)->findCell(row, column);
}

XlsCell& TWorkSheet::cellForWrite(int row, int column) {
    XlsRow& r = rowForWrite(row);
    // As with rows, writing past the last column appends. An existing cell at the column is
    // returned as it is, for the caller to overwrite.
    if (r.cells.empty() || r.cells.back().column < column) {
        r.cells.emplace_back();
        r.cells.back().column = quint16(column);
        return r.cells.back();
    }
    auto it = std::lower_bound(r.cells.begin(), r.cells.end(), column,
                               [](const XlsCell& c, int v) { return c.column < v; });
    if (it != r.cells.end() && it->column == column) return *it;
    it = r.cells.insert(it, XlsCell{});
    it->column = quint16(column);
    return *it;
}

// Does nothing when the cell is missing; it leaves the string table and the formula list
// untouched.
void TWorkSheet::removeCell(int row, int column) {
    XlsRow* r = findRow(row);
    if (!r) return;
    auto it = std::lower_bound(r->cells.begin(), r->cells.end(), column,
                               [](const XlsCell& c, int v) { return c.column < v; });
    if (it != r->cells.end() && it->column == column) r->cells.erase(it);
}

int TWorkSheet::maxRow() const {
    // Scans from the last row back and skips rows with neither cells nor a row record: a row 3
    // with cells followed by an empty row 7 gives 4.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (!it->cells.empty() || it->hasRecord) return it->row + 1;
    }
    return 0;
}

int TWorkSheet::maxColumn() const {
    int result = 0;
    for (const XlsRow& r : rows) {
        // Cells are sorted, so each row's last cell holds its highest column.
        if (!r.cells.empty()) result = std::max(result, int(r.cells.back().column) + 1);
    }
    return result;
}

const XlsFormulaCell* TWorkSheet::formulaAt(int row, int column) const {
    const XlsCell* c = findCell(row, column);
    // Returns nullptr when there is no cell, when the cell is not a formula, or when its index
    // lies past the formula list.
    if (!c || c->kind != XlsCellKind::Formula || c->index >= formulas.size()) return nullptr;
    return &formulas[c->index].parts;
}

// --- workbook

TWorkbook::TWorkbook() {
    // Starts from the default palette; hasPalette stays false.
    globals.palette = xlsDefaultPalette();
}

// Sheets are held as unique_ptr, so each is copied through clone.
TWorkbook::TWorkbook(const TWorkbook& other) : globals(other.globals), skippedRecords(other.skippedRecords) {
    for (const auto& s : other.sheets) sheets.push_back(s->clone());
}

TWorkbook& TWorkbook::operator=(const TWorkbook& other) {
    if (this != &other) {
        globals = other.globals;
        skippedRecords = other.skippedRecords;
        // The old sheets are dropped before the clones go in; a self-assignment returns without
        // changes.
        sheets.clear();
        for (const auto& s : other.sheets) sheets.push_back(s->clone());
    }
    return *this;
}

}  // namespace tabulon
