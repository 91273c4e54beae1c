/*
 * Tests of the main window, driven through the shown form the FormTest fixture provides (form(),
 * grid(), view()) with keys, mouse clicks and menu triggers, and checked through cell contents,
 * status bar panels and menu state. Modal questions go through the dialog seam: a ScriptedDialogs
 * object answers each request with the next scripted result and records it, so a test can check
 * what was asked and in what order. Some tests build their own forms with MakeForm and a list of
 * command-line arguments. The developer-item tests create a marker file in the settings folder in
 * SetUp and remove it in TearDown, so forms built in between see developer mode.
 */
#include <stdexcept>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include "app/formula_self_test.h"
#include "app/menu_table.h"
#include "app/shell_rules.h"
#include "app_test_support.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"
#include "widgets/advgridworkbook.h"
#include "widgets/grid_view.h"
#include "widgets/spin_edit.h"
#include "widgets/status_panels.h"

namespace tabulon::test {
namespace {

using MainWindow = FormTest;

// A new document has 100 rows and 14 columns with one fixed row and one fixed column, so the data
// cells run from column 1 to 13 and from row 1 to 99, and it starts unmodified.
TEST_F(MainWindow, StartsWithANewDocumentOfOneSheet) {
    EXPECT_EQ(form().advgridWorkbook1->SheetCount(), 1);
    EXPECT_EQ(grid().SheetName(), QStringLiteral("Sheet1"));
    EXPECT_EQ(grid().RowCount(), 100);
    EXPECT_EQ(grid().ColCount(), 14);
    EXPECT_EQ(grid().FixedRows(), 1);
    EXPECT_EQ(grid().FixedCols(), 1);
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Tabulon"));
    EXPECT_FALSE(form().MasterSettings.modified);
    EXPECT_EQ(form().fixedrowsse->value(), 1);
    EXPECT_EQ(form().fixedcolumnsse->value(), 1);
    EXPECT_EQ(form().Fmt->value(), 2);
    EXPECT_FALSE(form().cancelbtn->isVisible());
    EXPECT_FALSE(form().fnbtn->isVisible());
    EXPECT_EQ(form().toolpanel->height(), 83);

    // The sheet grid as the program configures it.
    EXPECT_EQ(view().Options, 19711u);
    EXPECT_EQ(view().Display.CellFormat, QStringLiteral("%n"));
    EXPECT_EQ(view().DefaultRowHeight(), 24);
    EXPECT_EQ(view().DefaultColWidth(), 80);
    EXPECT_EQ(view().Navigation.Direction, AdvanceDirection::LeftRight);
    EXPECT_EQ(view().FixedFont.family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(view().font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(view().ActiveCellFont.pointSize(), 8);
    EXPECT_EQ(form().Settings.SheetFontSize, 9);
    EXPECT_EQ(view().Col(), 1);
    EXPECT_EQ(view().Row(), 1);
    EXPECT_EQ(form().StatusBar1->PanelText(0), QStringLiteral("A1"));
    // Row 0 holds the column letters and column 0 the row numbers: column 13, the last of 14, is
    // "M", and row 99, the last of 100, is labelled "99".
    EXPECT_EQ(grid().Cells(1, 0), QStringLiteral("A"));
    EXPECT_EQ(grid().Cells(14 - 1, 0), QStringLiteral("M"));
    EXPECT_EQ(grid().Cells(0, 99), QStringLiteral("99"));

    // Favourite formulas start with the two examples when no file of them exists.
    ASSERT_EQ(form().favoriteformulaslist.size(), 2);
    // Only the second of the two starting favourites is checked, by the label at the end of its
    // text.
    EXPECT_TRUE(form().favoriteformulaslist[1].endsWith(QStringLiteral("[Progress bar]")));
}

// Typing on the view opens the in-place editor, and the formula bar mirrors the typed text before
// anything is committed.
TEST_F(MainWindow, TypingAFormulaStoresItAndShowsItsValue) {
    QTest::keyClicks(&view(), QStringLiteral("=2+3*4"));
    ASSERT_TRUE(view().EditorMode());
    EXPECT_TRUE(form().MasterSettings.modified);  // every change in the editor counts
    EXPECT_EQ(form().formulaed->text(), QStringLiteral("=2+3*4"));
    // Return commits the editor's text to the current cell and closes the editor.
    QTest::keyClick(&view(), Qt::Key_Return);

    EXPECT_FALSE(view().EditorMode());
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("=2+3*4"));
    EXPECT_EQ(grid().CellCalcState(1, 1), CalcState::Calculated);
    // The raw text stays "=2+3*4" while the display shows the value: 3*4 is taken first, giving
    // 2+12 = 14, which the sheet's display format renders as "$14.00".
    EXPECT_EQ(shown(1, 1), QStringLiteral("$14.00"));
    EXPECT_TRUE(form().MasterSettings.modified);
    // A committed edit also schedules an autosave.
    EXPECT_TRUE(form().AutosavePending);
    // Enter advances left to right, and the status bar follows the current cell.
    EXPECT_EQ(view().Col(), 2);
    EXPECT_EQ(view().Row(), 1);
    EXPECT_EQ(form().StatusBar1->PanelText(0), QStringLiteral("B1"));

    // A formula that reads the first one is calculated by the recalculation after the edit.
    QTest::keyClicks(&view(), QStringLiteral("=A1*2"));
    QTest::keyClick(&view(), Qt::Key_Tab);
    // A1 holds 14, so =A1*2 gives 28, shown as "$28.00"; Tab commits like Return and moves on to
    // column 3.
    EXPECT_EQ(shown(2, 1), QStringLiteral("$28.00"));
    EXPECT_EQ(view().Col(), 3);
}

TEST_F(MainWindow, EscapeCancelsAnEdit) {
    // SetCellEx writes the cell directly without the editor, so "keep" is the text the following
    // edits must leave alone.
    grid().SetCellEx(1, 1, QStringLiteral("keep"));
    QTest::keyClicks(&view(), QStringLiteral("xyz"));
    ASSERT_TRUE(view().EditorMode());
    // Escape throws the typed "xyz" away, and the current cell stays at A1 instead of advancing.
    QTest::keyClick(&view(), Qt::Key_Escape);
    EXPECT_FALSE(view().EditorMode());
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("keep"));
    EXPECT_EQ(view().Col(), 1);
    EXPECT_EQ(view().Row(), 1);

    // F2 edits the text that is there; Escape again leaves it.
    QTest::keyClick(&view(), Qt::Key_F2);
    ASSERT_TRUE(view().EditorMode());
    EXPECT_EQ(view().InplaceEditor()->text(), QStringLiteral("keep"));
    // Backspace changes only the editor's copy of the text; the Escape that follows discards it,
    // so the cell still reads "keep".
    QTest::keyClick(view().InplaceEditor(), Qt::Key_Backspace);
    QTest::keyClick(view().InplaceEditor(), Qt::Key_Escape);
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("keep"));
}

TEST_F(MainWindow, TopToBottomAdvanceMovesDownAndAddsRowsAtTheEnd) {
    form().Settings.AutoAdvanceTopToBottom = true;
    // Changing the setting alone does not affect the view; ConfigureSheetGrid applies the settings
    // to it again, so Return moves down from here on.
    form().ConfigureSheetGrid(&view(), QStringLiteral("Tahoma"), 24);
    QTest::keyClicks(&view(), QStringLiteral("1"));
    QTest::keyClick(&view(), Qt::Key_Return);
    EXPECT_EQ(view().Col(), 1);
    EXPECT_EQ(view().Row(), 2);

    // Row 99 is the last data row of the 100, so a Return there goes past the end: a row is
    // inserted (101 rows) and the cursor lands on the new row 100.
    view().SetCurrentCell(1, 99);
    QTest::keyClicks(&view(), QStringLiteral("last"));
    QTest::keyClick(&view(), Qt::Key_Return);
    EXPECT_EQ(grid().RowCount(), 101);  // advancing past the last row inserts one
    EXPECT_EQ(view().Row(), 100);
    EXPECT_EQ(grid().GetCellsEx(1, 99), QStringLiteral("last"));
}

TEST_F(MainWindow, StatusBarShowsTheAddressAndTheCellName) {
    // A click updates both the address in panel 0 and the form's selcol and selrow.
    clickCell(3, 5);
    EXPECT_EQ(form().StatusBar1->PanelText(0), QStringLiteral("C5"));
    EXPECT_EQ(form().selcol, 3);
    EXPECT_EQ(form().selrow, 5);
    // Names are added straight to CellNameArr; a GridRect reads left column, top row, right
    // column, bottom row, so the second name covers C6:D8.
    grid().CellNameArr.push_back({QStringLiteral("total"), GridRect{3, 5, 3, 5}});
    grid().CellNameArr.push_back({QStringLiteral("block"), GridRect{3, 6, 4, 8}});
    // Moving away and clicking C5 again makes the status bar read the names added after the first
    // click.
    clickCell(2, 2);
    clickCell(3, 5);
    EXPECT_EQ(form().StatusBar1->PanelText(0), QStringLiteral("C5 [total]"));
    clickCell(3, 6);  // a range name does not name its first cell
    EXPECT_EQ(form().StatusBar1->PanelText(0), QStringLiteral("C6"));
}

TEST_F(MainWindow, FormulaErrorsAreReportedInPanelOne) {
    // Dividing by zero puts the cell in error, and panel 1 reports the kind of error, the cell
    // address and a position.
    QTest::keyClicks(&view(), QStringLiteral("=1/0"));
    QTest::keyClick(&view(), Qt::Key_Return);
    const QString panel = form().StatusBar1->PanelText(1);
    EXPECT_TRUE(panel.startsWith(QStringLiteral(" - Division by zero at cell: A1, Pos "))) << panel.toStdString();
    EXPECT_EQ(shown(1, 1), QStringLiteral("=1/0"));  // a cell in error shows its formula
}

TEST_F(MainWindow, RecalculateResetsSheetFollowingAndCalculatesEveryFormula) {
    // B1 is set to 2, A1 reads it, and B1 then becomes 5; the Ctrl+R recalculation must give A1
    // the value 5+1 = 6.
    grid().SetCells(2, 1, QStringLiteral("2"));
    grid().SetCells(1, 1, QStringLiteral("=B1+1"));
    grid().SetCells(2, 1, QStringLiteral("5"));
    // Both sheet-following counters are set to nonzero values so that their reset to 0 by the
    // recalculation is visible.
    form().advgridWorkbook1->workbook().SheetsFollowed = 3;
    form().advgridWorkbook1->workbook().TotSheetsFollowed = 7;
    QTest::keyClick(&view(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(form().advgridWorkbook1->workbook().SheetsFollowed, 0);
    EXPECT_EQ(form().advgridWorkbook1->workbook().TotSheetsFollowed, 0);
    EXPECT_EQ(grid().CellCalcState(1, 1), CalcState::Calculated);
    EXPECT_EQ(shown(1, 1), QStringLiteral("$6.00"));
}

TEST_F(MainWindow, SelectAllSelectsEveryDataCell) {
    view().setFocus();
    trigger("selectallitem");
    // Select All covers the data cells only: columns 1 to 13 and rows 1 to 99, leaving out the
    // fixed row and column.
    const GridRect selection = view().Selection();
    EXPECT_EQ(selection, (GridRect{1, 1, 13, 99}));
}

TEST_F(MainWindow, ClosingAModifiedDocumentAsksFirst) {
    // One typed and committed cell makes the document modified, which is what makes closing ask
    // first.
    QTest::keyClicks(&view(), QStringLiteral("data"));
    QTest::keyClick(&view(), Qt::Key_Return);
    ASSERT_TRUE(form().MasterSettings.modified);
    {
        // Cancel answers the save question, so the close is refused and the document stays as it
        // was.
        ScriptedDialogs dialogs({ModalResult::Cancel});
        EXPECT_FALSE(form().close());
        ASSERT_EQ(dialogs.requests().size(), 1u);
        const DialogRequest& asked = dialogs.requests()[0];
        EXPECT_EQ(asked.kind, QStringLiteral("AskYesNoCancel"));
        EXPECT_EQ(asked.caption, QStringLiteral("Verify"));
        EXPECT_EQ(asked.title, QStringLiteral("Data has been modified"));
        EXPECT_EQ(asked.text, QStringLiteral("Do you want to save the file?"));
    }
    EXPECT_TRUE(form().isVisible());
    EXPECT_TRUE(form().MasterSettings.modified);
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("data"));
    {
        // Yes asks for a name; cancelling that keeps the document open.
        ScriptedDialogs dialogs({ModalResult::Yes, ModalResult::Cancel});
        // Yes leads to a second request, the save dialog; cancelling that also refuses the close.
        EXPECT_FALSE(form().close());
        ASSERT_EQ(dialogs.requests().size(), 2u);
        EXPECT_EQ(dialogs.requests()[1].kind, QStringLiteral("SaveDialog"));
    }
    EXPECT_EQ(form().advgridWorkbook1->SheetCount(), 1);
    {
        ScriptedDialogs dialogs({ModalResult::No});
        // No discards the changes: the window hides, the workbook is left without sheets and the
        // modified flag is cleared.
        trigger("exititem");
    }
    EXPECT_FALSE(form().isVisible());
    EXPECT_EQ(form().advgridWorkbook1->SheetCount(), 0);
    EXPECT_FALSE(form().MasterSettings.modified);
}

TEST_F(MainWindow, AnOpenEditIsKeptWhenTheWindowCloses) {
    // The editor is still open when the close starts; its text is committed first, so A1 holds
    // "typed" even though Cancel keeps the window open.
    QTest::keyClicks(&view(), QStringLiteral("typed"));
    ASSERT_TRUE(view().EditorMode());
    ScriptedDialogs dialogs({ModalResult::Cancel});
    EXPECT_FALSE(form().close());
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("typed"));
}

TEST_F(MainWindow, ExitWithoutChangesAsksNothing) {
    // With no answers scripted, any request would be recorded; an unmodified document closes with
    // none.
    ScriptedDialogs dialogs;
    trigger("exititem");
    EXPECT_FALSE(form().isVisible());
    EXPECT_TRUE(dialogs.requests().empty());
}

TEST_F(MainWindow, ShowTempStatusClearsItselfAfterASecond) {
    // The temporary text goes to panel 3, and WaitUntil polls until the panel is empty again.
    form().ShowTempStatus(QStringLiteral("- Saved -"));
    EXPECT_EQ(form().StatusBar1->PanelText(3), QStringLiteral("- Saved -"));
    EXPECT_TRUE(WaitUntil([&] { return form().StatusBar1->PanelText(3).isEmpty(); }));
}

TEST_F(MainWindow, StatusPanelsFollowTheWindowWidth) {
    // The resize is applied through the event loop, so the test waits until the status bar has the
    // new width before reading its panels.
    form().resize(1400, 700);
    ASSERT_TRUE(WaitUntil([&] { return form().StatusBar1->width() == 1400; }));
    EXPECT_EQ(form().StatusBar1->PanelWidth(0), 200);
    EXPECT_EQ(form().StatusBar1->PanelWidth(2), 500);
    EXPECT_EQ(form().StatusBar1->PanelWidth(3), 125);
    // Panels 0 and 3 keep 200 and 125 pixels and panel 2 takes 500 at this width, so panel 1 gets
    // the rest: 1400 - 825 = 575.
    EXPECT_EQ(form().StatusBar1->PanelWidth(1), 1400 - 200 - 500 - 125);
    form().resize(2000, 700);
    ASSERT_TRUE(WaitUntil([&] { return form().StatusBar1->width() == 2000; }));
    // At 2000 pixels panel 2 widens to 600.
    EXPECT_EQ(form().StatusBar1->PanelWidth(2), 600);
}

TEST_F(MainWindow, HeaderClicksSelectWholeColumnsAndRows) {
    const QRect header = view().CellRect(3, 0);
    // A click on the header of column C (column 3, row 0) selects rows 1 to 99 of that column and
    // makes C1 current.
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, header.center());
    EXPECT_EQ(view().Selection(), (GridRect{3, 1, 3, 99}));
    EXPECT_EQ(form().StatusBar1->PanelText(0), QStringLiteral("C1"));
    const QRect rowHeader = view().CellRect(0, 4);
    // A click on the header of row 4 (column 0) selects columns 1 to 13 of that row.
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, rowHeader.center());
    EXPECT_EQ(view().Selection(), (GridRect{1, 4, 13, 4}));
}

TEST_F(MainWindow, CommentOutFormulaTogglesSelectedCells) {
    // Four kinds of cell are set up: a formula, a commented formula, plain text and a text that
    // begins with a space and a slash.
    grid().SetCellEx(1, 1, QStringLiteral("=1+1"));
    grid().SetCellEx(1, 2, QStringLiteral("/=2+2"));
    grid().SetCellEx(1, 3, QStringLiteral("text"));
    grid().SetCellEx(1, 4, QStringLiteral(" /x"));
    grid().SetCellEx(1, 6, QStringLiteral("=5"));  // outside the selection
    view().SetSelection({1, 1, 1, 4});
    // A formula gains a leading "/", a commented formula loses it and is calculated again, plain
    // text is untouched, " /x" loses its leading space and slash, and A6, outside the selection,
    // keeps "=5".
    form().CommentOutFormula();
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("/=1+1"));
    EXPECT_EQ(grid().GetCellsEx(1, 2), QStringLiteral("=2+2"));
    EXPECT_EQ(grid().CellCalcState(1, 2), CalcState::Calculated);
    EXPECT_EQ(grid().GetCellsEx(1, 3), QStringLiteral("text"));
    EXPECT_EQ(grid().GetCellsEx(1, 4), QStringLiteral("x"));
    EXPECT_EQ(grid().GetCellsEx(1, 6), QStringLiteral("=5"));
    EXPECT_TRUE(form().MasterSettings.modified);
    EXPECT_TRUE(form().AutosavePending);
}

TEST_F(MainWindow, ContextMenuShowsWhatFitsTheCell) {
    grid().SetCellEx(1, 1, QStringLiteral("=1+1"));
    grid().SetCellEx(1, 2, QStringLiteral("plain"));
    view().SetCurrentCell(1, 1);
    // OnBeforeContextMenu is called directly to set the items as they would be just before the
    // popup opens.
    view().OnBeforeContextMenu();
    EXPECT_TRUE(form().Action(QStringLiteral("paddtofavoritesitem"))->isVisible());
    EXPECT_TRUE(form().Action(QStringLiteral("paddcommentitem"))->isVisible());
    // A1 has no comment yet, so only adding one is offered.
    EXPECT_FALSE(form().Action(QStringLiteral("peditcommentitem"))->isVisible());
    EXPECT_FALSE(form().Action(QStringLiteral("pcommentoutitem"))->isVisible());  // a developer item
    view().SetCurrentCell(1, 2);
    // The plain-text cell offers no favourites item, since that item is shown only for a formula.
    view().OnBeforeContextMenu();
    EXPECT_FALSE(form().Action(QStringLiteral("paddtofavoritesitem"))->isVisible());
}

TEST_F(MainWindow, AboutBoxGoesThroughTheSeam) {
    // The about box is requested through the seam, so its caption and title are recorded like any
    // other dialog.
    ScriptedDialogs dialogs({ModalResult::Ok});
    trigger("aboutitem");
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].caption, QStringLiteral("About Tabulon"));
    EXPECT_TRUE(dialogs.requests()[0].title.startsWith(QStringLiteral("Tabulon")));
}

// ---- menus ---------------------------------------------------------------------------------------

QStringList captionsOf(const QList<QAction*>& actions) {
    // Collects the texts of the non-separator actions in their order, so whole menus can be
    // compared as lists.
    QStringList captions;
    for (const QAction* action : actions) {
        if (!action->isSeparator()) captions << action->text();
    }
    return captions;
}

// Captions carry their "&" mnemonic markers as set on the actions.
TEST_F(MainWindow, MenuBarHoldsTheMenusInOrder) {
    EXPECT_EQ(captionsOf(form().menuBar()->actions()),
              (QStringList{"&File", "&Edit", "&View", "&Insert", "&Tools", "&Help"}));
    EXPECT_EQ(captionsOf(form().CellPopupMenu->actions()),
              (QStringList{"&Format cells", "Open URL or Email", "&Clear", "Add", "Insert", "Delete",
                           "&Merge or Un-merge cells", "Cut", "Copy", "Paste", "Paste - Insert Rows", "Chart",
                           "Add formula to favorites", "Read-only", "Add a comment", "Edit comment", "Remove comment",
                           "Visualize formula", "Comment out formula", "Define cell name"}));
    EXPECT_EQ(captionsOf(form().TabPopupMenu->actions()),
              (QStringList{"Add sheet", "Insert sheet", "Delete sheet", "Rename sheet"}));
    EXPECT_EQ(captionsOf(form().Action("pinsertitem")->menu()->actions()),
              (QStringList{"Insert columns", "Insert rows", "Insert cells...", "Time", "Date", "Date and Time", "Image",
                           "Favorite Formulas", "Recent Formulas"}));
    EXPECT_EQ(captionsOf(form().Action("clearitem")->menu()->actions()),
              (QStringList{"All", "Formats", "Contents       Del", "Comments"}));
    // Only the number of entries in the symbol submenu is checked.
    EXPECT_EQ(captionsOf(form().Action("symbolitem")->menu()->actions()).size(), 6);
    EXPECT_EQ(form().Action("undoitem")->text(), QStringLiteral("Undo"));
}

// One menu item to check: its object name, its caption and the key sequence it must carry.
struct ShortcutCase {
    const char* item;
    const char* caption;
    QKeySequence keys;
};

TEST_F(MainWindow, MenuItemsCarryTheirShortcuts) {
    const ShortcutCase cases[] = {
        {"newitem", "&New", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"openitem", "&Open", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"saveitem", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"savecopyitem", "Save Copy", QKeySequence(Qt::CTRL | Qt::Key_Y)},
        {"repeatlastitem", "Repeat last cell operation", QKeySequence(Qt::Key_F4)},
        {"finditem", "&Find", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"replaceitem", "&Replace", QKeySequence(Qt::CTRL | Qt::Key_H)},
        {"gotoitem", "&Go To", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {"deleterowitem", "Delete a row", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {"undoitem", "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"redoitem", "Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {"selectallitem", "Select All", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"cutitem", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"copyitem", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"copyvaluesitem", "Copy values only", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Y)},
        {"pasteitem", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"insertrowitem", "Row", QKeySequence(Qt::Key_Insert)},
        {"inserttimeitem", "Time", QKeySequence(Qt::CTRL | Qt::Key_T)},
        {"insertdateitem", "Date", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D)},
        {"insertdatetimeitem", "Date and Time", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T)},
        {"recalculateitem", "&Recalculate", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"helpitem", "&Help", QKeySequence(Qt::Key_F1)},
    };
    // ASSERT_NE ends the test before a missing item is dereferenced, and each streamed name tells
    // which item failed.
    for (const ShortcutCase& c : cases) {
        const QAction* action = form().Action(QString::fromLatin1(c.item));
        ASSERT_NE(action, nullptr) << c.item;
        EXPECT_EQ(action->text(), QString::fromUtf8(c.caption)) << c.item;
        EXPECT_EQ(action->shortcut(), c.keys) << c.item;
    }
}

TEST_F(MainWindow, OnlyBuiltItemsAreEnabled) {
    // These items have working handlers and must be enabled.
    for (const char* name : {"exititem", "selectallitem", "recalculateitem", "aboutitem", "undoitem", "taddsheetitem"}) {
        EXPECT_TRUE(form().Action(QString::fromLatin1(name))->isEnabled()) << name;
    }
    // These items must be disabled.
    for (const char* name : {"finditem",
                             "helpitem", "chartitem", "zoom100item",
                             "recentfilesitem"}) {
        EXPECT_FALSE(form().Action(QString::fromLatin1(name))->isEnabled()) << name;
    }
    for (const char* name : {"helpbtn"}) {
        // The help tool button is looked up by its object name among the form's children.
        EXPECT_FALSE(form().findChild<QToolButton*>(QString::fromLatin1(name))->isEnabled()) << name;
    }
}

TEST_F(MainWindow, MenusThatNeedASheetFollowTheWorkbook) {
    // While the workbook has a sheet, the menus that act on one are enabled.
    for (const char* name : {"editmenu", "insertmenu", "toolsmenu"}) {
        EXPECT_TRUE(form().Action(QString::fromLatin1(name))->isEnabled()) << name;
    }
    // Closing the document removes its sheet; UpdateMenusForSheets then disables those menus,
    // leaving only the file menu, and the title falls back to an untitled name.
    EXPECT_TRUE(form().CloseDocument());
    form().UpdateMenusForSheets();
    for (const char* name : {"editmenu", "insertmenu", "toolsmenu"}) {
        EXPECT_FALSE(form().Action(QString::fromLatin1(name))->isEnabled()) << name;
    }
    EXPECT_TRUE(form().Action(QStringLiteral("filemenu"))->isEnabled());
    EXPECT_EQ(form().CurrentGrid(), nullptr);
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Tabulon - Untitled.xls"));
}

// Every handler the window connects by an item's name finds that item in the menu tables.
TEST_F(MainWindow, EveryMenuHandlerNamesAnItemOfTheTables) {
    // Names from the main menu and both popup tables are collected; entries whose name is null are
    // skipped.
    QSet<QString> tableNames;
    for (const auto& table : {MainMenuTable(), CellPopupTable(), TabPopupTable()}) {
        for (const MenuItemDef& def : table) {
            if (def.name) tableNames.insert(QString::fromLatin1(def.name));
        }
    }
    // Each handler name must be in the tables, have an action and be built, and at least 20
    // handlers must exist.
    const QStringList& handlers = form().HandlerNames();
    EXPECT_GE(handlers.size(), 20);
    for (const QString& name : handlers) {
        EXPECT_TRUE(tableNames.contains(name)) << name.toStdString();
        ASSERT_NE(form().Action(name), nullptr) << name.toStdString();
        EXPECT_TRUE(form().IsBuilt(name)) << name.toStdString();
    }
}

TEST(MenuItemNames, AnUnknownNameStopsADebugBuild) {
    // The "threadsafe" death-test style runs the statement in a freshly started copy of the test
    // binary, not in a fork of the running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QHash<QString, QAction*> actions;
    QAction known;
    actions.insert(QStringLiteral("newitem"), &known);
    // A known name returns its action from the hash.
    EXPECT_EQ(MenuItemAction(actions, QStringLiteral("newitem")), &known);
    // In a debug build an unknown name must end the process with this message; in other builds
    // EXPECT_DEBUG_DEATH only runs the call.
    EXPECT_DEBUG_DEATH(MenuItemAction(actions, QStringLiteral("nosuchitem")), "no menu item is named \"nosuchitem\"");
}

// Collects the program's warnings while it lives.
class WarningLog {
public:
    // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture; it
    // reaches the list through the static messages_ pointer, which this constructor sets.
    WarningLog() {
        messages_ = &messages;
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            // Only warnings are collected; every other message type is dropped while the log is
            // installed.
            if (type == QtWarningMsg) messages_->append(text);
        });
    }
    ~WarningLog() {
        // The handler that was in place before is installed again, and the pointer is cleared so
        // the static handler refers to no list.
        qInstallMessageHandler(previous_);
        messages_ = nullptr;
    }
    QStringList messages;

private:
    // A single static pointer serves every instance, so messages go to the most recently
    // constructed log.
    static inline QStringList* messages_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

TEST_F(MainWindow, AFailureOfTheSelectionStatisticsIsLogged) {
    grid().SetCellEx(1, 1, QStringLiteral("1"));
    grid().SetCellEx(1, 2, QStringLiteral("2"));
    clickCell(1, 1);
    clickCell(1, 2, Qt::ShiftModifier);
    // With 1 and 2 selected, panel 2 shows the statistics, beginning with the average.
    EXPECT_EQ(form().StatusBar1->PanelText(2).left(5), QStringLiteral(" Av: "));

    // The statistics source is replaced by one that always throws, so the next change of selection
    // makes it fail.
    form().SelectionStatisticsSource = [](const TAdvSpreadGrid&, const GridRect&, int) -> QString {
        throw std::runtime_error("out of figures");
    };
    // The log is installed before the clicks so it catches the warning the failure causes.
    WarningLog log;
    clickCell(1, 1);
    clickCell(1, 3, Qt::ShiftModifier);
    // On the failure panel 2 is left empty, and the logged warning carries the exception's text.
    EXPECT_EQ(form().StatusBar1->PanelText(2), QString());
    ASSERT_FALSE(log.messages.isEmpty());
    EXPECT_TRUE(log.messages.last().contains(QStringLiteral("out of figures"))) << log.messages.last().toStdString();
}

// The title is the program's own text: the platform appends an application display name to
// every window title when one is set, so none is.
TEST_F(MainWindow, TitleIsExactlyTheDocumentsTitle) {
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Tabulon"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());

    // A one-line CSV file is written to a temporary folder and passed as the command-line argument
    // of a new form.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Budget.csv"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("1,2\n");
    out.close();
    std::unique_ptr<TForm1> named = MakeForm({file});
    named->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(named.get()));
    // The title adds the full path after the program name, both on the widget and on its native
    // window, and the display name is still the application name.
    EXPECT_EQ(named->windowTitle(), QStringLiteral("Tabulon - ") + file);
    EXPECT_EQ(named->windowHandle()->title(), QStringLiteral("Tabulon - ") + file);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

// ---- command line --------------------------------------------------------------------------------

TEST(MainWindowStart, SafeModeWordInAnyCaseAndAFileName) {
    struct Case {
        QStringList arguments;
        bool safeMode;
        QString file;
    };
    // Safe mode is taken only from a first argument equal to "safemode" in any case, and then a
    // second argument is not taken as the file; a first argument that is a file name is taken as
    // the file even when "SAFEMODE" follows it, and "safemode.xls" is a file name.
    const Case cases[] = {
        {{}, false, {}},
        {{"SAFEMODE"}, true, {}},
        {{"safemode"}, true, {}},
        {{"SafeMode", "other.xls"}, true, {}},
        {{"budget.xls"}, false, "budget.xls"},
        {{"/tmp/My Budget.xls", "SAFEMODE"}, false, "/tmp/My Budget.xls"},
        {{"safemode.xls"}, false, "safemode.xls"},
    };
    for (const Case& c : cases) {
        // Each case builds its own form from its arguments.
        std::unique_ptr<TForm1> form = MakeForm(c.arguments);
        EXPECT_EQ(form->safemode, c.safeMode) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(form->advgridWorkbook1->workbook().SafeMode, c.safeMode);
        EXPECT_EQ(form->CommandLineFile, c.file);
    }
}

TEST(MainWindowStart, SafeModeKeepsFormulasOnTheirOwnSheet) {
    // The seam is reset so no answers from an earlier test are left in it.
    DialogSeam::instance().reset();
    std::unique_ptr<TForm1> form = MakeForm({QStringLiteral("safemode")});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TAdvSpreadGrid& grid = *form->CurrentGrid();
    grid.SetCellEx(1, 1, QStringLiteral("=Sheet2!A1"));
    // In safe mode a reference to another sheet is not followed and puts the cell in error.
    EXPECT_EQ(grid.CellCalcState(1, 1), CalcState::Error);
}

// ---- developer items -------------------------------------------------------------------------------

class DeveloperItems : public ::testing::Test {
protected:
    void SetUp() override {
        DialogSeam::instance().reset();
        // The settings folder is created if needed, and opening the marker for writing creates it
        // as an empty file.
        ASSERT_TRUE(QDir().mkpath(SettingsFolder()));
        QFile marker(DeveloperMarkerPath());
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }
    // The marker is removed after each test so forms built later are not in developer mode.
    void TearDown() override { QFile::remove(DeveloperMarkerPath()); }
};

// A plain test without the fixture, so no marker file is created and the developer items stay
// hidden.
TEST(DeveloperItemsHidden, WithoutTheMarkerFile) {
    std::unique_ptr<TForm1> form = MakeForm();
    EXPECT_FALSE(form->DeveloperMode);
    EXPECT_FALSE(form->Action(QStringLiteral("testdatavalidationitem"))->isVisible());
    EXPECT_FALSE(form->Action(QStringLiteral("pcommentoutitem"))->isVisible());
}

TEST_F(DeveloperItems, SelfTestReportsPassesAndFailures) {
    std::unique_ptr<TForm1> form = MakeForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_TRUE(form->Action(QStringLiteral("testdatavalidationitem"))->isVisible());
    EXPECT_TRUE(form->Action(QStringLiteral("pcommentoutitem"))->isVisible());

    TAdvSpreadGrid& grid = *form->CurrentGrid();
    // "Result" and "TARGET" form the header, with formulas under B and their expected results in
    // brackets under C.
    grid.SetCellEx(2, 2, QStringLiteral("Result"));
    grid.SetCellEx(3, 2, QStringLiteral("TARGET"));
    grid.SetCellEx(2, 3, QStringLiteral("=1+1"));
    grid.SetCellEx(3, 3, QStringLiteral("[2]"));
    grid.SetCellEx(2, 4, QStringLiteral("=1+2"));
    grid.SetCellEx(3, 4, QStringLiteral("[4] wrong on purpose"));
    grid.SetCellEx(2, 5, QStringLiteral("=\"ab\""));
    grid.SetCellEx(3, 5, QStringLiteral(" [ ab ] "));
    {
        // Without colours there is no header row to find.
        ScriptedDialogs dialogs({ModalResult::Ok});
        form->Action(QStringLiteral("testdatavalidationitem"))->trigger();
        ASSERT_EQ(dialogs.requests().size(), 1u);
        // With no cell in the header colour, the sheet is reported as having no test data.
        EXPECT_EQ(dialogs.requests()[0].title, QStringLiteral("Sheet: Sheet1\r\rSheet does not have test data to verify."));
    }
    // Only B2 reports the header colour, which marks row 2 as the header and column B as a tested
    // column.
    form->CellColorSource = [](const TAdvSpreadGrid&, int col, int row) {
        return col == 2 && row == 2 ? kSelfTestHeaderColor : TForm1::kGridColor;
    };
    ScriptedDialogs dialogs({ModalResult::Ok, ModalResult::Ok});
    form->Action(QStringLiteral("testdatavalidationitem"))->trigger();
    ASSERT_EQ(dialogs.requests().size(), 2u);
    // B3 matches its expected 2 and B5 matches "ab" once the spaces inside the brackets are
    // trimmed, while B4 gives 3 against 4 and is reported as a failure.
    EXPECT_EQ(dialogs.requests()[0].title, QStringLiteral("Fail at B4 (3 and 4) - numbers"));
    EXPECT_EQ(dialogs.requests()[1].title, QStringLiteral("Sheet: Sheet1\r\r2 items in 1 column tested okay (1 failed)"));
}

TEST_F(DeveloperItems, CommentOutFormulaIsOfferedForFormulasAndCommentedFormulas) {
    std::unique_ptr<TForm1> form = MakeForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TAdvSpreadGrid& grid = *form->CurrentGrid();
    GridView& view = *form->CurrentView();
    QAction* item = form->Action(QStringLiteral("pcommentoutitem"));
    // The item is always visible in developer mode, but enabled only for a formula or a commented
    // formula.
    const std::pair<const char*, bool> cases[] = {{"=1+1", true}, {"/=1+1", true}, {"plain", false}, {"/x", false}};
    for (auto [text, enabled] : cases) {
        grid.SetCellEx(1, 1, QString::fromUtf8(text));
        view.OnBeforeContextMenu();
        EXPECT_TRUE(item->isVisible());
        EXPECT_EQ(item->isEnabled(), enabled) << text;
    }
    grid.SetCellEx(1, 1, QStringLiteral("=2*3"));
    view.OnBeforeContextMenu();
    item->trigger();
    EXPECT_EQ(grid.GetCellsEx(1, 1), QStringLiteral("/=2*3"));
}

TEST_F(DeveloperItems, SelfTestOfAllSheetsAsksAndReportsOnce) {
    std::unique_ptr<TForm1> form = MakeForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TAdvGridWorkbook& workbook = *form->advgridWorkbook1;
    GridView* second = workbook.AddSheet(QStringLiteral("Sheet2"));
    // The second sheet is given the first sheet's size, GridSizeChanged tells its view, and
    // ConfigureSheetGrid applies the same font and row height.
    second->grid().SetColCount(14);
    second->grid().SetRowCount(100);
    second->GridSizeChanged();
    form->ConfigureSheetGrid(second, QStringLiteral("Tahoma"), 24);
    // A third sheet has only columns and no test data.
    workbook.AddSheet(QStringLiteral("Empty"))->grid().SetColCount(5);
    for (int sheet = 0; sheet < 2; ++sheet) {
        TAdvSpreadGrid& grid = *workbook.Grid(sheet);
        grid.SetCellEx(1, 1, QStringLiteral("RESULT"));
        grid.SetCellEx(2, 1, QStringLiteral("target"));
        grid.SetCellEx(1, 2, QStringLiteral("=10/4"));
        grid.SetCellEx(2, 2, QStringLiteral("[2.5]"));
        grid.SetCellEx(1, 3, QStringLiteral("=0.125"));
        grid.SetCellEx(2, 3, QStringLiteral("[0.12]"));  // hundredths, halves to even
    }
    form->CellColorSource = [](const TAdvSpreadGrid&, int col, int row) {
        // A1 is the header on each sheet, with formulas in column A and expected results in column
        // B.
        return col == 1 && row == 1 ? kSelfTestHeaderColor : TForm1::kGridColor;
    };
    workbook.SetActiveSheet(1);
    {
        // Yes chooses "All sheets" in the two-choice question; both filled sheets pass, two items
        // each, for four in two sheets.
        ScriptedDialogs dialogs({ModalResult::Yes, ModalResult::Ok});
        form->TestDataValidation();
        ASSERT_EQ(dialogs.requests().size(), 2u);
        const DialogRequest& choice = dialogs.requests()[0];
        EXPECT_EQ(choice.kind, QStringLiteral("AskTwoChoices"));
        EXPECT_EQ(choice.caption, QStringLiteral("Tabulon"));
        EXPECT_EQ(choice.title, QStringLiteral("Test formulas"));
        EXPECT_EQ(choice.text, QStringLiteral("Validate correct functioning of formulas."));
        EXPECT_EQ(choice.buttons, (QStringList{"All sheets", "Current sheet"}));
        EXPECT_EQ(dialogs.requests()[1].title,
                  QStringLiteral("Tested all sheets:\r\rAll items tested okay (4 items in 2 sheets)"));
    }
    EXPECT_EQ(workbook.ActiveSheet(), 1);  // the sheet that was active before
    {
        ScriptedDialogs dialogs({ModalResult::No, ModalResult::Ok});
        // No chooses "Current sheet", so only Sheet2, the active one, is tested.
        form->TestDataValidation();
        EXPECT_EQ(dialogs.requests()[1].title, QStringLiteral("Sheet: Sheet2\r\rAll items tested okay (2 items in 1 column)"));
    }
    {
        // A closed question tests nothing and shows no report.
        ScriptedDialogs dialogs({ModalResult::None});  // closed: nothing is tested
        form->TestDataValidation();
    }
}

TEST_F(DeveloperItems, SelfTestIsNotRunWhenTheMarkerIsGone) {
    std::unique_ptr<TForm1> form = MakeForm();
    ASSERT_TRUE(form->DeveloperMode);
    // The marker is removed after the form has been built; TestDataValidation checks for it again,
    // asks nothing and hides its item.
    QFile::remove(DeveloperMarkerPath());
    ScriptedDialogs dialogs;
    form->TestDataValidation();
    EXPECT_TRUE(dialogs.requests().empty());
    EXPECT_FALSE(form->Action(QStringLiteral("testdatavalidationitem"))->isVisible());
}

}  // namespace
}  // namespace tabulon::test
