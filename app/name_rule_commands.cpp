// The cell-name command with its dialog, the four conditional formats with their dialog, and the
// read-only flag of cells, with the one refusal every write to a read-only cell meets.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include <QAction>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QPushButton>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>

#include "app/cell_name_dialog.h"
#include "app/conditional_format_dialog.h"
#include "app/mainform.h"
#include "app/message_dialogs.h"
#include "app/undo_commands.h"
#include "formula/advspreadgrid.h"
#include "formula/cell_names.h"
#include "widgets/advgridworkbook.h"
#include "widgets/dialog_seam.h"
#include "widgets/format_cells_dialog.h"
#include "widgets/grid_view.h"

namespace tabulon {

namespace {

// The one refusal text that RefuseReadOnly shows for any write that touches a read-only cell.
const QString kReadOnly = QStringLiteral("Item is Read-only");

// The rule's look into the Format Cells dialog in its rule mode, and back on OK.
TFormatCellsValues ruleLook(const TSavformatrec& rule) {
    TFormatCellsValues v;
    v.alignment = -1;
    v.fontName = rule.cffontname;
    // A stored size of 0 shows as "9", sizes 1 to 4 (and any lower value) show as "5", and any
    // other size shows as it is, so 12 gives "12".
    v.sizeText = QString::number(rule.cffontsize == 0 ? 9 : (rule.cffontsize <= 4 ? 5 : rule.cffontsize));
    const bool bold = rule.cffontstyle & fsBold;
    const bool italic = rule.cffontstyle & fsItalic;
    // The two flag bits combine into one of the four style choices; neither bit set means Regular.
    v.style = bold && italic ? TFontStyleItem::BoldItalic
                             : (bold ? TFontStyleItem::Bold : (italic ? TFontStyleItem::Italic : TFontStyleItem::Regular));
    v.fontColor = rule.cffontcolor;
    v.background = rule.cfbackcol;
    return v;
}

void takeRuleLook(const TFormatCellsValues& v, ColorValue gridColor, TSavformatrec& rule) {
    // An empty font name leaves the rule's stored font unchanged.
    if (!v.fontName.isEmpty()) rule.cffontname = v.fontName;
    switch (v.style) {
    case TFontStyleItem::Regular: rule.cffontstyle = 0; break;
    case TFontStyleItem::Italic: rule.cffontstyle = fsItalic; break;
    case TFontStyleItem::Bold: rule.cffontstyle = fsBold; break;
    case TFontStyleItem::BoldItalic: rule.cffontstyle = fsBold | fsItalic; break;
    // Any other style value leaves the stored style untouched.
    default: break;
    }
    bool whole = false;
    const int size = v.sizeText.trimmed().toInt(&whole);
    // Only a whole number above 5 is stored, so text like "12pt" or "5" keeps the old size. For
    // example, a stored size of 3 is shown as "5" and stays 3 when OK is pressed without a change.
    if (whole && size > 5) rule.cffontsize = size;
    if (v.fontColor != kNoColorSelection) rule.cffontcolor = v.fontColor;
    // When no background is picked, or "none" is picked, the rule takes the grid's own colour.
    if (v.background == kNoColorSelection || v.background == kNoneDefaultColor) {
        rule.cfbackcol = gridColor;
    } else {
        rule.cfbackcol = v.background;
    }
}

}  // namespace

// Blocks the caller in a local QEventLoop while the user keeps working in the sheet. The loop ends
// on OK, on Cancel, or when the window is closed. The result is the trimmed text of the field, or
// no value when the user cancels or the field is empty.
static std::optional<QString> ChooseRange(TForm1& form, GridView& view) {
    // A window of its own beside the sheet, not modal: the user selects cells (and sheet tabs)
    // while it is open, and its field follows the selection.
    QDialog chooser(&form, Qt::Tool);
    chooser.setObjectName(QStringLiteral("rangechooserform"));
    chooser.setWindowTitle(QStringLiteral("Select cell or range for name to refer to"));
    chooser.setWindowModality(Qt::NonModal);
    auto* edit = new QLineEdit(&chooser);
    edit->setObjectName(QStringLiteral("rangeed"));
    auto* ok = new QPushButton(QStringLiteral("&Ok"), &chooser);
    ok->setObjectName(QStringLiteral("okbtn"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), &chooser);
    cancel->setObjectName(QStringLiteral("cancelbtn"));
    auto* layout = new QHBoxLayout(&chooser);
    layout->addWidget(edit);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    // A single cell gives its cell name, and anything larger gives the range name of the
    // selection.
    const auto reference = [&view] {
        const GridRect s = view.Selection();
        const TAdvSpreadGrid& g = view.grid();
        return s.left == s.right && s.top == s.bottom ? g.CellToName(s.left, s.top) : g.RangeToName(s);
    };
    edit->setText(reference());
    const std::function<void()> previous = view.OnSelectionChanged;
    // Chains to any handler that was already installed, so the sheet's own reaction to selection
    // still runs.
    view.OnSelectionChanged = [previous, edit, reference] {
        if (previous) previous();
        edit->setText(reference());
    };
    struct Restore {
        GridView& view;
        std::function<void()> previous;
        ~Restore() { view.OnSelectionChanged = previous; }
    } restore{view, previous};
    QEventLoop loop;
    bool accepted = false;
    QObject::connect(ok, &QPushButton::clicked, &loop, [&] {
        accepted = true;
        loop.quit();
    });
    QObject::connect(cancel, &QPushButton::clicked, &loop, &QEventLoop::quit);
    // rejected also fires when the window is closed or Escape is pressed, so every way of leaving
    // the dialog ends the loop.
    QObject::connect(&chooser, &QDialog::rejected, &loop, &QEventLoop::quit);
    chooser.show();
    loop.exec();
    const QString chosen = edit->text().trimmed();
    if (!accepted || chosen.isEmpty()) return std::nullopt;
    return chosen;
}

void TForm1::connectNameAndRuleCommands() {
    // The main-menu item and the popup item share one handler, and the same holds for the
    // read-only pairs below.
    for (const char* name : {"definecellnameitem", "pdefinecellnameitem"}) {
        connectItem(QString::fromLatin1(name), [this] { CellNameCommand(); });
    }
    // The toolbar button is enabled and wired only when the tool panel has a child of that name.
    if (auto* tool = toolpanel->findChild<QToolButton*>(QStringLiteral("cellnamebtn"))) {
        tool->setEnabled(true);
        connect(tool, &QToolButton::clicked, this, [this] { CellNameCommand(); });
    }
    connectItem(QStringLiteral("cfturnalloffitem"), [this] { TurnAllConditionalFormatsOff(); });
    for (int n = 1; n <= 4; ++n) {
        const QString name = QStringLiteral("cfformat%1item").arg(n);
        connectItem(name, [this, n] { ConditionalFormatCommand(n); });
        // Checkable items let the menu show which of the four rules are enabled.
        if (QAction* action = Action(name)) action->setCheckable(true);
    }
    for (const char* name : {"readonlyonitem", "preadonlyonitem"}) {
        connectItem(QString::fromLatin1(name), [this] { ReadOnlyCommand(true); });
    }
    for (const char* name : {"readonlyoffitem", "preadonlyoffitem"}) {
        connectItem(QString::fromLatin1(name), [this] { ReadOnlyCommand(false); });
    }
    // The rules may have been read from the settings file since: the checks follow them when shown.
    if (auto* menu = findChild<QMenu*>(QStringLiteral("conditionalformattingitem_menu"))) {
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateConditionalFormatChecks(); });
    }
    // The checks are set once at start-up, and again each time the submenu opens.
    UpdateConditionalFormatChecks();
}

// Shows the refusal and returns true when any read-only cell lies inside rect. It returns false
// when there is no current grid. The caller must stop its write when the result is true.
bool TForm1::RefuseReadOnly(const GridRect& rect) {
    const TAdvSpreadGrid* grid = CurrentGrid();
    if (!grid) return false;
    bool found = false;
    // Properties are kept sparse: the cost follows the cells that have them, not the rectangle.
    grid->forEachCellProps([&](int col, int row, const CellProperties& p) {
        // The walk visits every cell that has properties; once found is set, the remaining cells
        // are no longer checked.
        if (!found && p.ReadOnly && rect.contains(col, row)) found = true;
    });
    if (found) ShowMessageBox(kReadOnly);
    return found;
}

// ---- cell names ----------------------------------------------------------------------------------------

void TForm1::CellNameCommand() {
    GridView* view = CurrentView();
    if (!view) return;
    TAdvSpreadGrid& grid = view->grid();
    const int col = view->Col();
    const int row = view->Row();
    const CellProperties* props = grid.CellProps(col, row);
    // A cell that holds a picture cannot be named; the command stops before any dialog or undo
    // step.
    if (props && props->Graphic() && props->Graphic()->CellType == TCellType::ctPicture) {
        ShowMessageBox(QStringLiteral("Cannot set a name for a cell that contains a graphic"));
        return;
    }
    const GridRect selection = view->Selection();
    // Renames in formulas and deletions are one step of the snapshot history with the definition.
    UndoStep step(*view);
    QString typedName;
    QString refersTo;
    int entry = -1;
    bool again = false;
    for (;;) {
        // The dialog is rebuilt on every pass. After a range has been chosen, Restore puts back
        // the typed name, the selected list entry and the reference.
        Tcellnameform dialog(grid, GridCoord{col, row}, selection, this);
        if (again) dialog.Restore(typedName, entry, refersTo);
        // A name deleted inside the dialog marks the file changed and repaints at once, without
        // waiting for OK.
        dialog.OnNameDeleted = [this, view] {
            MarkModified();
            UpdateStatusBar(view->Col(), view->Row());
            view->Invalidate();
        };
        // The workbook is disabled only for the duration of the modal dialog.
        advgridWorkbook1->setEnabled(false);
        const DialogReply reply = ExecModalDialog(dialog, QStringLiteral("Tcellnameform"));
        advgridWorkbook1->setEnabled(true);
        // The fields are read here because the dialog is destroyed at the end of each pass of the
        // loop.
        typedName = dialog.nameed->text();
        refersTo = dialog.referstoed->text().trimmed();
        entry = dialog.nameslb->currentRow();
        // Choosing a range closes the dialog. A chosen range replaces the reference, and a
        // cancelled choice keeps the old one; either way the dialog opens again.
        if (dialog.result() == Tcellnameform::kChooseRange) {
            if (const std::optional<QString> chosen = ChooseRange(*this, *view)) refersTo = *chosen;
            again = true;
            continue;
        }
        // The chooser's window took the activation; the sheet has it again.
        if (again) {
            activateWindow();
            view->setFocus(Qt::OtherFocusReason);
        }
        if (reply.result != ModalResult::Ok) return;
        break;
    }

    int spaces = 0;
    // WithoutSpaces strips the spaces and reports how many it removed in spaces, which controls
    // the notice shown at the end.
    const QString name = WithoutSpaces(typedName, spaces);
    // An empty name defines nothing, but the file is still marked changed and recalculated.
    if (!name.isEmpty()) {
        if (refersTo.isEmpty()) {
            // With no reference typed, the current selection is named: a single cell gets a simple
            // name, and a rectangle gets a range name.
            const bool single = selection.left == selection.right && selection.top == selection.bottom;
            if (single) grid.SetCellNameSimple(col, row, name);
            else grid.SetCellName(selection.left, selection.top, selection.bottom, selection.right, name);
        } else if (refersTo.indexOf(u':') > 0) {
            GridRect r = grid.NameToRange(refersTo);
            // Reversed corners are put back in order, so "C5:A1" becomes left A, right C, top 1,
            // bottom 5. SetCellName takes left, top, bottom, right in that order.
            if (r.right < r.left) std::swap(r.left, r.right);
            if (r.bottom < r.top) std::swap(r.top, r.bottom);
            grid.SetCellName(r.left, r.top, r.bottom, r.right, name);
        } else {
            const GridCoord at = grid.NameToCell(refersTo);
            grid.SetCellNameSimple(at.col, at.row, name);
        }
    }
    MarkModified();
    UpdateStatusBar(col, row);
    grid.Recalc();
    view->Invalidate();
    if (spaces > 0) {
        // The "\r\r" becomes a blank line once the message dialogs convert the line breaks.
        ShowMessageBox(QStringLiteral("Spaces have been automatically removed from the name.\r\rThe name is now \"") + name +
                       u'"');
    }
}

// ---- conditional formats -------------------------------------------------------------------------------

void TForm1::UpdateConditionalFormatChecks() {
    for (int n = 1; n <= 4; ++n) {
        if (QAction* action = Action(QStringLiteral("cfformat%1item").arg(n))) {
            // Menu item n shows rule n-1 of the array.
            action->setChecked(ConditionalFormatsArray[std::size_t(n - 1)].enabled);
        }
    }
    // The global active flag is recomputed from the four rules whenever the checks are refreshed.
    ConditionalFormattingActive = AnyRuleEnabled(ConditionalFormatsArray);
}

void TForm1::ConditionalFormatCommand(int number) {
    // Only numbers 1 to 4 are accepted, so the array index stays within 0 to 3.
    if (number < 1 || number > 4) return;
    GridView* view = CurrentView();
    // Without a view, the dialog is given cell (1,1).
    const GridCoord selected = view ? GridCoord{view->Col(), view->Row()} : GridCoord{1, 1};
    TSavformatrec& rule = ConditionalFormatsArray[std::size_t(number - 1)];
    Tconditformatform dialog(number, rule, selected, this);
    // Opens Format Cells in rule mode on the rule the dialog passes in, and writes the look back
    // into it only when Format Cells returns OK.
    dialog.OnFormat = [this, view](TSavformatrec& edited) {
        Tformatcellsform format(this, true);
        format.SetValues(ruleLook(edited));
        if (ExecModalDialog(format, QStringLiteral("Tformatcellsform")).result != ModalResult::Ok) return;
        // Without a view, the grid colour used for "no background" falls back to white.
        const ColorValue gridColor = view ? view->grid().Color() : clWhite;
        takeRuleLook(format.Values(), gridColor, edited);
    };
    const DialogReply reply = ExecModalDialog(dialog, QStringLiteral("Tconditformatform"));
    // The menu checks follow the rules whatever the answer.
    if (reply.result == ModalResult::Ok) rule = dialog.Rule();
    UpdateConditionalFormatChecks();
    if (view) view->Invalidate();
}

void TForm1::TurnAllConditionalFormatsOff() {
    // Only the enabled flags are cleared; each rule keeps its other settings.
    for (TSavformatrec& rule : ConditionalFormatsArray) rule.enabled = false;
    UpdateConditionalFormatChecks();
    if (GridView* view = CurrentView()) view->Invalidate();
}

// ---- read-only cells -------------------------------------------------------------------------------------

void TForm1::ReadOnlyCommand(bool on) {
    GridView* view = CurrentView();
    // The command does nothing while a cell is being edited.
    if (!view || view->EditorMode()) return;
    TAdvSpreadGrid& grid = view->grid();
    // The kind of this command is recorded in LastCellOp.
    LastCellOp.kind = on ? TCellOpKind::coReadOnlyOn : TCellOpKind::coReadOnlyOff;
    const GridRect s = view->Selection();
    // The selection is clamped into the grid. For example, a left of -1 becomes 0, and a right of
    // 100 in a 50-column grid becomes 49.
    const GridRect r{std::max(s.left, 0), std::max(s.top, 0), std::min(s.right, grid.ColCount() - 1),
                     std::min(s.bottom, grid.RowCount() - 1)};
    if (on) {
        for (int row = r.top; row <= r.bottom; ++row) {
            for (int col = r.left; col <= r.right; ++col) {
                const CellProperties* own = grid.CellProps(col, row);
                // Cells that are already read-only are skipped. Any other cell keeps its existing
                // properties, with only the flag added.
                if (own && own->ReadOnly) continue;
                CellProperties props = own ? *own : CellProperties{};
                props.ReadOnly = true;
                grid.SetCellProps(col, row, props);
            }
        }
    } else {
        // Only cells that have properties can carry the flag.
        std::vector<GridCoord> flagged;
        // The flagged cells are collected first and changed afterwards, so the property store is
        // not written to during its own walk.
        grid.forEachCellProps([&](int col, int row, const CellProperties& p) {
            if (p.ReadOnly && r.contains(col, row)) flagged.push_back(GridCoord{col, row});
        });
        for (GridCoord at : flagged) {
            // Every collected cell had properties when it was visited, so CellProps returns a
            // value here.
            CellProperties props = *grid.CellProps(at.col, at.row);
            props.ReadOnly = false;
            grid.SetCellProps(at.col, at.row, props);
        }
    }
    // The cell bar, the status bar and the sheet are refreshed to show the current cell's new
    // state.
    showCellInBar(view->Col(), view->Row());
    MarkModified();
    UpdateStatusBar(view->Col(), view->Row());
    view->Invalidate();
}

}  // namespace tabulon
