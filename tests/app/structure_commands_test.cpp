// Rows, columns, blocks of cells, clearing, F4 and the clipboard, driven through the shown window.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QTest>

#include "app/structure_commands.h"
#include "fileformats/tbbin_writer.h"
#include "app_test_support.h"
#include "test_support.h"
#include "formula/advspreadgrid.h"
#include "widgets/grid_view.h"

namespace tabulon::test {
namespace {

// Fixture for structure commands. It drives the shown window through keys and named actions, and
// compares sheets by their binary serialisation.
class Structure : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        // LastCellOp is shared state that F4 repeats. Resetting it keeps one test's command from
        // being repeated in another.
        LastCellOp = TLastCellOp{};
        view().setFocus();
        // Cleared so that each test can check whether its own command set the flag.
        form().MasterSettings.modified = false;
    }
    void TearDown() override {
        // Drops any responder installed by answer, so dialogs in later tests are not answered with
        // a stale choice.
        DialogSeam::instance().reset();
        FormTest::TearDown();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(&view(), k, modifiers); }
    void set(int col, int row, const char* text) { grid().SetCellEx(col, row, QString::fromUtf8(text)); }
    QString at(int col, int row) { return grid().GetCellsEx(col, row); }
    void select(const GridRect& rect) { view().SetSelection(rect); }
    // Answers message boxes Ok and the option dialogs with the button captioned `choice`,
    // keeping the titles of the messages.
    void answer(const QString& choice = {}, bool ok = true) {
        // Each request is logged as kind:title into asked. The radio button whose caption equals
        // choice is checked before the dialog is closed with the reply.
        DialogSeam::instance().setResponder([this, choice, ok](const DialogRequest& request) {
            asked << request.kind + u':' + request.title;
            if (request.dialog) {
                for (auto* radio : request.dialog->findChildren<QRadioButton*>()) {
                    if (radio->text() == choice) radio->setChecked(true);
                }
            }
            // ok = false replies Cancel, which lets a test show that a dialog's choice is
            // discarded.
            return DialogReply{ok ? ModalResult::Ok : ModalResult::Cancel, {}};
        });
    }
    // The sheet as the .TBBIN writer writes it.
    QByteArray saved() { return SaveToBinStream(grid()); }
    // Runs a command, then Undo (the sheet as before) and Redo (the sheet as after).
    void expectUndoRedo(const std::function<void()>& command) {
        // Comparing whole serialised sheets catches any change, not only the cells a test looks
        // at.
        const QByteArray before = saved();
        command();
        const QByteArray after = saved();
        // Guards against a command that did nothing, which would make the Undo and Redo checks
        // pass trivially.
        EXPECT_NE(before, after);
        trigger("undoitem");
        EXPECT_EQ(saved(), before);
        trigger("redoitem");
        EXPECT_EQ(saved(), after);
    }
    QStringList asked;
};

TEST_F(Structure, InsertRowWithInsKeyMovesCellsAndFormulas) {
    for (int r = 1; r <= 10; ++r) grid().SetCellEx(1, r, QString::number(r));
    set(2, 12, "=SUM(A1:A10)");
    set(3, 2, "=$A$6+A6");
    view().SetCurrentCell(1, 5);
    // With the cursor on row 5, Insert puts an empty row there. The 5 moves to A6 and the SUM
    // moves from B12 to B13 and grows to A1:A11. The $A$6 in C2 keeps its row while A6 becomes A7.
    expectUndoRedo([&] { key(Qt::Key_Insert); });
    EXPECT_TRUE(form().MasterSettings.modified);
    EXPECT_EQ(at(1, 5), QString());
    EXPECT_EQ(at(1, 6), QStringLiteral("5"));
    EXPECT_EQ(at(2, 13), QStringLiteral("=SUM(A1:A11)"));
    EXPECT_EQ(at(3, 2), QStringLiteral("=$A$6+A7"));
    EXPECT_EQ(grid().RowCount(), 101);
    // 1 + … + 10 = 55, so the grown range still sums every value.
    EXPECT_DOUBLE_EQ(grid().GetCellValue(2, 13).toDouble(), 55.0);
}

TEST_F(Structure, InsertKeyWhileEditingBelongsToTheEditor) {
    set(1, 3, "kept");
    view().SetCurrentCell(1, 3);
    key(Qt::Key_F2);
    ASSERT_TRUE(view().EditorMode());
    // While the in-place editor is open, Insert goes to the editor, so the row count stays at 100.
    key(Qt::Key_Insert);
    EXPECT_EQ(grid().RowCount(), 100);
    key(Qt::Key_Escape);
    EXPECT_EQ(at(1, 3), QStringLiteral("kept"));
}

TEST_F(Structure, InsertRowsAndColumnsFollowTheSelection) {
    set(2, 3, "b3");
    set(2, 5, "b5");
    set(5, 1, "=B5+B3");
    view().SetCurrentCell(2, 3);
    // Two Shift+Down presses give the three-row selection B3:B5, so three rows are inserted.
    QTest::keyClick(&view(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&view(), Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(view().Selection(), (GridRect{2, 3, 2, 5}));
    const int current = view().Row();
    trigger("insertrowsitem");
    // Three rows go in above the current row, not above the selection's top.
    EXPECT_EQ(at(2, current + 3), current == 5 ? QStringLiteral("b5") : QStringLiteral("b3"));
    EXPECT_EQ(at(2, 5 + 3), QStringLiteral("b5"));
    EXPECT_EQ(at(5, 1), current == 5 ? QStringLiteral("=B8+B3") : QStringLiteral("=B8+B6"));
    EXPECT_EQ(view().Selection(), (GridRect{2, 3, 2, 5}));
    select(GridRect{1, 1, 2, 1});
    // Two columns are selected, so two columns are inserted. b5 goes from B8 to D8, the formula
    // goes from E1 to G1, and the count goes from 14 to 16.
    trigger("pinsertcolumnsitem");
    EXPECT_EQ(at(4, 8), QStringLiteral("b5"));
    EXPECT_EQ(at(7, 1).left(4), QStringLiteral("=D8+"));
    EXPECT_EQ(grid().ColCount(), 16);
    EXPECT_EQ(LastCellOp.kind, TCellOpKind::coInsertColumns);
    EXPECT_EQ(LastCellOp.count, 2);
}

TEST_F(Structure, DeleteRowsColumnsAndTheirRefusals) {
    set(2, 5, "five");
    set(3, 1, "=B5*2");
    view().SetCurrentCell(2, 2);
    // Ctrl+Delete on row 2 removes that row. five moves from B5 to B4, and C1's reference follows
    // it.
    expectUndoRedo([&] { key(Qt::Key_Delete, Qt::ControlModifier); });
    EXPECT_EQ(at(2, 4), QStringLiteral("five"));
    EXPECT_EQ(at(3, 1), QStringLiteral("=B4*2"));
    EXPECT_EQ(grid().RowCount(), 99);

    select(GridRect{2, 1, 2, 3});
    // The three selected rows go, taking five from B4 up to B1.
    trigger("deleterowsitem");
    EXPECT_EQ(at(2, 1), QStringLiteral("five"));
    select(GridRect{1, 1, 1, 1});
    trigger("pdeletecolumnsitem");
    EXPECT_EQ(at(1, 1), QStringLiteral("five"));
    EXPECT_EQ(grid().ColCount(), 13);

    // Whole sheet selected: nothing goes, and the user is told.
    answer();
    // Rows 1 to RowCount()-1 and 12 columns: the selection covers every data row.
    select(GridRect{1, 1, 12, grid().RowCount() - 1});
    trigger("deleterowsitem");
    trigger("deletecolumnsitem");
    EXPECT_EQ(asked, (QStringList{"ShowMessageBox:This operation would remove too many rows.",
                                  "ShowMessageBox:This operation would remove too many columns."}));
    EXPECT_EQ(at(1, 1), QStringLiteral("five"));
}

TEST_F(Structure, DeleteARowOnTheLastDataRowDoesNothingSilently) {
    // A row count of 2 leaves a single data row.
    grid().SetRowCount(2);
    view().GridSizeChanged();
    set(1, 1, "only");
    view().SetCurrentCell(1, 1);
    answer();
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(at(1, 1), QStringLiteral("only"));
    // The shortcut refuses without a message, while the menu item below shows one.
    EXPECT_TRUE(asked.isEmpty());
    trigger("deleterowsitem");
    EXPECT_EQ(asked, QStringList{"ShowMessageBox:This operation would remove too many rows."});
}

TEST_F(Structure, InsertCellsShiftDownMovesTheBlockAndWhatReadsIt) {
    set(2, 2, "b2");
    set(3, 3, "c3");
    set(2, 5, "b5");
    set(2, 1, "=B5");
    set(5, 1, "=B5");
    grid().CellNameArr.push_back(CellName{QStringLiteral("Here"), GridRect{2, 5, 2, 5}});
    grid().CellNameArr.push_back(CellName{QStringLiteral("Beside"), GridRect{4, 5, 4, 5}});
    select(GridRect{2, 2, 3, 3});
    // Shifting B2:C3 down moves everything below it in columns B and C by the block's two rows. b2
    // goes to B4, c3 to C5 and b5 to B7, and the row count grows from 100 to 102.
    answer(QStringLiteral("Shift cells down"));
    expectUndoRedo([&] { trigger("insertcellsitem"); });
    // The options dialog is logged with its kind and an empty title.
    EXPECT_EQ(asked.first(), QStringLiteral("Tinsertcellsoptionsform:"));
    EXPECT_EQ(at(2, 2), QString());
    EXPECT_EQ(at(2, 4), QStringLiteral("b2"));
    EXPECT_EQ(at(3, 5), QStringLiteral("c3"));
    EXPECT_EQ(at(2, 7), QStringLiteral("b5"));
    EXPECT_EQ(at(2, 1), QStringLiteral("=B7"));
    EXPECT_EQ(at(5, 1), QStringLiteral("=B7"));
    EXPECT_EQ(grid().RowCount(), 102);
    EXPECT_EQ(grid().FindCellName(u"Here")->rect, (GridRect{2, 7, 2, 7}));
    // The name in column D lies outside the shifted columns, so it keeps its cell.
    EXPECT_EQ(grid().FindCellName(u"Beside")->rect, (GridRect{4, 5, 4, 5}));
    EXPECT_EQ(LastCellOp.kind, TCellOpKind::coInsertCellsDown);
}

TEST_F(Structure, DeleteCellsShiftUpAndLeft) {
    set(2, 4, "b4");
    set(2, 1, "=B4");
    select(GridRect{2, 2, 2, 3});
    answer(QStringLiteral("Shift cells up"));
    trigger("pdeletecellsitem");
    // The two deleted cells pull b4 up to B2, and the formula follows it. The row count does not
    // change.
    EXPECT_EQ(at(2, 2), QStringLiteral("b4"));
    EXPECT_EQ(at(2, 4), QString());
    EXPECT_EQ(at(2, 1), QStringLiteral("=B2"));
    EXPECT_EQ(grid().RowCount(), 100);

    set(5, 6, "e6");
    select(GridRect{2, 6, 3, 6});
    answer(QStringLiteral("Shift cells left"));
    trigger("deletecellsitem");
    // Removing B6:C6 and shifting left moves e6 two columns, from E6 to C6. The column count stays
    // 14.
    EXPECT_EQ(at(3, 6), QStringLiteral("e6"));
    EXPECT_EQ(grid().ColCount(), 14);
    // The dialog keeps the last choice: Cancel changes nothing.
    answer(QStringLiteral("Entire row"), false);
    trigger("deletecellsitem");
    EXPECT_EQ(at(3, 6), QStringLiteral("e6"));
}

TEST_F(Structure, RepeatLastCellOperation) {
    answer();
    key(Qt::Key_F4);
    // With LastCellOp freshly reset, F4 only reports that there is nothing to repeat.
    EXPECT_EQ(asked, QStringList{"ShowMessageBox:No change has been recorded, so nothing to apply."});
    set(1, 10, "ten");
    select(GridRect{1, 2, 1, 3});
    // Two selected rows: two rows go in, taking ten from A10 to A12.
    trigger("insertrowsitem");
    EXPECT_EQ(at(1, 12), QStringLiteral("ten"));
    view().SetCurrentCell(1, 20);
    // F4 repeats the two-row insert at row 20, below ten, so only the count changes: 100 + 2 + 2 =
    // 104.
    key(Qt::Key_F4);
    EXPECT_EQ(grid().RowCount(), 104);
    EXPECT_EQ(at(1, 12), QStringLiteral("ten"));
    view().SetCurrentCell(1, 5);
    // Repeated at row 5, above ten, it moves ten down by two more, to A14.
    key(Qt::Key_F4);
    EXPECT_EQ(at(1, 14), QStringLiteral("ten"));
}

TEST_F(Structure, ClearFormatsContentsAndTheDelKey) {
    set(2, 2, "yellow");
    CellProperties props;
    props.FontStyle = fsBold;
    props.BrushColor = 0x00FFFF;
    props.Alignment = TAlignment::taCenter;
    grid().SetCellProps(2, 2, props);
    view().SetCurrentCell(2, 2);
    trigger("clearformatsitem");
    EXPECT_EQ(at(2, 2), QStringLiteral("yellow"));
    // Clearing formats keeps a properties record with default values, rather than removing it.
    ASSERT_NE(grid().CellProps(2, 2), nullptr);
    EXPECT_EQ(grid().CellProps(2, 2)->FontStyle, 0);
    EXPECT_EQ(grid().CellProps(2, 2)->BrushColor, clNone);
    EXPECT_EQ(grid().CellProps(2, 2)->Alignment, TAlignment::taLeftJustify);

    grid().SetCellProps(2, 2, props);
    // Del outside the editor clears the text but keeps the bold format. It records
    // coClearContents, so F4 would repeat it.
    key(Qt::Key_Delete);
    EXPECT_EQ(at(2, 2), QString());
    EXPECT_EQ(grid().CellProps(2, 2)->FontStyle, fsBold);
    EXPECT_EQ(LastCellOp.kind, TCellOpKind::coClearContents);
    trigger("undoitem");
    EXPECT_EQ(at(2, 2), QStringLiteral("yellow"));

    // Del in the editor deletes characters.
    key(Qt::Key_F2);
    key(Qt::Key_Home);
    key(Qt::Key_Delete);
    // Inside the editor, Del removes the character after the caret.
    EXPECT_EQ(view().InplaceEditor()->text(), QStringLiteral("ellow"));
    key(Qt::Key_Escape);
    EXPECT_EQ(at(2, 2), QStringLiteral("yellow"));
}

TEST_F(Structure, RefusedPastTheLimitsAndOutsideTheSheet) {
    grid().SetColCount(kMaxColCount);
    view().GridSizeChanged();
    set(2, 2, "x");
    view().SetCurrentCell(2, 2);
    answer();
    // At kMaxColCount both column commands refuse, each with one message, hence two entries in
    // asked.
    trigger("insertcolumnsitem");
    trigger("addcolumnitem");
    EXPECT_EQ(grid().ColCount(), kMaxColCount);
    EXPECT_EQ(at(2, 2), QStringLiteral("x"));
    EXPECT_EQ(asked.size(), 2);

    // A selection the sheet no longer holds is refused, never written.
    grid().SetColCount(14);
    view().GridSizeChanged();
    select(GridRect{3, 50, 4, 60});
    // Shrinking rows after selecting rows 50 to 60 leaves the view's selection past the sheet's
    // end.
    grid().SetRowCount(10);
    asked.clear();
    // Each of the five commands must refuse with the same message, whether it writes, copies or
    // changes structure.
    for (const char* item : {"clearallitem", "insertcellsitem", "deleterowsitem", "copyitem", "pasteitem"}) trigger(item);
    EXPECT_EQ(asked.size(), 5);
    for (const QString& title : asked) EXPECT_EQ(title, QStringLiteral("ShowMessageBox:The selection lies outside the sheet."));
    EXPECT_EQ(grid().RowCount(), 10);
}

// ---- clipboard -----------------------------------------------------------------------------------

TEST_F(Structure, CopyPutsTabsAndCrLfOnTheClipboard) {
    set(2, 2, "a");
    set(3, 2, "=1+1");
    set(2, 3, "c");
    select(GridRect{2, 2, 3, 3});
    key(Qt::Key_C, Qt::ControlModifier);
    // Copy writes formula text, not values. An empty cell still gets its tab, and the last row has
    // no CRLF after it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a\t=1+1\r\nc\t"));
    // Copying does not mark the sheet modified.
    EXPECT_FALSE(form().MasterSettings.modified);

    trigger("copyvaluesitem");
    // Copy values writes the computed 2.00 in place of =1+1.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a\r\n2.00\r\nc\r\n"));
}

TEST_F(Structure, PastesTextOtherProgramsWrite) {
    // Plain LF line ends and a trailing newline, as other programs write them. The trailing
    // newline adds no empty row.
    QGuiApplication::clipboard()->setText(QStringLiteral("x\t1.5\ny\t=A1\n"));
    view().SetCurrentCell(4, 4);
    expectUndoRedo([&] { key(Qt::Key_V, Qt::ControlModifier); });
    EXPECT_EQ(at(4, 4), QStringLiteral("x"));
    EXPECT_EQ(at(5, 4), QStringLiteral("1.5"));
    EXPECT_EQ(at(4, 5), QStringLiteral("y"));
    EXPECT_EQ(at(5, 5), QStringLiteral("=A1"));
    EXPECT_EQ(at(4, 6), QString());
    EXPECT_TRUE(form().MasterSettings.modified);
}

// What LibreOffice itself writes as tab-separated text (its clipboard's plain text) lands in the
// right cells. Skipped without soffice.
TEST_F(Structure, PastesTheTabSeparatedTextLibreOfficeWrites) {
    // The CSV has a quoted field with a space and an empty first field, so the tab text checks
    // both unquoting and empty cells.
    const LibreOfficeCsv libreOffice = ConvertWithLibreOffice(
        QByteArrayLiteral("a,1.5\r\n\"two words\",42\r\n,last\r\n"), QStringLiteral("tabulon-paste-libreoffice-profile"),
        QStringLiteral("sheet.csv"), QStringLiteral("csv:Text - txt - csv (StarCalc):9,34,76"));
    // A missing soffice skips the test instead of failing it.
    if (libreOffice.missing) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    ASSERT_TRUE(libreOffice.ok) << libreOffice.error.toStdString();
    ASSERT_TRUE(libreOffice.csv.contains(u'\t')) << libreOffice.csv.toStdString();
    QGuiApplication::clipboard()->setText(libreOffice.csv);
    view().SetCurrentCell(3, 2);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(at(3, 2), QStringLiteral("a"));
    EXPECT_EQ(at(4, 2), QStringLiteral("1.5"));
    EXPECT_EQ(at(3, 3), QStringLiteral("two words"));
    EXPECT_EQ(at(4, 3), QStringLiteral("42"));
    // The leading comma of the third line leaves C4 empty and puts last in D4.
    EXPECT_EQ(at(3, 4), QString());
    EXPECT_EQ(at(4, 4), QStringLiteral("last"));
    EXPECT_EQ(at(3, 5), QString());
}

TEST_F(Structure, PrivateFormatKeepsFormulasAndFormatsBetweenWindows) {
    set(2, 1, "=A1*2+$A$1");
    CellProperties bold;
    bold.FontStyle = fsBold;
    grid().SetCellProps(2, 1, bold);
    view().SetCurrentCell(2, 1);
    // The copied cell carries its formula and its bold format in the private clipboard format.
    trigger("copyitem");

    std::unique_ptr<TForm1> other = MakeForm();
    other->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other.get()));
    GridView* otherView = other->CurrentView();
    otherView->SetCurrentCell(3, 4);
    other->Action(QStringLiteral("pasteitem"))->trigger();
    // Pasting from B1 into C4 shifts relative references by one column and three rows, so A1
    // becomes B4 while $A$1 stays.
    EXPECT_EQ(otherView->grid().GetCellsEx(3, 4), QStringLiteral("=B4*2+$A$1"));
    ASSERT_NE(otherView->grid().CellProps(3, 4), nullptr);
    EXPECT_EQ(otherView->grid().CellProps(3, 4)->FontStyle, fsBold);

    // Smart paste: one cell over a larger selection fills it.
    otherView->SetSelection(GridRect{2, 6, 2, 8});
    other->Action(QStringLiteral("pasteitem"))->trigger();
    // The single copied cell is pasted into each cell of B6:B8, each time relative to its own row.
    EXPECT_EQ(otherView->grid().GetCellsEx(2, 6), QStringLiteral("=A6*2+$A$1"));
    EXPECT_EQ(otherView->grid().GetCellsEx(2, 8), QStringLiteral("=A8*2+$A$1"));
}

TEST_F(Structure, PasteInsertRowsPushesRowsDown) {
    set(1, 2, "below");
    QGuiApplication::clipboard()->setText(QStringLiteral("p\r\nq"));
    view().SetCurrentCell(1, 2);
    // The two pasted lines insert two rows first, pushing below from A2 to A4.
    trigger("pasteinsertrowsitem");
    EXPECT_EQ(at(1, 2), QStringLiteral("p"));
    EXPECT_EQ(at(1, 3), QStringLiteral("q"));
    EXPECT_EQ(at(1, 4), QStringLiteral("below"));
}

TEST_F(Structure, CutClearsCellsButNotFromTheFormulaBar) {
    set(2, 2, "cut me");
    view().SetCurrentCell(2, 2);
    form().formulaed->setFocus();
    form().formulaed->selectAll();
    form().MasterSettings.modified = false;
    // Ctrl+X in the formula bar cuts only the editor's text. The cell and the modified flag are
    // untouched.
    QTest::keyClick(form().formulaed, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(at(2, 2), QStringLiteral("cut me"));
    EXPECT_FALSE(form().MasterSettings.modified);

    view().setFocus();
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(at(2, 2), QString());
    EXPECT_TRUE(form().MasterSettings.modified);
    // A grid cut leaves transposerect's left at -1.
    EXPECT_EQ(form().transposerect.left, -1);
    view().SetCurrentCell(4, 4);
    key(Qt::Key_V, Qt::ControlModifier);
    // The cut text is pasted into D4.
    EXPECT_EQ(at(4, 4), QStringLiteral("cut me"));
}

}  // namespace
}  // namespace tabulon::test

namespace tabulon::test {
namespace {

TEST_F(Structure, CommentsFromTheContextMenu) {
    CellProperties note;
    note.Comment = QStringLiteral("note");
    grid().SetCellProps(2, 3, note);
    set(2, 3, "text");
    view().SetCurrentCell(2, 3);
    // The menu is opened with a real context menu event at the cell's centre, so the item states
    // are those the user sees.
    QContextMenuEvent event(QContextMenuEvent::Mouse, view().CellRect(2, 3).center());
    QApplication::sendEvent(view().viewport(), &event);
    ASSERT_TRUE(form().CellPopupMenu->isVisible());
    // The copy item is enabled because the cell has a comment.
    EXPECT_TRUE(form().Action(QStringLiteral("pcopycommentitem"))->isEnabled());
    trigger("pcopycommentitem");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("note"));
    trigger("premovecommentitem");
    form().CellPopupMenu->close();
    // The properties held only the comment, so removing it leaves no properties record, while the
    // text stays.
    EXPECT_EQ(grid().CellProps(2, 3), nullptr);
    EXPECT_EQ(at(2, 3), QStringLiteral("text"));
    EXPECT_EQ(LastCellOp.kind, TCellOpKind::coClearComments);
    EXPECT_TRUE(form().MasterSettings.modified);
}

}  // namespace
}  // namespace tabulon::test
