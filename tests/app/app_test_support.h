#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>

#include "app/mainform.h"
#include "widgets/dialog_seam.h"

// Test failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace tabulon::test {

// Answers the program's dialogs in order and keeps what they asked. A dialog that finds
// no answer left fails the test and is closed.
class ScriptedDialogs {
public:
    explicit ScriptedDialogs(std::vector<ModalResult> answers = {});
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void add(ModalResult answer) { answers_.push_back(answer); }
    const std::vector<DialogRequest>& requests() const { return requests_; }

private:
    std::deque<ModalResult> answers_;
    std::vector<DialogRequest> requests_;
};

// A main window, shown on the offscreen screen, in the English (US) locale with a fixed clock.
class FormTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TForm1& form() { return *form_; }
    GridView& view();
    TAdvSpreadGrid& grid();
    // The text a cell shows.
    QString shown(int col, int row);
    void clickCell(int col, int row, Qt::KeyboardModifiers modifiers = {});
    // Clicks the cell, selects what the formula bar holds with Ctrl+A, types the text over it and
    // presses Enter, as a user does.
    void enterInFormulaBar(int col, int row, const QString& text);
    void trigger(const char* actionName);
    // Chooses an item of the menu bar with the mouse: the menu's caption, then the item's, through
    // any submenus between them.
    void chooseMenu(const QStringList& path);

    std::unique_ptr<TForm1> form_;
};

std::unique_ptr<TForm1> MakeForm(const QStringList& arguments = {});
std::unique_ptr<TForm1> MakeForm(const LocaleSettings& locale);

// Painted text: dark or red pixels.
bool IsDark(QColor c);
bool IsRed(QColor c);
// The first and last x of an area of a picture that hold text ({-1, -1} when none does).
std::pair<int, int> InkColumns(const QImage& image, const QRect& area);
// Waits (running events) until the condition holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 3000);

}  // namespace tabulon::test
