#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "platform/cell_value.h"

namespace tabulon {

struct ParsedFormula;  // the formula engine's parsed form of a formula text

// The calculation record of a formula cell.
struct CalcRecord {
    bool calculated = false;
    std::int32_t errorPosition = 0;  // 1-based position of the first error in the formula, 0 = none
    std::int32_t errorLength = 0;    // characters to mark, 0 = none
    CellValue value;                 // empty until first calculated

    bool hasError() const { return errorLength != 0; }
};

// What a formula cell keeps beside its text.
struct FormulaCell {
    QString text;                                  // the whole raw text, "=" included
    bool hasRecord = false;
    CalcRecord record;
    std::shared_ptr<const ParsedFormula> parsed;   // cached parse; shared between equal texts
    std::int32_t parsedCol = -1;                   // the position parsed was looked up for: a parse
    std::int32_t parsedRow = -1;                   // shared by relative position is only valid there
    std::uint32_t readsStart = 0;                  // what its last evaluation read: a slice of the grid's list
    std::uint32_t readsCount = 0;
    std::uint8_t recalcFlags = 0;                  // FormulaCell::kStale ... during and between recalculations

    static constexpr std::uint8_t kStale = 1;        // to be recalculated; not to be read before it is
    static constexpr std::uint8_t kInProgress = 2;   // being recalculated (a cycle reads its text)
    static constexpr std::uint8_t kVolatile = 4;     // called a volatile function last time
    static constexpr std::uint8_t kReadsOtherSheets = 8;
    static constexpr std::uint8_t kAffected = 16;    // found to depend on an edit, while that is worked out
};

enum class CellKind : std::uint8_t { Empty, Number, Text, Formula };

// One cell. A text that is exactly the shortest fixed form of a double is kept
// as that double: it reads back as the same text, and costs no string.
struct CellSlot {
    CellKind kind = CellKind::Empty;
    double number = 0.0;
    QString text;
    std::unique_ptr<FormulaCell> formula;
};

// Sparse store of raw cell texts by column and row. Columns are split into
// blocks of rows that are allocated only when a cell in them is written, so the
// cost follows the cells that hold something, not the size of the grid.
class CellStore {
public:
    static constexpr int kBlockRows = 128;

    CellStore() = default;
    CellStore(const CellStore&) = delete;
    CellStore& operator=(const CellStore&) = delete;

    // The raw text of a cell; empty for an empty or unallocated cell.
    QString text(int col, int row) const;
    // Stores a raw text; the empty text empties the cell.
    void setText(int col, int row, const QString& text);
    void clearCell(int col, int row);
    void clear();

    // The cell, or nullptr when it is empty. Valid until the store is next changed.
    const CellSlot* find(int col, int row) const {
        if (col < 0 || row < 0 || col >= int(columns_.size())) return nullptr;
        const Column& column = columns_[col];
        const int b = row / kBlockRows;
        if (b >= int(column.blocks.size()) || !column.blocks[b]) return nullptr;
        const CellSlot& slot = column.blocks[b]->cells[row % kBlockRows];
        return slot.kind == CellKind::Empty ? nullptr : &slot;
    }
    // The slots of one block of a column (kBlockRows rows from block * kBlockRows), or nullptr.
    const CellSlot* blockSlots(int col, int block) const {
        if (col < 0 || col >= int(columns_.size()) || block < 0) return nullptr;
        const Column& column = columns_[col];
        if (block >= int(column.blocks.size()) || !column.blocks[block]) return nullptr;
        return column.blocks[block]->cells.data();
    }
    FormulaCell* formula(int col, int row) {
        const CellSlot* slot = find(col, row);
        return slot && slot->kind == CellKind::Formula ? slot->formula.get() : nullptr;
    }
    const FormulaCell* formula(int col, int row) const {
        const CellSlot* slot = find(col, row);
        return slot && slot->kind == CellKind::Formula ? slot->formula.get() : nullptr;
    }

    std::size_t cellCount() const { return cellCount_; }
    // Columns at or beyond this index hold nothing.
    int columnLimit() const { return int(columns_.size()); }
    // Rows at or beyond this index hold nothing in the column.
    int rowLimit(int col) const;
    // Bytes held by the store: slots, blocks and the heap parts of texts and formulas.
    std::size_t memoryBytes() const;

    // Visits every non-empty cell of a column, top to bottom: f(row, const CellSlot&).
    template <typename F>
    void forEachInColumn(int col, F&& f) const {
        if (col < 0 || col >= int(columns_.size())) return;
        const Column& column = columns_[col];
        for (std::size_t b = 0; b < column.blocks.size(); ++b) {
            const Block* block = column.blocks[b].get();
            if (!block) continue;
            for (int i = 0; i < kBlockRows; ++i) {
                const CellSlot& slot = block->cells[i];
                if (slot.kind != CellKind::Empty) f(int(b) * kBlockRows + i, slot);
            }
        }
    }
    // Visits the non-empty cells of a rectangle, column by column, top to bottom:
    // f(col, row, const CellSlot&). The cost follows the blocks allocated in it, not its size.
    template <typename F>
    void forEachInRect(int left, int top, int right, int bottom, F&& f) const {
        left = left < 0 ? 0 : left;
        top = top < 0 ? 0 : top;
        if (right >= int(columns_.size())) right = int(columns_.size()) - 1;
        for (int c = left; c <= right; ++c) {
            const Column& column = columns_[c];
            const int lastBlock = std::min(bottom / kBlockRows, int(column.blocks.size()) - 1);
            for (int b = top / kBlockRows; b <= lastBlock; ++b) {
                const Block* block = column.blocks[b].get();
                if (!block) continue;
                const int from = std::max(top, b * kBlockRows);
                const int to = std::min(bottom, b * kBlockRows + kBlockRows - 1);
                for (int r = from; r <= to; ++r) {
                    const CellSlot& slot = block->cells[r % kBlockRows];
                    if (slot.kind != CellKind::Empty) f(c, r, slot);
                }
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
    struct Block {
        std::array<CellSlot, kBlockRows> cells;
        int used = 0;
    };
    struct Column {
        std::vector<std::unique_ptr<Block>> blocks;
    };

    CellSlot* slotForWrite(int col, int row);
    void releaseIfEmpty(int col, int row);

    std::vector<Column> columns_;
    std::size_t cellCount_ = 0;
};

}  // namespace tabulon
