#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringView>

#include "platform/cell_value.h"
#include "platform/huge_pages.h"

namespace tabulon {

// The characters of a store's texts and formula texts, one buffer for all.
using CharBuffer = std::vector<char16_t, HugePageAllocator<char16_t>>;

// The calculation record of a formula cell, as read from the store.
struct CalcRecord {
    bool calculated = false;
    std::int32_t errorPosition = 0;  // 1-based position of the first error in the formula, 0 = none
    std::int32_t errorLength = 0;    // characters to mark, 0 = none
    CellValue value;                 // empty until first calculated

    bool hasError() const { return errorLength != 0; }
};

// What a formula cell keeps, in 20 bytes and nothing on the heap: its text is a place in the
// store's character buffer (named by the cell's entry in its block, not here), a text result an
// index in the store's table of result texts, an error mark (rare) an entry of the store's table
// by cell, and its parse an id of the workbook's FormulaCache. Read the text and the result
// through the store.
struct FormulaCell {
    FormulaCell() : hasRecord(false), calculated(false), hasErrorMark(false), valueType_(0) {}

    CellValue::Type valueType() const { return CellValue::Type(valueType_); }
    // The result of a number or date-time value; 0 for any other.
    double number() const {
        return valueType() == CellValue::Type::Number || valueType() == CellValue::Type::DateTime
                   ? std::bit_cast<double>(value())
                   : 0.0;
    }

    static constexpr std::uint8_t kStale = 1;        // to be recalculated; not to be read before it is
    static constexpr std::uint8_t kInProgress = 2;   // being recalculated (a cycle reads its text)
    static constexpr std::uint8_t kVolatile = 4;     // called a volatile function last time
    static constexpr std::uint8_t kReadsOtherSheets = 8;
    static constexpr std::uint8_t kAffected = 16;    // found to depend on an edit, while that is worked out
    // Holds the value a file stored for it: its formula is one the program cannot compute, so it is
    // kept as its text and never evaluated. A new text for the cell ends it; a move keeps it.
    static constexpr std::uint8_t kStoredValue = 32;
    // The most reads a cell's slice of the reads list holds.
    static constexpr std::uint32_t kMaxReads = 0xFFFF;

    // The fields are in this order, and the result in two halves, so that they pack into 20 bytes.
private:
    friend class CellStore;
    std::uint64_t value() const { return std::uint64_t(valueHigh_) << 32 | valueLow_; }
    void setValue(std::uint64_t bits) {
        valueLow_ = std::uint32_t(bits);
        valueHigh_ = std::uint32_t(bits >> 32);
    }
    std::uint32_t valueLow_ = 0;  // a double's bits, or the index of a text result
    std::uint32_t valueHigh_ = 0;

public:
    std::uint32_t parseId = 0;     // its parse in the formula cache, looked up at this cell; 0 = none
    std::uint32_t readsStart = 0;  // what its last evaluation read: a slice of the grid's list
    std::uint16_t readsCount = 0;
    std::uint8_t recalcFlags = 0;  // FormulaCell::kStale ... during and between recalculations
    bool hasRecord : 1;            // evaluated at least once since its text was set
    bool calculated : 1;           // its result is the one of its formula
    bool hasErrorMark : 1;         // set by the store: it holds the place of an error in the text

private:
    std::uint8_t valueType_ : 3;   // a CellValue::Type
};
static_assert(sizeof(FormulaCell) <= 20, "a formula cell is 20 bytes");

// Where an error was found in a formula's text.
struct ErrorMark {
    std::int32_t position = 0;  // 1-based
    std::int32_t length = 0;
};

enum class CellKind : std::uint8_t { Empty, Number, Text, Formula };

// What one cell holds, as read from the store. A text that is exactly the shortest
// fixed form of a double is kept as that double: it reads back as the same text and
// costs no characters. The text view and the formula pointer are valid until the
// store is next changed.
class CellStore;
struct CellSlot {
    CellKind kind = CellKind::Empty;
    double number = 0.0;            // a Number cell's value
    QStringView text;               // a Text cell's characters
    FormulaCell* formula = nullptr; // a Formula cell's record
    // A Formula cell's raw text, "=" included. A text shared with the cells above is written
    // out for the reading: the view is valid until the store is next changed or another shared
    // text is read.
    QStringView formulaText() const;

private:
    friend class CellStore;
    const CellStore* store_ = nullptr;
    std::uint64_t payload_ = 0;
    int row_ = 0;
};

// The result of CellStore::find: a cell that holds something, or nothing (false).
class CellRef {
public:
    CellRef() = default;
    explicit CellRef(const CellSlot& slot) : slot_(slot) {}
    explicit operator bool() const { return slot_.kind != CellKind::Empty; }
    const CellSlot* operator->() const { return &slot_; }
    const CellSlot& operator*() const { return slot_; }
    friend bool operator==(const CellRef& ref, std::nullptr_t) { return !ref; }

private:
    CellSlot slot_;
};

// Sparse store of raw cell texts by column and row.
//
// A column is a sorted list of blocks of kBlockRows rows that hold at least one cell.
// A block with few cells keeps them as a short sorted list (row in the block, kind,
// payload); one that fills up turns into parallel arrays of kinds and payloads, and
// back again when most of its cells are emptied. A payload is 8 bytes: the double of a
// number, the place of a text in the store's character buffer, or the index of a formula
// cell in the store's chunked formula list with the place of its text. So a cell costs about
// the same alone or among others, and nothing is allocated per number, per text or per formula
// cell. A formula filled down keeps one text for the whole run: a cell of the run has the
// text of the first with its relative row numbers moved by its distance from it.
class CellStore {
public:
    static constexpr int kBlockRows = 128;

    CellStore()
        : formulaPieces_(kFormulaChunk * sizeof(FormulaCell)),
          densePieces_(Block::allocationWords(kDense) * sizeof(std::uint64_t)) {}
    ~CellStore();
    CellStore(const CellStore&) = delete;
    CellStore& operator=(const CellStore&) = delete;

    // The raw text of a cell; empty for an empty cell.
    QString text(int col, int row) const;
    // Stores a raw text; the empty text empties the cell.
    void setText(int col, int row, const QString& text);
    void clearCell(int col, int row);
    // Moves every cell of the column at or below fromRow by `by` rows, without copying texts:
    // entries change blocks, payloads stay. For by < 0 the rows fromRow + by .. fromRow - 1 must be
    // empty and fromRow + by not negative. Moved formula cells keep their texts and results but lose
    // their parse (it was looked up at the old place), their error mark and their calculated state.
    void shiftRows(int col, int fromRow, int by);
    // Moves every column from fromCol on by `by` columns, whole. For by < 0 the columns
    // fromCol + by .. fromCol - 1 must be empty. Moved formula cells lose their parse, error mark and
    // calculated state as with shiftRows.
    void shiftColumns(int fromCol, int by);
    void clear();
    // Room for this many more characters of texts and formula texts, ahead of a load.
    void reserveChars(std::size_t more) {
        if (more > std::numeric_limits<std::uint32_t>::max() - chars_.size()) return;
        chars_.reserve(chars_.size() + more);
    }

    // The cell, or a CellRef that compares equal to nullptr when it is empty.
    CellRef find(int col, int row) const {
        const Block* block = blockOfRow(col, row);
        if (!block) return CellRef();
        std::uint64_t payload = 0;
        const CellKind kind = block->get(row % kBlockRows, payload);
        return kind == CellKind::Empty ? CellRef() : CellRef(view(kind, payload, row));
    }
    FormulaCell* formula(int col, int row) {
        const Block* block = blockOfRow(col, row);
        if (!block) return nullptr;
        std::uint64_t payload = 0;
        return block->get(row % kBlockRows, payload) == CellKind::Formula ? formulaAt(payload) : nullptr;
    }
    const FormulaCell* formula(int col, int row) const { return const_cast<CellStore*>(this)->formula(col, row); }

    // The raw text of the formula cell at (col, row), "=" included; empty when it holds no
    // formula. Valid as CellSlot::formulaText is.
    QStringView formulaText(int col, int row) const {
        const CellRef cell = find(col, row);
        return cell && cell->kind == CellKind::Formula ? cell->formulaText() : QStringView();
    }
    // A formula cell's result; empty until one is set.
    CellValue formulaValue(const FormulaCell& f) const {
        if (f.valueType() == CellValue::Type::Text) return CellValue::text(resultTexts_[std::size_t(f.value())]);
        if (f.valueType() == CellValue::Type::Empty) return CellValue();
        const double d = std::bit_cast<double>(f.value());
        return f.valueType() == CellValue::Type::DateTime ? CellValue::dateTime(d) : CellValue::number(d);
    }

    // The digits of a relative row number in a formula text: characters [start, start + length).
    struct RowNumberSpan {
        std::uint32_t start = 0;
        std::uint32_t length = 0;
    };
    // Lets the formula cell at (col, row) keep no text of its own when its text is the one of the
    // formula cell above with the row numbers at aboveNumbers (places in the text above, in order)
    // one more, every other character the same. Checked here against both texts: false, and
    // nothing changed, when they do not read so. Callers pass what their parser found.
    bool shareFormulaText(int col, int row, const std::vector<RowNumberSpan>& aboveNumbers);
    // Shares the text of the run above when the formula cell at (col, row) reads as its next
    // cell; the formula cell above, or nullptr (nothing changed) when there is no such run.
    FormulaCell* joinRunAbove(int col, int row);
    // True when the formula cell at (col, row) keeps no text of its own.
    bool sharesFormulaText(int col, int row) const;
    // Gives the space of replaced texts back when it is much of the buffer. Views of texts
    // taken before are no longer valid.
    void reclaimTexts() { maybeCompact(); }
    // Sets a formula cell's result; a text is kept in the store until the result or the cell is replaced.
    void setFormulaValue(FormulaCell& f, const CellValue& value);
    // The place of an error marked in the formula cell at (col, row); none (zeros) when it has no mark.
    ErrorMark errorMark(int col, int row) const;
    // Marks (or, with an empty mark, unmarks) an error in the formula cell at (col, row).
    void setErrorMark(int col, int row, ErrorMark mark);
    // Forgets the parse of every formula cell: the ids they hold are no longer those of their parses.
    void forgetParses();

    std::size_t cellCount() const { return cellCount_; }
    std::size_t formulaCellCount() const { return formulaCount_ - freeFormulas_.size(); }
    // Columns at or beyond this index hold nothing.
    int columnLimit() const { return int(columns_.size()); }
    // Rows at or beyond this index hold nothing in the column.
    int rowLimit(int col) const;
    // The lowest row from top to bottom of the column that holds something, or -1.
    int lastRowIn(int col, int top, int bottom) const;
    // Bytes of heap the store holds: block lists, blocks, the character buffer (texts and formula
    // texts), formula cells, their text results and error marks.
    std::size_t memoryBytes() const;

    // Visits every non-empty cell of a column, top to bottom: f(row, const CellSlot&).
    template <typename F>
    void forEachInColumn(int col, F&& f) const {
        if (col < 0 || col >= int(columns_.size())) return;
        for (const Block& block : columns_[col].blocks) {
            block.forEach(0, kBlockRows - 1, [&](int i, CellKind kind, std::uint64_t payload) {
                const int row = block.index * kBlockRows + i;
                f(row, view(kind, payload, row));
            });
        }
    }
    // Visits the non-empty cells of a rectangle, column by column, top to bottom:
    // f(col, row, const CellSlot&). The cost follows the cells in it, not its size.
    template <typename F>
    void forEachInRect(int left, int top, int right, int bottom, F&& f) const {
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, int(columns_.size()) - 1);
        if (bottom < top) return;
        for (int c = left; c <= right; ++c) {
            const std::vector<Block>& blocks = columns_[c].blocks;
            auto it = std::lower_bound(blocks.begin(), blocks.end(), top / kBlockRows,
                                       [](const Block& b, int index) { return b.index < index; });
            for (; it != blocks.end() && it->index <= bottom / kBlockRows; ++it) {
                const int base = it->index * kBlockRows;
                const int from = std::max(top - base, 0);
                const int to = std::min(bottom - base, kBlockRows - 1);
                it->forEach(from, to, [&](int i, CellKind kind, std::uint64_t payload) {
                    f(c, base + i, view(kind, payload, base + i));
                });
            }
        }
    }
    // Visits every non-empty cell, column by column: f(col, row, const CellSlot&).
    template <typename F>
    void forEachCell(F&& f) const {
        for (int c = 0; c < int(columns_.size()); ++c) {
            forEachInColumn(c, [&](int r, const CellSlot& slot) { f(c, r, slot); });
        }
    }

private:
    // A block holds at most kSparseMax cells as a sorted list; more make it dense, and a
    // dense block that drops to kSparseMin cells becomes a list again.
    static constexpr int kSparseMax = 48;
    static constexpr int kSparseMin = 16;
    static constexpr int kDense = 255;
    static constexpr std::uint8_t kPooledMark = 1;
    // The first dense blocks come from the heap, the rest from huge-page regions, kept for reuse.
    static constexpr std::size_t kHeapDenseBlocks = 64;

    // A block's cells. Sparse: payloads[capacity], then rows[capacity] and kinds[capacity]
    // (bytes); dense: payloads[kBlockRows], then kinds[kBlockRows]. A block of capacity 1
    // keeps its one cell in place of the pointer, so a cell alone costs no allocation.
    struct Block {
        std::int32_t index = 0;     // block number in the column
        std::uint8_t count = 0;     // cells held
        std::uint8_t capacity = 0;  // entries allocated, or kDense
        std::uint8_t oneRow = 0;    // the cell of a block of capacity 1
        std::uint8_t oneKind = 0;
        union {
            std::uint64_t* data = nullptr;
            std::uint64_t onePayload;
        };

        Block() = default;
        Block(Block&& other) noexcept { *this = std::move(other); }
        Block& operator=(Block&& other) noexcept {
            if (this != &other) {
                release();
                std::memcpy(static_cast<void*>(this), &other, sizeof(Block));
                other.capacity = 0;
                other.count = 0;
                other.data = nullptr;
            }
            return *this;
        }
        ~Block() { release(); }
        // Frees the arrays of the heap; arrays of the store's dense pool go back through
        // CellStore::dropArrays (here they are only let go: the pool frees them with the store).
        void release() {
            if (capacity > 1 && !pooled()) delete[] data;
            capacity = 0;
            oneKind = 0;
            data = nullptr;
        }
        // A dense block's arrays from the pool are marked in oneKind, which only a block of
        // capacity 1 uses.
        bool pooled() const { return capacity == kDense && oneKind == kPooledMark; }

        bool dense() const { return capacity == kDense; }
        std::uint64_t* payloads() const {
            return capacity == 1 ? const_cast<std::uint64_t*>(&onePayload) : data;
        }
        std::uint8_t* rows() const {
            return capacity == 1 ? const_cast<std::uint8_t*>(&oneRow) : reinterpret_cast<std::uint8_t*>(data + capacity);
        }
        std::uint8_t* kinds() const {
            if (capacity == 1) return const_cast<std::uint8_t*>(&oneKind);
            return dense() ? reinterpret_cast<std::uint8_t*>(data + kBlockRows) : rows() + capacity;
        }
        // Position of row i in a sparse block: the first entry at or after it.
        int position(int i) const {
            const std::uint8_t* r = rows();
            return int(std::lower_bound(r, r + count, std::uint8_t(i)) - r);
        }
        CellKind get(int i, std::uint64_t& payload) const {
            if (dense()) {
                payload = data[i];
                return CellKind(kinds()[i]);
            }
            const int p = position(i);
            if (p == count || rows()[p] != i) return CellKind::Empty;
            payload = payloads()[p];
            return CellKind(kinds()[p]);
        }
        template <typename F>
        void forEach(int from, int to, F&& f) const {
            const std::uint64_t* pay = payloads();
            const std::uint8_t* kind = kinds();
            if (dense()) {
                for (int i = from; i <= to; ++i) {
                    if (kind[i] != std::uint8_t(CellKind::Empty)) f(i, CellKind(kind[i]), pay[i]);
                }
                return;
            }
            const std::uint8_t* r = rows();
            for (int p = position(from); p < count && r[p] <= to; ++p) f(int(r[p]), CellKind(kind[p]), pay[p]);
        }
        // Heap bytes of the block's arrays.
        std::size_t bytes() const { return capacity > 1 ? allocationWords(capacity) * sizeof(std::uint64_t) : 0; }
        static std::size_t allocationWords(int capacity) {
            if (capacity == kDense) return kBlockRows + kBlockRows / 8;
            return std::size_t(capacity) + (2 * std::size_t(capacity) + 7) / 8;
        }
    };
    struct Column {
        std::vector<Block> blocks;  // sorted by index
    };

    static constexpr int kFormulaChunk = 64;
    // The first chunks come from the heap, the rest from huge-page regions: a sheet of a few
    // formulas stays small, and one of many does not fault its chunks in page by page.
    static constexpr std::size_t kHeapChunks = 32;

    // The block of a row, or nullptr; a negative row has none (row / kBlockRows would say block 0).
    const Block* blockOfRow(int col, int row) const { return row < 0 ? nullptr : findBlock(col, row / kBlockRows); }
    const Block* findBlock(int col, int index) const {
        if (col < 0 || index < 0 || col >= int(columns_.size())) return nullptr;
        const std::vector<Block>& blocks = columns_[col].blocks;
        if (blocks.empty()) return nullptr;
        // Filled columns have consecutive blocks: try the place that assumes so first.
        const std::size_t guess = std::size_t(index - blocks.front().index);
        if (guess < blocks.size() && blocks[guess].index == index) return &blocks[guess];
        auto it = std::lower_bound(blocks.begin(), blocks.end(), index,
                                   [](const Block& b, int i) { return b.index < i; });
        return it != blocks.end() && it->index == index ? &*it : nullptr;
    }
    CellSlot view(CellKind kind, std::uint64_t payload, int row) const {
        CellSlot slot;
        slot.kind = kind;
        switch (kind) {
        case CellKind::Number: slot.number = std::bit_cast<double>(payload); break;
        case CellKind::Text:
            slot.text = QStringView(chars_.data() + (payload & 0xFFFFFFFFu), qsizetype(payload >> 32));
            break;
        case CellKind::Formula:
            slot.formula = formulaAt(payload);
            slot.store_ = this;
            slot.payload_ = payload;
            slot.row_ = row;
            break;
        case CellKind::Empty: break;
        }
        return slot;
    }
    // The formula cell of a payload (its low half).
    FormulaCell* formulaAt(std::uint64_t payload) const {
        const std::uint32_t index = std::uint32_t(payload);
        return &formulaChunks_[index / kFormulaChunk][index % kFormulaChunk];
    }
    friend struct CellSlot;
    // A formula payload's high half is the place of its text in chars_ (a header of two
    // characters, the length's halves, then the characters), or kSharedText | the index of the
    // shared text of its run in sharedTexts_.
    static constexpr std::uint32_t kSharedText = 0x80000000u;
    static constexpr std::uint32_t kFormulaHeader = 2;
    // Characters the buffer may hold: below 2^31, so that the place of a formula text never
    // looks like a shared one.
    static constexpr std::size_t kCharLimit = kSharedText - 1;
    static std::uint32_t textPlace(std::uint64_t payload) { return std::uint32_t(payload >> 32); }
    static std::uint64_t formulaPayload(std::uint64_t payload, std::uint32_t place) {
        return (payload & 0xFFFFFFFFu) | (std::uint64_t(place) << 32);
    }
    std::uint32_t headerLength(std::uint32_t offset) const {
        return std::uint32_t(chars_[offset]) | (std::uint32_t(chars_[offset + 1]) << 16);
    }
    // The text of a formula payload at a row.
    QStringView formulaTextAt(std::uint64_t payload, int row) const;
    // The payload of the formula cell at (col, row) in its block, or nullptr.
    std::uint64_t* formulaEntry(int col, int row);
    // A run of formula cells filled down: the text of its first cell (at anchorRow), the relative
    // row numbers in it (a slice of sharedNumbers_), and how many cells use it.
    struct SharedText {
        std::uint32_t offset = 0;
        std::int32_t anchorRow = 0;
        std::uint32_t firstNumber = 0;
        std::uint32_t numberCount = 0;
        std::uint32_t users = 0;
    };
    // A relative row number of a shared text and its value there.
    struct SharedNumber {
        std::uint32_t start = 0;
        std::uint32_t length = 0;
        std::int64_t value = 0;
    };
    QStringView anchorText(const SharedText& shared) const {
        return QStringView(chars_.data() + shared.offset + kFormulaHeader, qsizetype(headerLength(shared.offset)));
    }
    // Shares the text of the formula entry above with the one below it (at row), as
    // shareFormulaText does.
    bool shareEntries(std::uint64_t* above, std::uint64_t* own, int row,
                      const std::vector<RowNumberSpan>& aboveNumbers);
    // Writes the shared text's anchor moved down by `delta` rows into `out`.
    void writeMoved(QStringView anchor, const SharedNumber* numbers, std::size_t count, std::int64_t delta,
                    std::u16string& out) const;
    // True when `text` is the anchor moved down by `delta` rows.
    static bool readsAsMoved(QStringView anchor, const SharedNumber* numbers, std::size_t count, std::int64_t delta,
                             QStringView text);
    // Stores a formula text with its header; its place for the payload.
    std::uint32_t storeFormulaChars(QStringView text);
    // Lets go of the text of a formula payload: its characters become garbage, or the run has
    // one user fewer.
    void releaseFormulaText(std::uint64_t payload);
    // Gives every formula cell of the column from fromRow on that shares a text its own.
    void unshareFrom(int col, int fromRow);

    // The block's entry for row i, made if missing; sets kind/payload through the pointers.
    void entryForWrite(int col, int row, std::uint8_t*& kind, std::uint64_t*& payload);
    void removeEntry(int col, int row);
    // Rebuilds the block's arrays for a capacity (kDense for the dense form), keeping its cells.
    void reshape(Block& block, int capacity);
    // Gives a block's arrays back (to the pool when they came from it) and leaves it empty.
    void dropArrays(Block& block);
    void releasePayload(int col, int row, CellKind kind, std::uint64_t payload);
    // Empties a formula cell for reuse: its text is let go, its result text and error mark go.
    void resetFormula(int col, int row, std::uint64_t payload);
    void releaseResultText(FormulaCell& f);
    // A formula cell moved to another place: its parse, reads and error mark were of the old one.
    void forgetPlace(int col, int row, FormulaCell& f);
    std::uint64_t storeChars(QStringView text);
    void compactChars();
    std::uint32_t newFormula();
    void releaseFormulas();
    void maybeCompact() {
        if (garbageChars_ > 4096 && garbageChars_ * 2 > chars_.size()) compactChars();
    }

    std::vector<Column> columns_;
    std::size_t cellCount_ = 0;
    CharBuffer chars_;                                  // the characters of every text and formula text
    std::size_t garbageChars_ = 0;                      // characters of chars_ no cell uses any more
    std::vector<FormulaCell*> formulaChunks_;           // kFormulaChunk cells each
    HugePieces formulaPieces_;                          // the chunks after the first kHeapChunks
    HugePieces densePieces_;                            // dense blocks' arrays after the first kHeapDenseBlocks
    std::vector<std::uint64_t*> freeDense_;             // pooled arrays no block uses
    std::size_t heapDenseBlocks_ = 0;                   // dense arrays taken from the heap so far
    std::vector<std::uint32_t> freeFormulas_;           // formula indexes no cell uses
    std::size_t formulaCount_ = 0;                      // formula indexes handed out so far
    std::vector<QString> resultTexts_;                  // the text results of formula cells
    std::vector<std::uint32_t> freeResultTexts_;        // places of resultTexts_ no cell uses
    QHash<std::uint64_t, ErrorMark> errorMarks_;        // by column (high half) and row
    std::vector<SharedText> sharedTexts_;               // the texts of formulas filled down
    std::vector<std::uint32_t> freeSharedTexts_;        // places of sharedTexts_ no run uses
    std::vector<SharedNumber> sharedNumbers_;           // their relative row numbers
    std::size_t garbageNumbers_ = 0;                    // entries of sharedNumbers_ no run uses
    mutable std::u16string movedText_;                  // the last shared text written out for a reader
};

inline QStringView CellSlot::formulaText() const {
    return store_ ? store_->formulaTextAt(payload_, row_) : QStringView();
}

}  // namespace tabulon
