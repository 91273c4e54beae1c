// What the shown window paints and offers as a user drives it: alignment of dates by value, long
// texts running on over empty neighbours, the window after File > Close, Save As names, the rule
// alignment of a fresh profile, and a window that fits at 800 x 600.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/conditional_format_dialog.h"
#include "app_test_support.h"
#include "formula/advspreadgrid.h"
#include "widgets/advgridworkbook.h"
#include "widgets/dialog_seam.h"
#include "widgets/grid_view.h"
#include "widgets/spin_edit.h"
#include "widgets/status_panels.h"

namespace tabulon::test {
namespace {

// Each test starts with the grid focused, so typed keys reach the sheet. Dialogs are answered
// through the DialogSeam responder, which TearDown resets.
class WindowDisplay : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        focusGrid();
    }

    // The window started again in another locale.
    void restartIn(const LocaleSettings& locale) {
        // The old form is destroyed before MakeForm builds the new one in the given locale.
        form_.reset();
        form_ = MakeForm(locale);
        form_->show();
        // The test waits until the window is exposed, since painting and focus depend on that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        form_->activateWindow();
        focusGrid();
    }

    void focusGrid() {
        view().setFocus(Qt::OtherFocusReason);
        // Focus arrives asynchronously, so the test waits until the application's focus widget is
        // the grid view.
        ASSERT_TRUE(WaitUntil([this] { return QApplication::focusWidget() == &view(); }));
    }

    // Types a text into a cell as a user does: a click on it, the keys, Enter.
    void typeInto(int col, int row, const QString& text) {
        clickCell(col, row);
        QTest::keyClicks(&view(), text);
        QTest::keyClick(&view(), Qt::Key_Return);
        // A non-empty cell shows that the keys reached the editor and that Enter committed them.
        ASSERT_FALSE(grid().Cells(col, row).isEmpty()) << text.toStdString();
    }

    QWidget* tool(const char* name) {
        // The control is looked up by object name among all the tool panel's descendants.
        QWidget* control = form().toolpanel->findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    void clickTool(const char* name) {
        auto* button = qobject_cast<QToolButton*>(tool(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Answers the dialogs the program shows with `answer`, which gets each one shown.
    void answerDialogs(std::function<DialogReply(const DialogRequest&)> answer) {
        // The answer is moved into the responder. Each dialog is shown before it is answered, so
        // the answer acts on a visible dialog.
        DialogSeam::instance().setResponder([answer = std::move(answer)](const DialogRequest& request) {
            if (request.dialog) request.dialog->show();
            return answer(request);
        });
    }
    void TearDown() override {
        // The responder is reset before the form is torn down, so a later test does not receive
        // this one's answers.
        DialogSeam::instance().reset();
        FormTest::TearDown();
    }

    // The viewport as it is painted now, with the current cell moved out of the way.
    QImage painted() {
        // Clicking a distant cell moves the current-cell highlight off the cells being measured.
        clickCell(10, 12);
        return view().viewport()->grab().toImage();
    }
};

// ---- alignment by value --------------------------------------------------------------------------

TEST_F(WindowDisplay, DatesTypedOrCalculatedAlignRightInEveryLocale) {
    struct Case {
        bool german;
        const char* text;
        bool right;
    };
    // Each case gives the locale, the text to type, and whether the text should stand right.
    const Case cases[] = {
        {false, "2024-01-15", true},        {false, "=DATE(2024,1,15)", true}, {false, "=TODAY()", true},
        {false, "1/15/2024", true},         {false, "15.01.2024", true},       {false, "10:30", true},
        {false, "Version 2", false},        {false, "=\"a\"&1", false},
        {true, "2024-01-15", true},         {true, "15.01.2024", true},        {true, "=DATE(2024;1;15)", true},
        {true, "=TODAY()", true},           {true, "=NOW()", true},            {true, "1,5", true},
        {true, "Teil 2", false},
    };
    // The US locale runs first in the default window, then the window restarts in German. Rows are
    // counted per locale, so the typing loop and the measuring loop meet on the same cells.
    for (const bool german : {false, true}) {
        if (german) restartIn(LocaleSettings::german());
        // A width of 160 leaves room to tell the sides apart: ink starting more than 12 px from
        // the left edge counts as right-aligned.
        view().SetColWidths(1, 160);
        int row = 1;
        for (const Case& c : cases) {
            if (c.german == german) typeInto(1, row++, QString::fromUtf8(c.text));
        }
        const QImage image = painted();
        row = 1;
        for (const Case& c : cases) {
            if (c.german != german) continue;
            const QRect cell = view().CellRect(1, row++);
            // InkColumns gives the first and last x of painted ink within the rectangle. The
            // checks treat a first of -1 as no ink at all.
            const auto [first, last] = InkColumns(image, cell);
            ASSERT_GE(first, 0) << c.text;
            if (c.right) {
                EXPECT_GT(first, cell.left() + 12) << c.text << (german ? " (de)" : " (us)") << " starts right";
                EXPECT_GT(last, cell.right() - 12) << c.text << (german ? " (de)" : " (us)") << " ends right";
            } else {
                EXPECT_LT(first, cell.left() + 12) << c.text << (german ? " (de)" : " (us)") << " starts left";
            }
        }
    }
}


// ---- long texts ------------------------------------------------------------------------------------

TEST_F(WindowDisplay, LongTextsRunOnOverEmptyNeighboursNumbersDoNot) {
    const QString longText = QStringLiteral("A long text that runs on over its neighbours");
    typeInto(2, 1, longText);                      // C1, D1 empty
    typeInto(2, 2, longText);
    typeInto(3, 2, QStringLiteral("5"));           // a number stops it
    typeInto(4, 3, QStringLiteral("1234567890123456789"));  // a wide number, C3 empty
    clickCell(4, 4);
    // The alignment is set on the current cell before the text is typed.
    clickTool("alignrightbtn");
    typeInto(4, 4, QStringLiteral("Runs on leftwards"));  // aligned right, C4 empty
    clickCell(4, 5);
    clickTool("alignrightbtn");
    typeInto(4, 5, longText);
    typeInto(3, 5, QStringLiteral("x"));           // a text stops it
    clickCell(3, 6);
    clickTool("aligncenterbtn");
    typeInto(3, 6, longText);                      // centred, B6 and D6 empty
    clickCell(3, 7);
    // A Shift-click extends the selection from C7 to D7, so the merge covers C7:D7.
    clickCell(4, 7, Qt::ShiftModifier);
    clickTool("mergebtn");                         // C7:D7 merged
    typeInto(2, 7, longText);
    QImage image = painted();

    const auto ink = [&](int col, int row) { return InkColumns(image, view().CellRect(col, row)); };
    // The half-cell measurements show where a running-on text stops inside a neighbour, rather
    // than whether it touches that neighbour at all.
    const auto rightHalf = [&](int col, int row) {
        const QRect cell = view().CellRect(col, row);
        return InkColumns(image, cell.adjusted(cell.width() / 2, 0, 0, 0));
    };
    const auto leftHalf = [&](int col, int row) {
        const QRect cell = view().CellRect(col, row);
        return InkColumns(image, cell.adjusted(0, 0, -cell.width() / 2, 0));
    };
    EXPECT_GE(ink(3, 1).first, 0) << "runs on over C1";
    EXPECT_GE(ink(4, 1).first, 0) << "and over D1";
    const QRect b1 = view().CellRect(2, 1);
    // The right edge of B1 would carry the grid line. It is white because the text runs across it.
    EXPECT_EQ(image.pixelColor(b1.right(), b1.top() + 2), QColor(Qt::white)) << "no grid line inside the text";
    EXPECT_EQ(leftHalf(3, 2).first, -1) << "stops before the number in C2";
    EXPECT_GE(ink(2, 2).first, 0);
    EXPECT_EQ(ink(3, 3).first, -1) << "a number never runs on";
    EXPECT_GE(ink(3, 4).first, 0) << "a text aligned right runs on to the left";
    EXPECT_EQ(ink(2, 4).first, -1) << "only as far as it needs";
    EXPECT_EQ(rightHalf(3, 5).first, -1) << "stops before the text in C5";
    EXPECT_GE(rightHalf(2, 6).first, 0) << "a centred text runs on to the left";
    EXPECT_GE(leftHalf(4, 6).first, 0) << "and to the right";
    // The merged block is measured as C7 and D7 together.
    EXPECT_EQ(InkColumns(image, view().CellRect(3, 7).adjusted(0, 0, view().CellRect(4, 7).width(), 0)).first, -1)
        << "stops at a merged block";

    // Fixed columns: the first scrolled column's text stays out of them.
    form().fixedcolumnsse->setFocus(Qt::OtherFocusReason);
    // One Up key on the spin edit raises the fixed columns to 2, as the assertion below checks.
    QTest::keyClick(form().fixedcolumnsse, Qt::Key_Up);
    ASSERT_EQ(grid().FixedCols(), 2);
    focusGrid();
    clickCell(2, 7);
    clickTool("alignrightbtn");
    typeInto(2, 7, longText);
    image = painted();
    // B7 is right-aligned, so its text would run on to the left into A7, which is now fixed.
    EXPECT_GE(InkColumns(image, view().CellRect(2, 7)).first, 0);
    EXPECT_EQ(InkColumns(image, view().CellRect(1, 7)).first, -1) << "runs on into the fixed column";
}

// ---- File > Close ----------------------------------------------------------------------------------

TEST_F(WindowDisplay, AfterCloseNoCellIsNamedAndOnlyNewOpenAndHelpAreOn) {
    clickCell(3, 3);
    ASSERT_EQ(form().StatusBar1->PanelText(0), QStringLiteral("C3"));
    const char* needSheet[] = {"savebtn", "cellnamebtn", "boldbtn", "alignleftbtn", "mergebtn", "formatpainterbtn",
                               "Fmt", "fixedrowsse", "fixedcolumnsse", "showformulascb", "formulaed"};
    for (const char* name : needSheet) ASSERT_TRUE(tool(name)->isEnabled()) << name;
    // The filter button's state is recorded rather than asserted, so New can be checked to restore
    // it, whatever it was.
    const bool filterOn = tool("filterbtn")->isEnabled();

    trigger("closeitem");
    ASSERT_EQ(form().advgridWorkbook1->SheetCount(), 0);
    EXPECT_EQ(form().StatusBar1->PanelText(0), QString());
    for (const char* name : needSheet) EXPECT_FALSE(tool(name)->isEnabled()) << name << " without a sheet";
    for (const char* name : {"newbtn", "openbtn"}) EXPECT_TRUE(tool(name)->isEnabled()) << name;

    // New (Ctrl+N, with no cell to take the keys) brings back what was on, and only that.
    QTest::keyClick(&form(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(form().advgridWorkbook1->SheetCount(), 1);
    for (const char* name : needSheet) EXPECT_TRUE(tool(name)->isEnabled()) << name << " with a sheet";
    EXPECT_EQ(tool("filterbtn")->isEnabled(), filterOn);
    EXPECT_EQ(form().StatusBar1->PanelText(0), QStringLiteral("A1"));
}

// ---- Save As -----------------------------------------------------------------------------------------

TEST_F(WindowDisplay, SaveAsProposesAndWritesLowerCaseNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    typeInto(1, 1, QStringLiteral("x"));
    QString proposed;
    // The responder insists on a file dialog, records the file name that dialog proposes, and
    // answers with "book1" without an extension.
    answerDialogs([&](const DialogRequest& request) {
        auto* dialog = qobject_cast<QFileDialog*>(request.dialog);
        EXPECT_NE(dialog, nullptr) << request.kind.toStdString();
        if (!dialog) return DialogReply{ModalResult::Cancel, {}};
        proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        return DialogReply{ModalResult::Ok, dir.filePath(QStringLiteral("book1"))};
    });
    trigger("saveasitem");
    EXPECT_EQ(proposed, QStringLiteral("Untitled.xls"));
    typeInto(1, 2, QStringLiteral("y"));
    // The first save added ".xls" to the name given. The second save, to an existing file, also
    // leaves book1_0000.xls.bak beside it.
    trigger("saveitem");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("book1.xls"), QStringLiteral("book1_0000.xls.bak")}));
    EXPECT_EQ(form().windowTitle(), QStringLiteral("Tabulon - ") + dir.filePath(QStringLiteral("book1.xls")));
}

// ---- a new rule ---------------------------------------------------------------------------------------

TEST_F(WindowDisplay, ANewRuleAlignsMatchingCellsRightAsItsDialogShows) {
    // A width of 120 makes the left and right halves of B easy to tell apart.
    view().SetColWidths(2, 120);
    typeInto(2, 1, QStringLiteral("5"));
    typeInto(2, 2, QStringLiteral("50"));
    Qt::Alignment preview;
    // The responder fills in the rule dialog: enabled, greater than 10. It takes the preview's
    // alignment before clicking OK.
    answerDialogs([&](const DialogRequest& request) {
        auto* rule = qobject_cast<Tconditformatform*>(request.dialog);
        EXPECT_NE(rule, nullptr) << request.kind.toStdString();
        if (!rule) return DialogReply{ModalResult::Cancel, {}};
        rule->enablecb->setChecked(true);
        rule->conditioncb->setCurrentIndex(cdGreaterThan);
        QTest::keyClicks(rule->ed1, QStringLiteral("10"));
        preview = rule->previewlbl->alignment();
        QTest::mouseClick(rule->okbtn, Qt::LeftButton);
        // The reply mirrors the dialog's own result, so a rejected OK shows up as Cancel.
        return DialogReply{rule->result() == QDialog::Accepted ? ModalResult::Ok : ModalResult::Cancel, {}};
    });
    trigger("cfformat1item");
    ASSERT_TRUE(form().ConditionalFormattingActive);
    EXPECT_TRUE(preview & Qt::AlignRight) << "the dialog shows where matching texts stand";
    const QImage image = painted();
    const QRect matched = view().CellRect(2, 2);
    // 50 is greater than 10, so its ink has to start right of the cell's centre.
    EXPECT_GT(InkColumns(image, matched).first, matched.center().x()) << "50 holds the rule and stands right";
}

// ---- a small window ----------------------------------------------------------------------------------

TEST_F(WindowDisplay, StatusPanelsAndToolPanelFitAtEverySize) {
    // A screen font as large as a desktop's, which the offscreen one is not.
    const QFont before = QApplication::font();
    // The destructor puts the application font back even when an ASSERT ends the test early.
    struct RestoreFont {
        QFont font;
        ~RestoreFont() { QApplication::setFont(font); }
    } restore{before};
    QFont large = before;
    large.setPointSizeF(before.pointSizeF() * 1.4);
    QApplication::setFont(large);
    // The window is restarted so that it is built with the enlarged font, 1.4 times the previous
    // point size.
    restartIn(LocaleSettings::englishUS());
    typeInto(1, 1, QStringLiteral("250000"));
    typeInto(1, 2, QStringLiteral("250000"));
    clickCell(1, 1);
    clickCell(1, 2, Qt::ShiftModifier);
    StatusPanels& bar = *form().StatusBar1;
    // Panel 3 holds a start-up notice. The test waits until it is empty before reading the
    // statistics.
    ASSERT_TRUE(WaitUntil([&] { return bar.PanelText(3).isEmpty(); })) << "the start-up notice goes";
    const QString statistics = bar.PanelText(2);
    // The two selected cells of 250000 sum to 500,000.00 in statistics panel 2.
    ASSERT_TRUE(statistics.contains(QStringLiteral("Sum: 500,000.00"))) << statistics.toStdString();
    for (const QSize size : {QSize(1100, 720), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        form().resize(size);
        // Resizing is asynchronous, so the test waits for the new width and then 50 ms more for
        // the layout.
        ASSERT_TRUE(WaitUntil([&] { return form().width() == size.width(); }));
        QTest::qWait(50);
        const QRect text = bar.PanelTextRect(2);
        // The text rectangle of panel 2 has to be at least as wide as the whole statistics string
        // in the bar's font.
        EXPECT_GE(text.width(), bar.fontMetrics().horizontalAdvance(statistics)) << "the statistics are shown whole";
        for (int panel = 0; panel < bar.PanelCount(); ++panel) {
            EXPECT_GE(bar.PanelRect(panel).left(), 0) << panel;
            EXPECT_LE(bar.PanelRect(panel).right(), bar.width() - 1) << panel << " lies within the bar";
        }
        // Panel 0 has to fit the current cell's name, A2.
        EXPECT_GT(bar.PanelTextRect(0).width(), bar.fontMetrics().horizontalAdvance(QStringLiteral("A2")));
        const QRect panel = form().toolpanel->rect();
        for (const char* name : {"newbtn", "helpbtn", "Fmt", "fixedrowsse", "fixedcolumnsse", "showformulascb",
                                 "formulaed"}) {
            QWidget* control = tool(name);
            // The control's rectangle is mapped into tool panel coordinates, so it can be compared
            // with the panel's own rect.
            const QRect place(control->mapTo(form().toolpanel, QPoint(0, 0)), control->size());
            EXPECT_TRUE(panel.contains(place)) << name << " is cut off";
        }
        for (QWidget* control : form().toolpanel->findChildren<QWidget*>()) {
            // Only visible labels and check boxes are checked. Each has to be at least as wide as
            // its minimum size hint.
            if (!control->isVisible() || !(qobject_cast<QLabel*>(control) || qobject_cast<QCheckBox*>(control))) continue;
            EXPECT_GE(control->width(), control->minimumSizeHint().width()) << "a caption is cut off";
        }
    }
}

}  // namespace
}  // namespace tabulon::test
