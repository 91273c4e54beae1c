// Rows, columns and blocks of cells: add, insert, delete, shift, clear, and the repeat of the last
// cell operation (F4). Every command acts on the current sheet and marks the document modified.
#include "app/structure_commands.h"

#include <cmath>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/mainform.h"
#include "app/message_dialogs.h"
#include "app/undo_commands.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"
#include "widgets/advgridworkbook.h"
#include "widgets/dialog_seam.h"
#include "widgets/grid_view.h"

namespace tabulon {

// The one record that F4 replays. Each repeatable command overwrites kind, and also count or block
// where its kind needs one. Several commands write the record before their own checks, so a
// refused command can still become the operation F4 repeats.
TLastCellOp LastCellOp;

namespace {

// The choices the two option dialogs keep for the next time they are shown.
int insertCellsChoice = int(TInsertCellsChoice::ShiftDown);
// The choices are stored as plain ints so that AskRadioChoice can use them directly as button ids.
// They last only for the run of the program.
int deleteCellsChoice = int(TDeleteCellsChoice::ShiftUp);

// These texts are shared by the delete commands and by the F4 replay of row and column deletion,
// so both refuse with the same words.
const QString kTooManyRows = QStringLiteral("This operation would remove too many rows.");
const QString kTooManyColumns = QStringLiteral("This operation would remove too many columns.");
const QString kReduceSelection = QStringLiteral("Please reduce the size of the selection.");

// A small modal form of four radio buttons with "&Ok" and "&Cancel"; the kind names it to the seam.
// An answer may name the button to choose by its caption; nullopt when cancelled.
std::optional<int> AskRadioChoice(const QString& kind, const QString& caption, const QString& label,
                                  const QStringList& buttons, int& remembered) {
    // The dialog lives on the stack, and every widget and layout below is parented to it. All of
    // them are destroyed when the function returns.
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(kind);
    dialog.setWindowTitle(caption);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(label, &dialog));
    auto* group = new QButtonGroup(&dialog);
    for (int i = 0; i < buttons.size(); ++i) {
        auto* radio = new QRadioButton(buttons[i], &dialog);
        // Each button's id is its index in buttons. TInsertCellsChoice and TDeleteCellsChoice
        // number their values in the same order, so the returned id casts straight to them.
        group->addButton(radio, i);
        layout->addWidget(radio);
    }
    // remembered must be a valid id (0 to buttons.size() - 1), because QButtonGroup::button gives
    // null for an unknown id.
    group->button(remembered)->setChecked(true);
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("&Ok"), &dialog);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), &dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    CentreFormOnScreen(&dialog);
    const DialogReply reply = ExecModalDialog(dialog, kind);
    // Any result other than Ok counts as a cancel. remembered then keeps its old value.
    if (reply.result != ModalResult::Ok) return std::nullopt;
    // A reply value that matches a caption after trimming selects that button. For example, "
    // Shift cells down " against the insert list gives index 1. Any other value leaves whichever
    // button the dialog had checked.
    const int named = buttons.indexOf(reply.value.trimmed());
    if (named >= 0) group->button(named)->setChecked(true);
    // checkedId() is -1 when no button is checked, so the clamp falls back to the first button.
    // The result is written back, so the dialog opens on this choice next time.
    remembered = std::max(group->checkedId(), 0);
    return remembered;
}

// Shows the busy cursor for the life of a command, also when it ends by an exception.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Most commands are bound under two object names, plain and p-prefixed, that run the same handler.
// The comment items pass record false only for removecommentitem, so that one item clears comments
// without replacing the F4 operation.
void TForm1::connectStructureCommands() {
    for (const char* name : {"addcolumnitem", "paddcolumnitem"}) connectItem(QString::fromLatin1(name), [this] { AddColumnCommand(); });
    for (const char* name : {"addrowitem", "paddrowitem"}) connectItem(QString::fromLatin1(name), [this] { AddRowCommand(); });
    connectItem(QStringLiteral("deleterowitem"), [this] { DeleteRowCommand(); });
    for (const char* name : {"deleterowsitem", "pdeleterowsitem"}) connectItem(QString::fromLatin1(name), [this] { DeleteRowsCommand(); });
    for (const char* name : {"deletecolumnsitem", "pdeletecolumnsitem"})
        connectItem(QString::fromLatin1(name), [this] { DeleteColumnsCommand(); });
    for (const char* name : {"deletecellsitem", "pdeletecellsitem"}) connectItem(QString::fromLatin1(name), [this] { DeleteCellsCommand(); });
    connectItem(QStringLiteral("insertrowitem"), [this] { InsertRowCommand(); });
    for (const char* name : {"insertrowsitem", "pinsertrowsitem"}) connectItem(QString::fromLatin1(name), [this] { InsertRowsCommand(); });
    for (const char* name : {"insertcolumnsitem", "pinsertcolumnsitem"})
        connectItem(QString::fromLatin1(name), [this] { InsertColumnsCommand(); });
    for (const char* name : {"insertcellsitem", "pinsertcellsitem"}) connectItem(QString::fromLatin1(name), [this] { InsertCellsCommand(); });
    for (const char* name : {"clearallitem", "pclearallitem"}) connectItem(QString::fromLatin1(name), [this] { ClearCommand(TCellOpKind::coClearAll, true); });
    for (const char* name : {"clearformatsitem", "pclearformatsitem"})
        connectItem(QString::fromLatin1(name), [this] { ClearCommand(TCellOpKind::coClearFormats, true); });
    for (const char* name : {"clearcontentsitem", "pclearcontentsitem"})
        connectItem(QString::fromLatin1(name), [this] { ClearCommand(TCellOpKind::coClearContents, true); });
    for (const char* name : {"clearcommentsitem", "pclearcommentsitem", "premovecommentitem"})
        connectItem(QString::fromLatin1(name), [this] { ClearCommand(TCellOpKind::coClearComments, true); });
    connectItem(QStringLiteral("removecommentitem"), [this] { ClearCommand(TCellOpKind::coClearComments, false); });
    connectItem(QStringLiteral("repeatlastitem"), [this] { RepeatLastCellOperation(); });
}

// Returns true only when the selection rectangle and the current cell both lie in the sheet.
// Otherwise it tells the user and returns false, and every caller then just returns.
bool TForm1::SelectionInSheet(GridView& view) {
    if (view.grid().RectInSheet(view.Selection()) && view.grid().InGrid(view.Col(), view.Row())) return true;
    ShowMessageBox(QStringLiteral("The selection lies outside the sheet."),
                   QStringLiteral("Please select cells of the sheet and try again."));
    return false;
}

// This is the common ending of a change in row or column count: the view takes the new size,
// repaints, and the document is marked modified.
void TForm1::finishStructureChange(GridView& view) {
    view.GridSizeChanged();
    view.Invalidate();
    MarkModified();
}

void TForm1::AddColumnCommand() {
    GridView* view = CurrentView();
    if (!view) return;
    view->HideInplaceEdit();
    TAdvSpreadGrid& grid = view->grid();
    // At the limit nothing changes and the document is not marked modified.
    if (grid.ColCount() >= kMaxColCount) {
        ShowMessageBox(QStringLiteral("The sheet cannot have more columns."), QStringLiteral("Its last column is ZZ."));
        return;
    }
    // The column is appended at the end of the sheet, not at the current cell. Neither an undo
    // step nor an F4 record is made.
    grid.SetColCount(grid.ColCount() + 1);
    finishStructureChange(*view);
}

void TForm1::AddRowCommand() {
    GridView* view = CurrentView();
    if (!view) return;
    view->HideInplaceEdit();
    TAdvSpreadGrid& grid = view->grid();
    if (grid.RowCount() >= kMaxRowCount) {
        ShowMessageBox(QStringLiteral("The sheet cannot have more rows."), QString());
        return;
    }
    grid.SetRowCount(grid.RowCount() + 1);
    finishStructureChange(*view);
}

// Inserts count rows before the current row, not before the selection. On refusal nothing is
// finished or marked. Every caller wraps this call in an UndoStep.
bool TForm1::insertRowsAt(GridView& view, int count) {
    TAdvSpreadGrid& grid = view.grid();
    if (!grid.InsertRows(view.Row(), count)) {
        ShowMessageBox(QStringLiteral("The rows cannot be inserted."),
                       QStringLiteral("The sheet would grow past its last row."));
        return false;
    }
    finishStructureChange(view);
    return true;
}

bool TForm1::insertColsAt(GridView& view, int count) {
    TAdvSpreadGrid& grid = view.grid();
    if (!grid.InsertCols(view.Col(), count)) {
        ShowMessageBox(QStringLiteral("The columns cannot be inserted."),
                       QStringLiteral("The sheet would grow past its last column (ZZ)."));
        return false;
    }
    finishStructureChange(view);
    return true;
}

void TForm1::InsertRowCommand() {
    GridView* view = CurrentView();
    if (!view) return;
    // The record is written before the editor check, so pressing Ins while a cell is edited still
    // makes F4 mean "insert one row".
    LastCellOp.kind = TCellOpKind::coInsertRows;
    LastCellOp.count = 1;
    // The Ins key belongs to the editor while a cell is edited.
    if (view->EditorMode()) return;
    if (!SelectionInSheet(*view)) return;
    TAdvSpreadGrid& grid = view->grid();
    {
        // The braces close the step, which takes the "after" snapshot, before the formula bar is
        // refreshed.
        UndoStep step(*view);
        // Recalculation is off while the row goes in and is then restored from the settings.
        // Formulas are therefore computed at most once, after the move.
        grid.AutoRecalc = false;
        insertRowsAt(*view, 1);
        grid.AutoRecalc = Settings.AutoRecalc;
        if (grid.AutoRecalc) Recalculate();
    }
    RefreshFormulaBar();
}

void TForm1::InsertRowsCommand() { insertLinesCommand(true); }

void TForm1::InsertColumnsCommand() { insertLinesCommand(false); }

// Inserts as many rows (or columns) as the selection spans, before it, as one undo step.
void TForm1::insertLinesCommand(bool rows) {
    GridView* view = CurrentView();
    if (!view) return;
    view->HideInplaceEdit();
    if (!SelectionInSheet(*view)) return;
    const GridRect selection = view->Selection();
    // The count is the selection's span. For example, rows 3 to 5 selected give 5 - 3 + 1 = 3
    // rows, inserted at the current row.
    const int count = rows ? selection.bottom - selection.top + 1 : selection.right - selection.left + 1;
    // The record is written even if the insertion is then refused.
    LastCellOp.kind = rows ? TCellOpKind::coInsertRows : TCellOpKind::coInsertColumns;
    LastCellOp.count = count;
    {
        UndoStep step(*view);
        if (rows) insertRowsAt(*view, count);
        else insertColsAt(*view, count);
    }
    // The same row and column indices are selected again after the insertion.
    view->SetSelection(selection);
    RefreshFormulaBar();
}

// Deletes only the current row, whatever the selection spans. F4 then repeats a one-row deletion.
void TForm1::DeleteRowCommand() {
    GridView* view = CurrentView();
    if (!view) return;
    LastCellOp.kind = TCellOpKind::coDeleteRows;
    LastCellOp.count = 1;
    TAdvSpreadGrid& grid = view->grid();
    // AutoRecalc stays off until the end, and is restored on the early return too. The removal
    // therefore triggers no calculation, and Recalculate runs once at the end.
    grid.AutoRecalc = false;
    view->HideInplaceEdit();
    if (!SelectionInSheet(*view)) {
        grid.AutoRecalc = Settings.AutoRecalc;
        return;
    }
    // With one data row left nothing is deleted and nothing is said.
    if (grid.RowCount() > grid.FixedRows() + 1) {
        removeLines(*view, true, view->Row(), 1);
        view->GridSizeChanged();
    }
    // The current cell is set again at the same coordinates. The bar then shows whatever cell has
    // moved into that row.
    formulaed->clear();
    view->SetCurrentCell(view->Col(), view->Row());
    RefreshFormulaBar();
    MarkModified();
    grid.AutoRecalc = Settings.AutoRecalc;
    if (grid.AutoRecalc) Recalculate();
    view->Invalidate();
}

bool TForm1::deleteRows(GridView& view, int top, int count) {
    TAdvSpreadGrid& grid = view.grid();
    // Refuses when only fixed rows would be left. For example, with FixedRows 1 and RowCount 5,
    // deleting 4 rows leaves 1 and is refused, while deleting 3 leaves 2 and goes ahead.
    if (grid.FixedRows() >= grid.RowCount() - count) {
        ShowMessageBox(kTooManyRows, kReduceSelection);
        return false;
    }
    removeLines(view, true, top, count);
    formulaed->clear();
    // The current row is clamped to the last row that still exists. For example, row 9 in a sheet
    // now of RowCount 8 becomes row 7.
    view.SetCurrentCell(view.Col(), std::min(view.Row(), grid.RowCount() - 1));
    finishStructureChange(view);
    RefreshFormulaBar();
    return true;
}

bool TForm1::deleteCols(GridView& view, int left, int count) {
    TAdvSpreadGrid& grid = view.grid();
    MarkModified();
    // Same rule as for rows: at least one non-fixed column must remain.
    if (grid.FixedCols() >= grid.ColCount() - count) {
        ShowMessageBox(kTooManyColumns, kReduceSelection);
        return false;
    }
    removeLines(view, false, left, count);
    // The current column is clamped to the last remaining column, as rows are in deleteRows.
    view.SetCurrentCell(std::min(view.Col(), grid.ColCount() - 1), view.Row());
    finishStructureChange(view);
    RefreshFormulaBar();
    return true;
}

void TForm1::DeleteRowsCommand() {
    GridView* view = CurrentView();
    if (!view) return;
    view->HideInplaceEdit();
    if (!SelectionInSheet(*view)) return;
    const GridRect selection = view->Selection();
    LastCellOp.kind = TCellOpKind::coDeleteRows;
    // The count is the selection's height, and removal starts at selection.top whatever the
    // current row is.
    LastCellOp.count = selection.bottom - selection.top + 1;
    deleteRows(*view, selection.top, LastCellOp.count);
}

void TForm1::DeleteColumnsCommand() {
    GridView* view = CurrentView();
    if (!view) return;
    view->HideInplaceEdit();
    if (!SelectionInSheet(*view)) return;
    const GridRect selection = view->Selection();
    LastCellOp.kind = TCellOpKind::coDeleteColumns;
    // The count is the selection's width, and removal starts at selection.left.
    LastCellOp.count = selection.right - selection.left + 1;
    deleteCols(*view, selection.left, LastCellOp.count);
}

namespace {

// Cells of other sheets that a shift rewrote go back and forth with the shifted sheet's snapshots;
// a cell the user has changed since, or a sheet that is gone, is left alone.
void AttachOtherSheetEdits(TStreamUndoRedo& history, Workbook& workbook,
                           const std::vector<TAdvSpreadGrid::OtherSheetEdit>& edits) {
    // The sheet is kept by name rather than by pointer, so that every replay looks it up again and
    // finds out whether it still exists.
    struct Edit {
        QString sheet;
        int col;
        int row;
        QString before;
        QString after;
    };
    // The list is shared through shared_ptr because the undo and redo closures both read it long
    // after this function returns.
    auto list = std::make_shared<std::vector<Edit>>();
    for (const auto& e : edits) list->push_back({e.sheet->SheetName(), e.col, e.row, e.before, e.after});
    // put(true) writes the "before" texts (undo) and put(false) writes the "after" texts (redo).
    // workbook is captured by reference, so it must outlive the history step.
    auto put = [list, &workbook](bool back) {
        for (const Edit& e : *list) {
            TAdvSpreadGrid* sheet = workbook.FindSheet(e.sheet);
            // On undo the cell must still read the "after" text before it is set back, and on redo
            // it must still read the "before" text.
            if (!sheet || sheet->GetCellsEx(e.col, e.row) != (back ? e.after : e.before)) continue;
            sheet->SetCells(e.col, e.row, back ? e.before : e.after);
        }
    };
    // AttachToLastStep hangs the callbacks on the newest step. It must therefore run right after
    // the UndoStep that made the change has closed.
    history.AttachToLastStep([put] { put(true); }, [put] { put(false); });
}

// Cells of other sheets that a structure command rewrote go back and forth with its undo step.
void KeepOtherSheetEdits(TAdvGridWorkbook& sheets, GridView& view,
                         const std::vector<TAdvSpreadGrid::OtherSheetEdit>& edits) {
    // When no other sheet was touched, nothing is attached and no other history is cleared.
    if (edits.empty()) return;
    AttachOtherSheetEdits(SnapshotHistory(view), *view.grid().workbook(), edits);
    // Their own histories would put back texts from before the change.
    for (int i = 0; i < sheets.SheetCount(); ++i) {
        GridView* other = sheets.View(i);
        if (other == &view) continue;
        other->CellUndo.Clear();
        SnapshotHistory(*other).Reset();
    }
}

}  // namespace

// Edits to other sheets are collected inside the undo step but attached only after the braces
// close it, so that step is the last one.
void TForm1::removeLines(GridView& view, bool rows, int index, int count) {
    std::vector<TAdvSpreadGrid::OtherSheetEdit> otherSheets;
    {
        UndoStep step(view);
        if (rows) view.grid().RemoveRows(index, count, &otherSheets);
        else view.grid().RemoveCols(index, count, &otherSheets);
    }
    KeepOtherSheetEdits(*advgridWorkbook1, view, otherSheets);
}

void TForm1::shiftCells(GridView& view, TCellOpKind kind, const GridRect& block) {
    TAdvSpreadGrid& grid = view.grid();
    const GridRect selection = view.Selection();
    // The block goes where the user points: at the selection's top-left cell, wherever the
    // current cell is in it; a repeat places the recorded block's size there.
    const GridRect placed{selection.left, selection.top, selection.left + block.right - block.left,
                          selection.top + block.bottom - block.top};
    // Down and up shift along rows, right and left along columns. insert is true only for the two
    // insert kinds.
    const bool vertical = kind == TCellOpKind::coInsertCellsDown || kind == TCellOpKind::coDeleteCellsUp;
    const bool insert = kind == TCellOpKind::coInsertCellsDown || kind == TCellOpKind::coInsertCellsRight;
    // Every cell from the block on, along the shift, gets another cell's text.
    const GridRect reached = vertical ? GridRect{placed.left, placed.top, placed.right, grid.RowCount() - 1}
                                      : GridRect{placed.left, placed.top, grid.ColCount() - 1, placed.bottom};
    // The read-only check is made only when the placed block lies in the sheet. A block that
    // overflows goes on to ShiftCells, which reports false.
    if (grid.RectInSheet(placed) && RefuseReadOnly(reached)) return;
    grid.ClearTextOnly = false;
    bool done = false;
    std::vector<TAdvSpreadGrid::OtherSheetEdit> otherSheets;
    {
        UndoStep step(view);
        done = grid.ShiftCells(CellShift{placed, vertical, insert}, &otherSheets);
    }
    // On failure nothing below runs: the other sheets' edits are not attached and the document is
    // not marked modified.
    if (!done) {
        ShowMessageBox(QStringLiteral("The cells cannot be shifted."),
                       QStringLiteral("The block does not fit in the sheet, or the sheet would grow past its limits."));
        return;
    }
    // The other-sheet edits are attached only after a successful shift. Then the selection is
    // restored, formulas are recalculated if the setting asks, and the view is finished.
    KeepOtherSheetEdits(*advgridWorkbook1, view, otherSheets);
    view.SetSelection(selection);
    if (Settings.AutoRecalc) Recalculate();
    finishStructureChange(view);
    showCellInBar(view.Col(), view.Row());
    UpdateStatusBar(view.Col(), view.Row());
}

void TForm1::InsertCellsCommand() {
    GridView* view = CurrentView();
    if (!view) return;
    view->HideInplaceEdit();
    if (!SelectionInSheet(*view)) return;
    // The busy cursor also shows while the options dialog is open, until the command returns.
    BusyCursor busy;
    const std::optional<int> choice = AskRadioChoice(
        QStringLiteral("Tinsertcellsoptionsform"), QStringLiteral("Insert Cells"), QStringLiteral("Insert cells "),
        {QStringLiteral("Shift cells right"), QStringLiteral("Shift cells down"), QStringLiteral("Entire row"),
         QStringLiteral("Entire column")},
        insertCellsChoice);
    // A cancel changes nothing, not even the F4 record.
    if (!choice) return;
    const GridRect selection = view->Selection();
    // The dialog's answer is a button index, cast to the enum whose values follow the button
    // order.
    switch (TInsertCellsChoice(*choice)) {
        case TInsertCellsChoice::EntireRow:
        case TInsertCellsChoice::EntireColumn: {
            const bool rows = TInsertCellsChoice(*choice) == TInsertCellsChoice::EntireRow;
            LastCellOp.kind = rows ? TCellOpKind::coInsertRows : TCellOpKind::coInsertColumns;
            // The count is the selection's height for rows and its width for columns, as in
            // insertLinesCommand.
            LastCellOp.count = rows ? selection.bottom - selection.top + 1 : selection.right - selection.left + 1;
            // One undo step of its own, so that Undo takes back this insertion and no more.
            {
                UndoStep step(*view);
                if (rows) insertRowsAt(*view, LastCellOp.count);
                else insertColsAt(*view, LastCellOp.count);
            }
            view->SetSelection(selection);
            RefreshFormulaBar();
            break;
        }
        case TInsertCellsChoice::ShiftDown:
            LastCellOp.kind = TCellOpKind::coInsertCellsDown;
            // The whole selection is recorded as the block, so F4 later reproduces its size at
            // whatever selection is current.
            LastCellOp.block = selection;
            shiftCells(*view, LastCellOp.kind, selection);
            break;
        case TInsertCellsChoice::ShiftRight:
            LastCellOp.kind = TCellOpKind::coInsertCellsRight;
            LastCellOp.block = selection;
            shiftCells(*view, LastCellOp.kind, selection);
            break;
    }
}

void TForm1::DeleteCellsCommand() {
    GridView* view = CurrentView();
    if (!view) return;
    view->HideInplaceEdit();
    if (!SelectionInSheet(*view)) return;
    BusyCursor busy;
    const std::optional<int> choice = AskRadioChoice(
        QStringLiteral("Tdeleteoptionsform"), QStringLiteral("Delete"), QStringLiteral("Delete"),
        {QStringLiteral("Shift cells left"), QStringLiteral("Shift cells up"), QStringLiteral("Entire row"),
         QStringLiteral("Entire column")},
        deleteCellsChoice);
    if (!choice) return;
    const GridRect selection = view->Selection();
    switch (TDeleteCellsChoice(*choice)) {
        // These choices hand over to the whole-selection commands, which check the selection again
        // and write their own records.
        case TDeleteCellsChoice::EntireRow: DeleteRowsCommand(); break;
        case TDeleteCellsChoice::EntireColumn: DeleteColumnsCommand(); break;
        case TDeleteCellsChoice::ShiftUp:
            LastCellOp.kind = TCellOpKind::coDeleteCellsUp;
            LastCellOp.block = selection;
            shiftCells(*view, LastCellOp.kind, selection);
            break;
        case TDeleteCellsChoice::ShiftLeft:
            LastCellOp.kind = TCellOpKind::coDeleteCellsLeft;
            LastCellOp.block = selection;
            shiftCells(*view, LastCellOp.kind, selection);
            break;
    }
}

void TForm1::ClearCommand(TCellOpKind kind, bool record) {
    GridView* view = CurrentView();
    if (!view || view->EditorMode()) return;
    if (!SelectionInSheet(*view)) return;
    TAdvSpreadGrid& grid = view->grid();
    // The kind decides which parts are cleared: All clears contents, formats and comments, and
    // each other kind clears just one part.
    const bool contents = kind == TCellOpKind::coClearAll || kind == TCellOpKind::coClearContents;
    const bool formats = kind == TCellOpKind::coClearAll || kind == TCellOpKind::coClearFormats;
    const bool comments = kind == TCellOpKind::coClearAll || kind == TCellOpKind::coClearComments;
    // The record is written before the read-only check, so a refused clear still becomes the F4
    // operation.
    if (record) LastCellOp.kind = kind;
    const GridRect selection = view->Selection();
    // Only clearing contents needs writable cells. Formats and comments are cleared on read-only
    // cells too.
    if (contents && RefuseReadOnly(selection)) return;
    // For example, a sheet font size of 10 with ScaleAmt 1.25 gives 12.5, which nearbyint rounds
    // to 12 under the default round-to-even mode.
    const int fontSize = int(std::nearbyint(double(Settings.SheetFontSize) * ScaleAmt));
    {
        // "All" and "Formats" are snapshot steps; "Contents" and "Comments" go to the cell-level history.
        std::optional<UndoStep> step;
        if (formats) {
            step.emplace(*view);
        } else {
            // The snapshot history is emptied before cell-level entries start, because Undo
            // consults snapshots first and would otherwise never reach these cell edits.
            SnapshotHistory(*view).Reset();
            view->CellUndo.StartSequence();
        }
        // Closes the cell-level sequence on every way out of the block, including an exception, as
        // UndoStep's destructor does for snapshots.
        struct CloseSequence {
            GridView& view;
            bool open;
            ~CloseSequence() {
                if (open) view.CellUndo.StopSequence();
            }
        } closer{*view, !formats};
        for (int row = selection.top; row <= selection.bottom; ++row) {
            for (int col = selection.left; col <= selection.right; ++col) {
                const CellProperties* own = grid.CellProps(col, row);
                // Cells without properties start from defaults. Such a cell gets a property record
                // only when formats are cleared.
                CellProperties props = own ? *own : CellProperties{};
                if (contents) {
                    props.ClearGraphic();
                    const QString old = grid.GetCellsEx(col, row);
                    if (!old.isEmpty()) {
                        // When formats are cleared as well, the snapshot step already covers the
                        // text, so no cell-level entry is added. The entry gives the new text
                        // first and the old text second, as WriteCellWithUndo does.
                        if (!formats) view->CellUndo.Add(col, row, QString(), old);
                        grid.SetCellEx(col, row, QString());
                    }
                }
                if (formats) {
                    props.Alignment = TAlignment::taLeftJustify;
                    props.FontName.clear();
                    props.FontSize = fontSize;
                    props.FontColor = clWindowText;
                    props.FontStyle = 0;
                    props.BrushColor = clNone;
                }
                if (comments) props.Comment.clear();
                if (own || formats) grid.SetCellProps(col, row, props);
            }
        }
    }
    // The formula editor is emptied only when contents were cleared and it held text.
    if (contents && !formulaed->text().isEmpty()) formulaed->clear();
    view->Invalidate();
    MarkModified();
    if (grid.AutoRecalc) Recalculate();
    RefreshFormulaBar();
}

void TForm1::RepeatLastCellOperation() {
    GridView* view = CurrentView();
    // While a cell is edited the key belongs to the editor.
    if (!view || view->EditorMode()) return;
    // coNone is the record's initial kind, so F4 before any recorded operation only shows this
    // message.
    if (LastCellOp.kind == TCellOpKind::coNone) {
        ShowMessageBox(QStringLiteral("No change has been recorded, so nothing to apply."), QString());
        return;
    }
    if (!SelectionInSheet(*view)) return;
    BusyCursor busy;
    TAdvSpreadGrid& grid = view->grid();
    const GridRect selection = view->Selection();
    switch (LastCellOp.kind) {
        case TCellOpKind::coClearAll:
        case TCellOpKind::coClearContents:
        case TCellOpKind::coClearFormats:
        // A replayed clear records itself again, which keeps the same kind.
        case TCellOpKind::coClearComments: ClearCommand(LastCellOp.kind, true); break;
        // Rows and columns are an undo step of their own, as when the command itself runs.
        case TCellOpKind::coInsertRows:
        case TCellOpKind::coInsertColumns:
            {
                UndoStep step(*view);
                if (LastCellOp.kind == TCellOpKind::coInsertRows) insertRowsAt(*view, LastCellOp.count);
                else insertColsAt(*view, LastCellOp.count);
            }
            view->SetSelection(selection);
            break;
        case TCellOpKind::coDeleteRows:
            // The replay deletes count rows starting at the current row, not at the selection top.
            // The guard is deleteRows' rule: with FixedRows 1, RowCount 5 and count 4, one row
            // would be left, so it is refused.
            if (grid.RowCount() - LastCellOp.count > grid.FixedRows()) {
                removeLines(*view, true, view->Row(), LastCellOp.count);
                view->SetCurrentCell(view->Col(), std::min(view->Row(), grid.RowCount() - 1));
                finishStructureChange(*view);
                RefreshFormulaBar();
            } else {
                ShowMessageBox(kTooManyRows, kReduceSelection);
            }
            break;
        case TCellOpKind::coDeleteColumns:
            MarkModified();
            if (grid.ColCount() - LastCellOp.count > grid.FixedCols()) {
                // Columns are removed from the current column on, and the column is clamped
                // afterwards just as the row is above.
                removeLines(*view, false, view->Col(), LastCellOp.count);
                view->SetCurrentCell(std::min(view->Col(), grid.ColCount() - 1), view->Row());
                finishStructureChange(*view);
                RefreshFormulaBar();
            } else {
                ShowMessageBox(kTooManyColumns, kReduceSelection);
            }
            break;
        case TCellOpKind::coInsertCellsDown:
        case TCellOpKind::coInsertCellsRight:
        case TCellOpKind::coDeleteCellsUp:
        // The recorded block's size is used, placed by shiftCells at the current selection's
        // top-left cell.
        case TCellOpKind::coDeleteCellsLeft: shiftCells(*view, LastCellOp.kind, LastCellOp.block); break;
        case TCellOpKind::coApplyFormat: ReplayApplyFormat(); break;
        case TCellOpKind::coAppendText: AppendTextToSelection(LastCellOp.text); break;
        case TCellOpKind::coReadOnlyOn: ReadOnlyCommand(true); break;
        case TCellOpKind::coReadOnlyOff: ReadOnlyCommand(false); break;
        default:
            // The other operations are not repeated.
            break;
    }
}

}  // namespace tabulon
