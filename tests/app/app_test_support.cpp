/*
 * Shared fixtures of the shell tests: a listener that empties the settings folder before every
 * test, ScriptedDialogs, which answers the dialog seam from a queue, and FormTest, which shows a
 * main window per test. FormTest drives the window with mouse and key events through QTest. The
 * helpers beside them build windows with a fixed clock and locale, find painted text in a picture,
 * and wait for a condition while running events.
 */
#include "app_test_support.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "app/shell_rules.h"
#include "formula/advspreadgrid.h"
#include "formula/cell_display.h"
#include "widgets/advgridworkbook.h"
#include "widgets/grid_view.h"

namespace tabulon::test {

namespace {

// Every test starts without a settings file, favourite formulas or recent files of an earlier one.
class FreshSettingsFolder : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { QDir(SettingsFolder()).removeRecursively(); }
};

// Registering during static initialisation attaches the listener before any test runs; gtest takes
// ownership of it and deletes it.
const bool kFreshSettingsFolder = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettingsFolder);
    return true;
}();

}  // namespace

ScriptedDialogs::ScriptedDialogs(std::vector<ModalResult> answers) : answers_(answers.begin(), answers.end()) {
    DialogSeam::instance().reset();
    // The responder keeps `this`, so the destructor resets the seam before the object goes. Every
    // request is recorded, even one that finds no answer left.
    DialogSeam::instance().setResponder([this](const DialogRequest& request) {
        requests_.push_back(request);
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected dialog " << request.kind.toStdString() << ": " << request.title.toStdString();
            return DialogReply{ModalResult::None, {}};
        }
        const ModalResult answer = answers_.front();
        answers_.pop_front();
        return DialogReply{answer, {}};
    });
}

ScriptedDialogs::~ScriptedDialogs() {
    // Leftover answers fail the test as well, so every scripted answer must be asked for.
    EXPECT_TRUE(answers_.empty()) << answers_.size() << " answers were not asked for";
    DialogSeam::instance().reset();
}

namespace {

std::unique_ptr<TForm1> makeForm(const QStringList& arguments, const LocaleSettings& locale) {
    StartOptions options;
    options.arguments = arguments;
    options.locale = locale;
    // A fixed clock keeps any date or time the window shows or writes the same from run to run.
    options.clock = std::make_shared<FixedClock>(QDateTime(QDate(2024, 3, 15), QTime(10, 30)));
    return std::make_unique<TForm1>(options);
}

}  // namespace

std::unique_ptr<TForm1> MakeForm(const QStringList& arguments) {
    return makeForm(arguments, LocaleSettings::englishUS());
}

std::unique_ptr<TForm1> MakeForm(const LocaleSettings& locale) { return makeForm({}, locale); }

// Weighted brightness below 110 of 255, with green counting most and blue least.
bool IsDark(QColor c) { return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue() < 110; }
bool IsRed(QColor c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; }

std::pair<int, int> InkColumns(const QImage& image, const QRect& area) {
    int first = -1;
    int last = -1;
    // QRect::right() and bottom() are the last column and row inside the area, and these loops
    // stop before them. One ink pixel is enough to mark a column, hence the inner break.
    for (int x = area.left(); x < area.right(); ++x) {
        for (int y = area.top(); y < area.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (IsDark(c) || IsRed(c)) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    // Checks every 20 ms while qWait runs events. The check after the loop lets a condition that
    // turns true at the deadline still pass; a timeout of 0 checks once.
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (condition()) return true;
        QTest::qWait(20);
    }
    return condition();
}

void FormTest::SetUp() {
    // Reset first, so no responder left by an earlier test answers this test's dialogs.
    DialogSeam::instance().reset();
    form_ = MakeForm();
    form_->show();
    // Clicks reach the cells only once the window is exposed on the offscreen screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->activateWindow();
    ASSERT_NE(form_->CurrentView(), nullptr);
}

void FormTest::TearDown() {
    form_.reset();
    DialogSeam::instance().reset();
}

GridView& FormTest::view() { return *form_->CurrentView(); }
TAdvSpreadGrid& FormTest::grid() { return *form_->CurrentGrid(); }

QString FormTest::shown(int col, int row) {
    return CellDisplayText(grid(), col, row, view().Display, view().OnGetFloatFormat);
}

void FormTest::clickCell(int col, int row, Qt::KeyboardModifiers modifiers) {
    const QRect rect = view().CellRect(col, row);
    ASSERT_FALSE(rect.isEmpty()) << "cell not on screen";
    QTest::mouseClick(view().viewport(), Qt::LeftButton, modifiers, rect.center());
}

void FormTest::enterInFormulaBar(int col, int row, const QString& text) {
    clickCell(col, row);
    QLineEdit& bar = *form().formulaed;
    bar.setFocus(Qt::MouseFocusReason);
    // setFocus can take effect through the event loop, so typing waits until the bar holds focus.
    ASSERT_TRUE(WaitUntil([&] { return bar.hasFocus(); }));
    QTest::keyClick(&bar, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&bar, text);
    QTest::keyClick(&bar, Qt::Key_Return);
}

void FormTest::trigger(const char* actionName) {
    QAction* action = form_->Action(QString::fromLatin1(actionName));
    ASSERT_NE(action, nullptr) << actionName;
    // QAction::trigger does nothing on a disabled action, so this check fails the test instead of
    // letting it go on with nothing changed.
    ASSERT_TRUE(action->isEnabled()) << actionName;
    action->trigger();
}

void FormTest::chooseMenu(const QStringList& path) {
    QMenuBar* bar = form().menuBar();
    QAction* top = nullptr;
    for (QAction* action : bar->actions()) {
        // There is no break: when captions repeat, the last match wins.
        if (action->text() == path.front()) top = action;
    }
    ASSERT_NE(top, nullptr) << path.front().toStdString();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    for (qsizetype i = 1; i < path.size(); ++i) {
        ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); })) << path[i - 1].toStdString();
        QAction* item = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == path[i]) item = action;
        }
        ASSERT_NE(item, nullptr) << path[i].toStdString();
        ASSERT_TRUE(item->isEnabled()) << path[i].toStdString();
        // The move before the click makes the item the active one, as hovering does.
        QTest::mouseMove(menu, menu->actionGeometry(item).center());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        if (item->menu()) menu = item->menu();
    }
    // Delivers what the last click set off before the test looks at the result.
    QApplication::processEvents();
}

}  // namespace tabulon::test
