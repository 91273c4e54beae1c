// Recalculation of a grid: formula cells in dependency order, incremental after plain edits.
#include <QElapsedTimer>

#include <algorithm>

#include "formula/advspreadgrid.h"
#include "formula/formula_errors.h"
#include "formula/grid_formula.h"
#include "formula/recalc_state.h"
#include "formula/workbook.h"
#include "platform/huge_pages.h"

namespace tabulon {

namespace {

// Past this many edits since the last recalculation, a full one is cheaper than following them.
constexpr std::size_t kMaxTrackedChanges = 4096;

bool columnOrder(const GridCoord& a, const GridCoord& b) { return a.col != b.col ? a.col < b.col : a.row < b.row; }

// Marks one recalculation as running for the workbook; the outermost one starts a new epoch.
class RecalcScope {
public:
    explicit RecalcScope(Workbook* workbook) : workbook_(workbook) {
        if (workbook_->RecalcDepth++ == 0) ++workbook_->RecalcEpoch;
    }
    ~RecalcScope() { --workbook_->RecalcDepth; }
    RecalcScope(const RecalcScope&) = delete;
    RecalcScope& operator=(const RecalcScope&) = delete;

private:
    Workbook* workbook_;
};

}  // namespace

// ---- DependencyIndex --------------------------------------------------------

void DependencyIndex::clear() {
    points_.clear();
    rects_.clear();
    buckets_.clear();
    wide_.clear();
}

void DependencyIndex::add(const GridRect& read, GridCoord dependent) {
    if (read.left == read.right && read.top == read.bottom) {
        points_[CellKey(read.left, read.top)].push_back(dependent);
        return;
    }
    const std::uint32_t entry = std::uint32_t(rects_.size());
    rects_.push_back(RectEntry{read, dependent});
    const int firstBlock = read.top / kBucketRows;
    const int lastBlock = read.bottom / kBucketRows;
    const std::int64_t buckets = std::int64_t(read.right - read.left + 1) * (lastBlock - firstBlock + 1);
    if (buckets > kMaxBuckets) {
        wide_.push_back(entry);
        return;
    }
    for (int c = read.left; c <= read.right; ++c) {
        for (int b = firstBlock; b <= lastBlock; ++b) buckets_[CellKey(c, b)].push_back(entry);
    }
}

void DependencyIndex::dependentsOf(int col, int row, std::vector<GridCoord>& out) const {
    auto p = points_.constFind(CellKey(col, row));
    if (p != points_.constEnd()) out.insert(out.end(), p->begin(), p->end());
    auto b = buckets_.constFind(CellKey(col, row / kBucketRows));
    if (b != buckets_.constEnd()) {
        for (std::uint32_t e : *b) {
            if (rects_[e].rect.contains(col, row)) out.push_back(rects_[e].dependent);
        }
    }
    for (std::uint32_t e : wide_) {
        if (rects_[e].rect.contains(col, row)) out.push_back(rects_[e].dependent);
    }
}

// ---- TAdvSpreadGrid ---------------------------------------------------------

TAdvSpreadGrid::~TAdvSpreadGrid() = default;

void TAdvSpreadGrid::CellChanged(int col, int row) {
    ++contentVersion_;
    RecalcState& st = *recalc_;
    if (st.tooManyChanges) return;
    if (st.changed.size() >= kMaxTrackedChanges) {
        st.tooManyChanges = true;
        st.changed.clear();
        return;
    }
    st.changed.push_back(GridCoord{col, row});
}

void TAdvSpreadGrid::StructureChanged() { InvalidateDependencies(); }

void TAdvSpreadGrid::InvalidateDependencies() {
    ++contentVersion_;
    recalc_->complete = false;
    recalc_->indexValid = false;
}

bool TAdvSpreadGrid::SetStoredFormulaValue(int col, int row, const CellValue& value) {
    FormulaCell* f = store().formula(col, row);
    if (!f) return false;
    store().setFormulaValue(*f, value);
    f->hasRecord = true;
    f->calculated = true;
    f->recalcFlags = FormulaCell::kStoredValue;
    InvalidateDependencies();
    return true;
}

bool TAdvSpreadGrid::HoldsStoredValue(int col, int row) const {
    const FormulaCell* f = store().formula(col, row);
    return f && (f->recalcFlags & FormulaCell::kStoredValue);
}

bool TAdvSpreadGrid::evaluateCell(int col, int row, FormulaCell* f, bool strict) {
    if (f->recalcFlags & FormulaCell::kStoredValue) {
        // What the file stored stands: the formula is not one this program computes.
        f->hasRecord = true;
        f->calculated = true;
        return true;
    }
    RecalcState& st = *recalc_;
    FormulaCache& cache = workbook_->formulaCache();
    if (st.parseGeneration != cache.generation()) {
        // The cache may have started its ids again: an id a cell holds could name another parse.
        store().forgetParses();
        st.parseGeneration = cache.generation();
    }
    // A cell never moves in the store (a formula moved is a new cell), so the parse looked up for
    // its text at its place stays right while the cache holds it.
    std::shared_ptr<const ParsedFormula> parsed = cache.parse(f->parseId);
    if (!parsed) {
        // A formula filled down keeps one text for its run. A cell whose text is the run's above
        // it moved one row down joins the run and has the parse of the cell above: their
        // relative keys are the same.
        const FormulaCell* above = store().joinRunAbove(col, row);
        if (above && (parsed = cache.parse(above->parseId))) {
            f->parseId = above->parseId;
        } else {
            f->parseId = cache.idForCell(store().formulaText(col, row).mid(1), col, row, workbook_->locale(), LibBinder());
            parsed = cache.parse(f->parseId);
            if (cache.followedAbove() && !above) {
                // The numbers are wanted only to start a run at the cell above.
                if (!store().sharesFormulaText(col, row - 1)) cache.rowNumbersAbove(st.rowNumbers);
                store().shareFormulaText(col, row, st.rowNumbers);
            }
        }
    }
    f->hasRecord = true;
    f->calculated = false;
    if (f->hasErrorMark) store().setErrorMark(col, row, ErrorMark{});

    TGridFormula& evaluator = *formula_;
    evaluator.FStrict = strict;
    evaluator.SetParsed(std::move(parsed));
    evaluator.FCol = col;
    evaluator.FRow = row;
    FormulaCell* outer = calculating_;
    const GridCoord outerCell = calculatingCell_;
    calculating_ = f;
    calculatingCell_ = GridCoord{col, row};
    CellValue value;
    bool ok = evaluator.Calc(value);
    if (!evaluator.MissingPrecedents().empty()) {
        calculating_ = outer;
        calculatingCell_ = outerCell;
        evaluator.FStrict = false;
        return false;
    }
    if (!ok && evaluator.UsedSharedParse()) {
        // Errors are reported from the cell's own text, with its own positions.
        evaluator.SetParsed(cache.get(store().formulaText(col, row).mid(1).toString(), workbook_->locale(), LibBinder()));
        evaluator.Calc(value);
    }
    calculating_ = outer;
    calculatingCell_ = outerCell;
    evaluator.FStrict = false;
    store().setFormulaValue(*f, value);
    f->calculated = true;

    // Remember what it read, for the cells an edit must bring up to date.
    const std::vector<CellRead>& reads = evaluator.Reads();
    if (f->readsCount > 0) st.liveReads -= f->readsCount;
    // A cell that read more than a slice holds is recalculated every time, as a volatile one is.
    const bool tooManyReads = reads.size() > FormulaCell::kMaxReads;
    f->readsStart = std::uint32_t(st.reads.size());
    f->readsCount = tooManyReads ? 0 : std::uint16_t(reads.size());
    if (!tooManyReads) {
        st.reads.insert(st.reads.end(), reads.begin(), reads.end());
        st.liveReads += reads.size();
    }
    std::uint8_t flags = f->recalcFlags & ~(FormulaCell::kVolatile | FormulaCell::kReadsOtherSheets);
    if (evaluator.UsedVolatile() || tooManyReads) flags |= FormulaCell::kVolatile;
    if (evaluator.ReadOtherSheets()) flags |= FormulaCell::kReadsOtherSheets;
    f->recalcFlags = flags;
    if (evaluator.ReadItself()) HandleError(col, row, QString(), 1, 1, kErrCircularReference);
    return true;
}

int FirstToEvaluate(const CellStore& store, int col, int top, int bottom, SettledRows& settled) {
    bottom = std::min(bottom, store.rowLimit(col) - 1);
    constexpr int kWindow = 256;  // looked through in windows, so that a cell found ends the search soon
    int row = top;
    while (row <= bottom) {
        row = settled.skip(col, row);
        if (row > bottom) break;
        const int to = int(std::min<std::int64_t>(bottom, std::int64_t(row) + kWindow - 1));
        int found = -1;
        store.forEachInRect(col, row, col, to, [&](int, int r, const CellSlot& slot) {
            if (found < 0 && slot.kind == CellKind::Formula && WaitsForEvaluation(*slot.formula)) found = r;
        });
        if (found >= 0) {
            settled.add(col, row, found - 1);
            return found;
        }
        settled.add(col, row, to);
        row = to + 1;
    }
    return -1;
}

namespace {

// One entry of the recalculation stack: a formula cell to evaluate (at next), or a range a waiting
// cell needs, whose cells that are not up to date are handed out one at a time from next on.
struct PendingWork {
    GridCoord next;
    GridRect range;
    bool isRange;
};

// Moves work.next past the next cell of its range that must be evaluated before it is read, and
// returns it in found; false when there is none.
bool nextToEvaluate(const CellStore& store, int headerCols, int headerRows, PendingWork& work, SettledRows& settled,
                    GridCoord& found) {
    // Header cells are never waited for; the rest is looked through column by column, as read.
    const GridRect& range = work.range;
    const int top = std::max(range.top, headerRows);
    const int right = std::min(range.right, store.columnLimit() - 1);
    for (int c = std::max(work.next.col, std::max(range.left, headerCols)); c <= right; ++c) {
        const int r = FirstToEvaluate(store, c, c == work.next.col ? std::max(work.next.row, top) : top, range.bottom,
                                      settled);
        if (r >= 0) {
            found = GridCoord{c, r};
            work.next = GridCoord{c, r + 1};
            return true;
        }
    }
    work.next = GridCoord{range.right + 1, top};
    return false;
}

}  // namespace

void TAdvSpreadGrid::evaluateInOrder(std::span<const GridCoord> cells, bool timeBound) {
    QElapsedTimer clock;
    clock.start();
    std::vector<PendingWork> stack;
    SettledRows& settled = formula_->Settled();
    settled.reset(store().columnLimit());
    formula_->ClearRangeCache();
    int sinceCheck = 0;
    bool outOfTime = false;
    for (const GridCoord& start : cells) {
        if (outOfTime) break;
        const FormulaCell* first = store().formula(start.col, start.row);
        if (!first || !(first->recalcFlags & FormulaCell::kStale)) continue;
        stack.push_back(PendingWork{start, GridRect{}, false});
        // Depth first with an explicit stack: a cell that reads stale cells waits on the stack until
        // they are done, so chains of any length need no recursion. A range it waits for is one
        // entry, whatever its size, which yields its stale cells one by one.
        while (!stack.empty()) {
            PendingWork& top = stack.back();
            if (top.isRange) {
                GridCoord found;
                if (!nextToEvaluate(store(), HeaderCols(), HeaderRows(), top, settled, found)) {
                    stack.pop_back();
                    continue;
                }
                // A cell never calculated is marked like a stale one.
                store().formula(found.col, found.row)->recalcFlags |= FormulaCell::kStale;
                stack.push_back(PendingWork{found, GridRect{}, false});
                continue;
            }
            const GridCoord cell = top.next;
            FormulaCell* f = store().formula(cell.col, cell.row);
            if (!f || !(f->recalcFlags & FormulaCell::kStale)) {
                stack.pop_back();
                continue;
            }
            f->recalcFlags |= FormulaCell::kInProgress;
            if (evaluateCell(cell.col, cell.row, f, true)) {
                f->recalcFlags &= ~(FormulaCell::kStale | FormulaCell::kInProgress);
                settled.add(cell.col, cell.row, cell.row);
                stack.pop_back();
            } else {
                // What it waits for is evaluated first, in the order it was met.
                const std::vector<StaleRange>& missing = formula_->MissingPrecedents();
                for (auto m = missing.rbegin(); m != missing.rend(); ++m) {
                    stack.push_back(PendingWork{m->first, m->rect, true});
                }
            }
            if (timeBound && ++sinceCheck >= 256) {
                sinceCheck = 0;
                if (clock.elapsed() >= RecalcTimeLimitMs) {
                    outOfTime = true;
                    break;
                }
            }
        }
    }
    if (!outOfTime) return;
    // The cells not reached keep their previous results; the next recalculation is a full one.
    auto release = [&](const GridCoord& cell) {
        if (FormulaCell* f = store().formula(cell.col, cell.row)) {
            f->recalcFlags &= ~(FormulaCell::kStale | FormulaCell::kInProgress);
        }
    };
    for (const PendingWork& work : stack) {
        if (!work.isRange) release(work.next);
    }
    for (const GridCoord& cell : cells) release(cell);
    recalc_->complete = false;
}

void TAdvSpreadGrid::fullRecalc(bool timeBound) {
    RecalcState& st = *recalc_;
    st.reads.clear();
    st.liveReads = 0;
    std::vector<GridCoord, HugePageAllocator<GridCoord>> cells;
    cells.reserve(store().formulaCellCount());
    store().forEachCell([&](int c, int r, const CellSlot& slot) {
        if (slot.kind != CellKind::Formula || IsHeaderCell(c, r)) return;
        slot.formula->recalcFlags = (slot.formula->recalcFlags | FormulaCell::kStale) & ~FormulaCell::kInProgress;
        slot.formula->readsCount = 0;
        cells.push_back(GridCoord{c, r});
    });
    st.complete = true;
    st.formulaCells = cells.size();
    st.reads.reserve(cells.size() * 2);  // most formulas read one or two cells or ranges
    evaluateInOrder(cells, timeBound);
    st.indexValid = false;
}

bool TAdvSpreadGrid::incrementalRecalc(const std::vector<GridCoord>& changed, bool timeBound) {
    RecalcState& st = *recalc_;
    if (!st.indexValid) {
        st.index.clear();
        st.alwaysCells.clear();
        store().forEachCell([&](int c, int r, const CellSlot& slot) {
            if (slot.kind != CellKind::Formula) return;
            const FormulaCell& f = *slot.formula;
            if (f.recalcFlags & (FormulaCell::kVolatile | FormulaCell::kReadsOtherSheets)) {
                st.alwaysCells.push_back(GridCoord{c, r});
            }
            for (std::uint32_t k = 0; k < f.readsCount; ++k) {
                const CellRead& read = st.reads[f.readsStart + k];
                if (read.grid == this) st.index.add(read.rect, GridCoord{c, r});
            }
        });
        st.indexValid = true;
    }
    // Everything that depends on a changed cell, directly or through other formulas.
    std::vector<GridCoord> affectedCells;
    std::vector<GridCoord> queue(changed.begin(), changed.end());
    auto addFormula = [&](const GridCoord& cell) {
        if (IsHeaderCell(cell.col, cell.row)) return false;
        FormulaCell* f = store().formula(cell.col, cell.row);
        if (!f || (f->recalcFlags & FormulaCell::kAffected)) return false;
        f->recalcFlags |= FormulaCell::kAffected;
        affectedCells.push_back(cell);
        return true;
    };
    auto clearMarks = [&] {
        for (const GridCoord& cell : affectedCells) store().formula(cell.col, cell.row)->recalcFlags &= ~FormulaCell::kAffected;
    };
    for (const GridCoord& cell : changed) addFormula(cell);
    for (const GridCoord& cell : st.alwaysCells) {
        if (addFormula(cell)) queue.push_back(cell);
    }
    std::vector<GridCoord> dependents;
    const std::size_t limit = st.formulaCells / 2 + 1024;
    while (!queue.empty()) {
        const GridCoord cell = queue.back();
        queue.pop_back();
        dependents.clear();
        st.index.dependentsOf(cell.col, cell.row, dependents);
        for (const GridCoord& d : dependents) {
            if (addFormula(d)) queue.push_back(d);
        }
        if (affectedCells.size() > limit) {  // most of the sheet: a full pass is cheaper
            clearMarks();
            return false;
        }
    }
    clearMarks();
    std::sort(affectedCells.begin(), affectedCells.end(), columnOrder);
    // Old reads stay in the list (new ones are appended), so a change of what a cell reads
    // (a new formula, a range chosen by value), which makes the index stale, can be seen after.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> before;
    before.reserve(affectedCells.size());
    for (const GridCoord& cell : affectedCells) {
        FormulaCell* f = store().formula(cell.col, cell.row);
        f->recalcFlags = (f->recalcFlags | FormulaCell::kStale) & ~FormulaCell::kInProgress;
        before.emplace_back(f->readsStart, f->readsCount);
    }
    evaluateInOrder(affectedCells, timeBound);
    for (std::size_t k = 0; k < affectedCells.size() && st.indexValid; ++k) {
        const FormulaCell* f = store().formula(affectedCells[k].col, affectedCells[k].row);
        const auto [oldStart, oldCount] = before[k];
        bool same = f->readsCount == oldCount;
        for (std::uint32_t j = 0; same && j < oldCount; ++j) {
            const CellRead& now = st.reads[f->readsStart + j];
            const CellRead& old = st.reads[oldStart + j];
            same = now.grid == old.grid && now.rect == old.rect;
        }
        if (!same) st.indexValid = false;
    }
    return true;
}

void TAdvSpreadGrid::Recalc(bool timeBound) {
    RecalcState& st = *recalc_;
    // Not while this grid's evaluator is busy: a sheet read back from a sheet it is reading.
    if (st.running || calculating_) return;
    st.running = true;
    RecalcScope scope(workbook_);
    st.epoch = workbook_->RecalcEpoch;
    if (OnBeforeRecalc) OnBeforeRecalc(this);
    std::vector<GridCoord> changed;
    changed.swap(st.changed);
    const bool tooMany = st.tooManyChanges;
    st.tooManyChanges = false;
    // Results worked out with other libraries than the binder holds now may all differ.
    const bool librariesChanged = LibraryStamp(LibBinder()) != recalcLibraryStamp_;
    recalcLibraryStamp_ = LibraryStamp(LibBinder());
    if (!st.complete || tooMany || librariesChanged || !incrementalRecalc(changed, timeBound)) fullRecalc(timeBound);
    // Old slices of the reads list are garbage once it is much longer than what is live.
    if (st.reads.size() > 2 * st.liveReads + 4096) {
        ReadList compact;
        compact.reserve(st.liveReads);
        store().forEachCell([&](int, int, const CellSlot& slot) {
            if (slot.kind != CellKind::Formula) return;
            FormulaCell& f = *slot.formula;
            const std::uint32_t start = std::uint32_t(compact.size());
            compact.insert(compact.end(), st.reads.begin() + f.readsStart, st.reads.begin() + f.readsStart + f.readsCount);
            f.readsStart = start;
        });
        st.reads.swap(compact);
        st.liveReads = st.reads.size();
    }
    // Texts of formulas filled down are kept once for their runs now: their own copies go.
    store().reclaimTexts();
    st.running = false;
    ++contentVersion_;
    if (OnAfterRecalc) OnAfterRecalc(this);
}

void TAdvSpreadGrid::RecalcForSheetRead() {
    if (recalc_->running || calculating_) return;
    if (recalc_->epoch == workbook_->RecalcEpoch && recalc_->changed.empty() && !recalc_->tooManyChanges &&
        recalc_->complete) {
        return;
    }
    Recalc();
}

void TAdvSpreadGrid::RecalcCell(int col, int row) {
    FormulaCell* f = InGrid(col, row) ? store().formula(col, row) : nullptr;
    if (!f) return;
    ++contentVersion_;
    if (calculating_) {
        // Asked for while this grid's evaluator is busy: no order can be kept, the cell is evaluated as it is.
        evaluateCell(col, row, f, false);
        f->recalcFlags &= ~(FormulaCell::kStale | FormulaCell::kInProgress);
        return;
    }
    RecalcState& st = *recalc_;
    const bool wasRunning = st.running;
    st.running = true;
    RecalcScope scope(workbook_);
    // With what formulas read known, the cell and its dependents are brought up to date in order.
    if (st.complete && !wasRunning && !st.tooManyChanges) {
        std::vector<GridCoord> changed;
        changed.swap(st.changed);
        changed.push_back(GridCoord{col, row});
        if (incrementalRecalc(changed, false)) {
            if (f->calculated) {
                st.running = wasRunning;
                return;
            }
        } else {
            st.changed.swap(changed);  // left for the next Recalc
        }
    }
    // Otherwise the cell alone, after the cells it reads that are stale or not calculated yet
    // (never their formula texts), without a time limit.
    f->recalcFlags = (f->recalcFlags | FormulaCell::kStale) & ~FormulaCell::kInProgress;
    const GridCoord cell[] = {GridCoord{col, row}};
    evaluateInOrder(cell, false);
    st.running = wasRunning;
}

}  // namespace tabulon
