/*
 * Implements the sheet's cell store. Texts sit in the CellStore, while per-cell properties and
 * custom column and row sizes sit in sparse maps. Shrinking the grid drops every text, property
 * and size beyond the new edge and then calls StructureChanged. A changed text or background
 * colour calls CellChanged. Header cells can show labels the grid makes itself in place of their
 * stored text.
 */
#include "platform/advstringgrid.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/grid_coord.h"

namespace tabulon {

void TAdvStringGrid::SetColCount(int count) {
    const int old = colCount_;
    // A count below 1 becomes 1, so a grid always keeps at least one column; fixed columns are cut
    // back so they never exceed the count.
    colCount_ = std::clamp(count, 1, kMaxColCount);
    fixedCols_ = std::min(fixedCols_, colCount_);
    // Only a shrink has cells to remove; growing notifies nothing.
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
        // The rows are collected first and cleared afterwards, so the store is not changed while
        // forEachInColumn walks it.
        std::vector<int> rows;
        store_.forEachInColumn(0, [&](int r, const CellSlot&) { rows.push_back(r); });
        for (int r : rows) store_.clearCell(0, r);
        StructureChanged();
    }
}

ColorValue TAdvStringGrid::Colors(int col, int row) const {
    const CellProperties* props = CellProps(col, row);
    return props ? props->BrushColor : clNone;
}

void TAdvStringGrid::SetColors(int col, int row, ColorValue color) {
    // An unchanged colour returns early, so no needless CellChanged fires; the cell's other
    // properties are copied so that only the colour changes.
    if (!InGrid(col, row) || Colors(col, row) == color) return;
    CellProperties props;
    if (const CellProperties* own = CellProps(col, row)) props = *own;
    props.BrushColor = color;
    SetCellProps(col, row, props);
}

const CellProperties* TAdvStringGrid::CellProps(int col, int row) const {
    if (props_.empty()) return nullptr;
    const auto it = props_.find(cellKey(col, row));
    return it == props_.end() ? nullptr : &it->second;
}

void TAdvStringGrid::SetCellProps(int col, int row, const CellProperties& props) {
    if (!InGrid(col, row)) return;
    // The colour is read before the change so the comparison below can tell whether formulas need
    // to know.
    const ColorValue before = Colors(col, row);
    if (props.IsDefault()) props_.erase(cellKey(col, row));
    else props_[cellKey(col, row)] = props;
    if (props.BrushColor != before) CellChanged(col, row);  // formulas may name the colour (CELLCOLOR)
}

void TAdvStringGrid::ClearCellProps(int col, int row) {
    const auto it = props_.find(cellKey(col, row));
    if (it == props_.end()) return;
    // Only losing a real colour notifies; removing properties without a colour changes nothing a
    // formula reads.
    const bool hadColor = it->second.BrushColor != clNone;
    props_.erase(it);
    if (hadColor) CellChanged(col, row);
}

void TAdvStringGrid::ClearCells() {
    store_.clear();
    props_.clear();
    StructureChanged();
}

void TAdvStringGrid::SetDefaultColWidth(int width) {
    defaultColWidth_ = std::clamp(width, 0, kMaxCellSize);
    ++sizesVersion_;
    // Custom sizes equal to the new default become redundant and are dropped. Example: column 3
    // set to 100, then the default set to 100, erases that entry, and ColWidths(3) still gives
    // 100.
    std::erase_if(colWidths_, [&](const auto& entry) { return entry.second == defaultColWidth_; });
}

void TAdvStringGrid::SetDefaultRowHeight(int height) {
    defaultRowHeight_ = std::clamp(height, 0, kMaxCellSize);
    ++sizesVersion_;
    std::erase_if(rowHeights_, [&](const auto& entry) { return entry.second == defaultRowHeight_; });
}

int TAdvStringGrid::ColWidths(int col) const {
    const auto it = colWidths_.find(col);
    return it == colWidths_.end() ? defaultColWidth_ : it->second;
}

int TAdvStringGrid::RowHeights(int row) const {
    const auto it = rowHeights_.find(row);
    return it == rowHeights_.end() ? defaultRowHeight_ : it->second;
}

void TAdvStringGrid::SetColWidths(int col, int width) {
    if (col < 0 || col >= colCount_) return;
    width = std::clamp(width, 0, kMaxCellSize);
    ++sizesVersion_;
    // The maps hold only sizes that differ from the default, so setting the default erases the
    // entry.
    if (width == defaultColWidth_) colWidths_.erase(col);
    else colWidths_[col] = width;
}

void TAdvStringGrid::SetRowHeights(int row, int height) {
    if (row < 0 || row >= rowCount_) return;
    height = std::clamp(height, 0, kMaxCellSize);
    ++sizesVersion_;
    if (height == defaultRowHeight_) rowHeights_.erase(row);
    else rowHeights_[row] = height;
}

void TAdvStringGrid::ResetSizes() {
    ++sizesVersion_;
    colWidths_.clear();
    rowHeights_.clear();
}

void TAdvStringGrid::dropCellsOutside() {
    // Keys pack the column in the high 32 bits and the row in the low 32.
    std::erase_if(props_, [&](const auto& entry) {
        return int(entry.first >> 32) >= colCount_ || int(std::uint32_t(entry.first)) >= rowCount_;
    });
    ++sizesVersion_;
    colWidths_.erase(colWidths_.lower_bound(colCount_), colWidths_.end());
    rowHeights_.erase(rowHeights_.lower_bound(rowCount_), rowHeights_.end());
    std::vector<std::pair<int, int>> outside;
    const auto note = [&](int c, int r, const CellSlot&) { outside.emplace_back(c, r); };
    // Two rectangles cover everything outside the grid once: the first covers the rows below
    // within the kept columns, the second covers every row of the columns to the right. The cells
    // are noted first and cleared afterwards.
    store_.forEachInRect(0, rowCount_, colCount_ - 1, std::numeric_limits<int>::max(), note);  // below
    store_.forEachInRect(colCount_, 0, store_.columnLimit() - 1, std::numeric_limits<int>::max(), note);  // right
    for (auto [c, r] : outside) store_.clearCell(c, r);
}

bool TAdvStringGrid::headerLabel(int col, int row, QString& label) const {
    if (!autoHeaders_) return false;
    // Row 0 shows letters from column 1 on, and column 0 shows row numbers from row 1 on, so (3,0)
    // gets ColumnLetters(3) and (0,7) gets "7". Cell (0,0) gets no label.
    if (row == 0 && col >= 1 && HeaderRows() > 0) {
        label = ColumnLetters(col);
        return true;
    }
    if (col == 0 && row >= 1 && HeaderCols() > 0) {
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
    // Writes outside the grid are dropped without a notification.
    if (!InGrid(col, row)) return;
    store_.setText(col, row, text);
    CellChanged(col, row);
}

}  // namespace tabulon
