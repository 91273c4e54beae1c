#include "platform/cell_store.h"

#include "platform/number_text.h"

namespace tabulon {

QString CellStore::text(int col, int row) const {
    const CellSlot* slot = find(col, row);
    if (!slot) return QString();
    switch (slot->kind) {
    case CellKind::Number: return canonicalNumberText(slot->number);
    case CellKind::Text: return slot->text;
    case CellKind::Formula: return slot->formula->text;
    case CellKind::Empty: break;
    }
    return QString();
}

CellSlot* CellStore::slotForWrite(int col, int row) {
    if (col >= int(columns_.size())) columns_.resize(col + 1);
    Column& column = columns_[col];
    const int b = row / kBlockRows;
    if (b >= int(column.blocks.size())) column.blocks.resize(b + 1);
    if (!column.blocks[b]) column.blocks[b] = std::make_unique<Block>();
    return &column.blocks[b]->cells[row % kBlockRows];
}

void CellStore::setText(int col, int row, const QString& text) {
    if (col < 0 || row < 0) return;
    if (text.isEmpty()) {
        clearCell(col, row);
        return;
    }
    CellSlot* slot = slotForWrite(col, row);
    if (slot->kind == CellKind::Empty) {
        ++cellCount_;
        ++columns_[col].blocks[row / kBlockRows]->used;
    }
    double number = 0;
    if (text.startsWith(u'=')) {
        slot->number = 0;
        slot->text = QString();
        if (slot->kind == CellKind::Formula && slot->formula->text == text) return;
        slot->kind = CellKind::Formula;
        slot->formula = std::make_unique<FormulaCell>();
        slot->formula->text = text;
    } else if (readCanonicalNumber(text, number)) {
        slot->kind = CellKind::Number;
        slot->number = number;
        slot->text = QString();
        slot->formula.reset();
    } else {
        slot->kind = CellKind::Text;
        slot->number = 0;
        slot->text = text;
        slot->formula.reset();
    }
}

void CellStore::clearCell(int col, int row) {
    if (col < 0 || row < 0 || col >= int(columns_.size())) return;
    Column& column = columns_[col];
    const int b = row / kBlockRows;
    if (b >= int(column.blocks.size()) || !column.blocks[b]) return;
    CellSlot& slot = column.blocks[b]->cells[row % kBlockRows];
    if (slot.kind == CellKind::Empty) return;
    slot = CellSlot();
    --cellCount_;
    releaseIfEmpty(col, row);
}

void CellStore::releaseIfEmpty(int col, int row) {
    Column& column = columns_[col];
    const int b = row / kBlockRows;
    if (--column.blocks[b]->used > 0) return;
    column.blocks[b].reset();
    while (!column.blocks.empty() && !column.blocks.back()) column.blocks.pop_back();
    while (!columns_.empty() && columns_.back().blocks.empty()) columns_.pop_back();
}

void CellStore::clear() {
    columns_.clear();
    cellCount_ = 0;
}

int CellStore::rowLimit(int col) const {
    if (col < 0 || col >= int(columns_.size())) return 0;
    return int(columns_[col].blocks.size()) * kBlockRows;
}

std::size_t CellStore::memoryBytes() const {
    std::size_t bytes = columns_.capacity() * sizeof(Column);
    for (const Column& column : columns_) {
        bytes += column.blocks.capacity() * sizeof(std::unique_ptr<Block>);
        for (const auto& block : column.blocks) {
            if (!block) continue;
            bytes += sizeof(Block);
            for (const CellSlot& slot : block->cells) {
                if (slot.kind == CellKind::Text) bytes += 32 + std::size_t(slot.text.capacity()) * 2;
                if (slot.kind == CellKind::Formula) {
                    bytes += sizeof(FormulaCell) + 32 + std::size_t(slot.formula->text.capacity()) * 2;
                }
            }
        }
    }
    return bytes;
}

}  // namespace tabulon
