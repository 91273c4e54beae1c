/*
 * Tests the two undo paths of the window: single cell writes go into a cell history, and commands
 * bracketed by UndoStep go into a snapshot history of the whole sheet. Most checks save the sheet
 * with SaveToBinStream and its names with SaveNamesToStream, then compare the bytes around undo
 * and redo, so a round trip has to restore the sheet byte for byte. The tests also fix the order
 * between the two paths: a finished cell edit empties the snapshot history, leaving a sheet or
 * ResetUndoHistories empties it too, and a new write after an undo drops the redo steps. A last
 * test loads broken name streams into a bare workbook.
 */
#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include "platform/ustreamundoredo.h"
#include "app/undo_commands.h"
#include "app_test_support.h"
#include "fileformats/sheet_snapshot.h"
#include "fileformats/tbbin_writer.h"
#include "formula/advspreadgrid.h"
#include "widgets/advgridworkbook.h"
#include "widgets/grid_view.h"
#include "widgets/status_panels.h"

namespace tabulon::test {
namespace {

class UndoRedo : public FormTest {
protected:
    // The cells and the named ranges are stored in separate streams, so each test compares both of
    // them.
    QByteArray bytes() { return SaveToBinStream(grid()); }
    QByteArray namesBytes() { return SaveNamesToStream(grid()); }
    // The write goes through the in-place editor and its commit, the path a user's edit takes, so
    // it lands in the cell history and not in a snapshot. A failed ASSERT here ends only this
    // helper.
    void typeInto(int col, int row, const QString& text) {
        view().SetCurrentCell(col, row);
        ASSERT_TRUE(view().ShowInplaceEdit(text));
        ASSERT_TRUE(view().CommitEdit());
    }
    // A command that changes more than single cells, bracketed as every such command is:
    // texts, a formula, properties, a merge, sizes, counts and names.
    void bigCommand(int seed) {
        // The step lasts until the end of the function. One bracket leaves two snapshots, a before
        // and an after, as FinishingAnEditClearsTheSnapshotHistory counts.
        UndoStep step(view());
        TAdvSpreadGrid& g = grid();
        // On the default sheet of 100 rows this gives 103, and SnapshotRoundTripsAreByteIdentical
        // expects 100 again after the undo.
        g.SetRowCount(g.RowCount() + 3);
        g.SetColWidths(2, 50 + seed);
        g.SetRowHeights(4, 30 + seed);
        g.SetCells(2, 2, QStringLiteral("text %1").arg(seed));
        // C3 multiplies B5 by the seed. With the 4 typed into B5 and a seed of 1 it calculates to
        // 4 once redone.
        g.SetCellEx(3, 3, QStringLiteral("=B5*%1").arg(seed));
        // An empty text is written as well, and it has to survive the round trip like the others.
        g.SetCells(5, 6 + seed, QString());
        CellProperties props;
        props.FontStyle = fsBold;
        props.BrushColor = 0x00FFFF;
        props.CellSpanX = 1;
        props.CellSpanY = 1;
        props.Comment = QStringLiteral("note %1").arg(seed);
        g.SetCellProps(4, 8 + seed, props);
        // The name is pushed straight into CellNameArr. Only the names stream sees it, which is
        // why namesBytes is compared as well.
        g.CellNameArr.push_back({QStringLiteral("name%1").arg(seed), GridRect{1, seed + 1, 2, seed + 3}});
        view().GridSizeChanged();
    }
    TStreamUndoRedo& history() { return SnapshotHistory(view()); }
};

TEST_F(UndoRedo, TypedValueIsUndoneByTheCellHistory) {
    typeInto(2, 3, QStringLiteral("first"));
    typeInto(2, 3, QStringLiteral("second"));
    // The flag is cleared first, so the check below shows that the undo itself set it.
    form().MasterSettings.modified = false;
    // The cursor is moved away, so its return to B3 can only come from the undo.
    view().SetCurrentCell(5, 5);
    trigger("undoitem");
    EXPECT_EQ(grid().GetCellsEx(2, 3), QStringLiteral("first"));
    EXPECT_TRUE(form().MasterSettings.modified);
    EXPECT_EQ(view().Col(), 2);  // the undone cell becomes the current one
    EXPECT_EQ(view().Row(), 3);
    EXPECT_EQ(form().formulaed->text(), QStringLiteral("first"));
    trigger("undoitem");
    EXPECT_EQ(grid().GetCellsEx(2, 3), QString());
    trigger("redoitem");
    // The two redos apply "first" and then "second", in that order.
    trigger("redoitem");
    EXPECT_EQ(grid().GetCellsEx(2, 3), QStringLiteral("second"));
    EXPECT_EQ(form().Action(QStringLiteral("undoitem"))->text(), QStringLiteral("Undo"));
}

TEST_F(UndoRedo, ANewWriteAfterUndoDropsTheRedoSteps) {
    typeInto(2, 2, QStringLiteral("a"));
    typeInto(2, 2, QStringLiteral("b"));
    trigger("undoitem");
    typeInto(2, 2, QStringLiteral("c"));
    trigger("redoitem");  // nothing left to redo: "b" is gone for good
    EXPECT_EQ(grid().GetCellsEx(2, 2), QStringLiteral("c"));
    trigger("undoitem");
    EXPECT_EQ(grid().GetCellsEx(2, 2), QStringLiteral("a"));
}

TEST_F(UndoRedo, FinishingAnEditClearsTheSnapshotHistory) {
    bigCommand(1);
    // A single bracketed command counts as two snapshots.
    EXPECT_EQ(history().Count(), 2);
    typeInto(6, 6, QStringLiteral("typed"));
    EXPECT_TRUE(history().Empty());
    trigger("undoitem");  // the typed value, not the command
    EXPECT_EQ(grid().GetCellsEx(6, 6), QString());
    // The command's text is still there because its snapshots were dropped, not undone.
    EXPECT_EQ(grid().GetCellsEx(2, 2), QStringLiteral("text 1"));
}

TEST_F(UndoRedo, SnapshotRoundTripsAreByteIdentical) {
    typeInto(2, 5, QStringLiteral("4"));
    grid().CellNameArr.push_back({QStringLiteral("kept"), GridRect{2, 5, 2, 5}});
    const QByteArray before = bytes();
    const QByteArray namesBefore = namesBytes();
    // The cell that is current when the command starts is where undo puts the cursor back. Column
    // 3, row 7 is shown as C7 in status panel 0.
    view().SetCurrentCell(3, 7);
    bigCommand(1);
    view().SetCurrentCell(1, 1);
    const QByteArray after = bytes();
    const QByteArray namesAfter = namesBytes();
    // This guards against the command changing nothing, which would make every equality below pass
    // trivially.
    ASSERT_NE(before, after);

    trigger("undoitem");
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(namesBytes(), namesBefore);
    EXPECT_EQ(view().Col(), 3);  // where the command started
    EXPECT_EQ(view().Row(), 7);
    EXPECT_EQ(form().StatusBar1->PanelText(0), QStringLiteral("C7"));
    trigger("redoitem");
    EXPECT_EQ(bytes(), after);
    EXPECT_EQ(namesBytes(), namesAfter);
    // The formula is live again after the redo.
    EXPECT_EQ(grid().GetCalculatedValue(3, 3).toDouble(), 4);
    trigger("undoitem");
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(grid().RowCount(), 100);
    trigger("undoitem");  // nothing older: stays
    EXPECT_EQ(bytes(), before);
}

TEST_F(UndoRedo, ThirdCommandAfterTwoUndosKeepsSixSnapshots) {
    const QByteArray initial = bytes();
    bigCommand(1);
    const QByteArray afterFirst = bytes();
    bigCommand(2);
    trigger("undoitem");
    trigger("undoitem");
    EXPECT_EQ(bytes(), initial);
    bigCommand(3);
    const QByteArray afterThird = bytes();
    // The third command keeps all four earlier snapshots: two commands of two snapshots each, plus
    // two, gives six, with the level at the newest. Undo then walks back through them in order.
    EXPECT_EQ(history().Count(), 6);
    EXPECT_EQ(history().Level, 6);
    trigger("undoitem");
    EXPECT_EQ(bytes(), initial);  // the state before the third command
    trigger("undoitem");
    EXPECT_EQ(bytes(), afterFirst);  // the "before" of the second command
    (void)afterThird;
}

TEST_F(UndoRedo, UndoWithNothingToUndoStillMarksModified) {
    const QByteArray initial = bytes();
    form().MasterSettings.modified = false;
    // With nothing to undo or redo the bytes stay the same, yet both actions still set the
    // modified flag.
    trigger("undoitem");
    EXPECT_EQ(bytes(), initial);
    EXPECT_TRUE(form().MasterSettings.modified);
    form().MasterSettings.modified = false;
    trigger("redoitem");
    EXPECT_EQ(bytes(), initial);
    EXPECT_TRUE(form().MasterSettings.modified);
}

TEST_F(UndoRedo, LeavingTheSheetClearsItsHistory) {
    bigCommand(1);
    const QByteArray afterCommand = bytes();
    // Adding a sheet moves away from sheet 0. Coming back to it finds its history emptied, so the
    // undo below leaves the command in place.
    form().AddSheetCommand();
    form().advgridWorkbook1->SetActiveSheet(0);
    EXPECT_TRUE(history().Empty());
    trigger("undoitem");
    EXPECT_EQ(bytes(), afterCommand);
}

// Every write into a cell can be undone and redone, whatever snapshots came before it.
TEST_F(UndoRedo, EveryCellWriteGoesThroughTheCellHistory) {
    // Each case is a different route for writing D4, together with the text that the route leaves
    // in it.
    struct Case {
        const char* route;
        std::function<void(TForm1&, GridView&)> write;
        QString expected;
    };
    const Case cases[] = {
        {"formula bar Accept",
         [](TForm1& form, GridView&) {
             form.formulaed->setFocus();
             form.formulaed->setText(QStringLiteral("=2*3"));
             form.AcceptFormulaBar();
         },
         QStringLiteral("=2*3")},
        {"Shift-wheel",
         [](TForm1&, GridView& view) {
             // One wheel notch downward with Shift held, over D4, turns the 5 typed there into the
             // 4.99 expected.
             const QPoint at = view.CellRect(4, 4).center();
             QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                               Qt::ShiftModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(view.viewport(), &wheel);
         },
         QStringLiteral("4.99")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        // Each case starts from a fresh window inside the loop.
        TearDown();
        SetUp();
        typeInto(4, 4, QStringLiteral("5"));
        // A snapshot command comes first, so the cell write has to undo and redo on top of
        // existing snapshots.
        bigCommand(1);
        view().SetCurrentCell(4, 4);
        const QByteArray before = bytes();
        c.write(form(), view());
        EXPECT_EQ(grid().GetCellsEx(4, 4), c.expected);
        const QByteArray after = bytes();
        // Focus goes back to the grid so that undo reaches the sheet and not an editor, which
        // keeps its own undo.
        view().setFocus();
        trigger("undoitem");
        EXPECT_EQ(bytes(), before);
        trigger("redoitem");
        EXPECT_EQ(bytes(), after);
        EXPECT_EQ(grid().GetCellsEx(4, 4), c.expected);
    }
}

TEST_F(UndoRedo, FillDownIsOneStep) {
    // With eight rows, fill down reaches row 7, where the reference has moved down to A7.
    grid().SetRowCount(8);
    view().GridSizeChanged();
    typeInto(2, 1, QStringLiteral("=A1+1"));
    view().SetCurrentCell(2, 1);
    const QByteArray before = bytes();
    // The whole fill down has to undo and redo as a single step.
    form().FillDown();
    ASSERT_EQ(grid().GetCellsEx(2, 7), QStringLiteral("=A7+1"));
    const QByteArray after = bytes();
    trigger("undoitem");
    EXPECT_EQ(bytes(), before);
    trigger("redoitem");
    EXPECT_EQ(bytes(), after);
}

TEST_F(UndoRedo, UndoInsideTheEditorsStaysThere) {
    typeInto(1, 1, QStringLiteral("kept"));
    view().SetCurrentCell(1, 2);
    // Typing on A2 opens the in-place editor with "ab".
    QTest::keyClicks(&view(), QStringLiteral("ab"));
    ASSERT_TRUE(view().EditorMode());
    // While an editor is open, UndoCommand stays in that editor: the editor remains open and A1
    // keeps its value.
    form().UndoCommand();
    EXPECT_TRUE(view().EditorMode());
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("kept"));
    view().HideInplaceEdit();

    form().formulaed->setFocus();
    // Focus arrives asynchronously, so the test waits for it before typing.
    ASSERT_TRUE(WaitUntil([&] { return form().formulaed->hasFocus(); }));
    QTest::keyClicks(form().formulaed, QStringLiteral("xy"));
    ASSERT_EQ(form().formulaed->text(), QStringLiteral("xy"));
    form().UndoCommand();
    EXPECT_NE(form().formulaed->text(), QStringLiteral("xy"));
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("kept"));
}

TEST_F(UndoRedo, ResetUndoHistoriesClearsEverySheet) {
    bigCommand(1);
    form().AddSheetCommand();
    bigCommand(2);
    form().ResetUndoHistories();
    // The check covers every sheet's view, not only the active one.
    for (int i = 0; i < form().advgridWorkbook1->SheetCount(); ++i) {
        EXPECT_TRUE(SnapshotHistory(*form().advgridWorkbook1->View(i)).Empty());
    }
}

// This uses a bare Workbook with no window.
TEST(SheetSnapshot, NamesStreamRejectsBrokenBytes) {
    Workbook workbook;
    TAdvSpreadGrid* grid = workbook.AddSheet(QStringLiteral("Sheet1"));
    grid->CellNameArr.push_back({QStringLiteral("total"), GridRect{1, 2, 3, 4}});
    const QByteArray good = SaveNamesToStream(*grid);
    // Two broken inputs: the good stream without its last two bytes, and a short four-byte stream.
    for (const QByteArray& bad : {good.left(good.size() - 2), QByteArray("\x7f\xff\xff\xff", 4)}) {
        EXPECT_ANY_THROW(LoadNamesFromStream(*grid, bad));
        // A failed load leaves the names untouched. The ASSERT stops the loop here, because the
        // next input relies on that single name.
        ASSERT_EQ(grid->CellNameArr.size(), 1u);  // kept as it was
    }
    grid->CellNameArr.clear();
    // Loading the good bytes into the emptied list brings the one name back with its rectangle.
    LoadNamesFromStream(*grid, good);
    ASSERT_EQ(grid->CellNameArr.size(), 1u);
    EXPECT_EQ(grid->CellNameArr[0].name, QStringLiteral("total"));
    EXPECT_EQ(grid->CellNameArr[0].rect, (GridRect{1, 2, 3, 4}));
}

}  // namespace
}  // namespace tabulon::test

namespace tabulon::test {
namespace {

// Sizes set in the window belong to the sheet: they are saved, and undo shows them again.
TEST_F(UndoRedo, SizesSetInTheWindowAreTheSheetsAndComeBackOnUndo) {
    // Sizes set through the view are written into the grid model, as the two checks below show.
    view().SetColWidths(2, 133);
    view().SetRowHeights(3, 41);
    EXPECT_EQ(grid().ColWidths(2), 133);
    EXPECT_EQ(grid().RowHeights(3), 41);
    const QByteArray saved = bytes();
    {
        // The bracket surrounds nothing but the width change, so the undo has to restore 133 from
        // the snapshot.
        UndoStep step(view());
        view().SetColWidths(2, 60);
    }
    EXPECT_EQ(view().ColWidths(2), 60);
    trigger("undoitem");
    EXPECT_EQ(view().ColWidths(2), 133);  // on screen, not only in the model
    EXPECT_EQ(view().RowHeights(3), 41);
    EXPECT_EQ(bytes(), saved);
}

}  // namespace
}  // namespace tabulon::test
