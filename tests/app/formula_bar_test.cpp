/*
 * Gtest tests check the spreadsheet form's formula bar and the controls around it by sending real
 * key, mouse and wheel events through QTest. The areas covered are function completion, accepting
 * and cancelling edits, picking cells into a formula, bracket marks, argument hints, wheel and key
 * handling over the grid, the precision and fixed-row spinners, fill-down, the date picker and the
 * recent-formulas list. Each test runs on the FormulaBar fixture, whose helpers reach the bar, the
 * function list and the status panels of the form that FormTest supplies. Cell coordinates go
 * column first, then row, both from 1.
 */
#include <QAction>
#include <QClipboard>
#include <QCheckBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "app_test_support.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"
#include "widgets/advgridworkbook.h"
#include "widgets/grid_view.h"
#include "widgets/spin_edit.h"
#include "widgets/status_panels.h"

namespace tabulon::test {
namespace {

// Fixture over FormTest with shortcuts to the formula line edit (formulaed) and the function list
// (functionslb), plus helpers that send wheel events, mark cells read-only and read status-bar
// panels.
class FormulaBar : public FormTest {
protected:
    QLineEdit& bar() { return *form().formulaed; }
    QListWidget& list() { return *form().functionslb; }
    void focusBar() {
        bar().setFocus(Qt::MouseFocusReason);
        // ASSERT_TRUE inside a void helper only returns from the helper, so a failed wait marks
        // the test failed while the caller goes on.
        ASSERT_TRUE(WaitUntil([&] { return bar().hasFocus(); }));
    }
    // Types into the bar as the user does, with the bar focused first.
    void typeInBar(const QString& text) {
        focusBar();
        QTest::keyClicks(&bar(), text);
    }
    // Names are collected in list order, so comparisons with a QStringList check the order as well
    // as the contents.
    QStringList listEntries() {
        QStringList names;
        for (int i = 0; i < list().count(); ++i) names << list().item(i)->text();
        return names;
    }
    // Gives an empty string when no item is current, so a closed or empty list compares as ""
    // instead of dereferencing null.
    QString selectedEntry() { return list().currentItem() ? list().currentItem()->text() : QString(); }
    // Builds a purely vertical wheel event at the widget's centre and delivers it synchronously
    // with sendEvent, so its effect can be checked on the next line. A delta of 120 is one notch
    // away from the user.
    void wheel(QWidget* target, int delta, Qt::KeyboardModifiers modifiers = {}) {
        const QPoint pos = target->rect().center();
        QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }
    // Only ReadOnly is set; every other property keeps CellProperties' default and is written to
    // the cell as well.
    void setReadOnly(int col, int row) {
        CellProperties props;
        props.ReadOnly = true;
        grid().SetCellProps(col, row, props);
    }
    // The tests read panel 0 for the cell name and read-only mark, panel 1 for calculation errors
    // and panel 2 for selection statistics.
    QString panel(int index) { return form().StatusBar1->PanelText(index); }
};

// ---- completion ---------------------------------------------------------------------------------

TEST_F(FormulaBar, TypingSuOffersTheSuFunctionsAndEnterInsertsSum) {
    typeInBar(QStringLiteral("=su"));
    ASSERT_TRUE(list().isVisible());
    // The order follows the function table, not the alphabet: SUBSTITUTE comes after the SUM
    // family.
    EXPECT_EQ(listEntries(), (QStringList{"SUM", "SUMIF", "SUMIFS", "SUMPRODUCT", "SUBSTITUTE"}));
    EXPECT_EQ(selectedEntry(), QStringLiteral("SUM"));
    // While completion is open the marker holds 2; it returns to -1 once a choice closes the list.
    EXPECT_EQ(form().CompletionMarker, 2);
    // The list hangs below the "fn" button.
    const QPoint fnBottomLeft = form().fnbtn->mapTo(form().centralWidget(), QPoint(0, form().fnbtn->height()));
    EXPECT_EQ(list().geometry().topLeft(), fnBottomLeft);

    // With the list open, Enter replaces the typed "su" with the chosen name and an opening
    // bracket, leaving the caret after "(" at index 5.
    QTest::keyClick(&bar(), Qt::Key_Return);
    EXPECT_EQ(bar().text(), QStringLiteral("=SUM("));
    EXPECT_EQ(bar().cursorPosition(), 5);
    EXPECT_FALSE(list().isVisible());
    EXPECT_EQ(grid().GetCellsEx(1, 1), QString());  // the first Enter only chose the function
    EXPECT_EQ(form().CompletionMarker, -1);
    EXPECT_TRUE(bar().hasFocus());

    // B1 and B2 are filled only after the function was chosen, so the sum is 4 + 6 = 10, shown in
    // the default currency format.
    grid().SetCellEx(2, 1, QStringLiteral("4"));
    grid().SetCellEx(2, 2, QStringLiteral("6"));
    QTest::keyClicks(&bar(), QStringLiteral("b1:b2)"));
    QTest::keyClick(&bar(), Qt::Key_Return);
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("=SUM(b1:b2)"));
    EXPECT_EQ(shown(1, 1), QStringLiteral("$10.00"));
    // An accepted bar edit both marks the document modified and queues an autosave.
    EXPECT_TRUE(form().MasterSettings.modified);
    EXPECT_TRUE(form().AutosavePending);
    // As after an edit in place: on to the next cell, whose text the bar now shows.
    EXPECT_EQ(view().Col(), 2);
    EXPECT_EQ(view().Row(), 1);
    EXPECT_EQ(bar().text(), QStringLiteral("4"));
    EXPECT_TRUE(view().hasFocus());
    EXPECT_FALSE(form().cancelbtn->isVisible());
}

// Functions without arguments (TODAY, PI, E, NOW) are inserted bare, the others with "(".
// Completion replaces only the word being typed ("su" in "=max(a1,su"), while the fn button
// inserts at the caret.
TEST_F(FormulaBar, ChosenEntriesAreInsertedWithOrWithoutABracket) {
    struct Case {
        const char* typed;  // typed into the empty bar before the list is opened
        bool byFnButton;    // the whole list from "fn" instead of completion
        const char* choose;
        const char* result;
    };
    const Case cases[] = {
        {"=to", false, "TODAY", "=TODAY"},
        {"=1+p", false, "PI", "=1+PI"},
        {"=max(a1,su", false, "SUMIF", "=max(a1,SUMIF("},
        {"abc", true, "SUM", "=abcSUM("},  // a text without "=" becomes a formula
        {"=2*", true, "E", "=2*E"},
        {"", true, "NOW", "=NOW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        bar().clear();
        typeInBar(QString::fromLatin1(c.typed));
        if (c.byFnButton) {
            ASSERT_TRUE(form().fnbtn->isVisible());
            QTest::mouseClick(form().fnbtn, Qt::LeftButton);
            ASSERT_TRUE(list().isVisible());
            // The fn button shows the whole table (215 entries expected) and sets no completion
            // marker, because no typed word is replaced.
            EXPECT_EQ(list().count(), 215);
            EXPECT_EQ(form().CompletionMarker, -1);
        }
        const QList<QListWidgetItem*> found = list().findItems(QString::fromLatin1(c.choose), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        // The entry is made current directly instead of by arrow keys; the Enter still goes to the
        // bar, which owns the keyboard while the list is open.
        list().setCurrentItem(found[0]);
        QTest::keyClick(&bar(), Qt::Key_Return);
        EXPECT_EQ(bar().text(), QString::fromLatin1(c.result));
        EXPECT_FALSE(list().isVisible());
    }
    // Each Enter in the loop only chose a function, so A1 was never written.
    EXPECT_EQ(grid().GetCellsEx(1, 1), QString());
}

TEST_F(FormulaBar, AClickOnAnEntryInsertsItAndTheNextEnterIsSwallowed) {
    typeInBar(QStringLiteral("=co"));
    ASSERT_TRUE(list().isVisible());
    const QList<QListWidgetItem*> found = list().findItems(QStringLiteral("COS"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    const QPoint at = list().visualItemRect(found[0]).center();
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(bar().text(), QStringLiteral("=COS("));
    EXPECT_TRUE(bar().hasFocus());
    EXPECT_FALSE(list().isVisible());
    // kFunctionInserted makes the next Enter in the bar be consumed without accepting, so writing
    // "=COS(0)" takes two Enters; cos(0) = 1 shows as $1.00.
    EXPECT_EQ(form().CompletionMarker, TForm1::kFunctionInserted);
    QTest::keyClicks(&bar(), QStringLiteral("0)"));
    QTest::keyClick(&bar(), Qt::Key_Return);
    EXPECT_EQ(grid().GetCellsEx(1, 1), QString());
    QTest::keyClick(&bar(), Qt::Key_Return);
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("=COS(0)"));
    EXPECT_EQ(shown(1, 1), QStringLiteral("$1.00"));
}

TEST_F(FormulaBar, ListKeysWheelAndRefiltering) {
    typeInBar(QStringLiteral("=sum"));
    EXPECT_EQ(listEntries(), (QStringList{"SUM", "SUMIF", "SUMIFS", "SUMPRODUCT"}));
    QTest::keyClick(&bar(), Qt::Key_Up);  // at the first entry: stays
    EXPECT_EQ(selectedEntry(), QStringLiteral("SUM"));
    QTest::keyClick(&bar(), Qt::Key_Down);
    QTest::keyClick(&bar(), Qt::Key_Down);
    EXPECT_EQ(selectedEntry(), QStringLiteral("SUMIFS"));
    // Down stops at the last entry: five presses from SUMIFS end on SUMPRODUCT, and moving the
    // selection never changes the bar's text.
    for (int i = 0; i < 5; ++i) QTest::keyClick(&bar(), Qt::Key_Down);
    EXPECT_EQ(selectedEntry(), QStringLiteral("SUMPRODUCT"));
    EXPECT_EQ(bar().text(), QStringLiteral("=sum"));
    // The wheel over the bar or the grid moves the selection too.
    wheel(&bar(), 120);
    // One notch up (delta 120) moves the selection one entry up, from SUMPRODUCT to SUMIFS,
    // whether the wheel is over the bar or over the grid.
    EXPECT_EQ(selectedEntry(), QStringLiteral("SUMIFS"));
    wheel(view().viewport(), 120);
    EXPECT_EQ(selectedEntry(), QStringLiteral("SUMIF"));
    wheel(view().viewport(), -120);
    EXPECT_EQ(selectedEntry(), QStringLiteral("SUMIFS"));
    // While the list is open the grid's wheel events only move the list selection, so the grid
    // stays at its first row.
    EXPECT_EQ(view().TopRow(), 1);  // the grid did not scroll

    // Each Backspace refilters the list from the remaining word: "sum" gave four entries, "su"
    // gives five again.
    QTest::keyClick(&bar(), Qt::Key_Backspace);
    EXPECT_EQ(bar().text(), QStringLiteral("=su"));
    EXPECT_EQ(listEntries().size(), 5);
    QTest::keyClick(&bar(), Qt::Key_Backspace);
    QTest::keyClick(&bar(), Qt::Key_Backspace);
    EXPECT_FALSE(list().isVisible());  // "=" alone offers nothing
    QTest::keyClicks(&bar(), QStringLiteral("qq"));
    EXPECT_FALSE(list().isVisible());  // no name starts with QQ
    EXPECT_EQ(form().CompletionMarker, -1);
    QTest::keyClick(&bar(), Qt::Key_Backspace);
    QTest::keyClick(&bar(), Qt::Key_Backspace);
    QTest::keyClicks(&bar(), QStringLiteral("m"));
    ASSERT_TRUE(list().isVisible());
    // Any character that cannot continue a function name ends completion.
    QTest::keyClick(&bar(), Qt::Key_ParenLeft);  // any other character closes the list
    EXPECT_FALSE(list().isVisible());

    // Escape with the list open closes only the list.
    QTest::keyClick(&bar(), Qt::Key_Backspace);
    // Deleting the "(" leaves "=m" and the list reopens for that word.
    ASSERT_TRUE(list().isVisible());
    QTest::keyClick(&bar(), Qt::Key_Escape);
    EXPECT_FALSE(list().isVisible());
    EXPECT_EQ(bar().text(), QStringLiteral("=m"));
    EXPECT_TRUE(bar().hasFocus());
    EXPECT_TRUE(form().cancelbtn->isVisible());
}

// The fn button toggles the full list. Opening it selects SUM and shows that entry's hint at once;
// closing it hides the hint too.
TEST_F(FormulaBar, FnButtonOpensAndClosesTheWholeList) {
    focusBar();
    QTest::mouseClick(form().fnbtn, Qt::LeftButton);
    ASSERT_TRUE(list().isVisible());
    EXPECT_EQ(list().count(), 215);
    EXPECT_EQ(selectedEntry(), QStringLiteral("SUM"));
    EXPECT_TRUE(view().ScrollHintShowing());  // the first entry's hint
    EXPECT_TRUE(view().ShowingHint().contains(QStringLiteral("SUM(<b>param1, param2, . . .</b>)")));
    EXPECT_TRUE(bar().hasFocus());
    QTest::mouseClick(form().fnbtn, Qt::LeftButton);
    EXPECT_FALSE(list().isVisible());
    EXPECT_FALSE(view().ScrollHintShowing());
}

// ---- accept and cancel -------------------------------------------------------------------------

TEST_F(FormulaBar, EscapeAndCancelKeepTheCellsText) {
    // RefreshFormulaBar loads A1's "old" into the bar, and typing appends to it, so an accepted
    // edit later gives "oldX".
    grid().SetCellEx(1, 1, QStringLiteral("old"));
    form().RefreshFormulaBar();
    typeInBar(QStringLiteral("er"));
    // EditStartText keeps the cell's text from before the edit; Escape and the cancel button
    // restore the bar from it.
    EXPECT_EQ(form().EditStartText, QStringLiteral("old"));
    EXPECT_TRUE(form().cancelbtn->isVisible());
    EXPECT_TRUE(form().enterbtn->isVisible());
    EXPECT_TRUE(form().fnbtn->isVisible());
    QTest::keyClick(&bar(), Qt::Key_Escape);
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("old"));
    EXPECT_EQ(bar().text(), QStringLiteral("old"));
    EXPECT_TRUE(view().hasFocus());
    EXPECT_FALSE(form().cancelbtn->isVisible());
    EXPECT_FALSE(form().MasterSettings.modified);

    // The cancel button acts like Escape and the enter button like Return; the bar was restored to
    // "old", so accepting gives "oldX".
    typeInBar(QStringLiteral("X"));
    QTest::mouseClick(form().cancelbtn, Qt::LeftButton);
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("old"));
    typeInBar(QStringLiteral("X"));
    QTest::mouseClick(form().enterbtn, Qt::LeftButton);
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("oldX"));
    EXPECT_TRUE(form().MasterSettings.modified);
}

// The formula is stored as typed even though evaluation fails. The cell's CalcState becomes Error
// and panel 1 names the cell and a position.
TEST_F(FormulaBar, ADivisionByZeroIsReportedInTheStatusBar) {
    typeInBar(QStringLiteral("=1/0"));
    QTest::keyClick(&bar(), Qt::Key_Return);
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("=1/0"));
    EXPECT_EQ(grid().CellCalcState(1, 1), CalcState::Error);
    EXPECT_TRUE(panel(1).startsWith(QStringLiteral(" - Division by zero at cell: A1, Pos "))) << panel(1).toStdString();
    // Enter moved on; a click refresh keeps the error while the cell above holds the formula...
    view().SetCurrentCell(1, 2);
    // After Enter the current cell is A2. A refresh there keeps the message because the erroring
    // formula sits directly above.
    form().RefreshFormulaBar();
    EXPECT_FALSE(panel(1).isEmpty());
    // ...and forgets it elsewhere.
    clickCell(4, 4);
    // Clicking a cell away from the formula clears panel 1.
    EXPECT_TRUE(panel(1).isEmpty());
}

TEST_F(FormulaBar, ReadOnlyCellsDisableTheBarWhateverRoadLeadsThere) {
    grid().SetCellEx(2, 2, QStringLiteral("locked"));
    setReadOnly(2, 2);
    view().SetCurrentCell(2, 1);
    // Reaching the read-only cell by keyboard must disable the bar just as a click does. The bar
    // then shows no text and panel 0 reads "B2 - ReadOnly".
    QTest::keyClick(&view(), Qt::Key_Down);  // by key, not by a click
    EXPECT_EQ(view().Row(), 2);
    EXPECT_FALSE(bar().isEnabled());
    EXPECT_EQ(bar().text(), QString());
    EXPECT_EQ(panel(0), QStringLiteral("B2 - ReadOnly"));
    QTest::keyClick(&view(), Qt::Key_Down);
    EXPECT_TRUE(bar().isEnabled());
    clickCell(2, 2);
    EXPECT_FALSE(bar().isEnabled());
    // Accepting cannot write into it either.
    form().formulaed->setText(QStringLiteral("changed"));
    // AcceptFormulaBar is called directly, bypassing the disabled widget, and still leaves the
    // locked cell unchanged.
    form().AcceptFormulaBar();
    EXPECT_EQ(grid().GetCellsEx(2, 2), QStringLiteral("locked"));
}

// ---- picking cells -------------------------------------------------------------------------------

TEST_F(FormulaBar, ClickingCellsPutsTheirNamesIntoTheFormula) {
    struct Case {
        const char* typed;
        const char* result;
    };
    // After a trailing reference ("A1") a click extends it into a range, "A1:B5". After "(" or an
    // operator it inserts the clicked name. Text without "=" is left alone.
    const Case cases[] = {{"=SUM(A1", "=SUM(A1:B5"}, {"=SUM(", "=SUM(B5"}, {"=2*", "=2*B5"}, {"plain", "plain"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        bar().clear();
        typeInBar(QString::fromLatin1(c.typed));
        // While the bar holds an edit, clicks on cells only insert names: the current cell stays
        // A1 and the focus stays in the bar.
        clickCell(2, 5);
        EXPECT_EQ(bar().text(), QString::fromLatin1(c.result));
        EXPECT_EQ(view().Col(), 1);  // the current cell stays
        EXPECT_EQ(view().Row(), 1);
        EXPECT_TRUE(bar().hasFocus());
        EXPECT_TRUE(form().cancelbtn->isVisible());
    }
    // Selected text is replaced, as one step the bar can undo.
    bar().setText(QStringLiteral("=A1+C9"));
    // The selection covers characters 4 and 5, "C9", which the click on C3 replaces.
    bar().setSelection(4, 2);
    clickCell(3, 3);
    EXPECT_EQ(bar().text(), QStringLiteral("=A1+C3"));
    QTest::keyClick(&bar(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(bar().text(), QStringLiteral("=A1+C9"));

    // Once the bar has lost the focus, clicks select cells again.
    view().setFocus();
    ASSERT_TRUE(WaitUntil([&] { return view().hasFocus(); }));
    // Cell-select mode ends with the bar's focus, so the next click moves the current cell, and
    // the bar then shows C3's empty text.
    EXPECT_FALSE(view().CellSelectMode());
    clickCell(3, 3);
    EXPECT_EQ(view().Col(), 3);
    EXPECT_EQ(bar().text(), QString());
}

// ---- bracket marks and hints ------------------------------------------------------------------------

TEST_F(FormulaBar, BracketMarksSitUnderABracketAndItsMatch) {
    typeInBar(QStringLiteral("=SUM(A1)"));
    const QFontMetrics metrics = bar().fontMetrics();
    // The marks are in toolpanel coordinates: the bar's x minus one, plus the pixel width of the
    // text up to and including the bracket. Each mark therefore sits at a bracket's right edge.
    const int left = bar().x() - 1;
    bar().setCursorPosition(3);
    // Cursor position 3 plus one Right puts the caret at index 4, just before "(".
    QTest::keyClick(&bar(), Qt::Key_Right);  // the caret just before "("
    // caretX marks the bracket after the caret and matchX its partner, here the ")" at the end of
    // "=SUM(A1)".
    EXPECT_EQ(form().BracketMarks.caretX, left + metrics.horizontalAdvance(QStringLiteral("=SUM(")));
    EXPECT_EQ(form().BracketMarks.matchX, left + metrics.horizontalAdvance(QStringLiteral("=SUM(A1)")));

    // They are drawn in green just below the bar.
    const QImage panel = form().toolpanel->grab().toImage();
    // The panel is grabbed into an image, and the pixel one to the right of each mark, three rows
    // below the bar's bottom edge, must be dark green.
    const int y = bar().geometry().bottom() + 3;
    EXPECT_EQ(panel.pixelColor(form().BracketMarks.caretX + 1, y), QColor(0, 0x80, 0));
    EXPECT_EQ(panel.pixelColor(form().BracketMarks.matchX + 1, y), QColor(0, 0x80, 0));

    QTest::keyClick(&bar(), Qt::Key_Right);  // before "A": no pair
    // Only the character after the caret counts: at index 5 the "(" lies before the caret, so no
    // marks are set and caretX is -1.
    EXPECT_EQ(form().BracketMarks.caretX, -1);
    QTest::keyClick(&bar(), Qt::Key_End);
    QTest::keyClick(&bar(), Qt::Key_Left);  // before ")": matched backwards
    // For a closing bracket the roles swap: caretX marks ")" and matchX the "(" found by scanning
    // backwards.
    EXPECT_EQ(form().BracketMarks.caretX, left + metrics.horizontalAdvance(QStringLiteral("=SUM(A1)")));
    EXPECT_EQ(form().BracketMarks.matchX, left + metrics.horizontalAdvance(QStringLiteral("=SUM(")));

    // A text wider than the bar gets no marks; leaving the bar erases them.
    bar().setText(QStringLiteral("=SUM(A1)") + QString(400, u'+'));
    bar().setCursorPosition(3);
    QTest::keyClick(&bar(), Qt::Key_Right);
    EXPECT_EQ(form().BracketMarks.caretX, -1);
    bar().setText(QStringLiteral("=SUM(A1)"));
    bar().setCursorPosition(3);
    QTest::keyClick(&bar(), Qt::Key_Right);
    ASSERT_NE(form().BracketMarks.caretX, -1);
    // Moving the focus to the grid must clear the marks, shown by caretX returning to -1.
    view().setFocus();
    ASSERT_TRUE(WaitUntil([&] { return view().hasFocus(); }));
    EXPECT_EQ(form().BracketMarks.caretX, -1);
}

TEST_F(FormulaBar, TheArgumentUnderTheCaretIsShownInBold) {
    struct Case {
        const char* typed;
        const char* inHint;  // empty: no hint
    };
    // The bold part follows the comma count after the nearest "(". For variadic functions such as
    // SUM and MAX the whole parameter list is bold, and an argument index past the last parameter
    // gives no hint.
    const Case cases[] = {
        {"=ROUND(2.5,", "ROUND(number, <b>num_digits</b>)"},
        {"=SUM(A1,", "SUM(<b>param1, param2, . . .</b>)"},
        {"=SUM(A1,MAX(B1,B2),C", "MAX(<b>param1, param2, . . .</b>)"},
        {"=if(1,2,3,", ""},  // IF has no fourth argument
        {"=IF(1,", "IF(Condition, <b>Value 1</b>, Value 2)"},
        // The nearest "(" names the function even when its call is closed: GT has no third argument.
        {"=IF(GT(A1,1),", ""},
        {"=1+2", ""},
        {"SUM(1,", ""},  // not a formula
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        bar().clear();
        typeInBar(QString::fromLatin1(c.typed));
        QTest::keyClick(&bar(), Qt::Key_End);  // a key release shows the hint (and closes no list)
        // Some typed texts end in a word that opens the completion list. Escape closes it and the
        // second End re-triggers the hint, since the list would otherwise take the keys.
        if (form().functionslb->isVisible()) QTest::keyClick(&bar(), Qt::Key_Escape);
        QTest::keyClick(&bar(), Qt::Key_End);
        if (*c.inHint) {
            EXPECT_TRUE(view().ScrollHintShowing());
            EXPECT_TRUE(view().ShowingHint().contains(QString::fromLatin1(c.inHint)))
                << view().ShowingHint().toStdString();
            // Below the bar, starting at the typed text.
            const QPoint barBottom = bar().mapToGlobal(QPoint(0, bar().height()));
            // The hint window's top may lie at most 4 pixels above the bar's bottom edge.
            EXPECT_GT(view().HintWindow()->y(), barBottom.y() - 4);
        } else {
            EXPECT_FALSE(view().ScrollHintShowing());
        }
    }
}

TEST_F(FormulaBar, HintsFollowTheEditorInTheGridToo) {
    // Typing into the grid starts the in-place editor; the later keys go to that editor directly.
    QTest::keyClicks(&view(), QStringLiteral("=round(1"));
    ASSERT_TRUE(view().EditorMode());
    QTest::keyClicks(view().InplaceEditor(), QStringLiteral(","));
    EXPECT_TRUE(view().ScrollHintShowing());
    EXPECT_TRUE(view().ShowingHint().contains(QStringLiteral("<b>num_digits</b>")));
    EXPECT_EQ(bar().text(), QStringLiteral("=round(1,"));
    QTest::keyClicks(view().InplaceEditor(), QStringLiteral("0)"));
    // Position 5 plus one Right puts the caret at index 6, before the "(" of "=round(1,0)".
    view().InplaceEditor()->setCursorPosition(5);
    QTest::keyClick(view().InplaceEditor(), Qt::Key_Right);  // before "("
    // Marks for the grid editor are still measured on the formula bar's font and position, since
    // the bar mirrors the editor's text.
    EXPECT_EQ(
        form().BracketMarks.matchX,
        form().formulaed->x() - 1 + form().formulaed->fontMetrics().horizontalAdvance(QStringLiteral("=round(1,0)")));
    QTest::keyClick(view().InplaceEditor(), Qt::Key_Return);
    EXPECT_FALSE(view().ScrollHintShowing());
    EXPECT_EQ(shown(1, 1), QStringLiteral("$1.00"));
    // Accepting a formula in the grid editor records it in recentformulaslist.
    EXPECT_EQ(form().recentformulaslist, (QStringList{"=round(1,0)"}));
}

TEST_F(FormulaBar, HoveringOverAFunctionNameShowsItsHint) {
    typeInBar(QStringLiteral("=SUM(1) + MAX(3)"));
    ASSERT_FALSE(list().isVisible());
    bar().setCursorPosition(0);
    // The centre of the caret rectangle at position 0 gives the x where the text starts, so text
    // widths can be converted to hover points.
    const int origin = bar().inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    const QFontMetrics metrics = bar().fontMetrics();
    // Two pixels left of the end of "MA" lands inside the "A" of MAX.
    const QPoint overMax(origin + metrics.horizontalAdvance(QStringLiteral("=SUM(1) + MA")) - 2, bar().height() / 2);
    QTest::mouseMove(&bar(), overMax);
    ASSERT_TRUE(WaitUntil([&] { return view().ScrollHintShowing(); }));
    EXPECT_TRUE(view().ShowingHint().contains(QStringLiteral("MAX(<b>param1, param2, . . .</b>)")));
    // At the bar's left edge, above it by the hover offset (35), then down as for any bar hint (34).
    EXPECT_EQ(view().HintWindow()->pos(), bar().mapToGlobal(QPoint(0, -35)) + QPoint(5, 34 - 4));
    // Over the number there is no function.
    const QPoint overNumber(origin + metrics.horizontalAdvance(QStringLiteral("=SUM(1) + MAX(")) + 1,
                            bar().height() / 2);
    // One pixel past "MAX(" lands over the "3", which is not a function name, so the hint must
    // disappear.
    QTest::mouseMove(&bar(), overNumber);
    EXPECT_TRUE(WaitUntil([&] { return !view().ScrollHintShowing(); }));
}

// hint: nullptr means only a non-empty hint is required. An empty string means no hint may be
// given. Any other text must match exactly after the font prefix.
struct HintRowCase {
    const char* name;
    int index;
    const char* hint;  // without the font prefix; empty: none
};

TEST_F(FormulaBar, HintTextsOfTheTable) {
    const HintRowCase cases[] = {
        {"IF", 1,
         "IF(Condition, <b>Value 1</b>, Value 2)<HR><i>If Condition is true (>0), returns Value 1 else Value 2<br />"
         "e.g., IF(GT(B5,60), \"Pass\", \"Fail\"), returns \"Pass\" if cell B5 is greater than 60<br />"
         "or IF(EQ(B15, \"Sold\"), B17, SUM(B17:B18)) or IF(LT(B17,70),\"C\",IF(LT(B17,85),\"B\",\"A\"))</i>"},
        {"LT", 0, "LT(<b>Value 1</b>, Value 2)<HR><i>Returns True (1) if Value 1 &lt; Value 2, else False (0)</i>"},
        {"PI", 0, "PI<HR><i>Returns the geometric constant pi</i>"},
        {"PI", 1, ""},
        {"IF", 3, ""},
        {"VAR", 0, ""},
        {"GCD", 0, nullptr},
        {"CHOOSE", 5, nullptr},
        {"TEXTJOIN", 7, nullptr},
    };
    for (const HintRowCase& c : cases) {
        // The index is the argument being typed; PI 1 and IF 3 lie past their last parameter and
        // must give nothing.
        const QString hint = view().GetEditHint(QString::fromLatin1(c.name), c.index);
        if (!c.hint) {
            EXPECT_FALSE(hint.isEmpty()) << c.name;
        } else if (!*c.hint) {
            EXPECT_TRUE(hint.isEmpty()) << c.name << " " << c.index;
        } else {
            EXPECT_EQ(hint, QStringLiteral("<font size = \"9\">") + QString::fromUtf8(c.hint)) << c.name;
        }
    }
    // Past their fixed parameters CHOOSE and TEXTJOIN keep marking their repeated last group in
    // bold.
    EXPECT_TRUE(view().GetEditHint(QStringLiteral("CHOOSE"), 5).contains(QStringLiteral("<b>Value 2, . . .</b>")));
    EXPECT_TRUE(
        view().GetEditHint(QStringLiteral("TEXTJOIN"), 7).contains(QStringLiteral("<b>text1, text2, . . .</b>")));
    // Every entry of the function list that is a built-in function has a hint.
    for (int i = 0; i < list().count(); ++i) {
        // Every list entry must give a non-empty hint for argument 0, except the listed names and
        // those starting with CUM.
        const QString name = list().item(i)->text();
        if (name == QStringLiteral("LCM") || name == QStringLiteral("RELPRIME") ||
            name.startsWith(QStringLiteral("CUM")) ||
            QStringList{"PV",     "FV",       "TERM",     "PDURATION", "PMT",        "NPER",       "SLN",
                        "DB",     "RATE",     "DISTANCE", "EXTMOD",    "EXTREM",     "ESBPERM",    "ESBCOMB",
                        "GAMMA",  "INVGAMMA", "LNGAMMA",  "BETA",      "INCOMPBETA", "CELSTOFAHR", "FAHRTOCELS",
                        "GALTOL", "LTOGAL",   "INCHTOCM", "CMTOINCH",  "LBTOKG",     "KGTOLB"}
                .contains(name)) {
            continue;  // the libraries' functions
        }
        EXPECT_FALSE(view().GetEditHint(name, 0).isEmpty()) << name.toStdString();
    }
}

TEST_F(FormulaBar, ADecimalCommaIsNoArgumentSeparator) {
    // With the German locale the comma is the decimal separator and ";" separates arguments.
    form().advgridWorkbook1->workbook().SetLocale(LocaleSettings::german());
    // The third argument is the caret at the end of the text (11 characters, later 5) plus
    // GridView::kBarCaretOffset. "1,5" is one number, so after ";" the caret is in ROUND's second
    // argument.
    view().EditProgress(QStringLiteral("=ROUND(1,5;"), view().mapToGlobal(QPoint(10, 10)),
                        11 + GridView::kBarCaretOffset);
    EXPECT_TRUE(view().ShowingHint().contains(QStringLiteral("<b>num_digits</b>")));
    // "=1,5+" contains no function call, so no hint may show.
    view().EditProgress(QStringLiteral("=1,5+"), view().mapToGlobal(QPoint(10, 10)), 5 + GridView::kBarCaretOffset);
    EXPECT_FALSE(view().ScrollHintShowing());
}

// ---- keys and wheel over the grid ---------------------------------------------------------------

TEST_F(FormulaBar, ShiftWheelAdjustsNumbers) {
    struct Case {
        const char* text;
        int delta;
        const char* after;
    };
    // Without a changed MicroAdjust each notch moves by 0.01: 5 becomes 4.99 or 5.01, and -0.01 +
    // 0.01 is written as "0". Non-numeric or empty cells stay as they are.
    const Case cases[] = {{"5", -120, "4.99"}, {"5", 120, "5.01"},  {"-0.01", 120, "0"},
                          {"E5", -120, "E5"},  {"abc", 120, "abc"}, {"", 120, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        grid().SetCellEx(1, 1, QString::fromLatin1(c.text));
        // Reset before each case, because shift-wheel marks the document modified even when the
        // cell could not change.
        form().MasterSettings.modified = false;
        wheel(view().viewport(), c.delta, Qt::ShiftModifier);
        EXPECT_EQ(grid().GetCellsEx(1, 1), QString::fromLatin1(c.after));
        EXPECT_TRUE(form().MasterSettings.modified);  // also when nothing could change
        EXPECT_EQ(view().TopRow(), 1);
    }
    // A formula reading the cell follows.
    grid().SetCellEx(1, 1, QStringLiteral("2"));
    // A1 goes from 2 to 2.01 after one notch up, so B1 shows 2.01 * 100 = $201.00.
    grid().SetCellEx(2, 1, QStringLiteral("=A1*100"));
    wheel(view().viewport(), 120, Qt::ShiftModifier);
    EXPECT_EQ(shown(2, 1), QStringLiteral("$201.00"));
    // With MicroAdjust 0.5, one notch down turns 2.01 into 1.51.
    form().Settings.MicroAdjust = 0.5;
    wheel(view().viewport(), -120, Qt::ShiftModifier);
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("1.51"));

    // Read-only: a message, and the cell stays.
    setReadOnly(1, 1);
    // The scripted dialog answers Ok, and exactly one message titled "Item is Read-only" must be
    // requested.
    ScriptedDialogs dialogs({ModalResult::Ok});
    wheel(view().viewport(), 120, Qt::ShiftModifier);
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests()[0].title, QStringLiteral("Item is Read-only"));
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("1.51"));
}

TEST_F(FormulaBar, TheWheelAloneScrolls) {
    // A negative delta without Shift scrolls the grid down, moving the top row past row 1.
    wheel(view().viewport(), -120);
    EXPECT_GT(view().TopRow(), 1);
}

TEST_F(FormulaBar, GridKeys) {
    view().SetCurrentCell(5, 7);
    // Home keeps the row and moves to column 1.
    QTest::keyClick(&view(), Qt::Key_Home);
    EXPECT_EQ(view().Col(), 1);
    EXPECT_EQ(view().Row(), 7);
    grid().SetCellEx(1, 7, QStringLiteral("kept"));
    // Their commands are not there yet: nothing happens, and the keys start no edit.
    for (Qt::Key key : {Qt::Key_F5, Qt::Key_Escape}) QTest::keyClick(&view(), key);
    // F5 and Escape must neither open the editor nor touch A1's text.
    EXPECT_FALSE(view().EditorMode());
    EXPECT_EQ(grid().GetCellsEx(1, 7), QStringLiteral("kept"));
}

// ---- the controls beside the bar ------------------------------------------------------------------

TEST_F(FormulaBar, PrecisionSetsTheFormatAndTheStatistics) {
    grid().SetCellEx(1, 1, QStringLiteral("1"));
    grid().SetCellEx(1, 2, QStringLiteral("2"));
    grid().SetCellEx(3, 1, QStringLiteral("=A1/4"));
    // The rectangle is column 1, rows 1 to 3. A3 is empty, so only two values count: Av (1+2)/2 =
    // 1.50, Min 1.00, Max 2.00, Sum 3.00.
    view().SetSelection({1, 1, 1, 3});
    EXPECT_EQ(panel(2), QStringLiteral(" Av:  1.50   Cnt: 2   Min: 1.00   Max: 2.00   Sum: 3.00"));
    EXPECT_EQ(form().transposerect, (GridRect{1, 1, 1, 3}));
    // The precision spinner sets decimalplaces and a printf-style cell format, which replaces the
    // currency display: C1 = 1/4 shows as 0.250.
    form().Fmt->setValue(3);
    EXPECT_EQ(form().decimalplaces, 3);
    EXPECT_EQ(view().Display.CellFormat, QStringLiteral("%.3f"));
    EXPECT_EQ(shown(3, 1), QStringLiteral("0.250"));
    EXPECT_EQ(panel(2), QStringLiteral(" Av:  1.500   Cnt: 2   Min: 1.000   Max: 2.000   Sum: 3.000"));
    // Statistics appear only for a selection one column wide; a 2x2 block empties the panel.
    view().SetSelection({1, 1, 2, 2});  // a block: no statistics
    EXPECT_EQ(panel(2), QString());
    view().SetSelection({1, 1, 1, 2});
    EXPECT_FALSE(panel(2).isEmpty());
    clickCell(1, 1);  // the click refresh empties it
    EXPECT_EQ(panel(2), QString());
    // A drag over the cells shows them again.
    QTest::mousePress(view().viewport(), Qt::LeftButton, {}, view().CellRect(1, 1).center());
    // The move is built by hand so that it carries the held left button, which makes it a drag
    // over A1 to A2.
    QMouseEvent move(QEvent::MouseMove, view().CellRect(1, 2).center(),
                     view().viewport()->mapToGlobal(view().CellRect(1, 2).center()), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view().viewport(), &move);
    QTest::mouseRelease(view().viewport(), Qt::LeftButton, {}, view().CellRect(1, 2).center());
    EXPECT_EQ(panel(2), QStringLiteral(" Av:  1.500   Cnt: 2   Min: 1.000   Max: 2.000   Sum: 3.000"));
    // Moving the mouse with one cell selected clears the panel.
    view().SetCurrentCell(5, 5);
    // Panel 2 is cleared after the mouse moves, so the test waits for it instead of checking at
    // once.
    QTest::mouseMove(view().viewport(), view().CellRect(6, 6).center());
    EXPECT_TRUE(WaitUntil([&] { return panel(2).isEmpty(); }));
}

TEST_F(FormulaBar, FixedRowsAndColumnsFollowTheSpinButtons) {
    TSpinEdit& rows = *form().fixedrowsse;
    TSpinEdit& cols = *form().fixedcolumnsse;
    // Adding a fixed row turns row 1 into a heading, so the current cell moves down to row 2.
    rows.stepUp();
    EXPECT_EQ(grid().FixedRows(), 2);
    EXPECT_EQ(rows.value(), 2);
    EXPECT_EQ(view().Row(), 2);  // the current cell left the new fixed row
    EXPECT_TRUE(form().MasterSettings.modified);
    rows.stepDown();
    // The fixed rows never go below 1, and twelve steps up stop the fixed columns at 10.
    rows.stepDown();  // at the minimum: stays
    EXPECT_EQ(grid().FixedRows(), 1);
    EXPECT_EQ(rows.value(), 1);
    for (int i = 0; i < 12; ++i) cols.stepUp();
    EXPECT_EQ(grid().FixedCols(), 10);  // the maximum
    EXPECT_EQ(cols.value(), 10);

    // A typed value changes nothing but recalculates and marks the document.
    form().MasterSettings.modified = false;
    // A value set directly leaves FixedRows unchanged, yet marks the document modified.
    rows.setValue(5);
    EXPECT_EQ(grid().FixedRows(), 1);
    EXPECT_TRUE(form().MasterSettings.modified);
}

TEST_F(FormulaBar, ShowFormulasShowsTheStoredTexts) {
    grid().SetCellEx(1, 1, QStringLiteral("=2*3"));
    EXPECT_EQ(shown(1, 1), QStringLiteral("$6.00"));
    // The checkbox switches the display between stored texts and computed values without changing
    // the cell.
    form().showformulascb->setChecked(true);
    EXPECT_EQ(shown(1, 1), QStringLiteral("=2*3"));
    form().showformulascb->setChecked(false);
    EXPECT_EQ(shown(1, 1), QStringLiteral("$6.00"));
}

// ---- fill-down and the date editor ------------------------------------------------------------------

TEST_F(FormulaBar, DoubleClickOnTheHandleFillsAFormulaDown) {
    // Column A holds 1 to 99, which fixes the last row the fill-down reaches.
    for (int row = 1; row < 100; ++row) grid().SetCellEx(1, row, QString::number(row));
    grid().SetCellEx(2, 1, QStringLiteral("=A1*2+$A$1"));
    view().SetCurrentCell(2, 1);
    form().MasterSettings.modified = false;
    // A double click inside the cell but off the handle edits as usual.
    QTest::mouseDClick(view().viewport(), Qt::LeftButton, {}, view().CellRect(2, 1).center());
    // A double click away from the handle opens the editor, and Escape leaves B2 empty.
    EXPECT_TRUE(view().EditorMode());
    QTest::keyClick(view().InplaceEditor(), Qt::Key_Escape);
    EXPECT_EQ(grid().GetCellsEx(2, 2), QString());

    const QRect handle = view().ResizerRect();
    ASSERT_FALSE(handle.isEmpty());
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, handle.center());  // the press of the pair
    QTest::mouseDClick(view().viewport(), Qt::LeftButton, {}, handle.center());
    EXPECT_FALSE(view().EditorMode());
    EXPECT_EQ(grid().GetCellsEx(2, 1), QStringLiteral("=A1*2+$A$1"));
    // Relative references shift by row while $A$1 stays fixed.
    EXPECT_EQ(grid().GetCellsEx(2, 2), QStringLiteral("=A2*2+$A$1"));
    EXPECT_EQ(grid().GetCellsEx(2, 99), QStringLiteral("=A99*2+$A$1"));
    // Row 50 computes 50 * 2 + 1 = 101.
    EXPECT_EQ(shown(2, 50), QStringLiteral("$101.00"));
    EXPECT_TRUE(form().MasterSettings.modified);
    // After the fill the selection shrinks back to B1 alone.
    EXPECT_EQ(view().Selection(), (GridRect{2, 1, 2, 1}));

    // Without a formula the selection goes down to the last row and the clipboard is pasted into it.
    QGuiApplication::clipboard()->setText(QStringLiteral("7"));
    view().SetCurrentCell(1, 1);
    form().MasterSettings.modified = false;
    QTest::mouseDClick(view().viewport(), Qt::LeftButton, {}, view().ResizerRect().center());
    EXPECT_TRUE(form().MasterSettings.modified);
    // A1 holds a value, not a formula, so the selection stretches to row 99 and the clipboard's
    // "7" is pasted into every cell of it.
    EXPECT_EQ(view().Selection(), (GridRect{1, 1, 1, 99}));
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("7"));
    EXPECT_EQ(grid().GetCellsEx(1, 99), QStringLiteral("7"));
}

TEST_F(FormulaBar, TheHandleStretchesTheSelectionWithoutMovingTheCurrentCell) {
    view().SetCurrentCell(2, 2);
    const QRect handle = view().ResizerRect();
    // Dragging from the handle of B2 to C5 stretches the selection to B2:C5 while B2 stays the
    // current cell.
    QTest::mousePress(view().viewport(), Qt::LeftButton, {}, handle.center());
    const QPoint target = view().CellRect(3, 5).center();
    QMouseEvent move(QEvent::MouseMove, target, view().viewport()->mapToGlobal(target), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view().viewport(), &move);
    QTest::mouseRelease(view().viewport(), Qt::LeftButton, {}, target);
    EXPECT_EQ(view().Selection(), (GridRect{2, 2, 3, 5}));
    EXPECT_EQ(view().Col(), 2);
    EXPECT_EQ(view().Row(), 2);
}

TEST_F(FormulaBar, DateCellsAreEditedWithTheDatePicker) {
    // The date is written month/day/year; the second cell adds a time, which makes it a date-time.
    grid().SetCellEx(1, 1, QStringLiteral("3/15/2024"));
    grid().SetCellEx(1, 2, QStringLiteral("3/15/2024 10:00"));
    view().SetCurrentCell(1, 1);
    // F2 on a plain date opens the date editor instead of the text editor.
    QTest::keyClick(&view(), Qt::Key_F2);
    ASSERT_TRUE(view().EditorMode());
    EXPECT_TRUE(view().DateEditor()->isVisible());
    EXPECT_FALSE(view().InplaceEditor()->isVisible());
    EXPECT_EQ(view().DateEditor()->date(), QDate(2024, 3, 15));
    view().DateEditor()->setDate(QDate(2024, 4, 2));
    // Return writes the new date in the same format without leading zeros and moves on to the next
    // column, as other accepted edits do.
    QTest::keyClick(view().DateEditor(), Qt::Key_Return);
    EXPECT_FALSE(view().EditorMode());
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("4/2/2024"));
    EXPECT_TRUE(form().MasterSettings.modified);
    EXPECT_EQ(view().Col(), 2);

    // Escape keeps the date; a date with a time, or the setting off, takes the normal editor.
    view().SetCurrentCell(1, 1);
    QTest::keyClick(&view(), Qt::Key_F2);
    view().DateEditor()->setDate(QDate(2030, 1, 1));
    QTest::keyClick(view().DateEditor(), Qt::Key_Escape);
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("4/2/2024"));
    // A date with a time opens the ordinary text editor, and so does any cell once UseDateEdit is
    // off.
    view().SetCurrentCell(1, 2);
    QTest::keyClick(&view(), Qt::Key_F2);
    EXPECT_TRUE(view().InplaceEditor()->isVisible());
    QTest::keyClick(view().InplaceEditor(), Qt::Key_Escape);
    form().Settings.UseDateEdit = false;
    view().SetCurrentCell(1, 1);
    QTest::keyClick(&view(), Qt::Key_F2);
    EXPECT_TRUE(view().InplaceEditor()->isVisible());
    EXPECT_FALSE(view().DateEditor()->isVisible());
}

TEST_F(FormulaBar, RecentFormulasKeepTwentyWithoutRepeats) {
    // Each text is entered through the grid editor. "plain" is no formula and is not recorded.
    for (const char* text : {"=1+1", "plain", "=2+2", "=1+1"}) {
        QTest::keyClicks(&view(), QString::fromLatin1(text));
        QTest::keyClick(view().InplaceEditor(), Qt::Key_Return);
    }
    // Newest formulas come first. The repeated "=1+1" is not added again, so it keeps its place
    // behind "=2+2".
    EXPECT_EQ(form().recentformulaslist, (QStringList{"=2+2", "=1+1"}));
    // Formulas entered in the bar are not recorded.
    typeInBar(QStringLiteral("=3+3"));
    QTest::keyClick(&bar(), Qt::Key_Return);
    // A formula accepted in the bar leaves the list at two entries.
    EXPECT_EQ(form().recentformulaslist.size(), 2);
    // After 25 more, only the newest 20 remain: "=24" down to "=5". The two earlier formulas and
    // "=0" to "=4" are dropped.
    for (int i = 0; i < 25; ++i) form().AddRecentFormula(QStringLiteral("=%1").arg(i));
    EXPECT_EQ(form().recentformulaslist.size(), 20);
    EXPECT_EQ(form().recentformulaslist.first(), QStringLiteral("=24"));
    EXPECT_EQ(form().recentformulaslist.last(), QStringLiteral("=5"));
}

}  // namespace
}  // namespace tabulon::test
