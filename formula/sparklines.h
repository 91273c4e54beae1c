#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

namespace tabulon {

// The small graphs drawn inside cells by SPARKLINE and PROGRESS.
enum class TSparkLineGraphType : std::uint8_t { slline = 0, slbar = 1, slbinary = 2, slprogress = 3 };

using TSparkLinePointsArray = std::vector<double>;

// A point that has no value (a blank cell of the graphed range): the smallest normal double.
inline constexpr double kMissingSparkPoint = std::numeric_limits<double>::min();
inline bool IsMissingSparkPoint(double point) { return point == kMissingSparkPoint; }

// One graph, anchored at its cell. For lines, bars and win/loss each point is a percentage of
// the cell's height; a progress bar has three points: the percentage, the show-text flag and
// the bar's colour (0x00BBGGRR).
struct TSparkLine {
    std::int32_t Col = 0;
    std::int32_t Row = 0;
    TSparkLinePointsArray points;
    TSparkLineGraphType graphtype = TSparkLineGraphType::slline;
    std::int32_t progressposition = 50;
    bool showpercent = true;
};

// The graphs of one grid, at most one per cell. A cell's graph is found by hashing, so that
// painting looks up only the cells on screen however many graphs the sheet has.
class TSparkLinesArray {
public:
    bool empty() const { return lines_.empty(); }
    std::size_t size() const { return lines_.size(); }
    const TSparkLine& operator[](std::size_t index) const { return lines_[index]; }
    std::vector<TSparkLine>::const_iterator begin() const { return lines_.begin(); }
    std::vector<TSparkLine>::const_iterator end() const { return lines_.end(); }

    // Adds the graph of a cell, replacing one the cell had.
    void add(TSparkLine line);
    // The index of the cell's graph, or -1.
    int find(int col, int row) const;
    // The cell's graph, or nullptr.
    const TSparkLine* at(int col, int row) const;
    void remove(int col, int row);
    void clear();

private:
    static std::uint64_t key(int col, int row) { return (std::uint64_t(std::uint32_t(col)) << 32) | std::uint32_t(row); }
    std::vector<TSparkLine> lines_;
    std::unordered_map<std::uint64_t, std::size_t> index_;
};

}  // namespace tabulon
