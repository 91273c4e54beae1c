// Undo and redo: the snapshot history of each sheet grid and the commands that choose between
// it and the grid's cell-level history.
#include "app/undo_commands.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>

#include "app/mainform.h"
#include "app/message_dialogs.h"
#include "fileformats/sheet_snapshot.h"
#include "formula/advspreadgrid.h"
#include "widgets/advgridworkbook.h"
#include "widgets/grid_view.h"

namespace tabulon {

namespace {

// Holds a view's snapshot history; a child of the view, so it lives and dies with its sheet.
class SnapshotHistoryHolder : public QObject {
public:
    // Loading a snapshot also resizes and repaints the view. The history reads and moves the
    // current cell through the view, and its warnings appear in a message box.
    explicit SnapshotHistoryHolder(GridView& view) : QObject(&view) {
        setObjectName(QStringLiteral("snapshothistory"));
        TStreamUndoRedo::Grid access = SheetSnapshotAccess(view.grid());
        const auto load = access.load;
        // The original loader is copied out first, because access.load is replaced by this wrapper
        // that calls it.
        access.load = [load, &view](const QByteArray& bytes) {
            load(bytes);
            view.GridSizeChanged();
            view.Invalidate();
        };
        access.currentCell = [&view] { return GridCoord{view.Col(), view.Row()}; };
        access.setCurrentCell = [&view](GridCoord cell) { view.SetCurrentCell(cell.col, cell.row); };
        access.warn = [](const QString& text) { ShowMessageBox(text); };
        history.SetGrid(std::move(access));
    }
    TStreamUndoRedo history;
};

}  // namespace

// Looks only at direct children with this object name. The first call for a view creates the
// holder, which the view then owns through Qt parenting.
TStreamUndoRedo& SnapshotHistory(GridView& view) {
    auto* holder = view.findChild<SnapshotHistoryHolder*>(QStringLiteral("snapshothistory"), Qt::FindDirectChildrenOnly);
    if (!holder) holder = new SnapshotHistoryHolder(view);
    return holder->history;
}

UndoStep::UndoStep(GridView& view) : view_(view) {
    view_.CellUndo.Clear();
    SnapshotHistory(view_).StartSequence();
}

UndoStep::~UndoStep() { SnapshotHistory(view_).StopSequence(); }

// ---- the commands ----------------------------------------------------------------------------------

void TForm1::connectUndoCommands() {
    connectItem(QStringLiteral("undoitem"), [this] { UndoCommand(); });
    connectItem(QStringLiteral("redoitem"), [this] { RedoCommand(); });
}

void TForm1::UndoCommand() {
    GridView* view = CurrentView();
    if (!view) return;
    // The in-place editor and then the focused formula editor get the Undo first, each undoing its
    // own typing. The sheet's histories are used only when neither applies.
    if (view->EditorMode() && view->InplaceEditor()->isVisible()) {
        view->InplaceEditor()->undo();
        return;
    }
    if (formulaed->hasFocus()) {
        formulaed->undo();
        return;
    }
    TStreamUndoRedo& history = SnapshotHistory(*view);
    // Snapshots take precedence, and the cell-level history is used only when the snapshot history
    // is empty. That is why every cell-level write resets the snapshots.
    if (history.Empty()) {
        int col = 0;
        int row = 0;
        TAdvSpreadGrid& grid = view->grid();
        // When there is an entry to undo, Undo returns true and reports the restored cell through
        // col and row. The cursor then moves there.
        if (view->CellUndo.Undo([&grid](int c, int r, const QString& text) { grid.SetCellEx(c, r, text); }, &col, &row)) {
            view->SetCurrentCell(col, row);
        }
        view->Invalidate();
    } else {
        history.Undo();
        UpdateStatusBar(view->Col(), view->Row());
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    MarkModified();
    RefreshFormulaBar();
    if (view->grid().AutoRecalc) {
        Recalculate();
        Recalculate();
    }
}

void TForm1::RedoCommand() {
    GridView* view = CurrentView();
    if (!view) return;
    TStreamUndoRedo& history = SnapshotHistory(*view);
    if (history.Empty()) {
        int col = 0;
        int row = 0;
        TAdvSpreadGrid& grid = view->grid();
        // Redo mirrors Undo: snapshots first, otherwise the cell-level entry, with the cursor
        // moved to the cell it rewrote.
        if (view->CellUndo.Redo([&grid](int c, int r, const QString& text) { grid.SetCellEx(c, r, text); }, &col, &row)) {
            view->SetCurrentCell(col, row);
        }
        view->Invalidate();
    } else {
        history.Redo();
        UpdateStatusBar(view->Col(), view->Row());
    }
    if (view->grid().AutoRecalc) {
        Recalculate();
        Recalculate();
    }
    MarkModified();
    RefreshFormulaBar();
}

void TForm1::ResetUndoHistories() {
    // This also creates a snapshot history for any view that has none yet.
    for (int i = 0; i < advgridWorkbook1->SheetCount(); ++i) SnapshotHistory(*advgridWorkbook1->View(i)).Reset();
}

void TForm1::WriteCellWithUndo(GridView* view, int col, int row, const QString& text) {
    TAdvSpreadGrid& grid = view->grid();
    const QString oldText = grid.GetCellsEx(col, row);
    // Writing the text a cell already holds adds no history entry and leaves the snapshots intact.
    if (oldText == text) return;
    view->CellUndo.Add(col, row, text, oldText);
    grid.SetCellEx(col, row, text);
    // The snapshots no longer describe the sheet: Undo must take this write back first.
    SnapshotHistory(*view).Reset();
}

}  // namespace tabulon
