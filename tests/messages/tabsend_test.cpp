// tabsend: its argument checks, how it finds the window, and the real program's reports and exit
// status against a receiver that answers like the window.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "messages_test_support.h"
#include "platform/messages/cell_message.h"
#include "platform/messages/message_receiver.h"
#include "platform/messages/window_messages.h"
#include "sender/tabsend.h"

namespace tabulon::sender {
namespace {

using messages::MessageReceiver;
using messages::WindowEntry;
using test::CallWhileAnswering;

// IsDigits accepts one or more ASCII digits and nothing else. Signs, spaces on either side, a
// decimal point and a non-ASCII byte sequence all fail. Leading zeros and numbers too large for an
// int still pass; their range is judged later, as the 99999999999 case below shows.
TEST(Tabsend, IsDigitsTakesDecimalDigitsOnly) {
    const struct {
        const char* text;
        bool digits;
    } cases[] = {{"0", true}, {"123", true}, {"00099999999999", true}, {"", false}, {"-1", false},
                 {"1a", false}, {"+1", false}, {" 1", false}, {"1 ", false}, {"1.0", false}, {"\xD9\xA1", false}};
    for (const auto& c : cases) EXPECT_EQ(IsDigits(c.text), c.digits) << '"' << c.text << '"';
}

// The search walks the list in order and compares without regard to case, so the first match wins
// even when a later title fits better.
TEST(Tabsend, FindsTheFirstWindowWhoseTitleContainsTheTextInAnyCase) {
    const std::vector<WindowEntry> windows = {{"a", "Tabulon"}, {"b", "TABULON - /tmp/x.xls"}, {"c", "tabulon - y"}};
    // a lacks the " - " part, so b matches even though it is all capitals.
    EXPECT_EQ(FindWindowByTitle(windows, "Tabulon - ")->socketPath, "b");
    EXPECT_EQ(FindWindowByTitle(windows, "tabulon")->socketPath, "a");
    EXPECT_FALSE(FindWindowByTitle(windows, "Calculator"));
    EXPECT_FALSE(FindWindowByTitle({}, "Tabulon"));
    // Only the first 254 characters of a title are looked at.
    const std::vector<WindowEntry> long_ = {{"d", std::string(250, 'x') + "Tabulon"}};
    // The title is 257 characters long; its first 254 hold the 250 x and only Tab, so the text is
    // not found.
    EXPECT_FALSE(FindWindowByTitle(long_, "Tabulon"));
}

// Each case compares the message exactly, so it also shows which check decides. A wrong count of
// arguments gives the usage text, and a column or row that is not digits gets its own text. Digits
// past the int range get the error text, for example 2147483648, one more than the largest 32-bit
// int.
TEST(Tabsend, WrongArgumentsAreReportedBeforeAnyWindowIsLookedFor) {
    using Args = std::vector<std::string>;
    const struct {
        Args arguments;
        const char* message;
    } cases[] = {
        {{}, kUsageText},
        {{"1", "1"}, kUsageText},
        {{"1", "1", "x", "Sheet1", "more"}, kUsageText},
        {{"-1", "1", "x"}, kColumnText},
        {{"1a", "1", "x"}, kColumnText},
        {{"", "1", "x"}, kColumnText},
        {{"1", "x", "y"}, kRowText},
        {{"1", "", "y"}, kRowText},
        {{"99999999999", "1", "x"}, kErrorText},
        {{"1", "2147483648", "x"}, kErrorText},
    };
    for (const auto& c : cases) {
        // No folder: had these reached the windows, the outcome would be another.
        EXPECT_EQ(RunTabsend(c.arguments, "", "no folder").message, c.message) << c.arguments.size();
    }
}

// Each window() call starts a MessageReceiver in the fixture's private folder. The receiver gives
// its title and records in received every cell block it takes, together with its own title.
class TabsendToReceiver : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(messages::EnsurePrivateFolder(folder.path(), nullptr)); }
    // A window that answers `answer`, or without it the fixture's `reply` of the moment.
    MessageReceiver& window(const std::string& title, std::optional<std::int64_t> answer = {}) {
        MessageReceiver::Handlers handlers;
        handlers.title = [title] { return title; };
        // answer is captured by value, but reply is read through this at each call, so a test can
        // change reply between sends without making a new window.
        handlers.copyData = [this, title, answer](std::uint64_t data, std::string_view block) {
            received.push_back({title, data, std::string(block)});
            return answer.value_or(reply);
        };
        // Receivers are held by unique_ptr, so the returned reference stays valid when later calls
        // grow the vector.
        windows.push_back(std::make_unique<MessageReceiver>(folder.path(), handlers));
        return *windows.back();
    }
    SendOutcome send(const std::vector<std::string>& arguments) {
        // RunTabsend waits for replies that only this thread's event loop produces. Running it on
        // another thread while this thread processes events keeps the two from blocking each
        // other. Its timeout is 3000 ms.
        return CallWhileAnswering([&] { return RunTabsend(arguments, folder.path(), {}, 3000); });
    }

    struct Received {
        std::string title;
        std::uint64_t data;
        std::string block;
    };
    test::MessageFolderFixture folder;
    std::vector<std::unique_ptr<MessageReceiver>> windows;
    std::vector<Received> received;
    std::int64_t reply = 0;
};

// Both titles contain Tabulon, yet the one with the " - " part is chosen even though it was made
// second, and the plain window receives nothing.
TEST_F(TabsendToReceiver, SendsTheCellBlockToTheDocumentWindowFirst) {
    window("Tabulon");
    window("Tabulon - /tmp/book.xls");
    const SendOutcome outcome = send({"2", "3", "=A1*2", "Sheet2"});
    EXPECT_TRUE(outcome.ok()) << outcome.message;
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].title, "Tabulon - /tmp/book.xls");
    EXPECT_EQ(received[0].data, messages::RegisterWindowMessage("MyCopyDataUniqueID26422"));
    EXPECT_EQ(received[0].block, *messages::PackCellMessage(2, 3, u"=A1*2", "Sheet2"));
}

// With no title holding " - ", the window whose title contains tabulon in any case is used. A
// missing sheet argument is packed as an empty name.
TEST_F(TabsendToReceiver, WithoutADocumentWindowTheUntitledOneIsTaken) {
    window("Another program");
    window("tabulon");
    EXPECT_TRUE(send({"1", "1", "hello"}).ok());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].title, "tabulon");
    EXPECT_EQ(received[0].block, *messages::PackCellMessage(1, 1, u"hello", ""));
}

// No window, and a window with a foreign title only, both give kNotFoundText. A nonzero answer, 3
// here, gives kFailedText. Only the last two sends reach a window, hence two received blocks.
TEST_F(TabsendToReceiver, NoWindowAndARefusalAreReported) {
    EXPECT_EQ(send({"1", "1", "x"}).message, kNotFoundText);
    window("Another program");
    EXPECT_EQ(send({"1", "1", "x"}).message, kNotFoundText);
    window("Tabulon", 3);
    EXPECT_EQ(send({"1", "1", "x"}).message, kFailedText);
    // A column of 0 passes the digit test and is sent; the window decides.
    EXPECT_EQ(send({"0", "0", "x"}).message, kFailedText);
    EXPECT_EQ(received.size(), 2u);
}

// ---- the program ------------------------------------------------------------------------------

struct ProgramRun {
    // Stays -1 when the program does not start or does not exit normally.
    int exitCode = -1;
    QString standardError;
};

// Runs the built tabsend program against the given runtime folder, with its dialogs logged to
// dialogLog. DISPLAY and WAYLAND_DISPLAY are removed so the child has no display to open, and leak
// detection is turned off for it.
ProgramRun runTabsend(const QStringList& arguments, const std::string& runtimeDir, const QString& dialogLog) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtimeDir));
    environment.insert(QStringLiteral("TABULON_DIALOG_LOG"), dialogLog);
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TABSEND_PROGRAM), arguments);
    if (!process.waitForStarted(10000)) return {};
    // The window's side answers on this thread meanwhile.
    while (process.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        process.waitForFinished(5);
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

// Every failure exits with 1, names its message on standard error and adds one log line. The line
// holds, tab-separated: ShowMessageBox, the dialog title, the message, its detail, !OK and an
// empty last field. The log is compared whole, so each run must add exactly one line.
TEST_F(TabsendToReceiver, TheProgramExitsWithOneAfterReportingAndWithZeroWhenTheCellWasWritten) {
    const QString log = QString::fromStdString(folder.path()) + QStringLiteral(".log");
    // The program makes its own folder under XDG_RUNTIME_DIR, as the window does.
    const std::string runtime = folder.dir.path().toStdString();
    const struct {
        QStringList arguments;
        const char* message;
        const char* detail;
    } failures[] = {
        {{QStringLiteral("1"), QStringLiteral("1")}, kUsageText, ""},
        {{QStringLiteral("1a"), QStringLiteral("1"), QStringLiteral("x")}, kColumnText, ""},
        {{QStringLiteral("1"), QStringLiteral("-1"), QStringLiteral("x")}, kRowText, ""},
        {{QStringLiteral("99999999999"), QStringLiteral("1"), QStringLiteral("x")}, kErrorText,
         "The column is too large."},
        {{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("x")}, kNotFoundText, ""},
    };
    QStringList expectedLog;
    for (const auto& c : failures) {
        const ProgramRun run = runTabsend(c.arguments, runtime, log);
        EXPECT_EQ(run.exitCode, 1) << c.message;
        EXPECT_TRUE(run.standardError.contains(QString::fromUtf8(c.message))) << run.standardError.toStdString();
        expectedLog << QStringLiteral("ShowMessageBox\tTabulon Message Sender\t%1\t%2\t!OK\t")
                           .arg(QString::fromUtf8(c.message), QString::fromUtf8(c.detail));
    }
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), (expectedLog.join(u'\n') + u'\n').toStdString());

    window("Tabulon");
    // The UTF-8 argument café must arrive as the UTF-16 text that PackCellMessage makes of it.
    // Success writes nothing to standard error.
    ProgramRun run = runTabsend({QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("caf\u00E9")}, runtime, log);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_TRUE(run.standardError.isEmpty());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].block, *messages::PackCellMessage(4, 5, u"caf\u00E9", ""));

    // The title with " - " now wins over the plain Tabulon window, and it answers 1, so the run
    // fails.
    window("Tabulon - refusing", 1);
    run = runTabsend({QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("x")}, runtime, log);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.standardError.contains(QString::fromUtf8(kFailedText)));
}

// The window's answer is switched per case through reply. Standard error then holds exactly two
// lines: the failure text, then the reason, which is also the dialog's detail. A read-only cell is
// named by column letters: 2 and 3 give B3, 27 gives AA, and 702 (26 + 26·26) gives ZZ. Column
// 703, or a row past 1048576, is outside, and both are named when both are. An unknown answer, 77,
// is shown in parentheses.
TEST_F(TabsendToReceiver, EachRefusalOfTheWindowIsReportedWithItsReason) {
    using messages::CellMessageReply;
    const QString log = QString::fromStdString(folder.path()) + QStringLiteral(".log");
    const std::string runtime = folder.dir.path().toStdString();
    window("Tabulon");
    const struct {
        std::int64_t reply;
        QStringList arguments;
        const char* reason;
    } cases[] = {
        {std::int64_t(CellMessageReply::BadBlock), {"1", "1", "x"}, "The window could not read the message."},
        {std::int64_t(CellMessageReply::NotNow), {"1", "1", "x"},
         "The window is opening or saving a file; send the text again when it is done."},
        {std::int64_t(CellMessageReply::ReadOnly), {"2", "3", "x"}, "Cell B3 is read-only."},
        {std::int64_t(CellMessageReply::ReadOnly), {"27", "10", "x", "Sheet2"}, "Cell AA10 is read-only."},
        {std::int64_t(CellMessageReply::ReadOnly), {"702", "1048576", "x"}, "Cell ZZ1048576 is read-only."},
        {std::int64_t(CellMessageReply::OutsideSheet), {"703", "1", "x"}, "Column 703 is past the last column, ZZ."},
        {std::int64_t(CellMessageReply::OutsideSheet), {"1", "1048577", "x"},
         "Row 1048577 is past the last row, 1048576."},
        {std::int64_t(CellMessageReply::OutsideSheet), {"2147483647", "2147483647", "x"},
         "Column 2147483647 is past the last column, ZZ. Row 2147483647 is past the last row, 1048576."},
        {std::int64_t(CellMessageReply::NoSheet), {"1", "1", "x"},
         "The window has no sheet: open or start a document first."},
        {messages::kHandlerFailedReply, {"1", "1", "x"}, "The window failed while writing the cell."},
        {77, {"1", "1", "x"}, "The window refused the message (77)."},
    };
    QStringList expectedLog;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        reply = c.reply;
        const ProgramRun run = runTabsend(c.arguments, runtime, log);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.standardError.toStdString(),
                  std::string("tabsend: ") + kFailedText + "\ntabsend: " + c.reason + "\n");
        expectedLog << QStringLiteral("ShowMessageBox\tTabulon Message Sender\t%1\t%2\t!OK\t")
                           .arg(QString::fromUtf8(kFailedText), QString::fromUtf8(c.reason));
    }
    EXPECT_EQ(received.size(), std::size(cases));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), (expectedLog.join(u'\n') + u'\n').toStdString());
}

}  // namespace
}  // namespace tabulon::sender
