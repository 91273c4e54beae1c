// Cell editing in the main window: what the grid's events do for the formula bar, keys and
// the wheel over the grid, the controls beside the bar, the selection statistics and fill-down.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QToolButton>
#include <QWheelEvent>

#include "app/edit_rules.h"
#include "app/mainform.h"
#include "app/menu_table.h"
#include "app/message_dialogs.h"
#include "app/undo_commands.h"
#include "formula/advspreadgrid.h"
#include "formula/value_reader.h"
#include "formula/workbook.h"
#include "widgets/advgridworkbook.h"
#include "widgets/grid_view.h"
#include "widgets/spin_edit.h"
#include "widgets/status_panels.h"
#include "platform/number_text.h"

namespace tabulon {

namespace {

constexpr int kMaxRecentFormulas = 20;

}  // namespace

bool TForm1::IsCellReadOnly(int col, int row) const {
    const TAdvSpreadGrid* grid = CurrentGrid();
    const CellProperties* props = grid ? grid->CellProps(col, row) : nullptr;
    return props && props->ReadOnly;
}

// Puts the text GetCellsEx returns into the formula bar, and enables the bar only for cells that
// are not read-only. Fixed (header) rows and read-only cells show an empty bar, so their text
// never reaches it. With no current grid the bar is just emptied.
void TForm1::showCellInBar(int col, int row) {
    const TAdvSpreadGrid* grid = CurrentGrid();
    if (!grid) {
        formulaed->clear();
        return;
    }
    const bool readOnly = IsCellReadOnly(col, row);
    const bool onFixedRow = row < grid->FixedRows();
    formulaed->setText(onFixedRow || readOnly ? QString() : grid->GetCellsEx(col, row));
    formulaed->setEnabled(!readOnly);
}

// Full refresh for the current cell of the current view. It resets sheet following, hides the
// function list and the scroll hints, empties statistics panel 2, and sets the bold and highlight
// buttons from the cell before showing it in the bar.
void TForm1::RefreshFormulaBar() {
    GridView* view = CurrentView();
    if (!view) {
        formulaed->clear();
        return;
    }
    ResetSheetFollowing();
    hideFunctionList();
    view->TurnOffScrollHints();
    StatusBar1->SetPanelText(2, QString());
    const TAdvSpreadGrid& grid = view->grid();
    const int col = view->Col();
    const int row = view->Row();
    const CellProperties* props = grid.CellProps(col, row);
    // Bold follows the cell's font style. Highlight is checked only when the cell's colour equals
    // the quick-highlight colour exactly.
    boldbtn->setChecked(props && (props->FontStyle & fsBold));
    highlightbtn->setChecked(grid.Colors(col, row) == Settings.QuickHighlightColor);
    // The error of a formula just entered stays in view after Enter moved down from it.
    if (row >= grid.FixedRows() && !grid.HasFormula(col, row - 1)) {
        StatusBar1->SetPanelText(1, QString());
        StatusBar1->SetPanelText(2, QString());
    }
    showCellInBar(col, row);
}

// The newest formula goes to the front. A formula already in the list is ignored, so it keeps its
// place instead of moving forward. With 20 entries, a new one makes 21 and the oldest (the last)
// is removed.
void TForm1::AddRecentFormula(const QString& formula) {
    if (recentformulaslist.contains(formula)) return;
    recentformulaslist.prepend(formula);
    while (recentformulaslist.size() > kMaxRecentFormulas) recentformulaslist.removeLast();
}

// Runs a menu command by its object name only when MenuItemAction finds it and it is enabled.
// Otherwise the call does nothing.
void TForm1::triggerIfBuilt(const char* name) {
    QAction* action = MenuItemAction(actions_, QString::fromLatin1(name));
    if (action && action->isEnabled()) action->trigger();
}

// ---- the grid's events -----------------------------------------------------------------------------

void TForm1::connectEditing(GridView* view) {
    // The view takes the form's ScaleAmt. The handlers installed below route this view's events to
    // the form, and several of those methods then act on CurrentView() rather than on this view.
    view->ScaleAmt = ScaleAmt;
    // Keeps selcol and selrow in step with every cell move. The bool out-parameter is left
    // untouched, so no move is ever vetoed here.
    view->OnSelectCell = [this](int col, int row, bool&) {
        ResetSheetFollowing();
        selcol = col;
        selrow = row;
        UpdateStatusBar(col, row);
        // Every move, by mouse or key, so that a read-only cell never meets an enabled bar.
        showCellInBar(col, row);
    };
    // RefreshFormulaBar empties panel 2, so the statistics are shown again only when the click
    // left a multi-cell selection.
    view->OnClickCell = [this](int, int) {
        RefreshFormulaBar();
        // A click that stretched the selection keeps its statistics.
        const GridRect selection = CurrentView()->Selection();
        if (selection.left != selection.right || selection.top != selection.bottom) ShowSelectionStatistics();
    };
    view->OnSelectionChanged = [this] { gridSelectionChanged(); };
    // Editing never starts on a read-only cell, by key, click or F2.
    view->OnCanEditCell = [view](int col, int row) {
        const CellProperties* props = view->grid().CellProps(col, row);
        return !(props && props->ReadOnly);
    };
    // Each change in the in-place editor marks the workbook modified and mirrors the editor's text
    // into the bar.
    view->OnEditChange = [this](int, int, const QString& text) {
        MarkModified();
        formulaed->setText(text);
    };
    view->OnEditCellDone = [this, view](int col, int row) { gridEditCellDone(view, col, row); };
    // The bar followed the abandoned text while it was typed; it shows the cell again.
    view->OnEditCancel = [this, view](int col, int row) {
        // An edit cancelled in a view that is not the current one leaves the bar alone.
        if (view == CurrentView()) showCellInBar(col, row);
    };
    view->OnHandleCellSelect = [this](int col, int row) { handleCellSelect(col, row); };
    view->OnKeyDown = [this](QKeyEvent* event, bool& handled) { gridKeyDown(event, handled); };
    view->OnMouseWheel = [this](QWheelEvent* event, bool& handled) { gridMouseWheel(event, handled); };
    view->OnDblClick = [this](const QPoint& point, bool& handled) { gridDblClick(point, handled); };
    // Moving the mouse while one cell is selected clears leftover statistics from panel 2. With a
    // multi-cell selection the figures stay.
    view->OnMouseMove = [this, view](const QPoint&) {
        const GridRect selection = view->Selection();
        const bool single = selection.left == selection.right && selection.top == selection.bottom;
        if (single && !StatusBar1->PanelText(2).isEmpty()) StatusBar1->SetPanelText(2, QString());
    };
    // The date picker is chosen only when the setting is on and the cell's trimmed, non-empty text
    // reads as a date in the workbook's locale. Every other cell gets the normal line editor.
    view->OnGetEditorType = [this, view](int col, int row) {
        double serial = 0;
        const QString text = view->grid().GetCellsEx(col, row).trimmed();
        const bool isDate =
            Settings.UseDateEdit && !text.isEmpty() && ReadDate(text, view->grid().workbook()->locale(), serial);
        return isDate ? InplaceEditorKind::DatePicker : InplaceEditorKind::Normal;
    };
    // The in-place editor shares the bar's hints and bracket marks.
    QLineEdit* editor = view->InplaceEditor();
    // Mouse tracking makes the editor report moves without a pressed button, and the form's event
    // filter receives those events.
    editor->setMouseTracking(true);
    editor->installEventFilter(this);
}

// Runs after an in-place edit is committed. A cell that now holds a formula adds its text to the
// recent formulas. Both status panels are cleared, and the workbook recalculates when AutoRecalc
// is on. The bar is refreshed only if this view is still the current one.
void TForm1::gridEditCellDone(GridView* view, int col, int row) {
    ResetSheetFollowing();
    // The grid's cell-level history keeps the edit; the snapshots no longer match the sheet.
    SnapshotHistory(*view).Reset();
    view->TurnOffScrollHints();
    if (view->grid().HasFormula(col, row)) AddRecentFormula(view->grid().GetCellsEx(col, row));
    StatusBar1->SetPanelText(1, QString());
    StatusBar1->SetPanelText(2, QString());
    if (view->grid().AutoRecalc) Recalculate();
    // -1 for both positions means no bracket pair is marked. Repainting the tool panel removes the
    // old marks.
    BracketMarks.caretX = BracketMarks.matchX = -1;
    toolpanel->update();
    if (view == CurrentView()) showCellInBar(view->Col(), view->Row());
}

// Acts only on multi-cell selections. A single cell returns early, leaving transposerect as it was
// and the statistics panel unchanged.
void TForm1::gridSelectionChanged() {
    GridView* view = CurrentView();
    if (!view) return;
    const GridRect selection = view->Selection();
    if (selection.left == selection.right && selection.top == selection.bottom) return;
    ShowSelectionStatistics();
    transposerect = selection;
    MasterSettings.Sheetchanged = false;
}

// An installed SelectionStatisticsSource takes precedence over SelectionStatistics. Both get the
// grid, the selection and the decimal places chosen in the format spin.
void TForm1::ShowSelectionStatistics() {
    const GridView* view = CurrentView();
    if (!view) return;
    QString text;
    try {
        text = SelectionStatisticsSource ? SelectionStatisticsSource(view->grid(), view->Selection(), decimalplaces)
                                         : SelectionStatistics(view->grid(), view->Selection(), decimalplaces);
    } catch (const std::exception& e) {
        // The panel stays empty; a message box on every change of the selection would be worse
        // than the missing figures, so the failure goes to the program's log.
        qWarning("tabulon: the statistics of the selection failed: %s", e.what());
        text.clear();
    }
    StatusBar1->SetPanelText(2, text);
}

void TForm1::gridKeyDown(QKeyEvent* event, bool& handled) {
    GridView* view = CurrentView();
    // Masking KeypadModifier makes keypad keys count as unmodified, so keypad Delete or Home act
    // like the main keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && event->key() == Qt::Key_Z) {
        triggerIfBuilt("redoitem");
        handled = true;
        return;
    }
    // Every shortcut below acts only with no modifier. Any other combination is left to the grid.
    if (modifiers != Qt::NoModifier) return;
    switch (event->key()) {
        // Escape is swallowed without any action, so the grid's own Escape handling never runs.
        case Qt::Key_Escape:
            handled = true;
            break;
        case Qt::Key_Home:
            // Home goes to the first non-fixed column of the same row, not to column 0.
            view->SetCurrentCell(view->grid().FixedCols(), view->Row());
            handled = true;
            break;
        case Qt::Key_Delete:
            // Delete, F4 and F5 are marked handled even when their command is unavailable, so the
            // grid never falls back to its default for these keys.
            triggerIfBuilt("clearcontentsitem");
            handled = true;
            break;
        case Qt::Key_F4:
            triggerIfBuilt("repeatlastitem");
            handled = true;
            break;
        case Qt::Key_F5:
            triggerIfBuilt("gotoitem");
            handled = true;
            break;
        default:
            break;
    }
}

void TForm1::gridMouseWheel(QWheelEvent* event, bool& handled) {
    // The vertical wheel delta is preferred. The horizontal one is used only when the vertical
    // delta is zero.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (functionslb->isVisible()) {
        // While the function list is open, the wheel moves its selection: a negative delta (wheel
        // down) selects the next entry.
        moveListSelection(delta < 0 ? 1 : -1);
        ShowSelectedEntryHint();
        handled = true;
        return;
    }
    // Without Shift, or with a zero delta, the event is left unhandled.
    if (!(event->modifiers() & Qt::ShiftModifier) || delta == 0) return;
    handled = true;
    GridView* view = CurrentView();
    TAdvSpreadGrid& grid = view->grid();
    const int col = view->Col();
    const int row = view->Row();
    if (IsCellReadOnly(col, row)) {
        ShowMessageBox(QStringLiteral("Item is Read-only"));
    } else {
        const LocaleSettings& locale = grid.workbook()->locale();
        double value = 0;
        // Only text that reads as a number in the workbook's locale is nudged. Example: "2.5" with
        // MicroAdjust 0.1 and wheel up (delta 120) becomes 2.6, which is formatted with the
        // locale's decimal separator and written as one undoable change.
        if (TextIsNumber(grid.GetCellsEx(col, row), locale, value)) {
            value += delta < 0 ? -Settings.MicroAdjust : Settings.MicroAdjust;
            WriteCellWithUndo(view, col, row, formatGeneral(value, locale.decimalSeparator));
            showCellInBar(col, row);
        }
    }
    // Recalculation, redraw and the modified mark run for every Shift+wheel event, including those
    // that wrote nothing.
    if (grid.AutoRecalc) grid.Recalc();
    view->Invalidate();
    MarkModified();
}

// ---- fill-down --------------------------------------------------------------------------------------

void TForm1::gridDblClick(const QPoint& point, bool& handled) {
    // A double click acts only inside the fill handle, a square kResizerSize wide at the bottom of
    // the selection's bottom-right cell. Left to right, a cell spanning x 100 to 179 with size 6
    // gives a handle from x 174 to 179. An empty cell rectangle gives no handle.
    GridView* view = CurrentView();
    const GridRect selection = view->Selection();
    const QRect cell = view->CellRect(selection.right, selection.bottom);
    if (cell.isEmpty()) return;
    const int size = GridView::kResizerSize;
    const QRect handle = view->isRightToLeft() ? QRect(cell.left() + size, cell.bottom() + 1 - size, size, size)
                                               : QRect(cell.right() + 1 - size, cell.bottom() + 1 - size, size, size);
    if (!handle.contains(point)) return;
    handled = true;
    FillDown();
}

// Two ways to fill downwards. If the current cell holds a formula and is not covered by another
// cell, the formula is copied down the selection's right column to the last row. Otherwise the
// selection is stretched to the last row and the paste command fills it.
void TForm1::FillDown() {
    GridView* view = CurrentView();
    if (!view) return;
    TAdvSpreadGrid& grid = view->grid();
    const GridRect selection = view->Selection();
    const CellProperties* props = grid.CellProps(view->Col(), view->Row());
    // A cell whose properties mark it as not a base cell never takes the formula path.
    const bool covered = props && !props->IsBaseCell;
    if (!covered && grid.HasFormula(view->Col(), view->Row())) {
        // The whole target column, from below the selection to the last row, is checked before
        // anything is written. A refusal stops the fill with nothing changed.
        if (RefuseReadOnly(GridRect{selection.right, selection.bottom + 1, selection.right, grid.RowCount() - 1})) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // One recalculation at the end gives every new cell the value it would have had one by one.
        const bool autoRecalc = grid.AutoRecalc;
        grid.AutoRecalc = false;
        const int col = selection.right;
        // One step of the cell-level history for the whole fill.
        view->CellUndo.StartSequence();
        // Each row reads the row above, which after the first step is the cell just written. The
        // shift of one row is therefore applied again at every row, so row bottom+3 has been
        // shifted three times.
        for (int row = selection.bottom + 1; row < grid.RowCount(); ++row) {
            WriteCellWithUndo(view, col, row, grid.ModifyFormula(grid.GetCellsEx(col, row - 1), 0, 0, 0, 1, 0, 1));
        }
        view->CellUndo.StopSequence();
        grid.AutoRecalc = autoRecalc;
        if (autoRecalc) grid.Recalc();
        QApplication::restoreOverrideCursor();
    } else {
        QAction* paste = Action(QStringLiteral("pasteitem"));
        // Without an enabled paste command nothing happens, and the workbook is not marked
        // modified.
        if (!paste || !paste->isEnabled()) return;
        // Stretching the selection to the last row gives the paste its target range before the
        // paste command runs.
        view->SetSelection({selection.left, selection.top, selection.right, grid.RowCount() - 1});
        paste->trigger();
    }
    MarkModified();
    view->Invalidate();
    showCellInBar(view->Col(), view->Row());
}

// ---- the controls beside the bar ----------------------------------------------------------------------

void TForm1::fmtChange(int value) {
    // Ignored while the form is hidden. The value sets decimalplaces and the view's printf-style
    // cell format: 2 gives "%.2f". Statistics of a multi-cell selection are shown again because
    // they use decimalplaces.
    GridView* view = CurrentView();
    if (!view || !isVisible()) return;
    decimalplaces = value;
    view->Display.CellFormat = QStringLiteral("%.") + QString::number(value) + u'f';
    view->Invalidate();
    const GridRect selection = view->Selection();
    if (selection.left != selection.right || selection.top != selection.bottom) ShowSelectionStatistics();
}

// One spin step changes the fixed count by at most one. It stays within the spin's range and
// leaves at least one row or column unfixed. Example: RowCount 5 and FixedRows 4 give a limit of
// 4, so a step up is refused.
void TForm1::fixedSpinStep(bool rows, int step) {
    GridView* view = CurrentView();
    TSpinEdit* spin = rows ? fixedrowsse : fixedcolumnsse;
    if (!view) return;
    TAdvSpreadGrid& grid = view->grid();
    const int count = rows ? grid.FixedRows() : grid.FixedCols();
    // At least one row and one column stay outside the fixed ones.
    const int limit = rows ? grid.RowCount() - 1 : grid.ColCount() - 1;
    int wanted = count;
    if (step > 0 && count < spin->maximum() && count < limit) wanted = count + 1;
    if (step < 0 && count > spin->minimum()) wanted = count - 1;
    // Only a real change resizes the view, marks the workbook modified and refreshes the bar and
    // status, since the current cell may now lie in a fixed row.
    if (wanted != count) {
        if (rows) {
            grid.SetFixedRows(wanted);
        } else {
            grid.SetFixedCols(wanted);
        }
        view->GridSizeChanged();
        MarkModified();
        RefreshFormulaBar();
        UpdateStatusBar(view->Col(), view->Row());
    }
    // The spin is always reset quietly to the grid's actual count, so a refused step snaps back
    // without firing the spin's handlers again.
    spin->SetValueQuietly(rows ? grid.FixedRows() : grid.FixedCols());
}

// Ignored while the form is hidden. It does not change the fixed count itself: it recalculates and
// redraws only when AutoRecalc is on, and always marks the workbook modified.
void TForm1::fixedSpinTyped() {
    TAdvSpreadGrid* grid = CurrentGrid();
    if (!grid || !isVisible()) return;
    if (grid->AutoRecalc) {
        grid->Recalc();
        CurrentView()->Invalidate();
    }
    MarkModified();
}

}  // namespace tabulon
