/*
 * Stores a sheet's cells column by column. Each column keeps a vector of blocks sorted by index,
 * and each block covers kBlockRows rows as either sparse row-sorted arrays or a dense array
 * indexed by row. A cell's 64-bit payload holds a number's bits, a text's offset and length in the
 * shared chars_ buffer, or a formula index plus the place of its text. Released characters are
 * counted as garbage and squeezed out by compactChars, which rewrites every payload. Formula texts
 * of adjacent rows that differ only in row numbers can share one anchor text and be rebuilt per
 * row.
 */
#include "platform/cell_store.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/grid_limits.h"
#include "platform/number_text.h"

namespace tabulon {

namespace {

// Characters a QString keeps on the heap for its text, header included.
std::size_t stringBytes(const QString& s) {
    // 32 bytes of header plus two bytes per unit of capacity, so capacity 10 counts 52 bytes.
    return s.capacity() > 0 ? 32 + std::size_t(s.capacity()) * 2 : 0;
}

// The digits of a row number, written backwards from `end`; their start.
char16_t* writeRowNumber(std::int64_t value, char16_t* end) {
    // Negative values are written as 0.
    auto n = std::uint64_t(std::max<std::int64_t>(0, value));
    // do-while writes at least one digit. For 123 the digits '3', '2', '1' go backwards from end,
    // and the pointer to '1' is returned.
    do {
        *--end = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n != 0);
    return end;
}

// Column in the high 32 bits, row in the low: col 2, row 5 gives 0x0000000200000005. This is the
// key of errorMarks_.
std::uint64_t cellKey(int col, int row) { return (std::uint64_t(std::uint32_t(col)) << 32) | std::uint32_t(row); }

}  // namespace

// The formula chunks are raw memory holding constructed cells, so they are destroyed here by hand.
CellStore::~CellStore() { releaseFormulas(); }

void CellStore::releaseFormulas() {
    for (std::size_t k = 0; k < formulaChunks_.size(); ++k) {
        // Each chunk is destroyed whole, free slots included, since every chunk was
        // value-constructed in full.
        std::destroy_n(formulaChunks_[k], kFormulaChunk);
        // The first kHeapChunks chunks came from operator new. The later ones belong to
        // formulaPieces_ and are released with it below.
        if (k < kHeapChunks) ::operator delete(formulaChunks_[k]);
    }
    // Swapping with an empty vector returns its capacity as well.
    std::vector<FormulaCell*>().swap(formulaChunks_);
    formulaPieces_.release();
}

QString CellStore::text(int col, int row) const {
    const CellRef cell = find(col, row);
    if (!cell) return QString();
    switch (cell->kind) {
    // Numbers are written back in their canonical form, so a text read as a number does not come
    // back exactly as typed.
    case CellKind::Number: return canonicalNumberText(cell->number);
    case CellKind::Text: return cell->text.toString();
    case CellKind::Formula: return cell->formulaText().toString();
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
    // The first kHeapDenseBlocks dense blocks get their own heap arrays. Beyond that, dense arrays
    // come from the pool, reusing freed ones before allocating new pieces.
    if (capacity == kDense && heapDenseBlocks_ >= kHeapDenseBlocks) {
        std::uint64_t* arrays = nullptr;
        if (!freeDense_.empty()) {
            arrays = freeDense_.back();
            freeDense_.pop_back();
        } else {
            arrays = static_cast<std::uint64_t*>(densePieces_.allocate());
        }
        // Reused pool arrays still hold an earlier block's cells, so they are zeroed.
        std::fill_n(arrays, Block::allocationWords(kDense), 0);  // kinds Empty
        block.data = arrays;
        // Marks the arrays as pool-owned, so dropArrays returns them to freeDense_ instead of
        // freeing them.
        block.oneKind = kPooledMark;
    } else if (capacity > 1) {
        if (capacity == kDense) ++heapDenseBlocks_;
        block.data = new std::uint64_t[Block::allocationWords(capacity)]();  // zeroed: kinds Empty
    }
    block.capacity = std::uint8_t(capacity);
    // Dense arrays put each cell at its own row. Sparse arrays take the cells in the order forEach
    // gave them. count is left unchanged: the cells are the same ones.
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
    // Pooled arrays are kept in freeDense_ for the next dense block, not freed.
    if (block.pooled()) {
        freeDense_.push_back(block.data);
        block.capacity = 0;
        block.oneKind = 0;
        block.data = nullptr;
        return;
    }
    block.release();
}

// Returns the kind and payload slots for a cell, creating the column, block and slot as needed. A
// new slot has kind Empty and payload 0 and is already counted in count and cellCount_, so the
// caller must fill it. Resizing columns_ or inserting blocks invalidates any pointers from earlier
// calls.
void CellStore::entryForWrite(int col, int row, std::uint8_t*& kind, std::uint64_t*& payload) {
    if (col >= int(columns_.size())) columns_.resize(std::size_t(col) + 1);
    std::vector<Block>& blocks = columns_[col].blocks;
    const int index = row / kBlockRows;
    const int i = row % kBlockRows;
    auto it = blocks.end();
    // Writing past the last block only appends, which keeps the blocks sorted without a search.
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
        // Otherwise finds the block by binary search and inserts one at its sorted place if it is
        // missing.
        it = std::lower_bound(blocks.begin(), blocks.end(), index, [](const Block& b, int x) { return b.index < x; });
        if (it->index != index) {
            it = blocks.emplace(it);
            it->index = index;
        }
    }
    Block& block = *it;
    if (!block.dense()) {
        // position gives the place where row i is or would go. An empty block is not searched.
        int p = block.count == 0 ? 0 : block.position(i);
        if (p < block.count && block.rows()[p] == i) {
            kind = block.kinds() + p;
            payload = block.payloads() + p;
            return;
        }
        // A full sparse block grows by doubling, 0 to 1 to 2 to 4 and so on up to kSparseMax. A
        // full block already at kSparseMax becomes dense.
        if (block.count == block.capacity) {
            if (block.count >= kSparseMax) {
                reshape(block, kDense);
            } else {
                reshape(block, std::min<int>(kSparseMax, std::max<int>(1, block.capacity * 2)));
            }
        }
        // If the reshape made the block dense, control falls to the dense path below.
        if (!block.dense()) {
            std::uint64_t* pay = block.payloads();
            std::uint8_t* rows = block.rows();
            std::uint8_t* kinds = block.kinds();
            const int tail = block.count - p;
            // Shifts the entries at and after p up by one in all three parallel arrays, keeping
            // rows sorted.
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
    // A dense slot is new only while its kind is Empty; only then is it counted.
    if (*kind == std::uint8_t(CellKind::Empty)) {
        ++block.count;
        ++cellCount_;
    }
}

void CellStore::releasePayload(int col, int row, CellKind kind, std::uint64_t payload) {
    if (kind == CellKind::Text) {
        // The high 32 bits hold the text length. Its characters stay in chars_ as garbage until
        // compaction.
        garbageChars_ += std::size_t(payload >> 32);
    } else if (kind == CellKind::Formula) {
        resetFormula(col, row, payload);
        // The formula index goes on the free list for newFormula to reuse.
        freeFormulas_.push_back(std::uint32_t(payload));
    }
}

// Releases everything a formula holds (text, text result, error mark) and returns the cell to its
// default state. The caller decides whether the index is reused or freed.
void CellStore::resetFormula(int col, int row, std::uint64_t payload) {
    releaseFormulaText(payload);
    FormulaCell& f = *formulaAt(payload);
    releaseResultText(f);
    if (f.hasErrorMark) errorMarks_.remove(cellKey(col, row));
    f = FormulaCell();
}

void CellStore::releaseFormulaText(std::uint64_t payload) {
    const std::uint32_t place = textPlace(payload);
    if (!(place & kSharedText)) {
        // An own text counts its header and characters as garbage. headerLength reads the length
        // stored ahead of the text.
        garbageChars_ += kFormulaHeader + headerLength(place);
        return;
    }
    SharedText& shared = sharedTexts_[place & ~kSharedText];
    // A shared text is freed only by its last user. Its characters and row numbers then become
    // garbage, and the slot is recycled.
    if (--shared.users > 0) return;
    garbageChars_ += kFormulaHeader + headerLength(shared.offset);
    garbageNumbers_ += shared.numberCount;
    shared = SharedText();
    freeSharedTexts_.push_back(place & ~kSharedText);
}

void CellStore::releaseResultText(FormulaCell& f) {
    // Text results live in resultTexts_ at the index the cell's value holds. Other result types
    // own nothing.
    if (f.valueType() != CellValue::Type::Text) return;
    resultTexts_[std::size_t(f.value())] = QString();
    freeResultTexts_.push_back(std::uint32_t(f.value()));
    f.valueType_ = std::uint8_t(CellValue::Type::Empty);
    f.setValue(0);
}

void CellStore::setFormulaValue(FormulaCell& f, const CellValue& value) {
    if (!value.isText()) {
        releaseResultText(f);
        f.valueType_ = std::uint8_t(value.type());
        // Non-text results are stored as the bits of their double; an empty result stores 0.
        f.setValue(value.isEmpty() ? 0 : std::bit_cast<std::uint64_t>(value.toDouble()));
        return;
    }
    // A cell that already holds a text result keeps its slot; others take a freed slot or append
    // one.
    if (f.valueType() != CellValue::Type::Text) {
        std::uint32_t index = 0;
        if (!freeResultTexts_.empty()) {
            index = freeResultTexts_.back();
            freeResultTexts_.pop_back();
        } else {
            index = std::uint32_t(resultTexts_.size());
            resultTexts_.emplace_back();
        }
        f.valueType_ = std::uint8_t(CellValue::Type::Text);
        f.setValue(index);
    }
    resultTexts_[std::size_t(f.value())] = value.toText();
}

ErrorMark CellStore::errorMark(int col, int row) const {
    const FormulaCell* f = formula(col, row);
    // The hash is consulted only when the cell's flag is set, so cells without a mark skip the
    // lookup. Non-formula cells have no mark.
    return f && f->hasErrorMark ? errorMarks_.value(cellKey(col, row)) : ErrorMark();
}

void CellStore::setErrorMark(int col, int row, ErrorMark mark) {
    FormulaCell* f = formula(col, row);
    if (!f) return;
    // Position 0 with length 0 means no mark, and it removes any existing one.
    if (mark.position == 0 && mark.length == 0) {
        if (f->hasErrorMark) errorMarks_.remove(cellKey(col, row));
        f->hasErrorMark = false;
        return;
    }
    errorMarks_.insert(cellKey(col, row), mark);
    f->hasErrorMark = true;
}

void CellStore::forgetParses() {
    // Runs over every formula slot up to formulaCount_, free ones included.
    for (std::size_t k = 0; k < formulaCount_; ++k) formulaAt(k)->parseId = 0;
}

std::uint64_t CellStore::storeChars(QStringView text) {
    const std::size_t length = std::size_t(text.size());
    constexpr std::size_t kLimit = kCharLimit;
    // Compacts only when the text would pass the limit and there is garbage to win back. If it
    // still does not fit, it throws.
    if (chars_.size() + length > kLimit && garbageChars_ > 0) compactChars();
    if (chars_.size() + length > kLimit) throw std::length_error("too much text in one sheet");
    const std::uint64_t offset = chars_.size();
    const auto* begin = reinterpret_cast<const char16_t*>(text.utf16());
    chars_.insert(chars_.end(), begin, begin + length);
    // Offset in the low 32 bits, length in the high: "abc" stored at offset 100 gives 100 | 3 <<
    // 32.
    return offset | (std::uint64_t(length) << 32);
}

// Rebuilds chars_ with only the live characters and rewrites every payload that points into it. It
// walks the cells' kinds, so a slot whose payload is being replaced must read as Empty during any
// call that may compact. Otherwise its released offset would be copied.
void CellStore::compactChars() {
    CharBuffer kept;
    kept.reserve(chars_.size() - garbageChars_);
    for (Column& column : columns_) {
        for (Block& block : column.blocks) {
            std::uint64_t* pay = block.payloads();
            const std::uint8_t* kinds = block.kinds();
            const int n = block.dense() ? kBlockRows : block.count;
            for (int k = 0; k < n; ++k) {
                if (kinds[k] == std::uint8_t(CellKind::Text)) {
                    const std::size_t offset = pay[k] & 0xFFFFFFFFu;
                    const std::size_t length = pay[k] >> 32;
                    const std::uint64_t moved = kept.size();
                    kept.insert(kept.end(), chars_.begin() + std::ptrdiff_t(offset),
                                chars_.begin() + std::ptrdiff_t(offset + length));
                    pay[k] = moved | (std::uint64_t(length) << 32);
                } else if (kinds[k] == std::uint8_t(CellKind::Formula) && !(textPlace(pay[k]) & kSharedText)) {
                    const std::size_t offset = textPlace(pay[k]);
                    const std::size_t length = kFormulaHeader + headerLength(std::uint32_t(offset));
                    const std::uint32_t moved = std::uint32_t(kept.size());
                    kept.insert(kept.end(), chars_.begin() + std::ptrdiff_t(offset),
                                chars_.begin() + std::ptrdiff_t(offset + length));
                    pay[k] = formulaPayload(pay[k], moved);
                }
            }
        }
    }
    std::vector<SharedNumber> numbers;
    numbers.reserve(sharedNumbers_.size() - garbageNumbers_);
    // Runs with no users are free slots. Their characters and numbers are dropped, and live runs
    // get new offsets in both buffers.
    for (SharedText& shared : sharedTexts_) {
        if (shared.users == 0) continue;
        const std::size_t length = kFormulaHeader + headerLength(shared.offset);
        const std::uint32_t moved = std::uint32_t(kept.size());
        kept.insert(kept.end(), chars_.begin() + std::ptrdiff_t(shared.offset),
                    chars_.begin() + std::ptrdiff_t(shared.offset + length));
        shared.offset = moved;
        const std::uint32_t first = std::uint32_t(numbers.size());
        numbers.insert(numbers.end(), sharedNumbers_.begin() + shared.firstNumber,
                       sharedNumbers_.begin() + shared.firstNumber + shared.numberCount);
        shared.firstNumber = first;
    }
    chars_.swap(kept);
    garbageChars_ = 0;
    sharedNumbers_.swap(numbers);
    garbageNumbers_ = 0;
}

std::uint32_t CellStore::storeFormulaChars(QStringView text) {
    const std::size_t length = std::size_t(text.size());
    if (chars_.size() + kFormulaHeader + length > kCharLimit && garbageChars_ > 0) compactChars();
    if (chars_.size() + kFormulaHeader + length > kCharLimit) throw std::length_error("too much text in one sheet");
    const auto offset = std::uint32_t(chars_.size());
    // A two-character header holds the length, low 16 bits first, then the high 16 bits.
    chars_.push_back(char16_t(length & 0xFFFFu));
    chars_.push_back(char16_t(length >> 16));
    const auto* begin = reinterpret_cast<const char16_t*>(text.utf16());
    chars_.insert(chars_.end(), begin, begin + length);
    return offset;
}

QStringView CellStore::formulaTextAt(std::uint64_t payload, int row) const {
    const std::uint32_t place = textPlace(payload);
    if (!(place & kSharedText)) {
        // A view into chars_, valid only until chars_ next grows or is compacted.
        return QStringView(chars_.data() + place + kFormulaHeader, qsizetype(headerLength(place)));
    }
    const SharedText& shared = sharedTexts_[place & ~kSharedText];
    const QStringView anchor = anchorText(shared);
    // The anchor row reads the stored text. Any other row is rebuilt into movedText_, which the
    // next call overwrites.
    if (row == shared.anchorRow) return anchor;
    writeMoved(anchor, sharedNumbers_.data() + shared.firstNumber, shared.numberCount,
               std::int64_t(row) - shared.anchorRow, movedText_);
    return QStringView(movedText_.data(), qsizetype(movedText_.size()));
}

// Copies the anchor text with each recorded row number shifted by delta. For anchor "=A5+B5" with
// numbers at 2 and 5, and delta 3, this gives "=A8+B8". A shifted value below 0 is written as 0.
void CellStore::writeMoved(QStringView anchor, const SharedNumber* numbers, std::size_t count, std::int64_t delta,
                           std::u16string& out) const {
    const auto* text = reinterpret_cast<const char16_t*>(anchor.utf16());
    out.clear();
    std::size_t at = 0;
    for (std::size_t k = 0; k < count; ++k) {
        out.append(text + at, text + numbers[k].start);
        char16_t digits[24];
        out.append(writeRowNumber(numbers[k].value + delta, digits + 24), digits + 24);
        at = numbers[k].start + numbers[k].length;
    }
    out.append(text + at, text + anchor.size());
}

// Checks that text equals the anchor moved by delta without building it. The length check before
// each std::equal keeps the comparison inside text.
bool CellStore::readsAsMoved(QStringView anchor, const SharedNumber* numbers, std::size_t count, std::int64_t delta,
                             QStringView text) {
    const auto* from = reinterpret_cast<const char16_t*>(anchor.utf16());
    const auto* at = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = at + text.size();
    std::size_t copied = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t same = numbers[k].start - copied;
        if (std::size_t(end - at) < same || !std::equal(from + copied, from + numbers[k].start, at)) return false;
        at += same;
        const std::int64_t moved = numbers[k].value + delta;
        if (moved < 1 || moved > kMaxRowIndex) return false;  // no longer a row of the sheet
        char16_t digits[24];
        char16_t* first = writeRowNumber(moved, digits + 24);
        const std::size_t length = std::size_t(digits + 24 - first);
        if (std::size_t(end - at) < length || !std::equal(first, digits + 24, at)) return false;
        at += length;
        copied = numbers[k].start + numbers[k].length;
    }
    const std::size_t rest = std::size_t(anchor.size()) - copied;
    return std::size_t(end - at) == rest && std::equal(from + copied, from + anchor.size(), at);
}

// Points at the payload of the formula at a cell, or gives nullptr for an absent or non-formula
// cell.
std::uint64_t* CellStore::formulaEntry(int col, int row) {
    const Block* block = blockOfRow(col, row);
    if (!block) return nullptr;
    const int i = row % kBlockRows;
    int p = i;
    if (!block->dense()) {
        p = block->position(i);
        if (p == block->count || block->rows()[p] != i) return nullptr;
    }
    return block->kinds()[p] == std::uint8_t(CellKind::Formula) ? block->payloads() + p : nullptr;
}

FormulaCell* CellStore::joinRunAbove(int col, int row) {
    if (row < 1) return nullptr;
    std::uint64_t* above = formulaEntry(col, row - 1);
    if (!above || !(textPlace(*above) & kSharedText)) return nullptr;
    // Joins only an existing run: its numbers are already known, so no spans are passed.
    return shareEntries(above, formulaEntry(col, row), row, {}) ? formulaAt(*above) : nullptr;
}

bool CellStore::shareFormulaText(int col, int row, const std::vector<RowNumberSpan>& aboveNumbers) {
    if (row < 1) return false;
    return shareEntries(formulaEntry(col, row - 1), formulaEntry(col, row), row, aboveNumbers);
}

// Puts the cell at row into the run of the cell above. If the cell above is not shared yet, it
// starts a run using the given digit spans of the text above. Fails when own is already shared or
// when the texts do not match.
bool CellStore::shareEntries(std::uint64_t* above, std::uint64_t* own, int row,
                             const std::vector<RowNumberSpan>& aboveNumbers) {
    if (!above || !own || (textPlace(*own) & kSharedText)) return false;
    const QStringView ownText = formulaTextAt(*own, row);
    const std::uint32_t abovePlace = textPlace(*above);
    std::uint32_t index = 0;
    if (abovePlace & kSharedText) {
        index = abovePlace & ~kSharedText;
        // The run's text moved to this row must be this cell's text.
        const SharedText& shared = sharedTexts_[index];
        if (!readsAsMoved(anchorText(shared), sharedNumbers_.data() + shared.firstNumber, shared.numberCount,
                          std::int64_t(row) - shared.anchorRow, ownText)) {
            return false;
        }
    } else {
        // The numbers must be digits of the text above, in order, and that text moved one row
        // down must be this cell's.
        const QStringView aboveText = formulaTextAt(*above, row - 1);
        const auto* chars = reinterpret_cast<const char16_t*>(aboveText.utf16());
        std::vector<SharedNumber> numbers;
        numbers.reserve(aboveNumbers.size());
        std::size_t end = 0;
        for (const RowNumberSpan& span : aboveNumbers) {
            // Spans must be ascending, non-overlapping, 1 to 9 digits long and inside the text.
            // For example, "=A4*2" with span {2, 1} reads 4, and the cell below must then read
            // "=A5*2".
            if (span.start < end || span.length == 0 || span.length > 9 ||
                std::size_t(span.start) + span.length > std::size_t(aboveText.size())) {
                return false;
            }
            std::int64_t value = 0;
            for (std::uint32_t k = span.start; k < span.start + span.length; ++k) {
                if (chars[k] < u'0' || chars[k] > u'9') return false;
                value = value * 10 + (chars[k] - u'0');
            }
            numbers.push_back(SharedNumber{span.start, span.length, value});
            end = span.start + span.length;
        }
        if (!readsAsMoved(aboveText, numbers.data(), numbers.size(), 1, ownText)) return false;
        if (!freeSharedTexts_.empty()) {
            index = freeSharedTexts_.back();
            freeSharedTexts_.pop_back();
        } else {
            index = std::uint32_t(sharedTexts_.size());
            // The index must stay below the kSharedText bit, which marks a place as shared.
            if (index >= kSharedText) return false;
            sharedTexts_.emplace_back();
        }
        SharedText& shared = sharedTexts_[index];
        // The run adopts the text above as its anchor in place, without copying it. The cell above
        // is its first user.
        shared.offset = abovePlace;
        shared.anchorRow = row - 1;
        shared.firstNumber = std::uint32_t(sharedNumbers_.size());
        shared.numberCount = std::uint32_t(numbers.size());
        shared.users = 1;
        sharedNumbers_.insert(sharedNumbers_.end(), numbers.begin(), numbers.end());
        *above = formulaPayload(*above, kSharedText | index);
    }
    // This cell's own text is no longer read, so it becomes garbage. Users go from 1 to 2 for a
    // new run.
    garbageChars_ += kFormulaHeader + headerLength(textPlace(*own));
    *own = formulaPayload(*own, kSharedText | index);
    ++sharedTexts_[index].users;
    return true;
}

bool CellStore::sharesFormulaText(int col, int row) const {
    // formulaEntry has no const form. Nothing is changed through the pointer.
    std::uint64_t* entry = const_cast<CellStore*>(this)->formulaEntry(col, row);
    return entry && (textPlace(*entry) & kSharedText);
}

// Gives each shared formula at or below fromRow in the column its own copy of the text at its row.
// Cells above fromRow stay in their runs.
void CellStore::unshareFrom(int col, int fromRow) {
    // Every shared slot is free, so no cell can be in a run.
    if (sharedTexts_.size() == freeSharedTexts_.size()) return;  // no runs
    if (col < 0 || col >= int(columns_.size())) return;
    std::vector<Block>& blocks = columns_[col].blocks;
    auto it = std::lower_bound(blocks.begin(), blocks.end(), fromRow / kBlockRows,
                               [](const Block& b, int index) { return b.index < index; });
    QString text;
    for (; it != blocks.end(); ++it) {
        Block& block = *it;
        const int n = block.dense() ? kBlockRows : block.count;
        for (int k = 0; k < n; ++k) {
            const int row = block.index * kBlockRows + (block.dense() ? k : block.rows()[k]);
            if (row < fromRow || block.kinds()[k] != std::uint8_t(CellKind::Formula)) continue;
            std::uint64_t& payload = block.payloads()[k];
            if (!(textPlace(payload) & kSharedText)) continue;
            text = formulaTextAt(payload, row).toString();  // the view may be of chars_, which may grow
            releaseFormulaText(payload);
            const std::uint8_t kind = block.kinds()[k];
            // The old place was just released, so compaction must not copy from it.
            block.kinds()[k] = std::uint8_t(CellKind::Empty);  // not a formula text while the characters may move
            const std::uint32_t place = storeFormulaChars(text);
            block.kinds()[k] = kind;
            payload = formulaPayload(payload, place);
        }
    }
}

std::uint32_t CellStore::newFormula() {
    // Freed indices are reused first, so formulaCount_ only grows.
    if (!freeFormulas_.empty()) {
        const std::uint32_t index = freeFormulas_.back();
        freeFormulas_.pop_back();
        return index;
    }
    if (formulaCount_ == formulaChunks_.size() * kFormulaChunk) {
        // Keeps every index, and the next chunk's end, within 32 bits.
        if (formulaCount_ >= std::numeric_limits<std::uint32_t>::max() - kFormulaChunk) {
            throw std::length_error("too many formulas in one sheet");
        }
        // Room first, so that the push below cannot fail with the chunk allocated; doubled, so that
        // the list is not copied for every chunk.
        if (formulaChunks_.size() == formulaChunks_.capacity()) {
            formulaChunks_.reserve(std::max<std::size_t>(16, formulaChunks_.capacity() * 2));
        }
        // The first kHeapChunks chunks come from operator new, later ones from formulaPieces_.
        // releaseFormulas keeps the same split.
        void* place = formulaChunks_.size() < kHeapChunks ? ::operator new(kFormulaChunk * sizeof(FormulaCell))
                                                          : formulaPieces_.allocate();
        std::uninitialized_value_construct_n(static_cast<FormulaCell*>(place), kFormulaChunk);
        formulaChunks_.push_back(static_cast<FormulaCell*>(place));
    }
    return std::uint32_t(formulaCount_++);
}

void CellStore::setText(int col, int row, const QString& text) {
    // Negative coordinates are ignored, and an empty text removes the cell.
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
    // Text starting with '=' is a formula. An identical formula text returns early, keeping the
    // cell's computed state.
    if (text.startsWith(u'=')) {
        std::uint64_t index = 0;
        if (old == CellKind::Formula) {
            if (formulaTextAt(*payload, row) == text) return;
            resetFormula(col, row, *payload);
            // A formula that stays a formula keeps its index, held in the low 32 bits.
            index = *payload & 0xFFFFFFFFu;
        } else {
            releasePayload(col, row, old, *payload);
            index = newFormula();
        }
        *kind = std::uint8_t(CellKind::Empty);  // not a text while the characters may move
        const std::uint32_t place = storeFormulaChars(text);
        *kind = std::uint8_t(CellKind::Formula);
        *payload = formulaPayload(index, place);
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

// Moves every cell of a column at or below fromRow by `by` rows. The entries are taken out
// unreleased and written back at their new rows, and formulas lose what was tied to their old
// place. Moves that would start above row 0 are ignored.
void CellStore::shiftRows(int col, int fromRow, int by) {
    if (col < 0 || col >= int(columns_.size()) || by == 0 || fromRow < 0 || fromRow + by < 0) return;
    // A moved cell of a run would read its run's text at its new row: it takes its own first.
    unshareFrom(col, fromRow);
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
            // A dense block left with kSparseMin cells or fewer turns sparse.
            if (block.count <= kSparseMin) reshape(block, 2 * kSparseMin);
        } else {
            // Sparse rows are sorted, so keeping the entries before position(from) drops every row
            // from `from` on.
            block.count = std::uint8_t(block.position(from));
        }
        // The first block stays only if it still has cells; otherwise it goes with the others.
        keepUpTo = block.count > 0 ? first + 1 : first;
    }
    // The entries leave the count here and are counted again as they are written back.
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
    // Targets are in row order, so the entries landing at or before the last kept block come
    // first. They go through entryForWrite, which may insert blocks among the kept ones.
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
        // Each later block is sized to exactly its entries, or dense above kSparseMax, and
        // appended in index order.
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

// Clears the state tied to a formula's position: error mark, parse, reads. Only the stored-value
// flag survives, and the cell counts as calculated only when it has a stored value.
void CellStore::forgetPlace(int col, int row, FormulaCell& f) {
    if (f.hasErrorMark) errorMarks_.remove(cellKey(col, row));
    f.hasErrorMark = false;
    f.parseId = 0;
    f.readsStart = 0;
    f.readsCount = 0;
    f.recalcFlags &= FormulaCell::kStoredValue;
    f.calculated = (f.recalcFlags & FormulaCell::kStoredValue) != 0;
}

// Moves every column from fromCol on by `by` columns. Formulas in the moved columns forget their
// place first, and the vacated columns are emptied.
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
        // With size 5, fromCol 1 and by 2: the vector grows to 7, columns 1 to 4 move to 3 to 6,
        // and columns 1 and 2 are emptied.
        std::move_backward(columns_.begin() + fromCol, columns_.begin() + size, columns_.end());
    } else {
        std::move(columns_.begin() + fromCol, columns_.end(), columns_.begin() + fromCol + by);
    }
    // The places left behind hold nothing.
    const int emptyFrom = by > 0 ? fromCol : size + by;
    const int emptyTo = by > 0 ? fromCol + by : size;
    // Moved-from vectors are valid but unspecified, so the vacated columns are cleared explicitly.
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
        // A dense block that thins to kSparseMin cells or fewer turns sparse with room for twice
        // that.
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
        // A sparse block is halved once it is a quarter full and has capacity above 4: capacity 16
        // with 4 cells becomes 8.
        if (block.count > 0 && block.capacity > 4 && block.count * 4 <= block.capacity) {
            reshape(block, block.capacity / 2);
        }
    }
    --cellCount_;
    if (block.count == 0) {
        dropArrays(block);
        blocks.erase(it);
        // Swapping frees the column's block capacity, and trailing empty columns are then dropped.
        if (blocks.empty()) std::vector<Block>().swap(blocks);
        while (!columns_.empty() && columns_.back().blocks.empty()) columns_.pop_back();
    }
    // With the last cell gone, clear() releases every buffer, formulas and pools included.
    if (cellCount_ == 0) {
        clear();
        return;
    }
    maybeCompact();
}

void CellStore::clear() {
    // Each container is swapped with an empty one so its capacity is freed, not just its contents.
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
    std::vector<SharedText>().swap(sharedTexts_);
    std::vector<std::uint32_t>().swap(freeSharedTexts_);
    std::vector<SharedNumber>().swap(sharedNumbers_);
    garbageNumbers_ = 0;
    std::u16string().swap(movedText_);
}

int CellStore::rowLimit(int col) const {
    if (col < 0 || col >= int(columns_.size()) || columns_[col].blocks.empty()) return 0;
    // One past the last row the column's last block covers: last block index 2 gives 3 *
    // kBlockRows. Absent or empty columns give 0.
    return (columns_[col].blocks.back().index + 1) * kBlockRows;
}

int CellStore::lastRowIn(int col, int top, int bottom) const {
    if (col < 0 || col >= int(columns_.size())) return -1;
    top = std::max(top, 0);
    if (bottom < top) return -1;
    const std::vector<Block>& blocks = columns_[col].blocks;
    // Starts at the last block whose index is at or before bottom's, then walks back until a block
    // ends at or above top.
    auto it = std::upper_bound(blocks.begin(), blocks.end(), bottom / kBlockRows,
                               [](int x, const Block& b) { return x < b.index; });
    while (it != blocks.begin()) {
        --it;
        const int base = it->index * kBlockRows;
        if (base + kBlockRows <= top) break;
        int last = -1;
        // Keeps the last row visited within [top, bottom] in this block. The first block with one
        // gives the result.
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
    // Free pooled arrays are counted too: they stay allocated for reuse.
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
    bytes += sharedTexts_.capacity() * sizeof(SharedText) + freeSharedTexts_.capacity() * sizeof(std::uint32_t);
    bytes += sharedNumbers_.capacity() * sizeof(SharedNumber);
    // movedText_ is counted only when it has grown past the capacity of an empty std::u16string,
    // which needs no heap.
    if (movedText_.capacity() > std::u16string().capacity()) bytes += movedText_.capacity() * sizeof(char16_t);
    return bytes;
}

}  // namespace tabulon
