#include "platform/cell_store.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/number_text.h"

namespace tabulon {

namespace {

// Characters a QString keeps on the heap for its text, header included.
std::size_t stringBytes(const QString& s) {
    return s.capacity() > 0 ? 32 + std::size_t(s.capacity()) * 2 : 0;
}

std::uint64_t cellKey(int col, int row) { return (std::uint64_t(std::uint32_t(col)) << 32) | std::uint32_t(row); }

}  // namespace

CellStore::~CellStore() { releaseFormulas(); }

void CellStore::releaseFormulas() {
    for (std::size_t k = 0; k < formulaChunks_.size(); ++k) {
        std::destroy_n(formulaChunks_[k], kFormulaChunk);
        if (k < kHeapChunks) ::operator delete(formulaChunks_[k]);
    }
    std::vector<FormulaCell*>().swap(formulaChunks_);
    formulaPieces_.release();
}

QString CellStore::text(int col, int row) const {
    const CellRef cell = find(col, row);
    if (!cell) return QString();
    switch (cell->kind) {
    case CellKind::Number: return canonicalNumberText(cell->number);
    case CellKind::Text: return cell->text.toString();
    case CellKind::Formula: return cell->formulaText.toString();
    case CellKind::Empty: break;
    }
    return QString();
}

void CellStore::reshape(Block& block, int capacity) {
    // The cells are set aside first: the new arrays may take the place of the old ones.
    std::uint64_t payloads[kBlockRows];
    std::uint8_t rows[kBlockRows];
    std::uint8_t kinds[kBlockRows];
    int n = 0;
    block.forEach(0, kBlockRows - 1, [&](int i, CellKind kind, std::uint64_t payload) {
        payloads[n] = payload;
        rows[n] = std::uint8_t(i);
        kinds[n] = std::uint8_t(kind);
        ++n;
    });
    dropArrays(block);
    if (capacity == kDense && heapDenseBlocks_ >= kHeapDenseBlocks) {
        std::uint64_t* arrays = nullptr;
        if (!freeDense_.empty()) {
            arrays = freeDense_.back();
            freeDense_.pop_back();
        } else {
            arrays = static_cast<std::uint64_t*>(densePieces_.allocate());
        }
        std::fill_n(arrays, Block::allocationWords(kDense), 0);  // kinds Empty
        block.data = arrays;
        block.oneKind = kPooledMark;
    } else if (capacity > 1) {
        if (capacity == kDense) ++heapDenseBlocks_;
        block.data = new std::uint64_t[Block::allocationWords(capacity)]();  // zeroed: kinds Empty
    }
    block.capacity = std::uint8_t(capacity);
    if (capacity == kDense) {
        for (int k = 0; k < n; ++k) {
            block.data[rows[k]] = payloads[k];
            block.kinds()[rows[k]] = kinds[k];
        }
    } else {
        std::copy_n(payloads, n, block.payloads());
        std::copy_n(rows, n, block.rows());
        std::copy_n(kinds, n, block.kinds());
    }
}

void CellStore::dropArrays(Block& block) {
    if (block.pooled()) {
        freeDense_.push_back(block.data);
        block.capacity = 0;
        block.oneKind = 0;
        block.data = nullptr;
        return;
    }
    block.release();
}

void CellStore::entryForWrite(int col, int row, std::uint8_t*& kind, std::uint64_t*& payload) {
    if (col >= int(columns_.size())) columns_.resize(std::size_t(col) + 1);
    std::vector<Block>& blocks = columns_[col].blocks;
    const int index = row / kBlockRows;
    const int i = row % kBlockRows;
    auto it = blocks.end();
    if (blocks.empty() || blocks.back().index < index) {
        // A block that follows a full one (a column filled row after row) starts dense, rather
        // than growing through every size of list on the way.
        const bool followsFull = !blocks.empty() && blocks.back().index == index - 1 && blocks.back().dense() &&
                                 blocks.back().count == kBlockRows;
        blocks.emplace_back();
        it = blocks.end() - 1;
        it->index = index;
        if (followsFull) reshape(*it, kDense);
    } else {
        it = std::lower_bound(blocks.begin(), blocks.end(), index, [](const Block& b, int x) { return b.index < x; });
        if (it->index != index) {
            it = blocks.emplace(it);
            it->index = index;
        }
    }
    Block& block = *it;
    if (!block.dense()) {
        int p = block.count == 0 ? 0 : block.position(i);
        if (p < block.count && block.rows()[p] == i) {
            kind = block.kinds() + p;
            payload = block.payloads() + p;
            return;
        }
        if (block.count == block.capacity) {
            if (block.count >= kSparseMax) {
                reshape(block, kDense);
            } else {
                reshape(block, std::min<int>(kSparseMax, std::max<int>(1, block.capacity * 2)));
            }
        }
        if (!block.dense()) {
            std::uint64_t* pay = block.payloads();
            std::uint8_t* rows = block.rows();
            std::uint8_t* kinds = block.kinds();
            const int tail = block.count - p;
            std::memmove(pay + p + 1, pay + p, std::size_t(tail) * sizeof(std::uint64_t));
            std::memmove(rows + p + 1, rows + p, std::size_t(tail));
            std::memmove(kinds + p + 1, kinds + p, std::size_t(tail));
            pay[p] = 0;
            rows[p] = std::uint8_t(i);
            kinds[p] = std::uint8_t(CellKind::Empty);
            ++block.count;
            ++cellCount_;
            kind = kinds + p;
            payload = pay + p;
            return;
        }
    }
    kind = block.kinds() + i;
    payload = block.payloads() + i;
    if (*kind == std::uint8_t(CellKind::Empty)) {
        ++block.count;
        ++cellCount_;
    }
}

void CellStore::releasePayload(int col, int row, CellKind kind, std::uint64_t payload) {
    if (kind == CellKind::Text) {
        garbageChars_ += std::size_t(payload >> 32);
    } else if (kind == CellKind::Formula) {
        resetFormula(col, row, *formulaAt(payload));
        freeFormulas_.push_back(std::uint32_t(payload));
    }
}

void CellStore::resetFormula(int col, int row, FormulaCell& f) {
    garbageChars_ += f.textLength_;
    releaseResultText(f);
    if (f.hasErrorMark) errorMarks_.remove(cellKey(col, row));
    f = FormulaCell();
}

void CellStore::releaseResultText(FormulaCell& f) {
    if (f.valueType_ != CellValue::Type::Text) return;
    resultTexts_[std::size_t(f.value_)] = QString();
    freeResultTexts_.push_back(std::uint32_t(f.value_));
    f.valueType_ = CellValue::Type::Empty;
    f.value_ = 0;
}

void CellStore::setFormulaValue(FormulaCell& f, const CellValue& value) {
    if (!value.isText()) {
        releaseResultText(f);
        f.valueType_ = value.type();
        f.value_ = value.isEmpty() ? 0 : std::bit_cast<std::uint64_t>(value.toDouble());
        return;
    }
    if (f.valueType_ != CellValue::Type::Text) {
        std::uint32_t index = 0;
        if (!freeResultTexts_.empty()) {
            index = freeResultTexts_.back();
            freeResultTexts_.pop_back();
        } else {
            index = std::uint32_t(resultTexts_.size());
            resultTexts_.emplace_back();
        }
        f.valueType_ = CellValue::Type::Text;
        f.value_ = index;
    }
    resultTexts_[std::size_t(f.value_)] = value.toText();
}

ErrorMark CellStore::errorMark(int col, int row) const {
    const FormulaCell* f = formula(col, row);
    return f && f->hasErrorMark ? errorMarks_.value(cellKey(col, row)) : ErrorMark();
}

void CellStore::setErrorMark(int col, int row, ErrorMark mark) {
    FormulaCell* f = formula(col, row);
    if (!f) return;
    if (mark.position == 0 && mark.length == 0) {
        if (f->hasErrorMark) errorMarks_.remove(cellKey(col, row));
        f->hasErrorMark = false;
        return;
    }
    errorMarks_.insert(cellKey(col, row), mark);
    f->hasErrorMark = true;
}

void CellStore::forgetParses() {
    for (std::size_t k = 0; k < formulaCount_; ++k) formulaAt(k)->parseId = 0;
}

std::uint64_t CellStore::storeChars(QStringView text) {
    const std::size_t length = std::size_t(text.size());
    constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
    if (chars_.size() + length > kLimit && garbageChars_ > 0) compactChars();
    if (chars_.size() + length > kLimit) throw std::length_error("too much text in one sheet");
    const std::uint64_t offset = chars_.size();
    const auto* begin = reinterpret_cast<const char16_t*>(text.utf16());
    chars_.insert(chars_.end(), begin, begin + length);
    return offset | (std::uint64_t(length) << 32);
}

void CellStore::compactChars() {
    CharBuffer kept;
    kept.reserve(chars_.size() - garbageChars_);
    for (Column& column : columns_) {
        for (Block& block : column.blocks) {
            std::uint64_t* pay = block.payloads();
            const std::uint8_t* kinds = block.kinds();
            const int n = block.dense() ? kBlockRows : block.count;
            for (int k = 0; k < n; ++k) {
                if (kinds[k] != std::uint8_t(CellKind::Text)) continue;
                const std::size_t offset = pay[k] & 0xFFFFFFFFu;
                const std::size_t length = pay[k] >> 32;
                const std::uint64_t moved = kept.size();
                kept.insert(kept.end(), chars_.begin() + std::ptrdiff_t(offset),
                            chars_.begin() + std::ptrdiff_t(offset + length));
                pay[k] = moved | (std::uint64_t(length) << 32);
            }
        }
    }
    for (std::size_t k = 0; k < formulaCount_; ++k) {
        FormulaCell& f = *formulaAt(k);
        if (f.textLength_ == 0) continue;  // a free place
        const std::uint64_t moved = kept.size();
        kept.insert(kept.end(), chars_.begin() + std::ptrdiff_t(f.textOffset_),
                    chars_.begin() + std::ptrdiff_t(f.textOffset_ + f.textLength_));
        f.textOffset_ = std::uint32_t(moved);
    }
    chars_.swap(kept);
    garbageChars_ = 0;
}

std::uint32_t CellStore::newFormula() {
    if (!freeFormulas_.empty()) {
        const std::uint32_t index = freeFormulas_.back();
        freeFormulas_.pop_back();
        return index;
    }
    if (formulaCount_ == formulaChunks_.size() * kFormulaChunk) {
        if (formulaCount_ >= std::numeric_limits<std::uint32_t>::max() - kFormulaChunk) {
            throw std::length_error("too many formulas in one sheet");
        }
        // Room first, so that the push below cannot fail with the chunk allocated; doubled, so that
        // the list is not copied for every chunk.
        if (formulaChunks_.size() == formulaChunks_.capacity()) {
            formulaChunks_.reserve(std::max<std::size_t>(16, formulaChunks_.capacity() * 2));
        }
        void* place = formulaChunks_.size() < kHeapChunks ? ::operator new(kFormulaChunk * sizeof(FormulaCell))
                                                          : formulaPieces_.allocate();
        std::uninitialized_value_construct_n(static_cast<FormulaCell*>(place), kFormulaChunk);
        formulaChunks_.push_back(static_cast<FormulaCell*>(place));
    }
    return std::uint32_t(formulaCount_++);
}

void CellStore::setFormulaText(FormulaCell& f, QStringView text) {
    const std::uint64_t place = storeChars(text);
    f.textOffset_ = std::uint32_t(place);
    f.textLength_ = std::uint32_t(place >> 32);
}

void CellStore::setText(int col, int row, const QString& text) {
    if (col < 0 || row < 0) return;
    if (text.isEmpty()) {
        clearCell(col, row);
        return;
    }
    std::uint8_t* kind = nullptr;
    std::uint64_t* payload = nullptr;
    entryForWrite(col, row, kind, payload);
    const CellKind old = CellKind(*kind);
    double number = 0;
    if (text.startsWith(u'=')) {
        if (old == CellKind::Formula) {
            FormulaCell* f = formulaAt(*payload);
            if (formulaText(*f) == text) return;
            resetFormula(col, row, *f);
            setFormulaText(*f, text);
            maybeCompact();
            return;
        }
        releasePayload(col, row, old, *payload);
        *kind = std::uint8_t(CellKind::Empty);  // not a text while the characters may move
        const std::uint32_t index = newFormula();
        setFormulaText(*formulaAt(index), text);
        *kind = std::uint8_t(CellKind::Formula);
        *payload = index;
    } else if (readCanonicalNumber(text, number)) {
        releasePayload(col, row, old, *payload);
        *kind = std::uint8_t(CellKind::Number);
        *payload = std::bit_cast<std::uint64_t>(number);
    } else if (old == CellKind::Text && std::size_t(text.size()) <= (*payload >> 32)) {
        // No longer than the text it replaces: written over it in place.
        const std::size_t offset = *payload & 0xFFFFFFFFu;
        const std::size_t length = std::size_t(text.size());
        std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), length, chars_.begin() + std::ptrdiff_t(offset));
        garbageChars_ += (*payload >> 32) - length;
        *payload = offset | (std::uint64_t(length) << 32);
    } else {
        releasePayload(col, row, old, *payload);
        *kind = std::uint8_t(CellKind::Empty);  // not a text while the characters may move
        const std::uint64_t place = storeChars(text);
        *kind = std::uint8_t(CellKind::Text);
        *payload = place;
    }
    maybeCompact();
}

void CellStore::shiftRows(int col, int fromRow, int by) {
    if (col < 0 || col >= int(columns_.size()) || by == 0 || fromRow < 0 || fromRow + by < 0) return;
    std::vector<Block>& blocks = columns_[col].blocks;
    const int firstIndex = fromRow / kBlockRows;
    auto first = std::lower_bound(blocks.begin(), blocks.end(), firstIndex,
                                  [](const Block& b, int x) { return b.index < x; });
    if (first == blocks.end()) return;
    struct Entry {
        int row;
        std::uint8_t kind;
        std::uint64_t payload;
    };
    std::vector<Entry> moved;
    for (auto b = first; b != blocks.end(); ++b) {
        const int base = b->index * kBlockRows;
        b->forEach(std::max(fromRow - base, 0), kBlockRows - 1, [&](int i, CellKind kind, std::uint64_t payload) {
            moved.push_back({base + i, std::uint8_t(kind), payload});
        });
    }
    if (moved.empty()) return;
    // Take the entries out without releasing what they hold: a partly moved first block loses its
    // rows from fromRow on, the blocks after it go whole.
    auto keepUpTo = first;
    if (first->index == firstIndex && fromRow % kBlockRows != 0) {
        Block& block = *first;
        const int from = fromRow % kBlockRows;
        if (block.dense()) {
            for (int i = from; i < kBlockRows; ++i) {
                if (block.kinds()[i] == std::uint8_t(CellKind::Empty)) continue;
                block.kinds()[i] = std::uint8_t(CellKind::Empty);
                block.payloads()[i] = 0;
                --block.count;
            }
            if (block.count <= kSparseMin) reshape(block, 2 * kSparseMin);
        } else {
            block.count = std::uint8_t(block.position(from));
        }
        keepUpTo = block.count > 0 ? first + 1 : first;
    }
    cellCount_ -= moved.size();
    for (auto b = keepUpTo; b != blocks.end(); ++b) dropArrays(*b);
    blocks.erase(keepUpTo, blocks.end());
    auto forget = [&](const Entry& e) {
        if (e.kind == std::uint8_t(CellKind::Formula)) forgetPlace(col, e.row, *formulaAt(e.payload));
    };
    // Entries are in row order: those that land in a kept block go in one by one, every block
    // after the kept ones is built whole.
    const int lastKept = blocks.empty() ? -1 : blocks.back().index;
    std::size_t k = 0;
    for (; k < moved.size() && (moved[k].row + by) / kBlockRows <= lastKept; ++k) {
        forget(moved[k]);
        std::uint8_t* kind = nullptr;
        std::uint64_t* payload = nullptr;
        entryForWrite(col, moved[k].row + by, kind, payload);
        *kind = moved[k].kind;
        *payload = moved[k].payload;
    }
    while (k < moved.size()) {
        const int index = (moved[k].row + by) / kBlockRows;
        std::size_t end = k;
        while (end < moved.size() && (moved[end].row + by) / kBlockRows == index) forget(moved[end++]);
        const int n = int(end - k);
        Block& block = blocks.emplace_back();
        block.index = index;
        reshape(block, n > kSparseMax ? kDense : n);
        for (int j = 0; j < n; ++j) {
            const Entry& e = moved[k + std::size_t(j)];
            const int i = (e.row + by) % kBlockRows;
            if (block.dense()) {
                block.payloads()[i] = e.payload;
                block.kinds()[i] = e.kind;
            } else {
                block.payloads()[j] = e.payload;
                block.rows()[j] = std::uint8_t(i);
                block.kinds()[j] = e.kind;
            }
        }
        block.count = std::uint8_t(n);
        cellCount_ += std::size_t(n);
        k = end;
    }
}

void CellStore::forgetPlace(int col, int row, FormulaCell& f) {
    if (f.hasErrorMark) errorMarks_.remove(cellKey(col, row));
    f.hasErrorMark = false;
    f.parseId = 0;
    f.readsStart = 0;
    f.readsCount = 0;
    f.recalcFlags = 0;
    f.calculated = false;
}

void CellStore::shiftColumns(int fromCol, int by) {
    const int size = int(columns_.size());
    if (fromCol < 0 || by == 0 || fromCol + by < 0 || fromCol >= size) return;
    for (int c = fromCol; c < size; ++c) {
        for (const Block& block : columns_[c].blocks) {
            block.forEach(0, kBlockRows - 1, [&](int i, CellKind kind, std::uint64_t payload) {
                if (kind == CellKind::Formula) forgetPlace(c, block.index * kBlockRows + i, *formulaAt(payload));
            });
        }
    }
    if (by > 0) {
        columns_.resize(std::size_t(size + by));
        std::move_backward(columns_.begin() + fromCol, columns_.begin() + size, columns_.end());
    } else {
        std::move(columns_.begin() + fromCol, columns_.end(), columns_.begin() + fromCol + by);
    }
    // The places left behind hold nothing.
    const int emptyFrom = by > 0 ? fromCol : size + by;
    const int emptyTo = by > 0 ? fromCol + by : size;
    for (int c = emptyFrom; c < emptyTo; ++c) columns_[std::size_t(c)].blocks.clear();
}

void CellStore::clearCell(int col, int row) {
    if (col < 0 || row < 0 || col >= int(columns_.size())) return;
    std::vector<Block>& blocks = columns_[col].blocks;
    const int index = row / kBlockRows;
    const int i = row % kBlockRows;
    auto it = std::lower_bound(blocks.begin(), blocks.end(), index, [](const Block& b, int x) { return b.index < x; });
    if (it == blocks.end() || it->index != index) return;
    Block& block = *it;
    if (block.dense()) {
        std::uint8_t& kind = block.kinds()[i];
        if (kind == std::uint8_t(CellKind::Empty)) return;
        releasePayload(col, row, CellKind(kind), block.payloads()[i]);
        kind = std::uint8_t(CellKind::Empty);
        block.payloads()[i] = 0;
        --block.count;
        if (block.count <= kSparseMin) reshape(block, 2 * kSparseMin);
    } else {
        const int p = block.position(i);
        if (p == block.count || block.rows()[p] != i) return;
        releasePayload(col, row, CellKind(block.kinds()[p]), block.payloads()[p]);
        const int tail = block.count - p - 1;
        std::memmove(block.payloads() + p, block.payloads() + p + 1, std::size_t(tail) * sizeof(std::uint64_t));
        std::memmove(block.rows() + p, block.rows() + p + 1, std::size_t(tail));
        std::memmove(block.kinds() + p, block.kinds() + p + 1, std::size_t(tail));
        --block.count;
        if (block.count > 0 && block.capacity > 4 && block.count * 4 <= block.capacity) {
            reshape(block, block.capacity / 2);
        }
    }
    --cellCount_;
    if (block.count == 0) {
        dropArrays(block);
        blocks.erase(it);
        if (blocks.empty()) std::vector<Block>().swap(blocks);
        while (!columns_.empty() && columns_.back().blocks.empty()) columns_.pop_back();
    }
    if (cellCount_ == 0) {
        clear();
        return;
    }
    maybeCompact();
}

void CellStore::clear() {
    std::vector<Column>().swap(columns_);
    std::vector<std::uint64_t*>().swap(freeDense_);
    densePieces_.release();
    heapDenseBlocks_ = 0;
    cellCount_ = 0;
    CharBuffer().swap(chars_);
    garbageChars_ = 0;
    releaseFormulas();
    std::vector<std::uint32_t>().swap(freeFormulas_);
    formulaCount_ = 0;
    std::vector<QString>().swap(resultTexts_);
    std::vector<std::uint32_t>().swap(freeResultTexts_);
    errorMarks_ = QHash<std::uint64_t, ErrorMark>();
}

int CellStore::rowLimit(int col) const {
    if (col < 0 || col >= int(columns_.size()) || columns_[col].blocks.empty()) return 0;
    return (columns_[col].blocks.back().index + 1) * kBlockRows;
}

int CellStore::lastRowIn(int col, int top, int bottom) const {
    if (col < 0 || col >= int(columns_.size())) return -1;
    top = std::max(top, 0);
    if (bottom < top) return -1;
    const std::vector<Block>& blocks = columns_[col].blocks;
    auto it = std::upper_bound(blocks.begin(), blocks.end(), bottom / kBlockRows,
                               [](int x, const Block& b) { return x < b.index; });
    while (it != blocks.begin()) {
        --it;
        const int base = it->index * kBlockRows;
        if (base + kBlockRows <= top) break;
        int last = -1;
        it->forEach(std::max(top - base, 0), std::min(bottom - base, kBlockRows - 1),
                    [&](int i, CellKind, std::uint64_t) { last = base + i; });
        if (last >= 0) return last;
    }
    return -1;
}

std::size_t CellStore::memoryBytes() const {
    std::size_t bytes = columns_.capacity() * sizeof(Column);
    for (const Column& column : columns_) {
        bytes += column.blocks.capacity() * sizeof(Block);
        for (const Block& block : column.blocks) bytes += block.bytes();
    }
    bytes += freeDense_.size() * Block::allocationWords(kDense) * sizeof(std::uint64_t);  // pooled, kept for reuse
    bytes += freeDense_.capacity() * sizeof(freeDense_[0]);
    bytes += chars_.capacity() * sizeof(char16_t);
    bytes += formulaChunks_.capacity() * sizeof(formulaChunks_[0]);
    bytes += formulaChunks_.size() * kFormulaChunk * sizeof(FormulaCell);
    bytes += freeFormulas_.capacity() * sizeof(std::uint32_t);
    bytes += resultTexts_.capacity() * sizeof(QString) + freeResultTexts_.capacity() * sizeof(std::uint32_t);
    for (const QString& text : resultTexts_) bytes += stringBytes(text);
    // A hash node and its share of the bucket table.
    bytes += std::size_t(errorMarks_.capacity()) * (sizeof(std::uint64_t) + sizeof(ErrorMark) + 8);
    return bytes;
}

}  // namespace tabulon
