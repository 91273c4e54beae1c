// Sheets in the window: add, insert, delete, rename, the tab menu, and what happens around a
// switch of the active sheet. Every activation goes through TAdvGridWorkbook::SetActiveSheet,
// which raises AdvGridWorkbook1SheetChange before and AdvGridWorkbook1SheetChanged after.
#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>

#include "app/mainform.h"
#include "app/message_dialogs.h"
#include "app/undo_commands.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"
#include "widgets/advgridworkbook.h"
#include "widgets/dialog_seam.h"
#include "widgets/grid_view.h"
#include "widgets/spin_edit.h"
#include "widgets/status_panels.h"

namespace tabulon {

namespace {

// A new sheet gets 100 rows and 14 columns; with one fixed row and one fixed column that leaves 99
// by 13 normal cells.
constexpr int kNewSheetRows = 100;
constexpr int kNewSheetCols = 14;

// A one-line input box through the dialog seam; nullopt when cancelled.
std::optional<QString> InputQuery(const QString& caption, const QString& prompt, const QString& preset) {
    // The request carries the caption, prompt, OK and Cancel buttons and the preset text.
    DialogRequest request{QStringLiteral("InputBox"), caption, prompt, {}, {QStringLiteral("OK"), QStringLiteral("Cancel")},
                          preset};
    // ask receives the request and a lambda that shows a real QInputDialog over the active window,
    // mapping its ok flag to Ok or Cancel.
    const DialogReply reply = DialogSeam::instance().ask(
        request,
        [&] {
            bool ok = false;
            const QString text =
                QInputDialog::getText(QApplication::activeWindow(), caption, prompt, QLineEdit::Normal, preset, &ok);
            return DialogReply{ok ? ModalResult::Ok : ModalResult::Cancel, text};
        },
        ModalResult::Cancel);
    // Any result other than Ok counts as cancelled; the text is returned untrimmed.
    if (reply.result != ModalResult::Ok) return std::nullopt;
    return reply.value;
}

// Whether any normal (non-fixed) cell holds text; only the stored cells are visited.
bool HasDataInNormalCells(const TAdvSpreadGrid& grid) {
    bool found = false;
    // The !found test ends the column loop as soon as one non-empty cell turns up.
    for (int col = grid.FixedCols(); col < grid.ColCount() && !found; ++col) {
        grid.store().forEachInColumn(col, [&](int row, const CellSlot&) {
            // Stored slots in the fixed rows, or whose text is empty, do not count as data.
            if (!found && row >= grid.FixedRows() && !grid.GetCellsEx(col, row).isEmpty()) found = true;
        });
    }
    return found;
}

}  // namespace

void TForm1::connectSheetCommands() {
    // The menu items and the tab-menu items prefixed with t run the same commands.
    connectItem(QStringLiteral("addsheetitem"), [this] { AddSheetCommand(); });
    connectItem(QStringLiteral("taddsheetitem"), [this] { AddSheetCommand(); });
    connectItem(QStringLiteral("insertsheetitem"), [this] { InsertSheetCommand(); });
    connectItem(QStringLiteral("tinsertsheetitem"), [this] { InsertSheetCommand(); });
    connectItem(QStringLiteral("deletesheetitem"), [this] { DeleteSheetCommand(); });
    connectItem(QStringLiteral("tdeletesheetitem"), [this] { DeleteSheetCommand(); });
    connectItem(QStringLiteral("trenamesheetitem"), [this] { RenameSheetCommand(); });
    // The workbook's callbacks lead into the sheet-change handlers below.
    advgridWorkbook1->OnSheetChange = [this](int index, bool& allow) { AdvGridWorkbook1SheetChange(index, allow); };
    advgridWorkbook1->OnSheetChanged = [this](int index) { AdvGridWorkbook1SheetChanged(index); };
    advgridWorkbook1->OnSheetMoved = [this](int from, int to) { AdvGridWorkbook1SheetMoved(from, to); };
    connect(TabPopupMenu, &QMenu::aboutToShow, this, [this] { TabPopupOpening(); });
}

void TForm1::prepareNewSheet(GridView* view) {
    ConfigureSheetGrid(view, Settings.UserDefFontName, Settings.UserSetDefaultRowHeight);
    view->ScaleAmt = ScaleAmt;
    TAdvSpreadGrid& grid = view->grid();
    grid.SetRowCount(kNewSheetRows);
    grid.SetColCount(kNewSheetCols);
    grid.SetFixedRows(1);
    grid.SetFixedCols(1);
    // Called after the row, column and fixed counts are set, so the view works from the final
    // size.
    view->GridSizeChanged();
}

// Runs after SetActiveSheet, so MarkModified comes after AdvGridWorkbook1SheetChanged has put back
// the earlier modified flag; called before it, the new sheet would not mark the document changed.
void TForm1::finishNewSheet(GridView* view) {
    fixedrowsse->SetValueQuietly(1);
    fixedcolumnsse->SetValueQuietly(1);
    StatusBar1->SetPanelText(1, QString());
    StatusBar1->SetPanelText(2, QString());
    formulaed->clear();
    MarkModified();
    MasterSettings.Sheetchanged = true;
    // Cell (1, 1) is the first normal cell, just past the single fixed row and column.
    view->SetCurrentCell(1, 1);
    view->setFocus();
}

void TForm1::AddSheetCommand() {
    Workbook& workbook = advgridWorkbook1->workbook();
    GridView* view = advgridWorkbook1->AddSheet(workbook.FreeSheetName());
    prepareNewSheet(view);
    // AddSheet appends, so the new sheet is the last index.
    advgridWorkbook1->SetActiveSheet(advgridWorkbook1->SheetCount() - 1);
    finishNewSheet(view);
}

void TForm1::InsertSheetCommand() {
    Workbook& workbook = advgridWorkbook1->workbook();
    // With no active sheet (-1) the new sheet goes to the front; otherwise it takes the active
    // sheet's index and pushes that sheet one place right.
    const int at = std::max(advgridWorkbook1->ActiveSheet(), 0);
    GridView* view = advgridWorkbook1->InsertSheet(at, workbook.FreeSheetName());
    prepareNewSheet(view);
    advgridWorkbook1->SetActiveSheet(at);
    finishNewSheet(view);
}

void TForm1::DeleteSheetCommand() {
    // The last remaining sheet is never deleted.
    if (advgridWorkbook1->SheetCount() < 2) {
        ShowInformation(QStringLiteral("A workbook must contain at least one worksheet"));
        return;
    }
    const TAdvSpreadGrid* grid = CurrentGrid();
    // Only a sheet holding data asks for confirmation; an empty one is deleted straight away.
    if (HasDataInNormalCells(*grid) &&
        !AskYesNo(QStringLiteral("Data may exist in the sheet selected for deletion.\r"
                                 "To permanently delete the data, press \"Yes\"."))) {
        return;
    }
    // When RemoveSheet refuses, the formula bar and status panels are left as they were.
    if (!advgridWorkbook1->RemoveSheet(advgridWorkbook1->ActiveSheet())) return;
    formulaed->clear();
    RefreshFormulaBar();
    StatusBar1->SetPanelText(1, QString());
    StatusBar1->SetPanelText(2, QString());
    MarkModified();
    MasterSettings.Sheetchanged = true;
}

void TForm1::RenameSheetCommand() {
    // The index is taken before the input box opens, so the rename targets the sheet that was
    // active when the command started.
    const int index = advgridWorkbook1->ActiveSheet();
    const TAdvSpreadGrid* grid = CurrentGrid();
    if (!grid) return;
    const std::optional<QString> name = InputQuery(QStringLiteral("Sheet name"), QStringLiteral("Name:"), grid->SheetName());
    if (!name) return;
    // An empty name could never be written in a reference: it keeps the old name.
    if (name->trimmed().isEmpty()) return;
    // A false result is reported as a clash with another sheet's name.
    if (!advgridWorkbook1->RenameSheet(index, *name)) {
        ShowInformation(QStringLiteral("Cannot rename a sheet to the same name as another sheet."));
        return;
    }
    MarkModified();
}

void TForm1::TabPopupOpening() { RefreshFormulaBar(); }

void TForm1::AdvGridWorkbook1SheetChange(int, bool& allow) {
    GridView* leaving = CurrentView();
    if (leaving) leaving->TurnOffScrollHints();
    allow = true;
    StatusBar1->SetPanelText(2, QString());
    formulaed->clear();
    StatusBar1->SetPanelText(0, QString());
    StatusBar1->SetPanelText(1, QString());
    // The wait cursor set here is restored in AdvGridWorkbook1SheetChanged, on both of its return
    // paths.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets the cleared panels and the cursor repaint without taking user input while the switch is
    // under way.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (leaving) {
        // An edit still open belongs to the sheet being left.
        leaving->CommitEdit();
        leaving->hide();
        SnapshotHistory(*leaving).Reset();
    }
}

void TForm1::AdvGridWorkbook1SheetChanged(int) {
    // The modified flag and the pending autosave are saved here and restored at the end, so a
    // sheet switch, including its Recalculate, does not count as an edit.
    const bool wasModified = MasterSettings.modified;
    const bool wasPending = AutosavePending;
    ResetSheetFollowing();
    GridView* view = CurrentView();
    if (!view) {
        QApplication::restoreOverrideCursor();
        return;
    }
    TAdvSpreadGrid& grid = view->grid();
    grid.SetAutoHeaders(true);
    UpdateStatusBar(view->Col(), view->Row());
    StatusBar1->SetPanelText(1, QString());
    StatusBar1->SetPanelText(2, QString());
    transposerect.left = -1;
    view->show();
    const int col = view->Col();
    const int row = view->Row();
    if (grid.HasFormula(col, row)) {
        formulaed->setText(grid.GetCellsEx(col, row));
    } else {
        formulaed->clear();
    }
    if (Settings.AutoRecalc) Recalculate();
    QApplication::restoreOverrideCursor();
    RefreshFormulaBar();
    MasterSettings.Sheetchanged = true;
    fixedrowsse->SetValueQuietly(grid.FixedRows());
    // The spin edit never shows less than its own minimum, even for a sheet with fewer fixed
    // columns.
    fixedcolumnsse->SetValueQuietly(std::max(grid.FixedCols(), fixedcolumnsse->minimum()));
    view->setFocus();
    MasterSettings.modified = wasModified;
    AutosavePending = wasPending;
}

// Moving a sheet changes the document, so it is marked modified directly.
void TForm1::AdvGridWorkbook1SheetMoved(int, int) { MasterSettings.modified = true; }

}  // namespace tabulon
