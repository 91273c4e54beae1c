// The favourite and recent formulas of the main window: their four submenus, choosing one,
// adding the current cell's formula to the favourites and the dialog that manages them.
#include <QAction>
#include <QMenu>

#include "app/favorite_formulas.h"
#include "app/mainform.h"
#include "app/message_dialogs.h"
#include "app/structure_commands.h"
#include "formula/advspreadgrid.h"
#include "widgets/dialog_seam.h"
#include "widgets/grid_view.h"

namespace tabulon {

namespace {

// Ties one submenu, found by its object name, to the list it shows and to the name prefix of its
// items.
struct FormulaMenu {
    const char* menu;    // object name of the submenu
    const char* prefix;  // item names: prefix + index
    // True shows favoriteformulaslist, or the example formulas while it is empty; false shows
    // recentformulaslist.
    bool favorites;
};
// Each list feeds two submenus, and their items differ only by prefix. For example, the third item
// of the second favourites submenu is named "FF2".
const FormulaMenu kFormulaMenus[] = {
    {"favoriteformulasitem_menu", "F", true},
    {"pfavoriteformulasitem_menu", "FF", true},
    {"recentformulasitem_menu", "R", false},
    {"precentformulasitem_menu", "RR", false},
};

}  // namespace

// A submenu that cannot be found is skipped. Each submenu found is cleared and filled again, so
// calling this after a list change replaces its items rather than adding to them. Each item keeps
// its own caption, so later list edits reach existing items only through the next rebuild.
void TForm1::RebuildFormulaMenus() {
    for (const FormulaMenu& m : kFormulaMenus) {
        auto* menu = findChild<QMenu*>(QString::fromLatin1(m.menu));
        if (!menu) continue;
        const QStringList& list = m.favorites ? favoriteformulaslist : recentformulaslist;
        // A copy, so the stored list stays empty when defaults are shown in its place.
        QStringList captions = list;
        if (list.isEmpty()) {
            // An empty list leaves the submenu as it was; before the first rebuild it holds the
            // example formulas (favourites) or one empty item (recent formulas).
            if (!menu->actions().isEmpty()) continue;
            captions.clear();
            if (m.favorites) {
                // Only the formula part of each default entry is shown.
                for (const QString& entry : DefaultFavoriteFormulas()) captions << SplitFavoriteEntry(entry).formula;
            } else {
                // Choosing this empty item gives an empty caption, which FormulaItemChosen turns
                // down because it does not start with '='.
                captions << QString();
            }
        }
        menu->clear();
        for (qsizetype i = 0; i < captions.size(); ++i) {
            const QString caption = captions[i];
            // A single '&' would be read as a mnemonic marker, so it is doubled. The item for
            // "=A1&B1" is therefore shown as "=A1&B1", while its caption keeps the single '&'.
            QAction* item = menu->addAction(QString(caption).replace(u'&', QStringLiteral("&&")));
            item->setObjectName(QString::fromLatin1(m.prefix) + QString::number(i));
            connect(item, &QAction::triggered, this, [this, caption] { FormulaItemChosen(caption); });
        }
    }
}

// Only the formula part of the caption is used. Anything not starting with '=' gives a message and
// writes nothing.
void TForm1::FormulaItemChosen(const QString& caption) {
    const QString formula = SplitFavoriteEntry(caption).formula;
    if (!formula.startsWith(u'=')) {
        ShowMessageBox(QStringLiteral("Problem with formula"), QStringLiteral("Item does not appear to be a formula"));
        return;
    }
    AppendTextToCurrentCell(formula);
}

// The order is: refuse a read-only cell, commit any open edit, append the text, record the
// operation, then redraw.
void TForm1::AppendTextToCurrentCell(const QString& text) {
    GridView* view = CurrentView();
    if (!view) return;
    const int col = view->Col();
    const int row = view->Row();
    // A read-only cell is refused as every other write is.
    if (IsCellReadOnly(col, row)) {
        ShowMessageBox(QStringLiteral("Item is Read-only"));
        return;
    }
    // The edit is committed first so that typed but uncommitted text is part of the old value
    // rather than lost when the cell is written.
    if (view->EditorMode()) view->CommitEdit();
    const QString old = view->grid().GetCellsEx(col, row);
    // A space separates the texts: old "abc" plus "=SUM(A1)" gives "abc =SUM(A1)". An empty cell
    // gets the text alone.
    WriteCellWithUndo(view, col, row, old.isEmpty() ? text : old + u' ' + text);
    MarkModified();
    // Resetting first keeps fields of the previous operation from carrying over into this record
    // of the append.
    LastCellOp = TLastCellOp{};
    LastCellOp.kind = TCellOpKind::coAppendText;
    LastCellOp.text = text;
    if (view->grid().AutoRecalc) Recalculate();
    view->Invalidate();
    RefreshFormulaBar();
}

// Empty text writes nothing. Read-only cells in the selection are skipped without a message, while
// every other cell still gets the text.
void TForm1::AppendTextToSelection(const QString& text) {
    GridView* view = CurrentView();
    if (!view || text.isEmpty()) return;
    const GridRect selection = view->Selection();
    // Each cell is its own undo entry: a selection past this size is refused rather than written.
    constexpr qint64 kMaxAppendedCells = 100000;
    // Both bounds are inclusive, and the product is taken in 64 bits so that large selections
    // cannot overflow an int. For example, 400 columns by 300 rows gives 120,000 cells, more than
    // the limit, so nothing is written.
    if (qint64(selection.right - selection.left + 1) * (selection.bottom - selection.top + 1) > kMaxAppendedCells) {
        ShowMessageBox(QStringLiteral("The selection is too large."),
                       QStringLiteral("Please select at most 100,000 cells and try again."));
        return;
    }
    TAdvSpreadGrid& grid = view->grid();
    for (int row = selection.top; row <= selection.bottom; ++row) {
        for (int col = selection.left; col <= selection.right; ++col) {
            if (IsCellReadOnly(col, row)) continue;
            const QString old = grid.GetCellsEx(col, row);
            WriteCellWithUndo(view, col, row, old.isEmpty() ? text : old + u' ' + text);
        }
    }
    MarkModified();
    if (grid.AutoRecalc) Recalculate();
    view->Invalidate();
    RefreshFormulaBar();
}

// Nothing happens without a current view or when the current cell holds no formula.
void TForm1::AddFormulaToFavorites() {
    const GridView* view = CurrentView();
    if (!view || !view->grid().HasFormula(view->Col(), view->Row())) return;
    // Refuses once the list holds kMaxFavoriteFormulas entries, so it never grows past that count.
    if (favoriteformulaslist.size() > kMaxFavoriteFormulas - 1) {
        ShowMessageBox(QStringLiteral("Limit of favorite formulas reached"));
        return;
    }
    const QString formula = view->grid().GetCellsEx(view->Col(), view->Row());
    // The cell text must match a stored entry exactly to count as a duplicate.
    if (favoriteformulaslist.contains(formula)) {
        ShowMessageBox(QStringLiteral("Formula already exists in the list of favorites"));
        return;
    }
    favoriteformulaslist << formula;
    // Rebuilding makes the new formula show in both favourites submenus.
    RebuildFormulaMenus();
}

// The list is replaced only when the dialog ends with Ok; any other result leaves it as it was.
void TForm1::managefavoritesitemClick() {
    TManageFavoritesform dialog(favoriteformulaslist, ScaleAmt, this);
    CentreFormOnScreen(&dialog);
    if (ExecModalDialog(dialog, QStringLiteral("ManageFavorites")).result != ModalResult::Ok) return;
    favoriteformulaslist = dialog.Favorites();
    RebuildFormulaMenus();
}

// Shows its hint only while the favourites list is empty; otherwise it does nothing.
void TForm1::favoriteformulasitemClick() {
    if (!favoriteformulaslist.isEmpty()) return;
    ShowMessageBox(QStringLiteral("The favorite formulas list is empty.\r\rGo to \"Tools-Manage Favorite Formulas\" "
                                  "to configure."));
}

}  // namespace tabulon
