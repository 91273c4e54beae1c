// The shape of a sheet: whole rows and columns inserted and removed, blocks of cells shifted,
// rectangles cleared. Cells move with their texts as they stand; formulas are rewritten afterwards
// (ModifyFormula for inserted lines; for deletions and block shifts every reference in the workbook
// follows its cell, and one whose cells were deleted becomes #REF!), and the next recalculation is
// a full one.
#include <algorithm>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "formula/advspreadgrid.h"
#include "formula/workbook.h"

namespace tabulon {

namespace {

// Gathered first and applied after the store's walk ends, so the store is never changed while
// forEachInRect runs. In rewriteFormulas an empty text marks a formula that needs no rewrite.
struct MovedText {
    int col;
    int row;
    QString text;
};

// The format a shift carries from cell to cell; comments, pictures, read-only flags and merges
// stay where they are.
void CopyFormat(const CellProperties& from, CellProperties& to) {
    // Only these six fields count as the format. MoveCell passes a default CellProperties{} to
    // reset them and leave every other field as it was.
    to.Alignment = from.Alignment;
    to.FontName = from.FontName;
    to.FontSize = from.FontSize;
    to.FontColor = from.FontColor;
    to.FontStyle = from.FontStyle;
    to.BrushColor = from.BrushColor;
}

}  // namespace

// The rect must be non-empty, clear of the fixed rows and columns, and inside the current row and
// column counts.
bool TAdvSpreadGrid::RectInSheet(const GridRect& rect) const {
    return rect.left >= FixedCols() && rect.top >= FixedRows() && rect.left <= rect.right && rect.top <= rect.bottom &&
           rect.right < ColCount() && rect.bottom < RowCount();
}

// The rect is clamped to the grid first. Whole rows or whole columns that run to the sheet's end
// are handed to the store's own shift. Any other block is moved cell by cell. Cell properties
// inside the clamped rect then move by the same offset.
void TAdvSpreadGrid::moveCellsBy(const GridRect& rect, int dx, int dy) {
    const GridRect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, ColCount() - 1),
                     std::min(rect.bottom, RowCount() - 1)};
    // Nothing is done when the clamped rect is empty or the offset is zero.
    if (r.left > r.right || r.top > r.bottom || (dx == 0 && dy == 0)) return;
    // This path needs all columns, rows reaching the last row, and a new top that is still on the
    // sheet.
    if (dx == 0 && r.left == 0 && r.right == ColCount() - 1 && r.bottom == RowCount() - 1 && r.top + dy >= 0) {
        // Whole rows to the end of the sheet: the store moves its entries by rows, texts stay in place.
        // What a shift up would move onto must be empty already; rows pushed past the end are dropped.
        std::vector<GridCoord> past;
        // Shifting down by dy drops the last dy rows. With RowCount 10 and dy 2, rows 8 to 9 are
        // cleared.
        if (dy > 0) {
            store().forEachInRect(r.left, RowCount() - dy, r.right, r.bottom,
                                  [&](int c, int row, const CellSlot&) { past.push_back(GridCoord{c, row}); });
        } else {
            // Shifting up by 2 from top 5 lands on rows 3 to 4, so those rows are cleared first.
            store().forEachInRect(r.left, r.top + dy, r.right, r.top - 1,
                                  [&](int c, int row, const CellSlot&) { past.push_back(GridCoord{c, row}); });
        }
        // These cells are cleared before the shift so that no entry is left under the moved rows.
        for (GridCoord at : past) store().clearCell(at.col, at.row);
        for (int c = r.left; c <= r.right; ++c) store().shiftRows(c, r.top, dy);
    } else if (dy == 0 && r.top == 0 && r.right == ColCount() - 1 && r.bottom == RowCount() - 1 && r.left + dx >= 0) {
        // Whole columns to the end of the sheet: the store moves the columns as they are.
        const GridRect cleared = dx > 0 ? GridRect{ColCount() - dx, 0, ColCount() - 1, RowCount() - 1}
                                        : GridRect{r.left + dx, 0, r.left - 1, RowCount() - 1};
        std::vector<GridCoord> past;
        store().forEachInRect(cleared.left, cleared.top, cleared.right, cleared.bottom,
                              [&](int c, int row, const CellSlot&) { past.push_back(GridCoord{c, row}); });
        for (GridCoord at : past) store().clearCell(at.col, at.row);
        // The columns pushed out, or the ones a left shift lands on, were cleared just above.
        store().shiftColumns(r.left, dx);
    } else {
        // This is the general block move: collect the places, read the texts, clear every source,
        // then write every target.
        std::vector<MovedText> texts;
        store().forEachInRect(r.left, r.top, r.right, r.bottom, [&](int c, int row, const CellSlot&) {
            texts.push_back({c, row, QString()});
        });
        // The texts are read after the walk ends, not inside its callback.
        for (MovedText& t : texts) t.text = store().text(t.col, t.row);
        // Every source is cleared before any target is written. Otherwise, when source and target
        // overlap, a text written onto a cell that has not moved yet would be wiped.
        for (const MovedText& t : texts) store().clearCell(t.col, t.row);
        for (const MovedText& t : texts) {
            // A text whose target falls outside the grid is dropped.
            if (InGrid(t.col + dx, t.row + dy)) store().setText(t.col + dx, t.row + dy, t.text);
        }
    }
    // When the grid has no cell properties, there is nothing more to move.
    if (CellPropsCount() == 0) return;
    std::vector<std::pair<GridCoord, CellProperties>> props;
    forEachCellProps([&](int c, int row, const CellProperties& p) {
        if (r.contains(c, row)) props.emplace_back(GridCoord{c, row}, p);
    });
    // As with the texts, every old place is cleared before any new one is set.
    for (const auto& [at, p] : props) ClearCellProps(at.col, at.row);
    for (const auto& [at, p] : props) SetCellProps(at.col + dx, at.row + dy, p);
}

// ModifyFormula is run on each formula cell in rect that has no properties or is a base cell. The
// point is (ptx, pty) and the offset is (ofsx, ofsy), passed twice.
void TAdvSpreadGrid::rewriteFormulas(const GridRect& rect, int ptx, int pty, int ofsx, int ofsy) {
    std::vector<MovedText> changed;
    store().forEachInRect(rect.left, rect.top, rect.right, rect.bottom, [&](int c, int row, const CellSlot& slot) {
        if (slot.kind != CellKind::Formula) return;
        if (const CellProperties* p = CellProps(c, row); p && !p->IsBaseCell) return;
        changed.push_back({c, row, QString()});
    });
    for (MovedText& t : changed) {
        const QString text = store().text(t.col, t.row);
        t.text = ModifyFormula(text, ptx, pty, ofsx, ofsy, ofsx, ofsy);
        // Clearing an unchanged text means the cell is not written again below.
        if (t.text == text) t.text.clear();
    }
    for (const MovedText& t : changed) {
        if (!t.text.isEmpty()) store().setText(t.col, t.row, t.text);
    }
}

// Each name edge at or beyond pivot moves by count. With pivot 5 and count 2, rows 3..6 become
// 3..8, and rows 5..5 become 7..7.
void TAdvSpreadGrid::shiftNames(bool rows, int pivot, int count) {
    for (CellName& n : CellNameArr) {
        int& start = rows ? n.rect.top : n.rect.left;
        int& end = rows ? n.rect.bottom : n.rect.right;
        if (start >= pivot) start += count;
        if (end >= pivot) end += count;
    }
}

// The check count > kMaxRowCount - RowCount() tests against the limit without overflowing the sum.
bool TAdvSpreadGrid::InsertRows(int rowIndex, int count) {
    if (count < 1 || rowIndex < FixedRows() || rowIndex >= RowCount() || count > kMaxRowCount - RowCount()) return false;
    shiftNames(true, rowIndex, count);
    // The row count grows before the move. That way moveCellsBy's clamp to RowCount() - 1 reaches
    // the new rows, and its whole-rows path applies.
    SetRowCount(RowCount() + count);
    moveCellsBy(GridRect{0, rowIndex, ColCount() - 1, RowCount() - 1}, 0, count);
    const std::map<int, int> heights = CustomRowHeights();
    // Heights are walked from the highest row down. With custom rows 5 and 7 and count 2, row 7
    // goes to 9 and is reset, then row 5 goes to 7. In ascending order, resetting row 7 would wipe
    // the height just moved there from row 5.
    for (auto it = heights.rbegin(); it != heights.rend() && it->first >= rowIndex; ++it) {
        SetRowHeights(it->first + count, it->second);
        SetRowHeights(it->first, DefaultRowHeight());
    }
    // The whole sheet is rewritten with the point (0, rowIndex) and the offset (0, count).
    rewriteFormulas(GridRect{0, 0, ColCount() - 1, RowCount() - 1}, 0, rowIndex, 0, count);
    StructureChanged();
    if (AutoRecalc) Recalc();
    return true;
}

bool TAdvSpreadGrid::RemoveRows(int rowIndex, int count, std::vector<OtherSheetEdit>* otherSheets) {
    // At least one row past the fixed rows must remain.
    if (count < 1 || rowIndex < FixedRows() || rowIndex >= RowCount() || count > RowCount() - rowIndex ||
        RowCount() - count <= FixedRows()) {
        return false;
    }
    const bool keep = ClearTextOnly;
    // ClearTextOnly is off for the clear so that the deleted cells lose their properties too. The
    // caller's setting is restored right after.
    ClearTextOnly = false;
    std::vector<QString> deletedNames = clearDeletedBlock(GridRect{0, rowIndex, ColCount() - 1, rowIndex + count - 1});
    ClearTextOnly = keep;
    // The rows below the deleted block move up by count. The rows they land on were just cleared.
    moveCellsBy(GridRect{0, rowIndex + count, ColCount() - 1, RowCount() - 1}, 0, -count);
    const std::map<int, int> heights = CustomRowHeights();
    // Ascending order is needed here. With rows 5 and 8 custom and 3 rows deleted from 5, row 5 is
    // reset first and then receives row 8's height. In the opposite order, that reset would come
    // last and undo the move.
    for (const auto& [row, height] : heights) {
        if (row < rowIndex) continue;
        SetRowHeights(row, DefaultRowHeight());
        if (row >= rowIndex + count) SetRowHeights(row - count, height);
    }
    SetRowCount(RowCount() - count);
    // The shifted band covers every column up to kMaxColumnIndex, with vertical set and insert
    // unset.
    followShift(CellShift{GridRect{0, rowIndex, kMaxColumnIndex, rowIndex + count - 1}, true, false},
                std::move(deletedNames), otherSheets);
    StructureChanged();
    if (AutoRecalc) Recalc();
    return true;
}

bool TAdvSpreadGrid::InsertCols(int colIndex, int count) {
    // This mirrors InsertRows for columns: names shift, the count grows, cells move right, and
    // widths are walked from the highest column down.
    if (count < 1 || colIndex < FixedCols() || colIndex >= ColCount() || count > kMaxColCount - ColCount()) return false;
    shiftNames(false, colIndex, count);
    SetColCount(ColCount() + count);
    moveCellsBy(GridRect{colIndex, 0, ColCount() - 1, RowCount() - 1}, count, 0);
    const std::map<int, int> widths = CustomColWidths();
    for (auto it = widths.rbegin(); it != widths.rend() && it->first >= colIndex; ++it) {
        SetColWidths(it->first + count, it->second);
        SetColWidths(it->first, DefaultColWidth());
    }
    rewriteFormulas(GridRect{0, 0, ColCount() - 1, RowCount() - 1}, colIndex, 0, count, 0);
    StructureChanged();
    if (AutoRecalc) Recalc();
    return true;
}

bool TAdvSpreadGrid::RemoveCols(int colIndex, int count, std::vector<OtherSheetEdit>* otherSheets) {
    // This mirrors RemoveRows for columns, including keeping at least one column past the fixed
    // ones.
    if (count < 1 || colIndex < FixedCols() || colIndex >= ColCount() || count > ColCount() - colIndex ||
        ColCount() - count <= FixedCols()) {
        return false;
    }
    const bool keep = ClearTextOnly;
    ClearTextOnly = false;
    std::vector<QString> deletedNames = clearDeletedBlock(GridRect{colIndex, 0, colIndex + count - 1, RowCount() - 1});
    ClearTextOnly = keep;
    moveCellsBy(GridRect{colIndex + count, 0, ColCount() - 1, RowCount() - 1}, -count, 0);
    const std::map<int, int> widths = CustomColWidths();
    for (const auto& [col, width] : widths) {
        if (col < colIndex) continue;
        SetColWidths(col, DefaultColWidth());
        if (col >= colIndex + count) SetColWidths(col - count, width);
    }
    SetColCount(ColCount() - count);
    followShift(CellShift{GridRect{colIndex, 0, colIndex + count - 1, kMaxRowIndex}, false, false},
                std::move(deletedNames), otherSheets);
    StructureChanged();
    if (AutoRecalc) Recalc();
    return true;
}

// Names that start in the clamped rect are deleted. Each stored cell is emptied through SetCells.
// Properties go too, unless ClearTextOnly is set.
void TAdvSpreadGrid::ClearRect(const GridRect& rect) {
    const GridRect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, ColCount() - 1),
                     std::min(rect.bottom, RowCount() - 1)};
    if (r.left > r.right || r.top > r.bottom) return;
    DeleteNamesStartingIn(r);
    std::vector<GridCoord> cells;
    store().forEachInRect(r.left, r.top, r.right, r.bottom,
                          [&](int c, int row, const CellSlot&) { cells.push_back(GridCoord{c, row}); });
    for (GridCoord at : cells) SetCells(at.col, at.row, QString());
    if (ClearTextOnly) return;
    std::vector<GridCoord> props;
    forEachCellProps([&](int c, int row, const CellProperties&) {
        if (r.contains(c, row)) props.push_back(GridCoord{c, row});
    });
    for (GridCoord at : props) ClearCellProps(at.col, at.row);
}

// The target keeps its own non-format properties. Its format is first reset to defaults and then
// taken from the source, if the source has one. An empty source text empties the target.
void TAdvSpreadGrid::MoveCell(GridCoord from, GridCoord to) {
    if (!InGrid(from.col, from.row) || !InGrid(to.col, to.row) || from == to) return;
    const QString text = store().text(from.col, from.row);
    if (text.isEmpty()) store().clearCell(to.col, to.row);
    else store().setText(to.col, to.row, text);
    CellProperties target;
    if (const CellProperties* p = CellProps(to.col, to.row)) target = *p;
    CopyFormat(CellProperties{}, target);
    if (const CellProperties* p = CellProps(from.col, from.row)) CopyFormat(*p, target);
    SetCellProps(to.col, to.row, target);
    // The source is emptied of its text and its format; what a shift does not carry stays.
    store().clearCell(from.col, from.row);
    if (const CellProperties* p = CellProps(from.col, from.row)) {
        CellProperties rest = *p;
        CopyFormat(CellProperties{}, rest);
        SetCellProps(from.col, from.row, rest);
    }
}

// For a vertical move, the cells of column line from row from onward move by delta along the
// column. Otherwise the cells of row line move along the row.
void TAdvSpreadGrid::moveLine(bool vertical, int line, int from, int delta) {
    // Only the cells that hold a text or a format need a move; the rest are empty both sides.
    std::vector<int> places;
    if (vertical) {
        store().forEachInRect(line, from, line, RowCount() - 1, [&](int, int r, const CellSlot&) { places.push_back(r); });
    } else {
        store().forEachInRect(from, line, ColCount() - 1, line, [&](int c, int, const CellSlot&) { places.push_back(c); });
    }
    forEachCellProps([&](int c, int r, const CellProperties&) {
        if ((vertical ? c : r) == line && (vertical ? r : c) >= from) places.push_back(vertical ? r : c);
    });
    // Moved in the order that never writes over a cell before it moved.
    if (delta > 0) std::sort(places.begin(), places.end(), std::greater<int>());
    else std::sort(places.begin(), places.end());
    // A cell with both a text and properties is listed twice. After sorting, the duplicates sit
    // side by side and are removed here. Sorting from the far end (places 3 and 5, delta 2: 5 goes
    // to 7 before 3 goes to 5) keeps a cell from being overwritten before it moves.
    places.erase(std::unique(places.begin(), places.end()), places.end());
    for (int p : places) {
        if (vertical) MoveCell(GridCoord{line, p}, GridCoord{line, p + delta});
        else MoveCell(GridCoord{p, line}, GridCoord{p + delta, line});
    }
}

// The names are collected before ClearRect, because ClearRect deletes the names that start in the
// block. A name counts when its top-left cell lies in the block.
std::vector<QString> TAdvSpreadGrid::clearDeletedBlock(const GridRect& block) {
    std::vector<QString> names;
    for (const CellName& n : CellNameArr) {
        if (block.contains(n.rect.left, n.rect.top)) names.push_back(n.name.trimmed());
    }
    ClearRect(block);
    return names;
}

void TAdvSpreadGrid::followShift(const CellShift& shift, std::vector<QString> deletedNames,
                                 std::vector<OtherSheetEdit>* otherSheets) {
    // Names follow their cells as references do; a name whose cells all went is deleted, and the
    // uses of every deleted name read nothing.
    std::erase_if(CellNameArr, [&](CellName& n) {
        // When ShiftRectByCells returns false, the name's cells are all gone. It is removed and
        // added to the deleted names.
        if (ShiftRectByCells(n.rect, shift)) return false;
        deletedNames.push_back(n.name.trimmed());
        return true;
    });
    std::function<bool(const QString&)> isDeleted;
    // When no name was deleted, isDeleted stays an empty std::function.
    if (!deletedNames.empty()) {
        isDeleted = [&deletedNames](const QString& text) {
            return std::any_of(deletedNames.begin(), deletedNames.end(),
                               [&](const QString& n) { return n.compare(text, Qt::CaseInsensitive) == 0; });
        };
    }

    // Every formula that reads this sheet follows the cells; the moved ones were carried as written.
    const QChar decimal = workbook_ ? workbook_->locale().decimalSeparator : QChar(u'.');
    const int sheets = workbook_ ? workbook_->SheetCount() : 0;
    // Only references to this sheet change, so its own names are the ones that look like references.
    const auto isName = [this](const QString& text) { return FindCellName(text) != nullptr; };
    // Index -1 stands for this sheet, which is handled first. The workbook's own entry for it is
    // skipped below. Without a workbook, only this sheet is rewritten.
    for (int i = -1; i < sheets; ++i) {
        TAdvSpreadGrid* sheet = i < 0 ? this : workbook_->Sheet(i);
        if (i >= 0 && sheet == this) continue;
        std::vector<MovedText> changed;
        sheet->store().forEachInRect(0, 0, sheet->ColCount() - 1, sheet->RowCount() - 1,
                                     [&](int c, int row, const CellSlot& slot) {
                                         if (slot.kind == CellKind::Formula) changed.push_back({c, row, QString()});
                                     });
        for (MovedText& t : changed) {
            const QString text = sheet->store().text(t.col, t.row);
            t.text = ShiftCellsInFormula(text, shift, sheetName_, sheet == this, isName, decimal, isDeleted);
            if (t.text == text) continue;
            // Own cells are written straight into the store. On other sheets, the change goes
            // through SetCells, and the old and new texts are recorded when otherSheets is given.
            if (sheet == this) {
                store().setText(t.col, t.row, t.text);
            } else {
                if (otherSheets) otherSheets->push_back({sheet, t.col, t.row, text, t.text});
                sheet->SetCells(t.col, t.row, t.text);
            }
        }
    }
}

bool TAdvSpreadGrid::ShiftCells(const CellShift& shift, std::vector<OtherSheetEdit>* otherSheets) {
    const GridRect& b = shift.block;
    const bool v = shift.vertical;
    const int size = v ? b.bottom - b.top + 1 : b.right - b.left + 1;
    if (!RectInSheet(b)) return false;
    if (shift.insert && size > (v ? kMaxRowCount - RowCount() : kMaxColCount - ColCount())) return false;
    if (shift.insert) {
        if (v) SetRowCount(RowCount() + size);
        else SetColCount(ColCount() + size);
    }
    std::vector<QString> deletedNames;
    if (!shift.insert) deletedNames = clearDeletedBlock(b);
    const int start = v ? b.top : b.left;
    for (int line = v ? b.left : b.top; line <= (v ? b.right : b.bottom); ++line) {
        if (shift.insert) moveLine(v, line, start, size);
        else moveLine(v, line, start + size, -size);
    }
    followShift(shift, std::move(deletedNames), otherSheets);
    StructureChanged();
    return true;
}

}  // namespace tabulon
