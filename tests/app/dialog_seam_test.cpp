/*
 * Checks DialogSeam, the one process-wide object through which the program's dialogs are answered:
 * from an answer file, from a list of answers or from a responder callback, with each dialog
 * written to a log file when one is set. The fixture resets the shared instance before and after
 * every test, so answers and responders of one test never reach the next. Its ask() sends a
 * request carrying only a kind, together with a real-dialog callback that counts its calls and a
 * fallback result, so a test can show that no real dialog opened. The message-dialog helpers are
 * checked for the requests they build and for how they map replies to results.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include "app/message_dialogs.h"
#include "widgets/dialog_seam.h"

namespace tabulon {
namespace {

class DialogSeamTest : public ::testing::Test {
protected:
    void SetUp() override { DialogSeam::instance().reset(); }
    void TearDown() override { DialogSeam::instance().reset(); }

    // fallback is the result the seam gives when its answers do not fit this request, as the steps
    // below expect.
    DialogReply ask(const QString& kind, ModalResult fallback) {
        DialogRequest request;
        request.kind = kind;
        return DialogSeam::instance().ask(
            request, [&] { ++realDialogs; return DialogReply{ModalResult::Ok, {}}; }, fallback);
    }

    QStringList readLog(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    int realDialogs = 0;
};

TEST_F(DialogSeamTest, AnswerFileIsUsedInOrderAndNeverWaits) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("answers.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    // Blank lines and '#' lines hold no answer, so the first request gets yes. A line may name a
    // kind before a colon, and a result word may be followed by a value that keeps its spaces.
    QTextStream(&file) << "# answers for one run\n"
                          "yes\n"
                          "\n"
                          "AskYesNoCancel: Cancel\n"
                          "OK /tmp/My Budget.xls\n"
                          "AskYesNo: Yes\n"
                          "maybe\n";
    file.close();
    ASSERT_TRUE(DialogSeam::instance().setAnswerFile(path));

    struct Step {
        const char* kind;
        ModalResult fallback;
        ModalResult result;
        const char* value;
    };
    // Each request takes the next answer even when it does not fit. Step 4 uses up the AskYesNo
    // line and gets its fallback, step 5 uses up maybe, and step 6 finds none left.
    const Step steps[] = {
        {"AskYesNo", ModalResult::No, ModalResult::Yes, ""},
        {"AskYesNoCancel", ModalResult::Cancel, ModalResult::Cancel, ""},
        {"OpenFile", ModalResult::Cancel, ModalResult::Ok, "/tmp/My Budget.xls"},
        {"AskYesNoCancel", ModalResult::Cancel, ModalResult::Cancel, ""},  // meant for another kind: default
        {"ShowMessageBox", ModalResult::Ok, ModalResult::Ok, ""},          // not an answer word: default
        {"AskTwoChoices", ModalResult::None, ModalResult::None, ""},       // no answers left: default
    };
    for (const Step& s : steps) {
        const DialogReply reply = ask(QString::fromLatin1(s.kind), s.fallback);
        EXPECT_EQ(reply.result, s.result) << s.kind;
        EXPECT_EQ(reply.value, QString::fromUtf8(s.value)) << s.kind;
    }
    // Even when out of answers, the answer file gives fallbacks and the real-dialog callback is
    // never called.
    EXPECT_EQ(realDialogs, 0);
    EXPECT_FALSE(DialogSeam::instance().setAnswerFile(dir.filePath(QStringLiteral("missing.txt"))));
}

TEST_F(DialogSeamTest, LogRecordsEveryDialogOnOneLine) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("dialogs.log"));
    // Each log line holds kind, caption, title, text, result and value, separated by tabs and
    // ending with a tab. Tabs, carriage returns and backslashes inside them are written escaped,
    // so one record stays on one line.
    DialogSeam::instance().setLogFile(log);
    DialogSeam::instance().setAnswers({QStringLiteral("No")});
    EXPECT_FALSE(AskYesNo(QStringLiteral("Title\r\rwith\ttab"), QStringLiteral("back\\slash")));
    ShowInformation(QStringLiteral("File not found."), QStringLiteral("/tmp/x.xls"));
    const QStringList lines = readLog(log);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("AskYesNo\tVerify\tTitle\\r\\rwith\\ttab\tback\\\\slash\tNo\t"));
    // ShowInformation came after the single answer was used, and its result is logged as !OK.
    EXPECT_EQ(lines[1], QStringLiteral("ShowInformation\tInformation\tFile not found.\t/tmp/x.xls\t!OK\t"));
}

TEST_F(DialogSeamTest, MessageDialogsAskWithTheirCaptionsAndMapAnswers) {
    std::vector<DialogRequest> asked;
    ModalResult answer = ModalResult::None;
    DialogSeam::instance().setResponder([&](const DialogRequest& request) {
        asked.push_back(request);
        return DialogReply{answer, {}};
    });
    // A responder wins over an answer file.
    DialogSeam::instance().setAnswers({QStringLiteral("No")});

    answer = ModalResult::Yes;
    EXPECT_TRUE(AskYesNo(QStringLiteral("Sure?")));
    answer = ModalResult::None;
    // A reply of None makes AskYesNo return false, as No would.
    EXPECT_FALSE(AskYesNo(QStringLiteral("Sure?"), {}, true, true));
    EXPECT_EQ(AskYesNoCancel(QStringLiteral("Save?")), ModalResult::Cancel);  // closing counts as Cancel
    answer = ModalResult::No;
    EXPECT_EQ(AskYesNoCancel(QStringLiteral("Save?")), ModalResult::No);
    // AskTwoChoices takes the caption, a title, the text and the two button labels. An answer of
    // No gives No, while Cancel (below) gives None.
    EXPECT_EQ(AskTwoChoices(QStringLiteral("Tabulon"), QStringLiteral("Test formulas"), QStringLiteral("Which?"),
                            QStringLiteral("All sheets"), QStringLiteral("Current sheet")),
              ModalResult::No);
    answer = ModalResult::Cancel;
    EXPECT_EQ(AskTwoChoices(QStringLiteral("C"), QStringLiteral("T"), {}, QStringLiteral("A"), QStringLiteral("B")),
              ModalResult::None);
    ShowMessageBox(QStringLiteral("Done"));
    ShowMessageBox(QStringLiteral("Done"), QStringLiteral("more"), QStringLiteral("Own caption"));
    ShowInformation(QStringLiteral("Note"));

    // Nine requests in call order: 0-1 AskYesNo, 2-3 AskYesNoCancel, 4-5 AskTwoChoices, 6-7
    // ShowMessageBox, 8 ShowInformation.
    ASSERT_EQ(asked.size(), 9u);
    EXPECT_EQ(asked[0].caption, QStringLiteral("Verify"));
    EXPECT_EQ(asked[0].buttons, (QStringList{"Yes", "No"}));
    EXPECT_EQ(asked[2].kind, QStringLiteral("AskYesNoCancel"));
    EXPECT_EQ(asked[2].buttons, (QStringList{"Yes", "No", "Cancel"}));
    EXPECT_EQ(asked[4].caption, QStringLiteral("Tabulon"));
    EXPECT_EQ(asked[4].buttons, (QStringList{"All sheets", "Current sheet"}));
    EXPECT_EQ(asked[4].text, QStringLiteral("Which?"));
    EXPECT_EQ(asked[6].caption, QStringLiteral("Tabulon"));  // the application's title when no caption is given
    EXPECT_EQ(asked[6].text, QString());
    EXPECT_EQ(asked[7].caption, QStringLiteral("Own caption"));
    EXPECT_EQ(asked[8].caption, QStringLiteral("Information"));
}

// Names are matched regardless of case, and a word that is not a result name gives an empty
// optional.
TEST(ModalResultNames, RoundTripInAnyCase) {
    for (ModalResult r : {ModalResult::None, ModalResult::Ok, ModalResult::Cancel, ModalResult::Yes, ModalResult::No}) {
        EXPECT_EQ(ModalResultFromName(ModalResultName(r).toUpper()), r);
    }
    EXPECT_FALSE(ModalResultFromName(u"Okay").has_value());
}

}  // namespace
}  // namespace tabulon
