/*
 * Tests the workbook's sheet commands by triggering named form actions, then checking the sheet
 * names, tab texts, active index and which view is visible, along with the form's modified,
 * autosave and sheet-changed flags. The Sheets fixture reads the workbook through small helpers.
 * Dialogs are answered in two ways: by ScriptedDialogs objects that live only inside a braced
 * block, or by a responder set on DialogSeam that records every request in `asked`. Tests that
 * switch sheets check that formulas, the formula bar and the fixed-rows spin edit follow the newly
 * active grid. A separate safe-mode test builds its own form and resets the dialog seam before and
 * after it runs.
 */
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTest>

#include "app/undo_commands.h"
#include "app_test_support.h"
#include "formula/advspreadgrid.h"
#include "formula/formula_errors.h"
#include "formula/workbook.h"
#include "widgets/advgridworkbook.h"
#include "widgets/grid_view.h"
#include "widgets/spin_edit.h"
#include "widgets/status_panels.h"

namespace tabulon::test {
namespace {

class Sheets : public FormTest {
protected:
    TAdvGridWorkbook& book() { return *form().advgridWorkbook1; }
    // Collects each grid's SheetName in sheet order, so a test can compare it with tabTexts() and
    // check that the tab bar mirrors the sheets.
    QStringList names() {
        QStringList list;
        for (int i = 0; i < book().SheetCount(); ++i) list << book().Grid(i)->SheetName();
        return list;
    }
    QStringList tabTexts() {
        QStringList list;
        for (int i = 0; i < book().TabBar()->count(); ++i) list << book().TabBar()->tabText(i);
        return list;
    }
    // Types a text into a cell of the current sheet with the in-place editor.
    void typeInto(int col, int row, const QString& text) {
        view().SetCurrentCell(col, row);
        // In gtest, an ASSERT inside a void helper returns only from the helper, so the calling
        // test goes on after a failure here.
        ASSERT_TRUE(view().ShowInplaceEdit(text));
        ASSERT_TRUE(view().CommitEdit());
    }
    // Answers the rename box with `answer` (nullopt: Cancel), keeping what was asked.
    void answerInputs(std::optional<QString> answer) {
        // The responder is replaced on each call. It captures `answer` by value, and every request
        // that is not an InputBox, such as the clash notice, gets Ok with no text.
        DialogSeam::instance().setResponder([this, answer](const DialogRequest& request) {
            asked.push_back(request);
            if (request.kind != QStringLiteral("InputBox")) return DialogReply{ModalResult::Ok, {}};
            return answer ? DialogReply{ModalResult::Ok, *answer} : DialogReply{ModalResult::Cancel, {}};
        });
    }
    // Requests from every answerInputs responder, in order. The fixture never clears this, so a
    // count taken after several calls includes the earlier requests.
    std::vector<DialogRequest> asked;
};

TEST_F(Sheets, AddAppendsAConfiguredSheetAndActivatesIt) {
    trigger("addsheetitem");
    EXPECT_EQ(names(), (QStringList{"Sheet1", "Sheet2"}));
    EXPECT_EQ(tabTexts(), names());
    EXPECT_EQ(book().ActiveSheet(), 1);
    EXPECT_EQ(grid().SheetName(), QStringLiteral("Sheet2"));
    EXPECT_EQ(grid().RowCount(), 100);
    EXPECT_EQ(grid().ColCount(), 14);
    EXPECT_EQ(grid().FixedRows(), 1);
    EXPECT_EQ(grid().FixedCols(), 1);
    EXPECT_EQ(view().Options, 19711u);
    EXPECT_TRUE(view().isVisible());
    EXPECT_FALSE(book().View(0)->isVisible());
    EXPECT_EQ(view().Col(), 1);
    EXPECT_EQ(view().Row(), 1);
    EXPECT_TRUE(form().MasterSettings.modified);
    EXPECT_TRUE(form().AutosavePending);
    EXPECT_TRUE(form().MasterSettings.Sheetchanged);
    // Typing in the new sheet goes to its own grid.
    QTest::keyClicks(&view(), QStringLiteral("7"));
    QTest::keyClick(&view(), Qt::Key_Return);
    // The key clicks reach only the visible view, so the typed value lands in Grid(1) while the
    // same cell of Grid(0) stays empty.
    EXPECT_EQ(book().Grid(1)->GetCellsEx(1, 1), QStringLiteral("7"));
    EXPECT_EQ(book().Grid(0)->GetCellsEx(1, 1), QString());
}

// Sheet1, Sheet2, Sheet3; Sheet2 deleted: the next new sheet is Sheet4 however it is made.
TEST_F(Sheets, FreeNameSkipsNamesInUse) {
    // Each case gives the command to run, the sheet order it should produce and the index it
    // should make active.
    struct Case {
        const char* command;
        QStringList expected;
        int active;
    };
    // After the delete, the book is Sheet1, Sheet3 with Sheet3 active at index 1. The add variants
    // append at index 2, and the insert variants place the new sheet at index 1, pushing Sheet3 to
    // 2. The freed name Sheet2 is never taken back.
    const Case cases[] = {
        {"addsheetitem", {"Sheet1", "Sheet3", "Sheet4"}, 2},
        {"insertsheetitem", {"Sheet1", "Sheet4", "Sheet3"}, 1},  // before the active Sheet3
        {"tinsertsheetitem", {"Sheet1", "Sheet4", "Sheet3"}, 1},
        {"taddsheetitem", {"Sheet1", "Sheet3", "Sheet4"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The fixture is rebuilt by hand, so each case starts from a fresh one-sheet book.
        TearDown();
        SetUp();
        trigger("addsheetitem");
        trigger("addsheetitem");
        book().SetActiveSheet(1);
        trigger("deletesheetitem");  // empty: nothing is asked
        ASSERT_EQ(names(), (QStringList{"Sheet1", "Sheet3"}));
        EXPECT_EQ(grid().SheetName(), QStringLiteral("Sheet3"));  // the neighbour after it
        trigger(c.command);
        EXPECT_EQ(names(), c.expected);
        EXPECT_EQ(tabTexts(), c.expected);
        EXPECT_EQ(book().ActiveSheet(), c.active);
        EXPECT_EQ(grid().SheetName(), QStringLiteral("Sheet4"));
        EXPECT_EQ(book().TabBar()->currentIndex(), c.active);
        // Each view still belongs to the sheet at its place, and only the active one shows.
        for (int i = 0; i < book().SheetCount(); ++i) {
            // Comparing addresses catches a view left wrapping the wrong grid after an insert
            // shifts the indices.
            EXPECT_EQ(&book().View(i)->grid(), book().Grid(i)) << i;
            EXPECT_EQ(book().View(i)->isVisible(), i == c.active) << i;
        }
    }
}

TEST_F(Sheets, DeleteRefusesTheOnlySheetAndAsksWhenDataExists) {
    {
        // The scripted answers apply only inside this braced block and are released when it
        // closes.
        ScriptedDialogs dialogs({ModalResult::Ok});
        trigger("deletesheetitem");
        ASSERT_EQ(dialogs.requests().size(), 1u);
        EXPECT_EQ(dialogs.requests()[0].kind, QStringLiteral("ShowInformation"));
        EXPECT_EQ(dialogs.requests()[0].title, QStringLiteral("A workbook must contain at least one worksheet"));
    }
    EXPECT_EQ(book().SheetCount(), 1);

    trigger("addsheetitem");
    typeInto(3, 5, QStringLiteral("data"));
    // The flag is cleared so the next check can show that answering No leaves both the sheets and
    // the flag untouched.
    form().MasterSettings.modified = false;
    {
        ScriptedDialogs dialogs({ModalResult::No});
        trigger("tdeletesheetitem");
        ASSERT_EQ(dialogs.requests().size(), 1u);
        EXPECT_EQ(dialogs.requests()[0].kind, QStringLiteral("AskYesNo"));
        EXPECT_EQ(dialogs.requests()[0].title,
                  QStringLiteral("Data may exist in the sheet selected for deletion.\rTo permanently delete the data, "
                                 "press \"Yes\"."));
    }
    EXPECT_EQ(names(), (QStringList{"Sheet1", "Sheet2"}));
    EXPECT_FALSE(form().MasterSettings.modified);
    {
        ScriptedDialogs dialogs({ModalResult::Yes});
        trigger("deletesheetitem");
    }
    EXPECT_EQ(names(), (QStringList{"Sheet1"}));
    EXPECT_EQ(tabTexts(), names());
    // Sheet2 was at the last index, so deleting it activates Sheet1, and status panel 0 shows that
    // sheet's current cell, A1.
    EXPECT_EQ(grid().SheetName(), QStringLiteral("Sheet1"));  // the previous one, as it was the last
    EXPECT_TRUE(view().isVisible());
    EXPECT_TRUE(form().MasterSettings.modified);
    EXPECT_TRUE(form().MasterSettings.Sheetchanged);
    EXPECT_EQ(form().StatusBar1->PanelText(0), QStringLiteral("A1"));

    // Text in the header cells only is no data.
    trigger("addsheetitem");
    // Column 0 is the fixed header column, so text there does not count as data, and the delete
    // goes ahead without asking.
    grid().SetCells(0, 5, QStringLiteral("label"));
    trigger("deletesheetitem");  // a dialog would fail the test: none is set up to answer
    EXPECT_EQ(book().SheetCount(), 1);
}

TEST_F(Sheets, RenameChecksNamesIgnoringCase) {
    trigger("addsheetitem");
    book().SetActiveSheet(0);
    form().MasterSettings.modified = false;

    // "sheet2" differs from the existing Sheet2 only in case, yet it is refused with the clash
    // notice, and the modified flag stays false.
    answerInputs(QStringLiteral("sheet2"));
    trigger("trenamesheetitem");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].kind, QStringLiteral("InputBox"));
    EXPECT_EQ(asked[0].caption, QStringLiteral("Sheet name"));
    EXPECT_EQ(asked[0].title, QStringLiteral("Name:"));
    // The input box is prefilled with the active sheet's current name.
    EXPECT_EQ(asked[0].value, QStringLiteral("Sheet1"));
    EXPECT_EQ(asked[1].kind, QStringLiteral("ShowInformation"));
    EXPECT_EQ(asked[1].title, QStringLiteral("Cannot rename a sheet to the same name as another sheet."));
    EXPECT_EQ(names(), (QStringList{"Sheet1", "Sheet2"}));
    EXPECT_FALSE(form().MasterSettings.modified);

    // A Cancel (nullopt) and an answer of two spaces both leave the names and the modified flag
    // unchanged.
    for (const std::optional<QString>& keeps : {std::optional<QString>{}, std::optional<QString>{QStringLiteral("  ")}}) {
        answerInputs(keeps);
        trigger("trenamesheetitem");
        EXPECT_EQ(names(), (QStringList{"Sheet1", "Sheet2"}));
        EXPECT_FALSE(form().MasterSettings.modified);
    }

    // Its own name in another case is no clash; a formula reaches the sheet by the new name.
    answerInputs(QStringLiteral("Costs"));
    trigger("trenamesheetitem");
    EXPECT_EQ(names(), (QStringList{"Costs", "Sheet2"}));
    EXPECT_EQ(tabTexts(), names());
    EXPECT_TRUE(form().MasterSettings.modified);
    EXPECT_TRUE(form().AutosavePending);
    typeInto(1, 1, QStringLiteral("5"));
    book().SetActiveSheet(1);
    // A1 of Costs holds 5, so the lower-case reference =costs!A1+1 gives 6, which shows that sheet
    // lookup ignores case. The stale Sheet1!A1 counts as 0, giving 1.
    typeInto(1, 1, QStringLiteral("=costs!A1+1"));
    EXPECT_EQ(grid().GetCalculatedValue(1, 1).toDouble(), 6);
    typeInto(1, 2, QStringLiteral("=Sheet1!A1+1"));  // the old name reads as nothing
    EXPECT_EQ(grid().GetCalculatedValue(1, 2).toDouble(), 1);
}

TEST_F(Sheets, FormulaFollowsAnEditOfAnotherSheet) {
    // This formula refers to Sheet2 before that sheet exists. Once Sheet2's A1 holds 21, Sheet1
    // shows 21*2 = 42 in its display format.
    typeInto(1, 1, QStringLiteral("=Sheet2!A1*2"));
    trigger("addsheetitem");
    typeInto(1, 1, QStringLiteral("21"));
    // Setting the tab bar index takes the same path as a click on the tab.
    book().TabBar()->setCurrentIndex(0);  // as a click on the tab
    ASSERT_EQ(grid().SheetName(), QStringLiteral("Sheet1"));
    EXPECT_EQ(shown(1, 1), QStringLiteral("$42.00"));
    // The bar shows the current cell's formula after the switch.
    EXPECT_EQ(form().formulaed->text(), QStringLiteral("=Sheet2!A1*2"));

    // After the sheet is deleted the reference reads nothing.
    book().SetActiveSheet(1);
    {
        ScriptedDialogs dialogs({ModalResult::Yes});
        trigger("deletesheetitem");
    }
    // The value drops to 0 only after this explicit recalculation that follows the delete.
    form().Recalculate();
    EXPECT_EQ(grid().GetCalculatedValue(1, 1).toDouble(), 0);
}

TEST_F(Sheets, SwitchingKeepsTheModifiedFlag) {
    trigger("addsheetitem");
    typeInto(2, 2, QStringLiteral("=1+1"));
    // Both flag values are tried, so that a switch is shown to keep the flag rather than set or
    // clear it.
    for (bool modified : {false, true}) {
        form().MasterSettings.modified = modified;
        book().SetActiveSheet(0);
        EXPECT_EQ(form().MasterSettings.modified, modified);
        book().SetActiveSheet(1);  // recalculates Sheet2
        EXPECT_EQ(form().MasterSettings.modified, modified);
        EXPECT_TRUE(form().MasterSettings.Sheetchanged);
        // After each switch, the rectangle's left edge is expected to be -1.
        EXPECT_EQ(form().transposerect.left, -1);
    }
}

TEST_F(Sheets, SwitchingSetsTheFixedSpinEditsFromTheNewGrid) {
    trigger("addsheetitem");
    grid().SetFixedRows(3);
    // The view is told of the new size so that Sheet2 keeps its three fixed rows. Switching back
    // then sets the spin edit from that grid rather than leaving the value from Sheet1.
    view().GridSizeChanged();
    book().SetActiveSheet(0);
    EXPECT_EQ(form().fixedrowsse->value(), 1);
    book().SetActiveSheet(1);
    EXPECT_EQ(form().fixedrowsse->value(), 3);
}

TEST_F(Sheets, DraggingATabMovesTheSheet) {
    trigger("addsheetitem");
    trigger("addsheetitem");
    book().SetActiveSheet(0);
    form().MasterSettings.modified = false;
    // moveTab(0, 2) moves Sheet1 from first to last. The active sheet follows it to index 2, and
    // the move counts as a modification.
    book().TabBar()->moveTab(0, 2);
    EXPECT_EQ(names(), (QStringList{"Sheet2", "Sheet3", "Sheet1"}));
    EXPECT_EQ(tabTexts(), names());
    EXPECT_TRUE(form().MasterSettings.modified);
    EXPECT_EQ(book().ActiveSheet(), 2);
    EXPECT_EQ(grid().SheetName(), QStringLiteral("Sheet1"));
    EXPECT_EQ(&view(), book().View(2));
    // Each tab still shows its own sheet.
    book().TabBar()->setCurrentIndex(0);
    EXPECT_EQ(grid().SheetName(), QStringLiteral("Sheet2"));
    EXPECT_EQ(&view().grid(), book().Grid(0));
}

TEST_F(Sheets, TabMenuItemsAreBuilt) {
    for (const char* name : {"taddsheetitem", "tinsertsheetitem", "tdeletesheetitem", "trenamesheetitem",
                             "addsheetitem", "deletesheetitem", "insertsheetitem"}) {
        EXPECT_TRUE(form().IsBuilt(QString::fromLatin1(name))) << name;
        EXPECT_TRUE(form().Action(QString::fromLatin1(name))->isEnabled()) << name;
    }
    // Opening the tab menu refreshes the bar as a click in the grid does.
    grid().SetCellEx(1, 1, QStringLiteral("shown"));
    form().formulaed->clear();
    // Emitting the signal by hand runs the slots connected to it without opening the popup.
    emit form().TabPopupMenu->aboutToShow();
    EXPECT_EQ(form().formulaed->text(), QStringLiteral("shown"));
}

TEST(SheetsSafeMode, FormulasMayNotReadOtherSheets) {
    DialogSeam::instance().reset();
    // This test builds its own form with the "safemode" argument instead of using the fixture, and
    // waits until the window is exposed.
    std::unique_ptr<TForm1> form = MakeForm({QStringLiteral("safemode")});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TAdvGridWorkbook& book = *form->advgridWorkbook1;
    // The new Sheet2 becomes active, so the 3 goes into Sheet2's A1 before Sheet1 is made active
    // again.
    form->AddSheetCommand();
    form->CurrentGrid()->SetCellEx(1, 1, QStringLiteral("3"));
    book.SetActiveSheet(0);
    TAdvSpreadGrid& grid = *form->CurrentGrid();
    std::vector<int> errorTypes;
    // The form's handler is kept and wrapped, so the test records each error type while the form
    // still handles the error as usual.
    const auto shellHandler = grid.OnFormulaErrorInfo;
    grid.OnFormulaErrorInfo = [&](TAdvSpreadGrid* sender, int col, int row, const QString& errStr, int errParam,
                                  int errPos, int errType) {
        errorTypes.push_back(errType);
        shellHandler(sender, col, row, errStr, errParam, errPos, errType);
    };
    GridView& view = *form->CurrentView();
    view.SetCurrentCell(1, 1);
    ASSERT_TRUE(view.ShowInplaceEdit(QStringLiteral("=Sheet2!A1")));
    view.CommitEdit();
    ASSERT_FALSE(errorTypes.empty());
    // Reading another sheet is rejected with kErrInvalidGridReference, and the cell is marked as
    // in error.
    EXPECT_EQ(errorTypes.back(), kErrInvalidGridReference);
    EXPECT_TRUE(grid.HasError(1, 1));
    // Its own sheet by name is allowed.
    view.SetCurrentCell(1, 2);
    ASSERT_TRUE(view.ShowInplaceEdit(QStringLiteral("=Sheet1!B5+1")));
    view.CommitEdit();
    EXPECT_FALSE(grid.HasError(1, 2));
    // The form is destroyed and the seam reset, so the tests that follow start from a clean dialog
    // seam.
    form.reset();
    DialogSeam::instance().reset();
}

}  // namespace
}  // namespace tabulon::test
