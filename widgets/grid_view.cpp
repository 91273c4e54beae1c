/*
 * Drives a spreadsheet grid over a TAdvSpreadGrid model. It handles scrolling by whole rows and
 * columns, the current cell and a rectangular selection, in-place text and date editors, sizing
 * rows and columns with the mouse, cell hints, and function hints while a formula is typed. The
 * sizes live in the model; the view keeps two GridAxis copies, which syncAxes rebuilds when the
 * model's sizes version changes, and most entry points call syncAxes first. The scroll bars count
 * rows and columns, not pixels, so topRow_ and leftCol_ are simply the bars' values, and fixed
 * rows and columns always come before them. Many steps report to optional On... callbacks, several
 * of which can veto or take over the default action.
 */
#include "widgets/grid_view.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

#include "formula/advspreadgrid.h"
#include "formula/function_hints.h"
#include "formula/value_reader.h"
#include "formula/workbook.h"
#include "platform/grid_limits.h"
#include "widgets/windows_colors.h"

namespace tabulon {

namespace {

constexpr int kBorderGrip = 3;      // pixels either side of a border that start sizing
constexpr int kWheelRows = 3;
// Walks over hidden (zero-size) rows and columns are bounded so that they cannot stall.
constexpr int kMaxWalk = 100000;
// Width in pixels beyond which the hint window wraps its text.
constexpr int kMaxHintWidth = 600;

}  // namespace

// The axes start with sizes 80 and 24 and the model's counts. syncAxes, reached through
// updateScrollBars at the end of the constructor, replaces them with the model's sizes.
GridView::GridView(TAdvSpreadGrid* grid, QWidget* parent)
    : QAbstractScrollArea(parent), grid_(grid), cols_(80, grid->ColCount()), rows_(24, grid->RowCount()) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    // The view fills every pixel of the viewport itself, so Qt does not erase it before each
    // paint.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    FixedFont = font();
    ActiveCellFont = font();

    editor_ = new QLineEdit(viewport());
    editor_->setObjectName(QStringLiteral("inplaceeditor"));
    editor_->setFrame(false);
    editor_->hide();
    editor_->installEventFilter(this);
    // textEdited fires only for the user's own edits, not for setText, so OnEditChange sees only
    // typing; pickCell reports its inserts itself.
    connect(editor_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (editing_ && OnEditChange) OnEditChange(col_, row_, text);
    });
    dateEditor_ = new QDateEdit(viewport());
    dateEditor_->setObjectName(QStringLiteral("dateeditor"));
    dateEditor_->setCalendarPopup(true);
    dateEditor_->setFrame(false);
    dateEditor_->hide();
    dateEditor_->installEventFilter(this);

    // The hint window floats above everything and never takes the focus.
    hintWindow_ = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
    hintWindow_->setObjectName(QStringLiteral("hintwindow"));
    hintWindow_->setTextFormat(Qt::RichText);
    hintWindow_->setWordWrap(false);
    hintWindow_->setMargin(4);
    hintWindow_->setAttribute(Qt::WA_ShowWithoutActivating);
    hintWindow_->setFocusPolicy(Qt::NoFocus);
    hintWindow_->setAutoFillBackground(true);
    QPalette hintPalette = hintWindow_->palette();
    hintPalette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    hintPalette.setColor(QPalette::WindowText, Qt::black);
    hintWindow_->setPalette(hintPalette);
    hintWindow_->setFrameShape(QFrame::Box);
    hintWindow_->hide();

    // Starts at the first cell after the fixed rows and columns. firstDataCol and firstDataRow
    // stay inside the grid even when everything is fixed.
    col_ = firstDataCol();
    row_ = firstDataRow();
    anchor_ = {col_, row_};
    selection_ = {col_, row_, col_, row_};
    topRow_ = row_;
    leftCol_ = col_;
    updateScrollBars();
}

GridView::~GridView() = default;

// ---- geometry -----------------------------------------------------------------------

// The sheet's model holds the sizes (they are saved and undone with it); the axes are the
// view's copy, read again whenever the model's sizes change.
void GridView::SetDefaultColWidth(int width) {
    grid_->SetDefaultColWidth(width);
    syncAxes();
    updateScrollBars();
    Invalidate();
}

void GridView::SetDefaultRowHeight(int height) {
    grid_->SetDefaultRowHeight(height);
    syncAxes();
    updateScrollBars();
    Invalidate();
}

void GridView::SetColWidths(int col, int width) {
    grid_->SetColWidths(col, width);
    syncAxes();
    updateScrollBars();
    placeEditor();
    Invalidate();
}

void GridView::SetRowHeights(int row, int height) {
    grid_->SetRowHeights(row, height);
    syncAxes();
    updateScrollBars();
    placeEditor();
    Invalidate();
}

void GridView::GridSizeChanged() {
    syncAxes();
    updateScrollBars();
    Invalidate();
}

void GridView::syncAxes() {
    // Rebuilds both axes from the model only when the sizes version has moved or no sizes have
    // been read yet. Count changes alone are followed cheaply through setCount.
    if (sizesVersion_ != grid().SizesVersion() || !sizesRead_) {
        cols_ = GridAxis(grid().DefaultColWidth(), grid().ColCount());
        for (const auto& [col, width] : grid().CustomColWidths()) cols_.setSize(col, width);
        rows_ = GridAxis(grid().DefaultRowHeight(), grid().RowCount());
        for (const auto& [row, height] : grid().CustomRowHeights()) rows_.setSize(row, height);
        sizesVersion_ = grid().SizesVersion();
        sizesRead_ = true;
    }
    if (cols_.count() != grid().ColCount()) cols_.setCount(grid().ColCount());
    if (rows_.count() != grid().RowCount()) rows_.setCount(grid().RowCount());
    // The current cell, the selection and the scroll origin are pulled back inside the grid, for
    // example after rows were removed. A current cell that had to move also collapses the
    // selection onto it.
    const int c = std::clamp(col_, firstDataCol(), lastCol());
    const int r = std::clamp(row_, firstDataRow(), lastRow());
    if (c != col_ || r != row_) {
        col_ = c;
        row_ = r;
        anchor_ = {c, r};
        selection_ = {c, r, c, r};
    }
    selection_.left = std::clamp(selection_.left, firstDataCol(), lastCol());
    // Right is clamped from left upward, and bottom from top, so the rectangle can never invert.
    selection_.right = std::clamp(selection_.right, selection_.left, lastCol());
    selection_.top = std::clamp(selection_.top, firstDataRow(), lastRow());
    selection_.bottom = std::clamp(selection_.bottom, selection_.top, lastRow());
    topRow_ = std::clamp(topRow_, firstDataRow(), lastRow());
    leftCol_ = std::clamp(leftCol_, firstDataCol(), lastCol());
}

// Pixels taken by the fixed columns: the span from column 0 to the first scrollable column.
int GridView::fixedWidth() const { return int(cols_.span(0, grid().FixedCols())); }
int GridView::fixedHeight() const { return int(rows_.span(0, grid().FixedRows())); }
void GridView::SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
QMenu* GridView::PopupMenu() const { return popupMenu_; }

// min with count - 1 keeps the index inside the grid even when every column is fixed; with 1 fixed
// column out of 1, the result is 0.
int GridView::firstDataCol() const { return std::min(grid().FixedCols(), grid().ColCount() - 1); }
int GridView::firstDataRow() const { return std::min(grid().FixedRows(), grid().RowCount() - 1); }
int GridView::lastCol() const { return grid().ColCount() - 1; }
int GridView::lastRow() const { return grid().RowCount() - 1; }

// The largest top row that still fills the viewport, found by walking up from the last row and
// adding heights while they fit. For example, with 100 px free below the fixed rows and rows of 24
// px, the last row and three above it fit (96 px), so the result is lastRow - 3. The last row
// always counts, even if it is taller than the space.
int GridView::maxTopRow() const {
    const int available = viewport()->height() - fixedHeight();
    int top = lastRow();
    std::int64_t used = rows_.size(top);
    for (int steps = 0; top - 1 >= firstDataRow() && steps < kMaxWalk; ++steps) {
        const int next = rows_.size(top - 1);
        if (used + next > available) break;
        used += next;
        --top;
    }
    return std::max(top, firstDataRow());
}

int GridView::maxLeftCol() const {
    const int available = viewport()->width() - fixedWidth();
    int left = lastCol();
    std::int64_t used = cols_.size(left);
    for (int steps = 0; left - 1 >= firstDataCol() && steps < kMaxWalk; ++steps) {
        const int next = cols_.size(left - 1);
        if (used + next > available) break;
        used += next;
        --left;
    }
    return std::max(left, firstDataCol());
}

// Counts only the rows shown in full from topRow_. A partly shown last row is not counted, and a
// first row taller than the viewport gives 0, which callers raise to 1.
int GridView::VisibleRowCount() const {
    const int available = viewport()->height() - fixedHeight();
    std::int64_t used = 0;
    int n = 0;
    for (int r = topRow_; r <= lastRow() && n < kMaxWalk; ++r) {
        used += rows_.size(r);
        if (used > available) break;
        ++n;
    }
    return n;
}

int GridView::VisibleColCount() const {
    const int available = viewport()->width() - fixedWidth();
    std::int64_t used = 0;
    int n = 0;
    for (int c = leftCol_; c <= lastCol() && n < kMaxWalk; ++c) {
        used += cols_.size(c);
        if (used > available) break;
        ++n;
    }
    return n;
}

// The ranges run from the first data row or column to the last origin that still fills the view,
// so scrolling never shows blank space past the end. The page step is one screenful of whole rows
// or columns.
void GridView::updateScrollBars() {
    syncAxes();
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    const bool tracking = (Options & goThumbTracking) != 0;
    vertical->setTracking(tracking);
    horizontal->setTracking(tracking);
    vertical->setRange(firstDataRow(), maxTopRow());
    vertical->setPageStep(std::max(1, VisibleRowCount()));
    vertical->setSingleStep(1);
    horizontal->setRange(firstDataCol(), maxLeftCol());
    horizontal->setPageStep(std::max(1, VisibleColCount()));
    horizontal->setSingleStep(1);
    // Read back from the bars because setRange may have clamped their values.
    topRow_ = vertical->value();
    leftCol_ = horizontal->value();
}

// The bars' values are row and column indexes, so the pixel deltas are ignored; the view is
// redrawn from the new origin instead of being scrolled.
void GridView::scrollContentsBy(int, int) {
    topRow_ = verticalScrollBar()->value();
    leftCol_ = horizontalScrollBar()->value();
    placeEditor();
    Invalidate();
}

// Clamped to the scroll range, and topRow_ is read back from the bar so that the two always agree.
void GridView::SetTopRow(int row) {
    verticalScrollBar()->setValue(std::clamp(row, firstDataRow(), maxTopRow()));
    topRow_ = verticalScrollBar()->value();
}

void GridView::SetLeftCol(int col) {
    horizontalScrollBar()->setValue(std::clamp(col, firstDataCol(), maxLeftCol()));
    leftCol_ = horizontalScrollBar()->value();
}

// Scrolls only as far as needed. A target above the origin becomes the top row. A target whose
// bottom passes the viewport becomes the bottom row, with as many rows above it as fit. An index
// of -1, or an index of a fixed row or column, leaves that axis alone; selectColumns and
// selectRows rely on this.
void GridView::ScrollInView(int col, int row) {
    if (row >= grid().FixedRows() && row <= lastRow()) {
        const int available = viewport()->height() - fixedHeight();
        if (row < topRow_) {
            SetTopRow(row);
        } else if (rows_.span(topRow_, row + 1) > available) {
            int top = row;
            std::int64_t used = rows_.size(row);
            for (int steps = 0; top - 1 >= firstDataRow() && steps < kMaxWalk; ++steps) {
                if (used + rows_.size(top - 1) > available) break;
                used += rows_.size(--top);
            }
            SetTopRow(top);
        }
    }
    if (col >= grid().FixedCols() && col <= lastCol()) {
        const int available = viewport()->width() - fixedWidth();
        if (col < leftCol_) {
            SetLeftCol(col);
        } else if (cols_.span(leftCol_, col + 1) > available) {
            int left = col;
            std::int64_t used = cols_.size(col);
            for (int steps = 0; left - 1 >= firstDataCol() && steps < kMaxWalk; ++steps) {
                if (used + cols_.size(left - 1) > available) break;
                used += cols_.size(--left);
            }
            SetLeftCol(left);
        }
    }
}

// A point within the fixed area is looked up from index 0. A point past it is looked up from the
// scroll origin, with the fixed size taken off first. A point past the last column or row gives an
// empty GridCoord, which callers tell apart by a negative column.
GridCoord GridView::CellAt(const QPoint& point) const {
    if (point.x() < 0 || point.y() < 0) return {};
    const int fw = fixedWidth();
    const int fh = fixedHeight();
    const int col = point.x() < fw ? cols_.indexAt(0, point.x()) : cols_.indexAt(leftCol_, point.x() - fw);
    const int row = point.y() < fh ? rows_.indexAt(0, point.y()) : rows_.indexAt(topRow_, point.y() - fh);
    if (col > lastCol() || row > lastRow()) return {};
    return {col, row};
}

// Scrollable cells before the origin lie hidden behind the fixed area and give an empty rect, as
// do cells that start past the viewport. A cell that runs partly past the edge keeps its full
// size.
QRect GridView::CellRect(int col, int row) const {
    if (!grid().InGrid(col, row)) return {};
    const bool fixedCol = col < grid().FixedCols();
    const bool fixedRow = row < grid().FixedRows();
    if ((!fixedCol && col < leftCol_) || (!fixedRow && row < topRow_)) return {};
    const std::int64_t x = fixedCol ? cols_.position(col) : fixedWidth() + cols_.span(leftCol_, col);
    const std::int64_t y = fixedRow ? rows_.position(row) : fixedHeight() + rows_.span(topRow_, row);
    if (x > viewport()->width() || y > viewport()->height()) return {};
    return QRect(int(x), int(y), cols_.size(col), rows_.size(row));
}

// ---- selection ------------------------------------------------------------------------

bool GridView::IsSelected(int col, int row) const { return selection_.contains(col, row); }

// The central move. It clamps the target into the data area, lets OnSelectCell veto a change of
// current cell, and sets the selection as the rectangle between the anchor and the current cell.
// It returns false when there is no data cell at all or when the move was vetoed.
bool GridView::moveTo(int col, int row, bool extend) {
    syncAxes();
    if (grid().FixedCols() >= grid().ColCount() || grid().FixedRows() >= grid().RowCount()) return false;
    col = std::clamp(col, firstDataCol(), lastCol());
    row = std::clamp(row, firstDataRow(), lastRow());
    if (col != col_ || row != row_) {
        bool canSelect = true;
        if (OnSelectCell) OnSelectCell(col, row, canSelect);
        if (!canSelect) return false;
        col_ = col;
        row_ = row;
    }
    // Without extension, or without goRangeSelect, the anchor follows the current cell, so the
    // selection shrinks to that one cell.
    if (!extend || !(Options & goRangeSelect)) anchor_ = {col_, row_};
    setSelectionRect({std::min(anchor_.col, col_), std::min(anchor_.row, row_), std::max(anchor_.col, col_),
                      std::max(anchor_.row, row_)});
    ScrollInView(col_, row_);
    return true;
}

void GridView::setSelectionRect(const GridRect& rect) {
    selection_ = rect;
    placeEditor();
    Invalidate();
    if (OnSelectionChanged) OnSelectionChanged();
}

// A pending edit is committed first, so its text lands in the cell it was typed for.
void GridView::SetCurrentCell(int col, int row) {
    if (editing_) CommitEdit();
    moveTo(col, row, false);
}

// Normalises a reversed rectangle and clamps it. The current cell goes to the top-left corner and
// the anchor to the bottom-right, so a later Shift move keeps the bottom-right corner fixed.
void GridView::SetSelection(const GridRect& rect) {
    syncAxes();
    GridRect r{std::clamp(std::min(rect.left, rect.right), firstDataCol(), lastCol()),
               std::clamp(std::min(rect.top, rect.bottom), firstDataRow(), lastRow()), 0, 0};
    r.right = std::clamp(std::max(rect.left, rect.right), r.left, lastCol());
    r.bottom = std::clamp(std::max(rect.top, rect.bottom), r.top, lastRow());
    if (!moveTo(r.left, r.top, false)) return;
    anchor_ = {r.right, r.bottom};
    setSelectionRect(r);
}

void GridView::SelectAll() {
    syncAxes();
    setSelectionRect({firstDataCol(), firstDataRow(), lastCol(), lastRow()});
}

// Whole-column selection: the current cell becomes the first data row of fromCol, which is the
// anchor column, and the selection spans every data row. Passing -1 as the row tells ScrollInView
// to leave the rows alone.
void GridView::selectColumns(int fromCol, int toCol) {
    const int first = firstDataRow();
    if (fromCol != col_ || row_ != first) {
        bool canSelect = true;
        if (OnSelectCell) OnSelectCell(fromCol, first, canSelect);
        if (!canSelect) return;
        col_ = fromCol;
        row_ = first;
    }
    anchor_ = {fromCol, first};
    setSelectionRect({std::min(fromCol, toCol), first, std::max(fromCol, toCol), lastRow()});
    ScrollInView(toCol, -1);
}

void GridView::selectRows(int fromRow, int toRow) {
    const int first = firstDataCol();
    if (fromRow != row_ || col_ != first) {
        bool canSelect = true;
        if (OnSelectCell) OnSelectCell(first, fromRow, canSelect);
        if (!canSelect) return;
        col_ = first;
        row_ = fromRow;
    }
    anchor_ = {first, fromRow};
    setSelectionRect({first, std::min(fromRow, toRow), lastCol(), std::max(fromRow, toRow)});
    ScrollInView(-1, toRow);
}

// Moves to the next cell after Enter or Tab in the navigation direction. At the end of a line it
// wraps to the next column or row; left to right, from the last column it goes to the first column
// of the next row. Moving forward past the last row can append a row when AdvanceInsert is set and
// kMaxRowCount allows it. Moving backward from the first data cell stays put.
void GridView::advance(bool forward, bool /*byTab*/) {
    syncAxes();
    int c = col_;
    int r = row_;
    const bool down = Navigation.Direction == AdvanceDirection::TopBottom;
    auto addRow = [this]() {
        if (!Navigation.AdvanceInsert || grid().RowCount() >= kMaxRowCount) return false;
        grid().SetRowCount(grid().RowCount() + 1);
        GridSizeChanged();
        return true;
    };
    if (forward) {
        if (down) {
            if (r < lastRow() || addRow()) {
                ++r;
            } else if (c < lastCol()) {
                ++c;
                r = firstDataRow();
            }
        } else if (c < lastCol()) {
            ++c;
        } else if (r < lastRow() || addRow()) {
            ++r;
            c = firstDataCol();
        }
    } else if (down) {
        if (r > firstDataRow()) {
            --r;
        } else if (c > firstDataCol()) {
            --c;
            r = lastRow();
        }
    } else if (c > firstDataCol()) {
        --c;
    } else if (r > firstDataRow()) {
        --r;
        c = lastCol();
    }
    // AdvanceAuto opens the editor at the new cell, but only when the move was not refused.
    if (moveTo(c, r, false) && Navigation.AdvanceAuto) ShowInplaceEdit();
}

// ---- editing ------------------------------------------------------------------------------

bool GridView::canEdit(int col, int row) const {
    // Fixed columns are never edited, and fixed rows only with FixedRowsEdit. OnCanEditCell has
    // the last word.
    if (!(Options & goEditing) || !grid().InGrid(col, row)) return false;
    if (col < grid().FixedCols()) return false;
    if (row < grid().FixedRows() && !MouseActions.FixedRowsEdit) return false;
    return !OnCanEditCell || OnCanEditCell(col, row);
}

bool GridView::ShowInplaceEdit() { return ShowInplaceEdit(grid().GetCellsEx(col_, row_)); }

bool GridView::ShowInplaceEdit(const QString& text) {
    // An edit already in progress counts as success, and the editor's text is left untouched.
    if (editing_) return true;
    if (!canEdit(col_, row_)) return false;
    // A date-picker cell opens the date editor instead, and the given text is not used.
    if (OnGetEditorType && OnGetEditorType(col_, row_) == InplaceEditorKind::DatePicker) return showDateEditor();
    ScrollInView(col_, row_);
    editing_ = true;
    editor_->setFont(font());
    editor_->setText(text);
    placeEditor();
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
    // end(false) puts the caret after the text without selecting it, so typing appends to the
    // text.
    editor_->end(false);
    return true;
}

bool GridView::showDateEditor() {
    double serial = 0;
    const LocaleSettings& locale = grid().workbook()->locale();
    // A cell text that does not read as a date opens the picker on today's date.
    const QDate date = ReadDate(grid().GetCellsEx(col_, row_).trimmed(), locale, serial) ? SerialToDate(serial)
                                                                                           : QDate::currentDate();
    ScrollInView(col_, row_);
    editing_ = true;
    dateEditing_ = true;
    dateEditor_->setFont(font());
    dateEditor_->setDisplayFormat(dateFormat());
    dateEditor_->setDate(date);
    placeEditor();
    dateEditor_->show();
    dateEditor_->setFocus(Qt::OtherFocusReason);
    return true;
}

// The date form the cell reader takes back: day, month and year in the locale's order
// with "/" between them.
QString GridView::dateFormat() const {
    switch (grid().workbook()->locale().dateOrder) {
    case DateOrder::DayMonthYear: return QStringLiteral("d/M/yyyy");
    case DateOrder::MonthDayYear: return QStringLiteral("M/d/yyyy");
    case DateOrder::YearMonthDay: return QStringLiteral("yyyy/M/d");
    }
    // Reached only for a date order outside the three listed ones.
    return QStringLiteral("M/d/yyyy");
}

bool GridView::CommitEdit() {
    // inCommit_ guards against re-entry: moving the focus away and hiding the editor raise
    // FocusOut, and the eventFilter would otherwise commit a second time.
    if (!editing_ || inCommit_) return false;
    if (dateEditing_) return commitDateEdit();
    inCommit_ = true;
    const QString text = editor_->text();
    // The cell is captured before any callback runs, so OnEditCellDone gets the cell that was
    // edited.
    const int c = col_;
    const int r = row_;
    // Cleared before the focus moves and the editor hides, so nothing those steps set off still
    // sees an edit in progress.
    editing_ = false;
    if (editor_->hasFocus()) setFocus(Qt::OtherFocusReason);
    editor_->hide();
    const QString oldText = grid().GetCellsEx(c, r);
    // The cell is written, and undo recorded, only when the text differs from what the cell holds.
    if (oldText != text) {
        CellUndo.Add(c, r, text, oldText);
        grid().SetCellEx(c, r, text);
    }
    inCommit_ = false;
    Invalidate();
    if (OnEditCellDone) OnEditCellDone(c, r);
    return true;
}

// Writes the picked date in dateFormat, the form the cell reader takes back. Unlike a text edit,
// this path reports the new text through OnEditChange itself, since no change was reported while
// the date was being picked.
bool GridView::commitDateEdit() {
    inCommit_ = true;
    const QString text = dateEditor_->date().toString(dateFormat());
    const int c = col_;
    const int r = row_;
    hideDateEditor();
    const QString oldText = grid().GetCellsEx(c, r);
    if (oldText != text) {
        CellUndo.Add(c, r, text, oldText);
        grid().SetCellEx(c, r, text);
        if (OnEditChange) OnEditChange(c, r, text);
    }
    inCommit_ = false;
    Invalidate();
    if (OnEditCellDone) OnEditCellDone(c, r);
    return true;
}

void GridView::hideDateEditor() {
    editing_ = false;
    dateEditing_ = false;
    if (dateEditor_->hasFocus()) setFocus(Qt::OtherFocusReason);
    dateEditor_->hide();
}

// Cancels the edit: the editor's text is dropped, the cell keeps its value, and OnEditCancel is
// told which cell it was.
void GridView::HideInplaceEdit() {
    if (!editing_) return;
    if (dateEditing_) {
        hideDateEditor();
    } else {
        editing_ = false;
        if (editor_->hasFocus()) setFocus(Qt::OtherFocusReason);
        editor_->hide();
    }
    Invalidate();
    if (OnEditCancel) OnEditCancel(col_, row_);
}

void GridView::AdvanceAfterEdit() {
    if (Navigation.AdvanceOnEnter) advance(true, false);
}

// Fits the active editor inside the cell's grid lines. A cell scrolled out of view parks the
// editor off-screen instead of hiding it.
void GridView::placeEditor() {
    if (!editing_) return;
    QWidget* editor = dateEditing_ ? static_cast<QWidget*>(dateEditor_) : editor_;
    const QRect rect = CellRect(col_, row_);
    if (rect.isEmpty()) {
        editor->setGeometry(-1000, -1000, 10, 10);  // scrolled away; keeps its text and focus
        return;
    }
    // The date editor is widened to at least 109 px. For an 80 px cell the right edge moves out by
    // 30, giving 80 - 1 + 30 = 109; a 200 px cell gives 199.
    editor->setGeometry(dateEditing_ ? rect.adjusted(1, 1, std::max(0, 110 - rect.width()), -1)
                                     : rect.adjusted(1, 1, -1, -1));
}

bool GridView::eventFilter(QObject* watched, QEvent* event) {
    // Only the active editor is handled here; other objects, and the inactive editor, go to the
    // base class. Escape cancels; Enter commits and advances (backward with Shift); Tab commits
    // and moves when goTabs is set; Up and Down commit and move one row in the text editor.
    const bool ours = (watched == editor_ && editing_ && !dateEditing_) || (watched == dateEditor_ && dateEditing_);
    if (!ours) return QAbstractScrollArea::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool shift = key->modifiers() & Qt::ShiftModifier;
        switch (key->key()) {
        case Qt::Key_Escape:
            HideInplaceEdit();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            CommitEdit();
            if (Navigation.AdvanceOnEnter) advance(!shift, false);
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (!(Options & goTabs)) break;
            CommitEdit();
            advance(key->key() == Qt::Key_Tab && !shift, true);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // The date picker steps its date with these keys.
            if (dateEditing_) break;
            CommitEdit();
            moveTo(col_, row_ + (key->key() == Qt::Key_Up ? -1 : 1), false);
            return true;
        default: break;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving the editor for another control ends the edit; a menu or another window does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (!inCommit_ && reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason &&
            reason != Qt::ActiveWindowFocusReason) {
            CommitEdit();
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// ---- keys and mouse ---------------------------------------------------------------------------

bool GridView::focusNextPrevChild(bool next) {
    if (Options & goTabs) return false;  // Tab moves between cells
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// A key the editor leaves unhandled travels on to its parents, and so back to this view:
// such a key goes no further round; it ends here, accepted, after the window had its turn.
void GridView::forwardKeyToEditor(QKeyEvent* event) {
    if (forwardingKey_) {
        event->ignore();
        return;
    }
    forwardingKey_ = true;
    QApplication::sendEvent(dateEditing_ ? static_cast<QWidget*>(dateEditor_) : editor_, event);
    forwardingKey_ = false;
    // Accepted afterwards, so the original event does not travel on to the view's parents.
    event->accept();
}

// While an edit is open, every key goes to the editor. Otherwise OnKeyDown may take the key first;
// then navigation keys, Enter, Tab, F2 and Escape have fixed meanings.
void GridView::keyPressEvent(QKeyEvent* event) {
    if (editing_ || forwardingKey_) {
        forwardKeyToEditor(event);
        return;
    }
    if (OnKeyDown) {
        bool handled = false;
        OnKeyDown(event, handled);
        if (handled) return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        moveByKey(event);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (Navigation.AdvanceOnEnter) advance(!shift, false);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (Options & goTabs) {
            advance(event->key() == Qt::Key_Tab && !shift, true);
            return;
        }
        break;
    case Qt::Key_F2:
        ShowInplaceEdit();
        return;
    case Qt::Key_Escape:
        // Escape outside an edit does nothing and is not passed on.
        return;
    default: break;
    }
    const QString text = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    // A printable key without Ctrl or Meta opens an empty editor, so typing replaces the cell's
    // text; F2 instead edits the current text.
    if (!command && !text.isEmpty() && text.at(0).isPrint() && ShowInplaceEdit(QString())) {
        // The key itself goes to the editor, so that it lands there as typed.
        forwardKeyToEditor(event);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// Ctrl with an arrow jumps to the first or last data row or column. PageUp and PageDown move by
// the number of fully visible rows, at least one, and moveTo clamps any overshoot.
void GridView::moveByKey(QKeyEvent* event) {
    const bool extend = (event->modifiers() & Qt::ShiftModifier) && (Options & goRangeSelect);
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    int c = col_;
    int r = row_;
    switch (event->key()) {
    case Qt::Key_Up: r = ctrl ? firstDataRow() : r - 1; break;
    case Qt::Key_Down: r = ctrl ? lastRow() : r + 1; break;
    case Qt::Key_Left: c = ctrl ? firstDataCol() : c - 1; break;
    case Qt::Key_Right: c = ctrl ? lastCol() : c + 1; break;
    case Qt::Key_PageUp: r -= std::max(1, VisibleRowCount()); break;
    case Qt::Key_PageDown: r += std::max(1, VisibleRowCount()); break;
    case Qt::Key_Home:
        c = firstDataCol();
        if (ctrl) r = firstDataRow();
        break;
    case Qt::Key_End:
        c = lastCol();
        if (ctrl) r = lastRow();
        break;
    default: return;
    }
    moveTo(c, r, extend);
}

// Works only within the fixed header rows. It returns the column whose right border lies within
// kBorderGrip px of the point, or -1.
int GridView::columnBorderAt(const QPoint& point) const {
    if (point.y() >= fixedHeight()) return -1;
    const GridCoord cell = CellAt(point);
    if (cell.col < 0) return -1;
    const QRect rect = CellRect(cell.col, cell.row);
    // rect.right() + 1 is the first pixel past the cell, so the grip covers the cell's last three
    // pixels.
    if (point.x() >= rect.right() + 1 - kBorderGrip) return cell.col;
    if (point.x() <= rect.left() + kBorderGrip) {
        // The border on the left belongs to the column drawn before this one.
        if (cell.col == leftCol_ && cell.col >= grid().FixedCols()) {
            return grid().FixedCols() > 0 ? grid().FixedCols() - 1 : -1;
        }
        return cell.col > 0 ? cell.col - 1 : -1;
    }
    return -1;
}

int GridView::rowBorderAt(const QPoint& point) const {
    if (point.x() >= fixedWidth()) return -1;
    const GridCoord cell = CellAt(point);
    if (cell.row < 0) return -1;
    const QRect rect = CellRect(cell.col, cell.row);
    if (point.y() >= rect.bottom() + 1 - kBorderGrip) return cell.row;
    if (point.y() <= rect.top() + kBorderGrip) {
        if (cell.row == topRow_ && cell.row >= grid().FixedRows()) {
            return grid().FixedRows() > 0 ? grid().FixedRows() - 1 : -1;
        }
        return cell.row > 0 ? cell.row - 1 : -1;
    }
    return -1;
}

void GridView::mousePressEvent(QMouseEvent* event) {
    buttonsHeld_ = event->buttons();
    const QPoint pos = event->position().toPoint();
    const GridCoord cell = CellAt(pos);
    const bool dataCell = cell.col >= grid().FixedCols() && cell.row >= grid().FixedRows();
    // In cell-pick mode, a left click on a data cell only picks that cell. Any open edit stays
    // open, and no other action follows.
    if (cellSelectMode_ && event->button() == Qt::LeftButton && dataCell && cell.col >= 0) {
        pickCell(cell.col, cell.row);
        return;
    }
    // Otherwise an open edit is committed before the click acts.
    if (editing_) CommitEdit();
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);

    if (event->button() == Qt::RightButton) {
        // A right click moves to the cell only when the cell lies outside the selection, so a
        // context menu can act on the whole selection.
        if (cell.col >= grid().FixedCols() && cell.row >= grid().FixedRows() && !IsSelected(cell.col, cell.row)) {
            moveTo(cell.col, cell.row, false);
        }
        return;
    }
    if (event->button() != Qt::LeftButton) return;

    // A left click tries, in order: column sizing, row sizing, the selection handle, the corner
    // cell, header selection, and finally a data cell.
    if (Options & goColSizing) {
        if (const int col = columnBorderAt(pos); col >= 0) {
            drag_ = Drag::SizeColumn;
            dragIndex_ = col;
            dragStartPos_ = pos.x();
            dragStartSize_ = cols_.size(col);
            return;
        }
    }
    if (Options & goRowSizing) {
        if (const int row = rowBorderAt(pos); row >= 0) {
            drag_ = Drag::SizeRow;
            dragIndex_ = row;
            dragStartPos_ = pos.y();
            dragStartSize_ = rows_.size(row);
            return;
        }
    }
    if (SelectionRectangle && SelectionResizer && ResizerRect().contains(pos)) {
        // The handle stretches the selection; the current cell stays where it is.
        drag_ = Drag::Resizer;
        return;
    }
    if (cell.col < 0) return;
    const bool fixedCol = cell.col < grid().FixedCols();
    const bool fixedRow = cell.row < grid().FixedRows();
    if (fixedRow && fixedCol) {
        // The top-left corner cell selects everything only when both whole-column and whole-row
        // selection are enabled.
        if (MouseActions.WholeColumnSelect && MouseActions.WholeRowSelect) SelectAll();
        return;
    }
    if (fixedRow) {
        if (!MouseActions.WholeColumnSelect) return;
        const bool extend = (event->modifiers() & Qt::ShiftModifier) && (Options & goRangeSelect);
        // With Shift, the drag keeps the anchor column, so every column from there to the clicked
        // one is selected.
        dragIndex_ = extend ? anchor_.col : cell.col;
        selectColumns(dragIndex_, cell.col);
        drag_ = Drag::Columns;
        return;
    }
    if (fixedCol) {
        if (!MouseActions.WholeRowSelect) return;
        const bool extend = (event->modifiers() & Qt::ShiftModifier) && (Options & goRangeSelect);
        dragIndex_ = extend ? anchor_.row : cell.row;
        selectRows(dragIndex_, cell.row);
        drag_ = Drag::Rows;
        return;
    }
    // Clicking the only selected cell again opens the editor, unless RangeSelectAndEdit is set.
    const bool wasCurrent = cell.col == col_ && cell.row == row_ && selection_.left == selection_.right &&
                            selection_.top == selection_.bottom;
    const bool extend = (event->modifiers() & Qt::ShiftModifier) && (Options & goRangeSelect);
    if (!moveTo(cell.col, cell.row, extend)) return;
    if (Options & goRangeSelect) drag_ = Drag::Cells;
    if (OnClickCell) OnClickCell(cell.col, cell.row);
    if (wasCurrent && !extend && !MouseActions.RangeSelectAndEdit) ShowInplaceEdit();
}

// While sizing, the new size is the size at the press plus the mouse's travel since then, never
// below 0. Without a drag, the move only sets the cursor and shows a hint while a button is held.
// During a selection drag, the point is mapped to a data cell and the selection follows it.
void GridView::mouseMoveEvent(QMouseEvent* event) {
    buttonsHeld_ = event->buttons();
    const QPoint pos = event->position().toPoint();
    if (OnMouseMove && drag_ == Drag::None) OnMouseMove(pos);
    switch (drag_) {
    case Drag::SizeColumn:
        // For example, pressing at x 300 on an 80 px column and moving to x 320 makes the column
        // 100 px wide.
        SetColWidths(dragIndex_, std::max(0, dragStartSize_ + pos.x() - dragStartPos_));
        return;
    case Drag::SizeRow:
        SetRowHeights(dragIndex_, std::max(0, dragStartSize_ + pos.y() - dragStartPos_));
        return;
    case Drag::None: {
        const bool overColumnBorder = (Options & goColSizing) && columnBorderAt(pos) >= 0;
        const bool overRowBorder = (Options & goRowSizing) && rowBorderAt(pos) >= 0;
        const GridCoord cell = CellAt(pos);
        const bool overDataCell =
            cell.col >= grid().FixedCols() && cell.row >= grid().FixedRows() && cell.col >= 0;
        viewport()->setCursor(overColumnBorder                    ? Qt::SplitHCursor
                              : overRowBorder                     ? Qt::SplitVCursor
                              : cellSelectMode_ && overDataCell   ? Qt::CrossCursor
                                                                  : Qt::ArrowCursor);
        if (buttonsHeld_ & (Qt::LeftButton | Qt::RightButton)) showCellHint(pos);
        return;
    }
    default: break;
    }
    // Dragging a selection: past an edge of the cells the next row or column comes into view.
    const QRect area = viewport()->rect();
    // The point is clamped into the data area, so CellAt finds a cell even when the mouse is over
    // the fixed area or outside the viewport.
    const QPoint inside(std::clamp(pos.x(), fixedWidth(), std::max(fixedWidth(), area.right())),
                        std::clamp(pos.y(), fixedHeight(), std::max(fixedHeight(), area.bottom())));
    GridCoord cell = CellAt(inside);
    // Past the last column or row CellAt finds nothing, so the last column or row is taken
    // instead.
    if (cell.col < 0) cell = {lastCol(), cell.row < 0 ? lastRow() : cell.row};
    if (cell.row < 0) cell.row = lastRow();
    // Beyond the right or bottom edge, the next index is taken, and ScrollInView then brings it
    // into view. Each move there scrolls one step further.
    if (pos.x() > area.right()) cell.col = std::min(cell.col + 1, lastCol());
    if (pos.y() > area.bottom()) cell.row = std::min(cell.row + 1, lastRow());
    // Over the fixed area, the drag reaches back to the index before the origin, which scrolls
    // back by one.
    if (pos.x() < fixedWidth()) cell.col = std::max(leftCol_ - 1, firstDataCol());
    if (pos.y() < fixedHeight()) cell.row = std::max(topRow_ - 1, firstDataRow());
    if (drag_ == Drag::Resizer) {
        // The resizer keeps the selection's top-left corner and the current cell. The far corner
        // never passes above or to the left of it.
        setSelectionRect({selection_.left, selection_.top, std::max(cell.col, selection_.left),
                          std::max(cell.row, selection_.top)});
        ScrollInView(cell.col, cell.row);
    } else if (drag_ == Drag::Cells) {
        moveTo(cell.col, cell.row, true);
    } else if (drag_ == Drag::Columns) {
        selectColumns(dragIndex_, cell.col);
    } else if (drag_ == Drag::Rows) {
        selectRows(dragIndex_, cell.row);
    }
    // The hint follows the selection as it is dragged.
    showCellHint(pos);
}

void GridView::mouseReleaseEvent(QMouseEvent* event) {
    buttonsHeld_ = event->buttons();
    drag_ = Drag::None;
}

bool GridView::viewportEvent(QEvent* event) {
    // Tooltip events show the cell's hint instead of a widget tooltip.
    if (event->type() == QEvent::ToolTip) {
        showCellHint(static_cast<QHelpEvent*>(event)->pos());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// OnGridHint supplies the text; with no handler, or an empty hint, any tooltip is hidden. The
// tooltip is tied to the cell's rect, so Qt hides it once the mouse leaves that cell.
void GridView::showCellHint(const QPoint& point) {
    const GridCoord cell = CellAt(point);
    QString hint;
    if (cell.col >= 0 && cell.row >= 0 && OnGridHint) OnGridHint(cell.col, cell.row, hint);
    if (hint.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // Hints are plain text: a formula such as =A1<B2 is not to be read as markup.
    if (Qt::mightBeRichText(hint)) hint = QStringLiteral("<qt>") + hint.toHtmlEscaped() + QStringLiteral("</qt>");
    QToolTip::showText(viewport()->mapToGlobal(point), hint, viewport(), CellRect(cell.col, cell.row));
}

// A double click on a header column border auto-sizes that column when this is enabled. Otherwise
// OnDblClick may take the event. A double click on the current data cell opens the editor after
// OnDblClickCell has run.
void GridView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() != Qt::LeftButton) return;
    if (MouseActions.ColSizeAutoOnDblClick && (Options & goColSizing)) {
        if (const int col = columnBorderAt(pos); col >= 0) {
            autoSizeColumn(col);
            return;
        }
    }
    if (cellSelectMode_) return;  // the first click of the pair picked the cell already
    if (OnDblClick) {
        bool handled = false;
        OnDblClick(pos, handled);
        if (handled) return;
    }
    const GridCoord cell = CellAt(pos);
    if (cell.col < grid().FixedCols() || cell.row < grid().FixedRows()) return;
    if (OnDblClickCell) OnDblClickCell(cell.col, cell.row);
    if (!editing_ && cell.col == col_ && cell.row == row_) ShowInplaceEdit();
}

// Sizes the column to its widest text plus margins. Fixed-row texts are measured with FixedFont;
// the data rows are measured with the cell font, and only their stored cells are read, so empty
// cells cost nothing. The result is never below 8 px.
void GridView::autoSizeColumn(int col) {
    int widest = 0;
    const QFontMetrics cellMetrics(font());
    const QFontMetrics fixedMetrics(FixedFont);
    if (col < grid().FixedCols() && grid().AutoHeaders()) {
        // For a fixed column with automatic headers, the last row's number, the one with the most
        // digits, is measured too.
        widest = fixedMetrics.horizontalAdvance(QString::number(lastRow()));
    }
    for (int r = 0; r < grid().FixedRows(); ++r) {
        widest = std::max(widest, fixedMetrics.horizontalAdvance(grid().Cells(col, r)));
    }
    // The rows are gathered first; their texts are read only after the walk over the store has
    // finished.
    std::vector<int> rows;
    grid().store().forEachInColumn(col, [&](int r, const CellSlot&) { rows.push_back(r); });
    for (int r : rows) {
        if (r < grid().FixedRows()) continue;
        const QString text = col < grid().FixedCols() ? grid().Cells(col, r)
                                                      : CellDisplayText(grid(), col, r, Display, OnGetFloatFormat);
        widest = std::max(widest, cellMetrics.horizontalAdvance(text));
    }
    SetColWidths(col, std::max(widest + 2 * kTextMargin + 2, 8));
}

// One notch, 120 units of angle delta, scrolls kWheelRows rows, or one column sideways. Integer
// division drops partial notches, so a delta of 240 moves the top row 6 rows up, while a delta of
// 60 moves nothing.
void GridView::wheelEvent(QWheelEvent* event) {
    if (OnMouseWheel) {
        bool handled = false;
        OnMouseWheel(event, handled);
        if (handled) {
            event->accept();
            return;
        }
    }
    const QPoint delta = event->angleDelta();
    if (delta.y() != 0) SetTopRow(topRow_ - delta.y() / 120 * kWheelRows);
    if (delta.x() != 0) SetLeftCol(leftCol_ - delta.x() / 120);
    event->accept();
}

// A right click on a data cell outside the selection moves there first. A menu opened from the
// keyboard appears at the centre of the current cell. OnBeforeContextMenu runs just before the
// menu pops up.
void GridView::contextMenuEvent(QContextMenuEvent* event) {
    if (!popupMenu_) return;
    QPoint pos = event->pos();
    if (event->reason() == QContextMenuEvent::Mouse) {
        const GridCoord cell = CellAt(pos);
        if (cell.col >= grid().FixedCols() && cell.row >= grid().FixedRows() && !IsSelected(cell.col, cell.row)) {
            moveTo(cell.col, cell.row, false);
        }
    } else {
        pos = CellRect(col_, row_).center();
    }
    if (OnBeforeContextMenu) OnBeforeContextMenu();
    popupMenu_->popup(viewport()->mapToGlobal(pos));
}

// ---- cell-pick mode ---------------------------------------------------------------------------

void GridView::SetCellSelectMode(bool on) {
    // Pick mode is on only when FormulaCellClick allows it.
    cellSelectMode_ = on && FormulaCellClick;
    // A picking click must not take the focus from the control the formula is typed in.
    setFocusPolicy(cellSelectMode_ ? Qt::TabFocus : Qt::StrongFocus);
    if (!cellSelectMode_) viewport()->setCursor(Qt::ArrowCursor);
}

// While a text edit is open, the clicked cell's name goes in at the caret and replaces any
// selected text. Directly after a digit, with a "(" earlier in the text, the name is joined with
// ":" to form a range: with "=SUM(A1" before the caret, the name is added after a ":". Without an
// open edit, OnHandleCellSelect takes the cell.
void GridView::pickCell(int col, int row) {
    if (editing_ && !dateEditing_) {
        const QString name = grid().CellToName(col, row);
        const QString text = editor_->text();
        const int caret = editor_->hasSelectedText() ? editor_->selectionStart() : editor_->cursorPosition();
        const bool range = caret > 0 && text.left(caret).contains(u'(') && text.at(caret - 1).isDigit();
        editor_->insert(range ? u':' + name : name);
        if (OnEditChange) OnEditChange(col_, row_, editor_->text());
        return;
    }
    if (OnHandleCellSelect) OnHandleCellSelect(col, row);
}

// ---- function hints ------------------------------------------------------------------------------

QString GridView::GetEditHint(const QString& upperName, int argumentIndex) const {
    const QString hint = FunctionEditHint(grid().LibBinder(), upperName, argumentIndex);
    if (hint.isEmpty()) return hint;
    return QStringLiteral("<font size = \"") + QString::number(HintFontSize) + QStringLiteral("\">") + hint;
}

// Shows a function's argument hint while a formula is typed, but only when the text before the
// caret starts with "=" and holds a "(". Caret values from kBarCaretOffset upward come from the
// formula bar, and their point is used as given, without mapping.
void GridView::EditProgress(const QString& text, QPoint point, int caretPosition) {
    if (!EditHint) return;
    if (caretPosition == -1 || text.isEmpty()) {
        TurnOffScrollHints();
        return;
    }
    const bool fromBar = caretPosition >= kBarCaretOffset;
    const int caret = std::clamp(fromBar ? caretPosition - kBarCaretOffset : caretPosition, 0, int(text.size()));
    const QStringView before = QStringView(text).left(caret);
    if (!before.contains(u'(') || !before.startsWith(u'=')) {
        TurnOffScrollHints();
        return;
    }
    // Every separator between the start and the caret counts; the name is the one in front of
    // the nearest "(" to the left of the caret.
    const QChar decimal = grid().workbook()->locale().decimalSeparator;
    int argument = 0;
    QString name;
    bool named = false;
    // For example, "=SUM(A1,B1" with the caret at the end gives the name SUM and argument 1. A
    // separator equal to the locale's decimal separator is not counted, so with a "," decimal only
    // ";" separates arguments.
    for (int i = caret - 1; i >= 0; --i) {
        const QChar ch = before.at(i);
        if ((ch == u',' || ch == u';') && ch != decimal) {
            ++argument;
        } else if (ch == u'(' && !named) {
            named = true;
            int start = i;
            while (start > 0 && (before.at(start - 1).isLetterOrNumber() || before.at(start - 1) == u'.')) --start;
            name = before.mid(start, i - start).toString().toUpper();
        }
    }
    const QString hint = name.isEmpty() ? QString() : GetEditHint(name, argument);
    if (hint.isEmpty()) {
        TurnOffScrollHints();
        return;
    }
    const bool editorShown = editing_ && !dateEditing_ && editor_->isVisible();
    if (!fromBar && editorShown) point = editor_->mapToGlobal(point);
    point.rx() += 5;
    // The hint sits 5 px to the right of the point and below it; it is lower (34 instead of 20,
    // scaled by ScaleAmt) when the in-cell editor is not showing.
    point.ry() += qRound(ScaleAmt * (editorShown ? 20 : 34));
    ShowScrollHints(point, hint, false);
}

void GridView::ShowScrollHints(QPoint point, const QString& hint, bool showAbove) {
    // The hint names its own font size first; the label takes it as its font.
    QString body = hint;
    QFont hintFont = font();
    static const QString prefix = QStringLiteral("<font size = \"");
    if (body.startsWith(prefix)) {
        const qsizetype close = body.indexOf(QStringLiteral("\">"), prefix.size());
        bool ok = false;
        const int size = close > 0 ? body.mid(prefix.size(), close - prefix.size()).toInt(&ok) : 0;
        // A size that cannot be read, or lies outside 1..99, leaves the tag in the text and the
        // hint in the view's font.
        if (ok && size > 0 && size < 100) {
            hintFont.setPointSize(size);
            body = body.mid(close + 2);
        }
    }
    hintWindow_->setFont(hintFont);
    hintWindow_->setWordWrap(false);
    hintWindow_->setText(body);
    hintWindow_->adjustSize();
    // A hint that is too wide is fixed at the maximum width with wrapping on, so adjustSize
    // computes the wrapped height. The fixed width is then released, so the next hint can size
    // itself again.
    if (hintWindow_->width() > kMaxHintWidth) {
        hintWindow_->setWordWrap(true);
        hintWindow_->setFixedWidth(kMaxHintWidth);
        hintWindow_->adjustSize();
        hintWindow_->setMinimumWidth(0);
        hintWindow_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // The hint goes below the point, overlapping it by 4 px, or, with showAbove, ends at the
    // point.
    const int top = showAbove ? point.y() - hintWindow_->height() : point.y() - 4;
    hintWindow_->move(point.x(), top);
    // Keeps the hint as passed in, including any font-size tag.
    showingHint_ = hint;
    hintWindow_->show();
}

void GridView::TurnOffScrollHints() {
    if (hintWindow_->isVisible()) hintWindow_->hide();
}

bool GridView::ScrollHintShowing() const { return hintWindow_->isVisible(); }

// A kResizerSize square in the bottom-right corner of the selection's last cell. It is empty when
// the handle is switched off or that cell is not on screen.
QRect GridView::ResizerRect() const {
    if (!SelectionRectangle || !SelectionResizer) return {};
    const QRect cell = CellRect(selection_.right, selection_.bottom);
    if (cell.isEmpty()) return {};
    return QRect(cell.right() + 1 - kResizerSize, cell.bottom() + 1 - kResizerSize, kResizerSize, kResizerSize);
}

}  // namespace tabulon
