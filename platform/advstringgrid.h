#pragma once

#include <QString>

#include "platform/cell_store.h"
#include "platform/grid_limits.h"

namespace tabulon {

// The cell store of one sheet: raw texts, the grid's size and its fixed
// (header) rows and columns. The formula side and the view are built on it.
// Per-cell properties (fonts, colours, merges, comments, pictures) will live in
// sparse maps beside the texts, so that cells without them cost nothing.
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

    // With AutoHeaders the fixed row shows column letters and the fixed column row numbers.
    bool AutoHeaders() const { return autoHeaders_; }
    void SetAutoHeaders(bool on) { autoHeaders_ = on; }

    // The text of a cell as the grid holds it; header cells show their labels with AutoHeaders on.
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    bool InGrid(int col, int row) const { return col >= 0 && row >= 0 && col < colCount_ && row < rowCount_; }

    const CellStore& store() const { return store_; }
    CellStore& store() { return store_; }

protected:
    // Called after a cell's stored text has changed.
    virtual void CellChanged(int /*col*/, int /*row*/) {}

private:
    // A header label the grid writes itself, if (col, row) shows one.
    bool headerLabel(int col, int row, QString& label) const;
    void dropCellsOutside();

    CellStore store_;
    int colCount_ = 5;
    int rowCount_ = 5;
    int fixedRows_ = 1;
    int fixedCols_ = 1;
    bool autoHeaders_ = true;
};

}  // namespace tabulon
