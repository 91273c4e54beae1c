#include "app_test_support.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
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

const bool kFreshSettingsFolder = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettingsFolder);
    return true;
}();

}  // namespace

ScriptedDialogs::ScriptedDialogs(std::vector<ModalResult> answers) : answers_(answers.begin(), answers.end()) {
    DialogSeam::instance().reset();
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
    EXPECT_TRUE(answers_.empty()) << answers_.size() << " answers were not asked for";
    DialogSeam::instance().reset();
}

std::unique_ptr<TForm1> MakeForm(const QStringList& arguments) {
    StartOptions options;
    options.arguments = arguments;
    options.locale = LocaleSettings::englishUS();
    options.clock = std::make_shared<FixedClock>(QDateTime(QDate(2024, 3, 15), QTime(10, 30)));
    return std::make_unique<TForm1>(options);
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (condition()) return true;
        QTest::qWait(20);
    }
    return condition();
}

void FormTest::SetUp() {
    DialogSeam::instance().reset();
    form_ = MakeForm();
    form_->show();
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
    ASSERT_TRUE(WaitUntil([&] { return bar.hasFocus(); }));
    QTest::keyClick(&bar, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&bar, text);
    QTest::keyClick(&bar, Qt::Key_Return);
}

void FormTest::trigger(const char* actionName) {
    QAction* action = form_->Action(QString::fromLatin1(actionName));
    ASSERT_NE(action, nullptr) << actionName;
    ASSERT_TRUE(action->isEnabled()) << actionName;
    action->trigger();
}

}  // namespace tabulon::test
