#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>

#include <QString>

#include "platform/cell_properties.h"
#include "platform/cell_store.h"
#include "platform/grid_limits.h"

namespace tabulon {

// The cell store of one sheet: raw texts, the grid's size and its fixed
// (header) rows and columns. The formula side and the view are built on it.
// Per-cell properties (fonts, colours, merges, comments, pictures) and the sizes of
// rows and columns live in sparse maps beside the texts, so that cells without them
// cost nothing.
class TAdvStringGrid {
public:
    TAdvStringGrid() = default;
    virtual ~TAdvStringGrid() = default;
    TAdvStringGrid(const TAdvStringGrid&) = delete;
    TAdvStringGrid& operator=(const TAdvStringGrid&) = delete;

    int ColCount() const { return colCount_; }
    int RowCount() const { return rowCount_; }
    // Clamped to 1 .. the program's limits. Cells beyond a smaller size are removed.
    void SetColCount(int count);
    void SetRowCount(int count);
    int FixedRows() const { return fixedRows_; }
    int FixedCols() const { return fixedCols_; }
    void SetFixedRows(int count);
    void SetFixedCols(int count);
    // Only row 0 and column 0 (while fixed) are headers: the fixed rows and columns after them are
    // frozen panes, whose cells are data like any other (evaluated, read by value, formatted).
    int HeaderRows() const { return fixedRows_ > 0 ? 1 : 0; }
    int HeaderCols() const { return fixedCols_ > 0 ? 1 : 0; }
    bool IsHeaderCell(int col, int row) const { return row < HeaderRows() || col < HeaderCols(); }

    // With AutoHeaders the fixed row shows column letters and the fixed column row numbers.
    bool AutoHeaders() const { return autoHeaders_; }
    void SetAutoHeaders(bool on) { autoHeaders_ = on; }

    // The text of a cell as the grid holds it; header cells show their labels with AutoHeaders on.
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    bool InGrid(int col, int row) const { return col >= 0 && row >= 0 && col < colCount_ && row < rowCount_; }

    const CellStore& store() const { return store_; }
    CellStore& store() { return store_; }

    // Background colour of a cell: clNone unless one was set. Kept sparse, only for cells that have one.
    ColorValue Colors(int col, int row) const;
    // clNone removes the cell's colour; cells outside the grid are ignored.
    void SetColors(int col, int row, ColorValue color);
    // The grid's own background colour, shown by cells without one.
    ColorValue Color() const { return color_; }
    void SetColor(ColorValue color) { color_ = color; }

    // True when (col, row) shows a header label the grid writes itself (AutoHeaders),
    // whatever text is stored there.
    bool ShowsHeaderLabel(int col, int row) const {
        QString label;
        return headerLabel(col, row, label);
    }

    // ---- cell properties ----------------------------------------------------------
    // The cell's own properties, or nullptr when it has none. Valid until properties change.
    const CellProperties* CellProps(int col, int row) const;
    // Properties equal to the defaults remove the cell's own; cells outside the grid are ignored.
    // The background colour is the one Colors reads.
    void SetCellProps(int col, int row, const CellProperties& props);
    void ClearCellProps(int col, int row);
    std::size_t CellPropsCount() const { return props_.size(); }
    // Visits every cell that has properties, in no particular order: f(col, row, const CellProperties&).
    template <typename F>
    void forEachCellProps(F&& f) const {
        for (const auto& [key, props] : props_) f(int(key >> 32), int(std::uint32_t(key)), props);
    }

    // Removes every text and every cell's properties; sizes and counts stay.
    void ClearCells();

    // ---- column widths and row heights, in pixels ---------------------------------
    int DefaultColWidth() const { return defaultColWidth_; }
    int DefaultRowHeight() const { return defaultRowHeight_; }
    // Sizes set one by one keep their values.
    void SetDefaultColWidth(int width);
    void SetDefaultRowHeight(int height);
    int ColWidths(int col) const;
    int RowHeights(int row) const;
    // Clamped to 0 .. kMaxCellSize; an index outside the grid is ignored.
    void SetColWidths(int col, int width);
    void SetRowHeights(int row, int height);
    // Every column and row back to the default size.
    void ResetSizes();
    int CustomRowHeightCount() const { return int(rowHeights_.size()); }
    // The sizes that differ from the default, by index.
    const std::map<int, int>& CustomColWidths() const { return colWidths_; }
    const std::map<int, int>& CustomRowHeights() const { return rowHeights_; }
    // Changes with every change of a size, so that a view can tell when to read them again.
    std::uint64_t SizesVersion() const { return sizesVersion_; }
    static constexpr int kMaxCellSize = 65535;

    // ---- what the file writers include ---------------------------------------------
    // The header row and column are written when SaveFixedCells, or SaveFixedRows / SaveFixedCols, is set.
    bool SaveFixedCells = true;
    bool SaveFixedRows = false;
    bool SaveFixedCols = false;

protected:
    // Called after a cell's stored text has changed.
    virtual void CellChanged(int /*col*/, int /*row*/) {}
    // Called after cells were dropped or moved by a change of the grid's shape.
    virtual void StructureChanged() {}

private:
    // A header label the grid writes itself, if (col, row) shows one.
    bool headerLabel(int col, int row, QString& label) const;
    void dropCellsOutside();

    static std::uint64_t cellKey(int col, int row) { return (std::uint64_t(std::uint32_t(col)) << 32) | std::uint32_t(row); }

    CellStore store_;
    std::unordered_map<std::uint64_t, CellProperties> props_;
    std::map<int, int> colWidths_;   // only sizes that differ from the default
    std::map<int, int> rowHeights_;
    int defaultColWidth_ = 80;
    int defaultRowHeight_ = 24;
    std::uint64_t sizesVersion_ = 0;
    ColorValue color_ = clWhite;
    int colCount_ = 5;
    int rowCount_ = 5;
    int fixedRows_ = 1;
    int fixedCols_ = 1;
    bool autoHeaders_ = true;
};

}  // namespace tabulon
