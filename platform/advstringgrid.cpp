#include "platform/advstringgrid.h"

#include <algorithm>
#include <vector>

#include "formula/cell_address.h"

namespace tabulon {

void TAdvStringGrid::SetColCount(int count) {
    const int old = colCount_;
    colCount_ = std::clamp(count, 1, kMaxColCount);
    fixedCols_ = std::min(fixedCols_, colCount_);
    if (colCount_ < old) {
        dropCellsOutside();
        StructureChanged();
    }
}

void TAdvStringGrid::SetRowCount(int count) {
    const int old = rowCount_;
    rowCount_ = std::clamp(count, 1, kMaxRowCount);
    fixedRows_ = std::min(fixedRows_, rowCount_);
    if (rowCount_ < old) {
        dropCellsOutside();
        StructureChanged();
    }
}

void TAdvStringGrid::SetFixedRows(int count) { fixedRows_ = std::clamp(count, 0, rowCount_); }

void TAdvStringGrid::SetFixedCols(int count) {
    fixedCols_ = std::clamp(count, 0, colCount_);
    // Without a fixed column there is no row header to show.
    if (fixedCols_ == 0) {
        std::vector<int> rows;
        store_.forEachInColumn(0, [&](int r, const CellSlot&) { rows.push_back(r); });
        for (int r : rows) store_.clearCell(0, r);
        StructureChanged();
    }
}

ColorValue TAdvStringGrid::Colors(int col, int row) const {
    if (colors_.empty()) return clNone;
    const auto it = colors_.find(cellKey(col, row));
    return it == colors_.end() ? clNone : it->second;
}

void TAdvStringGrid::SetColors(int col, int row, ColorValue color) {
    if (!InGrid(col, row) || Colors(col, row) == color) return;
    if (color == clNone) colors_.erase(cellKey(col, row));
    else colors_[cellKey(col, row)] = color;
    CellChanged(col, row);  // formulas may name the colour (CELLCOLOR)
}

void TAdvStringGrid::dropCellsOutside() {
    std::erase_if(colors_, [&](const auto& entry) {
        return int(entry.first >> 32) >= colCount_ || int(std::uint32_t(entry.first)) >= rowCount_;
    });
    std::vector<std::pair<int, int>> outside;
    store_.forEachCell([&](int c, int r, const CellSlot&) {
        if (c >= colCount_ || r >= rowCount_) outside.emplace_back(c, r);
    });
    for (auto [c, r] : outside) store_.clearCell(c, r);
}

bool TAdvStringGrid::headerLabel(int col, int row, QString& label) const {
    if (!autoHeaders_) return false;
    if (row == 0 && col >= 1 && fixedRows_ > 0) {
        label = ColumnLetters(col);
        return true;
    }
    if (col == 0 && row >= 1 && fixedCols_ > 0) {
        label = QString::number(row);
        return true;
    }
    return false;
}

QString TAdvStringGrid::Cells(int col, int row) const {
    QString label;
    if (headerLabel(col, row, label)) return label;
    return store_.text(col, row);
}

void TAdvStringGrid::SetCells(int col, int row, const QString& text) {
    if (!InGrid(col, row)) return;
    store_.setText(col, row, text);
    CellChanged(col, row);
}

}  // namespace tabulon
