// Keys as a user types them: sent to the shown main window, which hands them to whatever
// widget has the focus (the grid, its in-place editor or the formula bar), with the separate
// presses of Shift, Ctrl and Alt that a real keyboard sends before a shifted or command key.

#include <optional>

#include <QApplication>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

#include "app_test_support.h"
#include "formula/advspreadgrid.h"
#include "widgets/grid_view.h"

namespace tabulon::test {
namespace {

class Keyboard : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        ASSERT_NE(window(), nullptr);
        view().setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(WaitUntil([this] { return QApplication::focusWidget() == &view(); }));
    }

    QWindow* window() { return form().windowHandle(); }
    QLineEdit* editor() { return view().InplaceEditor(); }

    // One key with its modifiers, as a keyboard sends it: each modifier key goes down first
    // (a key event of its own), then the key, then everything comes up again.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, QChar text = {}) {
        Qt::KeyboardModifiers down;
        for (auto [modifier, modifierKey] : {std::pair{Qt::ShiftModifier, Qt::Key_Shift},
                                             std::pair{Qt::ControlModifier, Qt::Key_Control},
                                             std::pair{Qt::AltModifier, Qt::Key_Alt}}) {
            if (!(modifiers & modifier)) continue;
            QTest::sendKeyEvent(QTest::Press, window(), modifierKey, QString(), down);
            down |= modifier;
        }
        if (text.isNull()) {
            QTest::keyClick(window(), key, modifiers);
        } else {
            QTest::sendKeyEvent(QTest::Press, window(), key, QString(text), modifiers);
            QTest::sendKeyEvent(QTest::Release, window(), key, QString(text), modifiers);
        }
        for (auto [modifier, modifierKey] : {std::pair{Qt::AltModifier, Qt::Key_Alt},
                                             std::pair{Qt::ControlModifier, Qt::Key_Control},
                                             std::pair{Qt::ShiftModifier, Qt::Key_Shift}}) {
            if (!(down & modifier)) continue;
            down &= ~modifier;
            QTest::sendKeyEvent(QTest::Release, window(), modifierKey, QString(), down);
        }
    }

    // Types a text character by character; capitals and the shifted signs come with Shift.
    void type(const QString& text) {
        static const QString shifted = QStringLiteral("~!@#$%^&*()_+{}|:\"<>?");
        for (const QChar ch : text) {
            const bool shift = ch.isUpper() || shifted.contains(ch);
            const Qt::Key key = ch.isLetter() ? Qt::Key(Qt::Key_A + (ch.toUpper().unicode() - u'A'))
                                              : Qt::Key(ch.unicode());
            press(key, shift ? Qt::ShiftModifier : Qt::NoModifier, ch);
        }
    }
};

TEST_F(Keyboard, TypedTextAndFormulasReachTheCells) {
    grid().SetCellEx(1, 1, QStringLiteral("1"));
    grid().SetCellEx(1, 2, QStringLiteral("2"));
    grid().SetCellEx(1, 3, QStringLiteral("3"));
    view().SetCurrentCell(1, 4);

    type(QStringLiteral("=SUM(A1:A3)"));
    ASSERT_TRUE(view().EditorMode());
    EXPECT_EQ(editor()->text(), QStringLiteral("=SUM(A1:A3)"));
    EXPECT_EQ(form().formulaed->text(), QStringLiteral("=SUM(A1:A3)"));
    press(Qt::Key_Return);
    EXPECT_FALSE(view().EditorMode());
    EXPECT_EQ(grid().GetCellsEx(1, 4), QStringLiteral("=SUM(A1:A3)"));
    EXPECT_EQ(shown(1, 4), QStringLiteral("$6.00"));
    EXPECT_EQ(view().Col(), 2);  // Enter advances left to right

    view().SetCurrentCell(2, 6);
    type(QStringLiteral("Hello World"));
    press(Qt::Key_Return);
    EXPECT_EQ(grid().GetCellsEx(2, 6), QStringLiteral("Hello World"));

    view().SetCurrentCell(3, 6);
    type(QStringLiteral("=(2+3)*4"));
    press(Qt::Key_Tab);
    EXPECT_EQ(grid().GetCellsEx(3, 6), QStringLiteral("=(2+3)*4"));
    EXPECT_EQ(shown(3, 6), QStringLiteral("$20.00"));
}

// Entries typed one after another, as a user fills a row: each Enter commits and the next typing
// starts in the next cell, with nothing clicked in between.
TEST_F(Keyboard, EntriesTypedOneAfterAnotherEachReachTheirCell) {
    view().SetCurrentCell(1, 1);
    const QStringList entries = {QStringLiteral("abc"), QStringLiteral("=1+1"), QStringLiteral("def"), QStringLiteral("7")};
    for (const QString& entry : entries) {
        type(entry);
        press(Qt::Key_Return);
    }
    for (int i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(grid().GetCellsEx(1 + i, 1), entries[i]) << "column " << 1 + i;
    }
    EXPECT_EQ(view().Col(), 1 + int(entries.size()));
}

TEST_F(Keyboard, CtrlZInTheEditorUndoesThereAndLeavesTheCell) {
    grid().SetCellEx(2, 2, QStringLiteral("kept"));
    view().SetCurrentCell(2, 2);
    press(Qt::Key_F2);
    ASSERT_TRUE(view().EditorMode());
    type(QStringLiteral(" More"));
    ASSERT_EQ(editor()->text(), QStringLiteral("kept More"));

    press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(view().EditorMode());
    EXPECT_EQ(editor()->text(), QStringLiteral("kept"));
    EXPECT_EQ(grid().GetCellsEx(2, 2), QStringLiteral("kept"));
    EXPECT_EQ(QApplication::focusWidget(), editor());

    type(QStringLiteral("!"));
    press(Qt::Key_Return);
    EXPECT_EQ(grid().GetCellsEx(2, 2), QStringLiteral("kept!"));
}

// While a cell is edited, keys the editor has no use for neither end the edit nor lose the text.
TEST_F(Keyboard, OtherKeysWhileEditingKeepTheProgramRunning) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QChar text;
        bool stillEditing;
        QString editorText;  // while still editing
        QString cellText;    // of B3 afterwards
        int col, row;        // the current cell afterwards
    };
    const Case cases[] = {
        {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier, {}, true, "ab", "", 2, 3},
        {"Ctrl alone", Qt::Key_Control, Qt::ControlModifier, {}, true, "ab", "", 2, 3},
        {"Alt alone", Qt::Key_Alt, Qt::AltModifier, {}, true, "ab", "", 2, 3},
        {"AltGr alone", Qt::Key_AltGr, Qt::GroupSwitchModifier, {}, true, "ab", "", 2, 3},
        {"PageDown", Qt::Key_PageDown, {}, {}, true, "ab", "", 2, 3},
        {"F4", Qt::Key_F4, {}, {}, true, "ab", "", 2, 3},
        {"capital", Qt::Key_Q, Qt::ShiftModifier, u'Q', true, "abQ", "", 2, 3},
        {"(", Qt::Key_ParenLeft, Qt::ShiftModifier, u'(', true, "ab(", "", 2, 3},
        {")", Qt::Key_ParenRight, Qt::ShiftModifier, u')', true, "ab)", "", 2, 3},
        {"+", Qt::Key_Plus, Qt::ShiftModifier, u'+', true, "ab+", "", 2, 3},
        {"*", Qt::Key_Asterisk, Qt::ShiftModifier, u'*', true, "ab*", "", 2, 3},
        {":", Qt::Key_Colon, Qt::ShiftModifier, u':', true, "ab:", "", 2, 3},
        // Shift+Enter stores the text and goes back one cell.
        {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier, {}, false, "", "ab", 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid().SetCellEx(2, 3, QString());
        view().SetCurrentCell(2, 3);
        type(QStringLiteral("ab"));
        ASSERT_TRUE(view().EditorMode());

        if (c.key == Qt::Key_Shift || c.key == Qt::Key_Control || c.key == Qt::Key_Alt || c.key == Qt::Key_AltGr) {
            // The modifier key alone, pressed and let go.
            QTest::sendKeyEvent(QTest::Press, window(), c.key, QString(), {});
            QTest::sendKeyEvent(QTest::Release, window(), c.key, QString(), c.modifiers);
        } else {
            press(c.key, c.modifiers, c.text);
        }

        EXPECT_EQ(view().EditorMode(), c.stillEditing);
        EXPECT_EQ(view().Col(), c.col);
        EXPECT_EQ(view().Row(), c.row);
        if (c.stillEditing) {
            EXPECT_EQ(editor()->text(), c.editorText);
            EXPECT_EQ(form().formulaed->text(), c.editorText);
            // Alt alone puts the menu bar in keyboard mode; Escape leaves it for the editor again.
            if (QApplication::focusWidget() != editor()) press(Qt::Key_Escape);
            EXPECT_EQ(QApplication::focusWidget(), editor());
            type(QStringLiteral("c"));
            EXPECT_EQ(editor()->text(), c.editorText + u'c');
            press(Qt::Key_Escape);
        }
        EXPECT_FALSE(view().EditorMode());
        EXPECT_EQ(grid().GetCellsEx(2, 3), c.cellText);
        view().setFocus(Qt::OtherFocusReason);
    }
}

// The date picker passes on the keys it has no use for, too.
TEST_F(Keyboard, KeysTheDatePickerLeavesKeepItOpen) {
    grid().SetCellEx(2, 2, QStringLiteral("3/15/2024"));
    view().SetCurrentCell(2, 2);
    press(Qt::Key_F2);
    ASSERT_TRUE(view().EditorMode());
    ASSERT_TRUE(view().DateEditor()->isVisible());
    for (Qt::Key key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_F4, Qt::Key_F9}) {
        SCOPED_TRACE(int(key));
        QTest::sendKeyEvent(QTest::Press, window(), key, QString(), {});
        QTest::sendKeyEvent(QTest::Release, window(), key, QString(), {});
        EXPECT_TRUE(view().EditorMode());
        EXPECT_EQ(view().DateEditor()->date(), QDate(2024, 3, 15));
    }
    press(Qt::Key_Escape);
    EXPECT_FALSE(view().EditorMode());
    EXPECT_EQ(grid().GetCellsEx(2, 2), QStringLiteral("3/15/2024"));
}

TEST_F(Keyboard, EscapeShowsTheCellsOwnTextInTheFormulaBar) {
    struct Case {
        QString stored;
        QString typed;
    };
    const Case cases[] = {
        {QStringLiteral("kept"), QStringLiteral("Abandoned")},
        {QStringLiteral("=1+2"), QStringLiteral("=SUM(")},
        {QString(), QStringLiteral("Nothing")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        grid().SetCellEx(3, 2, c.stored);
        view().SetCurrentCell(3, 2);
        view().setFocus(Qt::OtherFocusReason);
        type(c.typed);
        ASSERT_TRUE(view().EditorMode());
        ASSERT_EQ(form().formulaed->text(), c.typed);
        press(Qt::Key_Escape);
        EXPECT_FALSE(view().EditorMode());
        EXPECT_EQ(grid().GetCellsEx(3, 2), c.stored);
        EXPECT_EQ(form().formulaed->text(), c.stored);
    }
}

TEST_F(Keyboard, AFormulaErrorStaysMarkedThroughRecalculationsUntilItsCauseIsFixed) {
    view().SetCurrentCell(1, 1);
    type(QStringLiteral("=5/B1"));
    press(Qt::Key_Return);
    ASSERT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("=5/B1"));
    ASSERT_EQ(grid().CellCalcState(1, 1), CalcState::Error);
    const std::optional<CalcRecord> first = grid().CalcRecordOf(1, 1);
    ASSERT_TRUE(first);
    EXPECT_GT(first->errorPosition, 0);
    EXPECT_EQ(shown(1, 1), QStringLiteral("=5/B1"));  // an error shows the formula

    int recalculations = 0;
    const auto afterRecalc = grid().OnAfterRecalc;
    grid().OnAfterRecalc = [&, afterRecalc](TAdvSpreadGrid* sender) {
        ++recalculations;
        if (afterRecalc) afterRecalc(sender);
    };
    press(Qt::Key_R, Qt::ControlModifier);  // Recalculate
    EXPECT_GT(recalculations, 0);
    grid().OnAfterRecalc = afterRecalc;
    EXPECT_EQ(grid().CellCalcState(1, 1), CalcState::Error);
    EXPECT_TRUE(grid().HasError(1, 1));
    EXPECT_EQ(grid().CalcRecordOf(1, 1)->errorPosition, first->errorPosition);
    EXPECT_EQ(grid().CalcRecordOf(1, 1)->errorLength, first->errorLength);
    EXPECT_EQ(shown(1, 1), QStringLiteral("=5/B1"));

    view().SetCurrentCell(2, 1);
    type(QStringLiteral("4"));
    press(Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([this] { return grid().CellCalcState(1, 1) == CalcState::Calculated; }));
    EXPECT_FALSE(grid().HasError(1, 1));
    EXPECT_EQ(grid().CalcRecordOf(1, 1)->errorPosition, 0);
    EXPECT_EQ(grid().CalcRecordOf(1, 1)->errorLength, 0);
    EXPECT_EQ(shown(1, 1), QStringLiteral("$1.25"));
}

}  // namespace
}  // namespace tabulon::test
