/*
 * Keeps one grid's in-cell graphs in a dense vector, plus a hash map from each cell's packed (col,
 * row) key to that graph's slot. Lookup by cell is a single hash probe, while iteration runs over
 * the plain list. The grid's SparkLine methods only forward to this array. Every change to lines_
 * must leave index_ pointing at the right slot.
 */
#include "formula/sparklines.h"

#include <utility>

#include "formula/advspreadgrid.h"

namespace tabulon {

void TSparkLinesArray::add(TSparkLine line) {
    const std::uint64_t k = key(line.Col, line.Row);
    if (const auto it = index_.find(k); it != index_.end()) {
        // A cell that already has a graph keeps its slot and only its contents change, so no other
        // graph's index moves.
        lines_[it->second] = std::move(line);
        return;
    }
    index_.emplace(k, lines_.size());
    lines_.push_back(std::move(line));
}

int TSparkLinesArray::find(int col, int row) const {
    const auto it = index_.find(key(col, row));
    return it == index_.end() ? -1 : int(it->second);
}

const TSparkLine* TSparkLinesArray::at(int col, int row) const {
    const int i = find(col, row);
    return i < 0 ? nullptr : &lines_[std::size_t(i)];
}

void TSparkLinesArray::remove(int col, int row) {
    const auto it = index_.find(key(col, row));
    if (it == index_.end()) return;
    // The last graph takes the place of the removed one: the order of the list means nothing.
    const std::size_t place = it->second;
    index_.erase(it);
    // When the removed graph was not the last one, the last graph is moved into its slot. The
    // moved graph's key is then re-pointed to that slot, or later lookups would return a stale
    // index.
    if (place + 1 != lines_.size()) {
        lines_[place] = std::move(lines_.back());
        index_[key(lines_[place].Col, lines_[place].Row)] = place;
    }
    lines_.pop_back();
}

void TSparkLinesArray::clear() {
    lines_.clear();
    index_.clear();
}

void TAdvSpreadGrid::AddSparkLine(int acol, int arow, TSparkLineGraphType agraphtype, TSparkLinePointsArray apoints) {
    TSparkLine line;
    line.Col = acol;
    line.Row = arow;
    line.graphtype = agraphtype;
    line.points = std::move(apoints);
    SparkLines.add(std::move(line));
}

int TAdvSpreadGrid::FindSparkLine(int acol, int arow) const { return SparkLines.find(acol, arow); }

void TAdvSpreadGrid::RemoveSparkLine(int acol, int arow) { SparkLines.remove(acol, arow); }

void TAdvSpreadGrid::ClearSparkLines() { SparkLines.clear(); }

}  // namespace tabulon
