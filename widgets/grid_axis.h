#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace tabulon {

// The sizes of the columns (or rows) of a grid along one axis. Only sizes that
// differ from the default are stored, so an axis of a million rows costs nothing
// until rows are sized one by one.
class GridAxis {
public:
    static constexpr int kMaxSize = 65535;

    explicit GridAxis(int defaultSize = 24, int count = 1);

    int count() const { return count_; }
    // Sizes beyond a smaller count are forgotten.
    void setCount(int count);
    int defaultSize() const { return defaultSize_; }
    // Sizes set one by one stay as they are.
    void setDefaultSize(int size);

    int size(int index) const;
    // Clamped to 0 .. kMaxSize; an index outside the axis is ignored.
    void setSize(int index, int size);
    // Every index back to the default size.
    void resetSizes();
    int customSizeCount() const { return int(custom_.size()); }

    // Distance from the start of index `from` to the start of index `to` (from <= to).
    std::int64_t span(int from, int to) const { return position(to) - position(from); }
    // Start of an index: the sum of the sizes before it.
    std::int64_t position(int index) const;
    // The index whose extent holds the offset measured from the start of index `from`;
    // count() when the offset lies past the end.
    int indexAt(int from, std::int64_t offset) const;

private:
    // Sum of (size - default) over the custom sizes of indexes below `index`.
    std::int64_t deltaBefore(int index) const;
    void rebuildDeltas();

    int defaultSize_;
    int count_;
    std::vector<std::pair<int, int>> custom_;  // (index, size), sorted by index
    std::vector<std::int64_t> deltaPrefix_;    // deltaPrefix_[k]: delta of custom_[0 .. k-1]
};

}  // namespace tabulon
