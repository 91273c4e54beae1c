/*
 * Stores one axis's sizes sparsely, as a sorted list of (index, size) pairs for the indexes whose
 * size differs from the default, together with a prefix sum of each pair's difference from the
 * default. Every change rebuilds that prefix array, so position() costs one multiplication plus
 * one binary search. For example, with default 24 and a single custom size 40 at index 2,
 * position(5) = 5*24 + 16 = 136. indexAt binary-searches over position.
 */
#include "widgets/grid_axis.h"

#include <algorithm>

namespace tabulon {

GridAxis::GridAxis(int defaultSize, int count)
    : defaultSize_(std::clamp(defaultSize, 0, kMaxSize)), count_(std::max(count, 0)) {
    rebuildDeltas();
}

void GridAxis::setCount(int count) {
    count_ = std::max(count, 0);
    // The pair (count_, -1) sorts before any real pair at that index, so lower_bound finds the
    // first entry at or beyond the new count.
    const auto end = std::lower_bound(custom_.begin(), custom_.end(), std::make_pair(count_, -1));
    if (end != custom_.end()) {
        custom_.erase(end, custom_.end());
        rebuildDeltas();
    }
}

void GridAxis::setDefaultSize(int size) {
    defaultSize_ = std::clamp(size, 0, kMaxSize);
    // Entries that now equal the new default are dropped, so the list keeps only true differences.
    std::erase_if(custom_, [this](const std::pair<int, int>& entry) { return entry.second == defaultSize_; });
    rebuildDeltas();
}

int GridAxis::size(int index) const {
    const auto it = std::lower_bound(custom_.begin(), custom_.end(), std::make_pair(index, -1));
    return it != custom_.end() && it->first == index ? it->second : defaultSize_;
}

void GridAxis::setSize(int index, int size) {
    if (index < 0 || index >= count_) return;
    size = std::clamp(size, 0, kMaxSize);
    const auto it = std::lower_bound(custom_.begin(), custom_.end(), std::make_pair(index, -1));
    const bool present = it != custom_.end() && it->first == index;
    // A size equal to the default is stored as no entry at all.
    if (size == defaultSize_) {
        if (!present) return;
        custom_.erase(it);
    } else if (present) {
        it->second = size;
    } else {
        custom_.insert(it, {index, size});
    }
    rebuildDeltas();
}

void GridAxis::resetSizes() {
    custom_.clear();
    rebuildDeltas();
}

void GridAxis::rebuildDeltas() {
    deltaPrefix_.assign(custom_.size() + 1, 0);
    for (std::size_t k = 0; k < custom_.size(); ++k) {
        deltaPrefix_[k + 1] = deltaPrefix_[k] + (custom_[k].second - defaultSize_);
    }
}

// Sums only the entries below `index`; an entry at `index` itself is not included.
std::int64_t GridAxis::deltaBefore(int index) const {
    const auto it = std::lower_bound(custom_.begin(), custom_.end(), std::make_pair(index, -1));
    return deltaPrefix_[std::size_t(it - custom_.begin())];
}

std::int64_t GridAxis::position(int index) const {
    // Clamped to 0..count, so position(count) is the length of the whole axis.
    index = std::clamp(index, 0, count_);
    return std::int64_t(index) * defaultSize_ + deltaBefore(index);
}

int GridAxis::indexAt(int from, std::int64_t offset) const {
    from = std::clamp(from, 0, count_);
    // A negative offset lies before `from`, so the result is `from` itself.
    if (offset < 0) return from;
    const std::int64_t target = position(from) + offset;
    // The first index whose end lies beyond the target; positions grow with the index.
    int lo = from, hi = count_;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (position(mid + 1) > target) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

}  // namespace tabulon
