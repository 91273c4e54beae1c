#pragma once

// What a grid keeps between recalculations: what each formula read, the cells edited since,
// and the reverse index from cells to the formulas that read them.

#include <cstdint>
#include <vector>

#include <QHash>

#include "formula/advspreadgrid.h"
#include "formula/grid_formula.h"
#include "platform/huge_pages.h"

namespace tabulon {

// Every formula's reads, one list; long on big sheets, so held in huge pages.
using ReadList = std::vector<CellRead, HugePageAllocator<CellRead>>;

inline std::uint64_t CellKey(int col, int row) { return (std::uint64_t(std::uint32_t(col)) << 32) | std::uint32_t(row); }

// From a cell to the formula cells of the same grid that read it. A range that a formula reads
// is one entry, whatever its size.
class DependencyIndex {
public:
    void clear();
    void add(const GridRect& read, GridCoord dependent);
    // Appends the formulas that read (col, row); a formula may appear more than once.
    void dependentsOf(int col, int row, std::vector<GridCoord>& out) const;

private:
    static constexpr int kBucketRows = 256;
    static constexpr std::int64_t kMaxBuckets = 4096;  // a read spanning more is kept in the list scanned always
    struct RectEntry {
        GridRect rect;
        GridCoord dependent;
    };
    QHash<std::uint64_t, std::vector<GridCoord>> points_;
    std::vector<RectEntry> rects_;
    QHash<std::uint64_t, std::vector<std::uint32_t>> buckets_;
    std::vector<std::uint32_t> wide_;
};

struct TAdvSpreadGrid::RecalcState {
    // The reads of every formula cell's last evaluation; FormulaCell::readsStart/readsCount point here.
    ReadList reads;
    std::size_t liveReads = 0;
    std::vector<CellStore::RowNumberSpan> rowNumbers;  // kept from cell to cell for shared texts
    // Every formula cell has been evaluated since the last change of structure or locale.
    bool complete = false;
    std::size_t formulaCells = 0;
    // Cells whose text changed since the last recalculation.
    std::vector<GridCoord> changed;
    bool tooManyChanges = false;
    DependencyIndex index;
    bool indexValid = false;
    // Formula cells evaluated again on every recalculation: volatile ones and readers of other sheets.
    std::vector<GridCoord> alwaysCells;
    std::uint64_t epoch = ~std::uint64_t(0);  // the workbook epoch of the last recalculation
    std::uint64_t parseGeneration = 0;        // the formula cache generation the cells' parse ids are of
    bool running = false;
};

}  // namespace tabulon
