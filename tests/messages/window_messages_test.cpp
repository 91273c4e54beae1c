// The messages between the programs: the cell block byte by byte, the checks of a received block,
// and the socket transport with its listing, refusals and stale sockets.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "messages_test_support.h"
#include "platform/messages/cell_message.h"
#include "platform/messages/message_receiver.h"
#include "platform/messages/window_messages.h"

namespace tabulon::messages {
namespace {

using test::CallWhileAnswering;

// Returns the four bytes of v, lowest first; le32(6) is 06 00 00 00. The tests use it to write and
// compare the 32-bit fields of blocks and headers.
std::string le32(std::uint32_t v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
}

// ---- the cell block ---------------------------------------------------------------------------------

TEST(CellMessageBlock, HasTheFixedLayoutByteByByte) {
    // The fields run as follows: column at 0, row at 4, the sheet argument's length at 8, and one
    // byte of stored name length at 12. Then come 100 name bytes from 13, 3 zero bytes up to 116,
    // the text length at 116 and the text from 120. 98 bytes follow the text.
    const std::optional<std::string> block = PackCellMessage(2, 3, u"=A1*2", "Sheet2");
    ASSERT_TRUE(block);
    std::string expected;
    expected += std::string("\x02\x00\x00\x00", 4);          // column
    expected += std::string("\x03\x00\x00\x00", 4);          // row
    expected += std::string("\x06\x00\x00\x00", 4);          // length of the sheet argument
    expected += '\x06';                                      // stored sheet-name bytes
    expected += "Sheet2";
    expected += std::string(100 - 6 + 3, '\0');              // rest of the name and the alignment
    expected += std::string("\x05\x00\x00\x00", 4);          // text length
    expected += std::string("=\0A\0001\0*\0002\0", 10);      // UTF-16LE text
    expected += std::string(98, '\0');                       // the trailing bytes
    // The text length counts UTF-16 units, 5 here, and each unit takes two bytes, so the block is
    // 218 + 10 = 228 bytes.
    ASSERT_EQ(block->size(), 218u + 2 * 5);
    EXPECT_EQ(*block, expected);
}

// The argument length counts the UTF-16 units of the whole name, while the stored bytes stop at
// 100 and never split a character. 99 a plus é is 101 bytes, so 99 are kept. 98 a plus a four-byte
// character is 102 bytes, so 98 are kept, though the character's two units still count. Sixty é
// make 120 bytes and store 100, fifty whole characters.
TEST(CellMessageBlock, SheetNamesAreCutToWholeCharactersOfOneHundredBytes) {
    const std::string eAcute = "\xC3\xA9";  // two bytes, one code unit
    const std::string clef = "\xF0\x9D\x84\x9E";  // four bytes, two code units
    struct Case {
        std::string name;
        std::size_t storedBytes;
        std::uint32_t argumentUnits;
    } cases[] = {
        {"", 0, 0},
        {std::string(100, 'a'), 100, 100},
        {std::string(150, 'a'), 100, 150},
        {std::string(300, 'b'), 100, 300},
        {[&] { std::string s; for (int i = 0; i < 60; ++i) s += eAcute; return s; }(), 100, 60},
        {std::string(99, 'a') + eAcute, 99, 100},
        {std::string(98, 'a') + clef, 98, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        const std::optional<std::string> block = PackCellMessage(1, 1, u"x", c.name);
        ASSERT_TRUE(block);
        EXPECT_EQ(block->substr(kCellMessageSheetArgumentOffset, 4), le32(c.argumentUnits));
        EXPECT_EQ(std::size_t(std::uint8_t((*block)[kCellMessageSheetLengthOffset])), c.storedBytes);
        EXPECT_EQ(block->substr(kCellMessageSheetOffset, c.storedBytes), c.name.substr(0, c.storedBytes));
        // Zeros follow the stored name up to the end of the 100 name bytes and the 3 alignment
        // bytes.
        EXPECT_EQ(block->substr(kCellMessageSheetOffset + c.storedBytes, 103 - c.storedBytes),
                  std::string(103 - c.storedBytes, '\0'));
    }
}

// Exactly kMaxCellMessageText UTF-16 units still pack; one more gives no block at all rather than
// a cut text.
TEST(CellMessageBlock, ATextOverTheLimitIsNotPacked) {
    EXPECT_FALSE(PackCellMessage(1, 1, std::u16string(std::size_t(kMaxCellMessageText) + 1, u'x'), ""));
    EXPECT_TRUE(PackCellMessage(1, 1, std::u16string(std::size_t(kMaxCellMessageText), u'x'), ""));
}

// Valid UTF-8 maps to UTF-16, and a four-byte sequence maps to a surrogate pair. Each byte that
// cannot begin or finish a valid sequence becomes one U+FFFD. So the overlong form gives two and
// the surrogate written as UTF-8 gives three.
TEST(CellMessageBlock, Utf8ArgumentsBecomeUtf16WithReplacementsForBadBytes) {
    const struct {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"hello", u"hello"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xF0\x9D\x84\x9E", u"\U0001D11E"},
        {"a\xFF" "b", u"a\uFFFDb"},
        {"\xC3", u"\uFFFD"},                  // cut sequence
        {"\xC0\xAF", u"\uFFFD\uFFFD"},        // overlong form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate written as UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
}

// Packing and then reading gives every field back, including the argument length 6 for Sheet2 and
// a non-ASCII character in the text.
TEST(CellMessageBlock, AReadBlockGivesBackWhatWasPacked) {
    const std::optional<std::string> block = PackCellMessage(20, 150, u"=SUM(A1:A3) \u20AC", "Sheet2");
    ASSERT_TRUE(block);
    std::string error;
    const std::optional<CellMessage> message = ReadCellMessage(*block, &error);
    ASSERT_TRUE(message) << error;
    EXPECT_EQ(message->col, 20);
    EXPECT_EQ(message->row, 150);
    EXPECT_EQ(message->sheetArgumentLength, 6);
    EXPECT_EQ(message->sheetName, "Sheet2");
    EXPECT_EQ(message->text, u"=SUM(A1:A3) \u20AC");
}

// Each helper makes a zero-filled block and sets one field: the text length at its offset, or the
// stored sheet-name length byte in a block of 218 bytes.
TEST(CellMessageBlock, BadBlocksAreRefusedBeforeAnythingIsRead) {
    auto withTextLength = [](std::int32_t length, std::size_t size) {
        std::string block(size, '\0');
        block.replace(kCellMessageTextLengthOffset, 4, le32(std::uint32_t(length)));
        return block;
    };
    auto withSheetLength = [](std::uint8_t length) {
        std::string block(218, '\0');
        block[kCellMessageSheetLengthOffset] = char(length);
        return block;
    };
    // A 119-byte block lacks the 120 bytes that come before the text. In 218 bytes, 98 remain
    // after the text offset, so 49 units fit and 50, needing 100 bytes, do not. 0x7FFFFFFF units
    // need more bytes than 32 bits can count, and negative lengths must not pass as large ones. A
    // stored name over 100 bytes cannot fit its field.
    const struct {
        const char* what;
        std::string block;
    } cases[] = {
        {"empty", std::string()},
        {"shorter than the fixed part", std::string(119, '\0')},
        {"negative text length", withTextLength(-1, 218)},
        {"most negative text length", withTextLength(INT32_MIN, 218)},
        {"text length past the block", withTextLength(50, 218)},
        {"text length whose bytes overflow 32 bits", withTextLength(0x7FFFFFFF, 218)},
        {"text length over the limit", withTextLength(kMaxCellMessageText + 1, 218)},
        {"sheet name of 101 bytes", withSheetLength(101)},
        {"sheet name of 255 bytes", withSheetLength(255)},
        {"block over the limit", std::string(std::size_t(kMaxBlockBytes) + 1, '\0')},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadCellMessage(c.block, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // The smallest blocks that hold what they announce are read.
    EXPECT_TRUE(ReadCellMessage(withTextLength(0, 120)));
    EXPECT_TRUE(ReadCellMessage(withTextLength(49, 218)));
    EXPECT_TRUE(ReadCellMessage(withSheetLength(100)));
}

// ---- names, headers and the folder ----------------------------------------------------------------------

TEST(WindowMessageNames, AreTheSameNumberInEveryProcessAndDifferByName) {
    // The number for kCopyDataMessageName equals the one for the literal name and differs from the
    // activate message's. Both lie between 0xC000 and 0xFFFF.
    const std::uint32_t copyData = RegisterWindowMessage(kCopyDataMessageName);
    const std::uint32_t activate = RegisterWindowMessage(kActivateMessageName);
    EXPECT_EQ(copyData, RegisterWindowMessage("MyCopyDataUniqueID26422"));
    EXPECT_NE(copyData, activate);
    for (std::uint32_t n : {copyData, activate}) {
        EXPECT_GE(n, 0xC000u);
        EXPECT_LE(n, 0xFFFFu);
    }
}

// The kind is the first byte, and 9 and 0 are not known kinds. kMaxBlockBytes is the largest
// length accepted, and a 15-byte prefix of a header is not decoded.
TEST(WindowMessageHeaders, UnknownKindsAndOversizedBlocksAreRefused) {
    const std::string good = EncodeRequestHeader({RequestKind::CopyData, 12, 0xC123});
    ASSERT_EQ(good.size(), kRequestHeaderBytes);
    const std::optional<RequestHeader> decoded = DecodeRequestHeader(good);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kind, RequestKind::CopyData);
    EXPECT_EQ(decoded->length, 12u);
    EXPECT_EQ(decoded->data, 0xC123u);
    std::string unknown = good;
    unknown[0] = 9;
    EXPECT_FALSE(DecodeRequestHeader(unknown));
    unknown[0] = 0;
    EXPECT_FALSE(DecodeRequestHeader(unknown));
    EXPECT_FALSE(DecodeRequestHeader(EncodeRequestHeader({RequestKind::CopyData, kMaxBlockBytes + 1, 0})));
    EXPECT_TRUE(DecodeRequestHeader(EncodeRequestHeader({RequestKind::CopyData, kMaxBlockBytes, 0})));
    EXPECT_FALSE(DecodeRequestHeader(good.substr(0, 15)));
}

// The folder must be a real directory that only its owner may enter. A directory with mode 0755, a
// plain file and a symlink to a private folder are all refused.
TEST(MessageFolder, IsMadePrivateAndRefusedWhenOthersMayEnter) {
    QTemporaryDir base;
    const std::string made = base.path().toStdString() + "/made";
    std::string error;
    ASSERT_TRUE(EnsurePrivateFolder(made, &error)) << error;
    struct stat info;
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The chmod after mkdir sets 0755 whatever the umask removed.
    const std::string open = base.path().toStdString() + "/open";
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    ::chmod(open.c_str(), 0755);
    EXPECT_FALSE(EnsurePrivateFolder(open, &error));
    EXPECT_NE(error.find("others may enter"), std::string::npos) << error;

    const std::string file = base.path().toStdString() + "/file";
    std::ofstream(file) << "x";
    EXPECT_FALSE(EnsurePrivateFolder(file, &error));

    const std::string link = base.path().toStdString() + "/link";
    ASSERT_EQ(::symlink(made.c_str(), link.c_str()), 0);
    EXPECT_FALSE(EnsurePrivateFolder(link, &error)) << "a link to a private folder is not the folder";
}

// ---- the transport -------------------------------------------------------------------------------------

class Transport : public ::testing::Test {
protected:
    // Each receiver records the data number and block of every copy-data request in calls, answers
    // with the current reply and counts activations. It is checked to be listening before it is
    // returned.
    MessageReceiver& receiver(const std::string& title = "Tabulon") {
        MessageReceiver::Handlers handlers;
        handlers.title = [title] { return title; };
        handlers.copyData = [this](std::uint64_t data, std::string_view block) {
            calls.push_back({data, std::string(block)});
            return reply;
        };
        handlers.activate = [this] { ++activations; };
        receivers.push_back(std::make_unique<MessageReceiver>(folder.path(), handlers));
        EXPECT_TRUE(receivers.back()->Listening()) << receivers.back()->Error();
        return *receivers.back();
    }
    // Receivers need the folder to exist and be private first.
    void SetUp() override { ASSERT_TRUE(EnsurePrivateFolder(folder.path(), nullptr)); }

    test::MessageFolderFixture folder;
    std::vector<std::unique_ptr<MessageReceiver>> receivers;
    std::vector<std::pair<std::uint64_t, std::string>> calls;
    std::int64_t reply = 0;
    int activations = 0;
};

// Here the listing gives the windows in the order they were made, each with its socket path and
// title.
TEST_F(Transport, ListsWindowsByTitleAndDeliversBlocksWithTheirReplies) {
    MessageReceiver& first = receiver("Tabulon");
    MessageReceiver& second = receiver("Tabulon - /home/a/book.xls");
    const auto windows = CallWhileAnswering([&] { return ListWindows(folder.path(), 3000); });
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].socketPath, first.SocketPath());
    EXPECT_EQ(windows[0].title, "Tabulon");
    EXPECT_EQ(windows[1].socketPath, second.SocketPath());
    EXPECT_EQ(windows[1].title, "Tabulon - /home/a/book.xls");

    // The handler's reply, 7, comes back to the sender, and the window receives the data number
    // and block as they were sent.
    reply = 7;
    const std::string block = "block \0 with a zero" + std::string(1000, 'z');
    const auto result = CallWhileAnswering([&] { return SendCopyData(second.SocketPath(), 0xC0DE, block, 3000); });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 7);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, 0xC0DEu);
    EXPECT_EQ(calls[0].second, block);

    // ActivateWindow succeeds and runs the activate handler exactly once.
    EXPECT_TRUE(CallWhileAnswering([&] { return ActivateWindow(first.SocketPath(), 3000); }));
    EXPECT_EQ(activations, 1);
}

// An exception from the handler still yields a nonzero reply, and the receiver keeps answering
// later requests.
TEST_F(Transport, AHandlerThatThrowsAnswersAFailureAndTheWindowGoesOn) {
    MessageReceiver::Handlers handlers;
    handlers.copyData = [](std::uint64_t, std::string_view) -> std::int64_t { throw std::bad_alloc(); };
    MessageReceiver window(folder.path(), handlers);
    const auto result = CallWhileAnswering([&] { return SendCopyData(window.SocketPath(), 1, "x", 3000); });
    ASSERT_TRUE(result);
    EXPECT_NE(*result, 0);
    EXPECT_TRUE(CallWhileAnswering([&] { return SendCopyData(window.SocketPath(), 1, "x", 3000); }));
}

// A block of exactly kMaxBlockBytes is delivered at its full length; the longer timeout gives it
// time to move.
TEST_F(Transport, ABlockOfFourMegabytesArrivesWhole) {
    MessageReceiver& window = receiver();
    const std::string block(kMaxBlockBytes, 'q');
    const auto result = CallWhileAnswering([&] { return SendCopyData(window.SocketPath(), 1, block, 10000); });
    ASSERT_TRUE(result);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].second.size(), block.size());
}

// PeerUidSource is asked for the user behind each connection. A user other than this process's
// effective one gets no answer at all. So the block is not delivered, the window is not listed and
// activation fails.
TEST_F(Transport, AnotherUserIsRefusedUnanswered) {
    MessageReceiver& window = receiver();
    window.PeerUidSource = [](int) { return std::optional<uid_t>(::geteuid() + 1); };
    const auto result = CallWhileAnswering([&] { return SendCopyData(window.SocketPath(), 1, "x", 3000); });
    EXPECT_FALSE(result);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(CallWhileAnswering([&] { return ListWindows(folder.path(), 3000); }).empty());
    EXPECT_FALSE(CallWhileAnswering([&] { return ActivateWindow(window.SocketPath(), 3000); }));
    EXPECT_EQ(activations, 0);
    // Nor is a peer whose user cannot be told.
    window.PeerUidSource = [](int) { return std::optional<uid_t>(); };
    EXPECT_FALSE(CallWhileAnswering([&] { return SendCopyData(window.SocketPath(), 1, "x", 3000); }));
    // The same user is answered.
    window.PeerUidSource = [](int) { return std::optional<uid_t>(::geteuid()); };
    // Only this request is answered, so calls holds one entry.
    EXPECT_TRUE(CallWhileAnswering([&] { return SendCopyData(window.SocketPath(), 1, "x", 3000); }));
    EXPECT_EQ(calls.size(), 1u);
}

// rawRequest sends only a header and waits up to 3 s for one byte. recv returns 0 when the window
// closed the connection without replying, -1 on timeout, and rawRequest returns -2 when the
// connect fails.
TEST_F(Transport, AnOversizedOrUnknownRequestClosesTheConnectionAndTheWindowAnswersTheNext) {
    MessageReceiver& window = receiver();
    auto rawRequest = [&](const std::string& header) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, window.SocketPath().c_str(), sizeof address.sun_path - 1);
        timeval timeout{3, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return ssize_t(-2);
        ::send(fd, header.data(), header.size(), MSG_NOSIGNAL);
        char byte;
        const ssize_t got = ::recv(fd, &byte, 1, 0);
        ::close(fd);
        return got;
    };
    std::string oversized = EncodeRequestHeader({RequestKind::CopyData, 0, 1});
    // The length field is the four bytes from offset 4; kMaxBlockBytes + 1 is one past the limit,
    // and kind 42 is unknown.
    oversized.replace(4, 4, le32(kMaxBlockBytes + 1));
    std::string unknown = EncodeRequestHeader({RequestKind::Title, 0, 0});
    unknown[0] = 42;
    for (const std::string& header : {oversized, unknown}) {
        EXPECT_EQ(CallWhileAnswering([&] { return rawRequest(header); }), 0) << "closed without a reply";
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(CallWhileAnswering([&] { return SendCopyData(window.SocketPath(), 1, "x", 3000); }));
}

// A connection to `socketPath` that sends nothing; -1 when it cannot be made.
int idleConnection(const std::string& socketPath) {
    // SOCK_CLOEXEC keeps the descriptor from passing into programs this process starts.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True once the window has closed its end of `fd` (nothing of a reply is expected on it).
bool closedByWindow(int fd) {
    char byte;
    // With MSG_DONTWAIT, an open connection with nothing to read returns -1 at once; only an
    // orderly close by the window returns 0.
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// Runs this thread's event loop until `done` holds, for at most ten seconds: long enough on a
// busy machine for what waits a fraction of that.
template <class Done>
bool answerUntil(Done done) {
    // Returns false when ten seconds pass first, so a receiver that never finishes fails the test
    // instead of hanging it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Forty connections that never send are held open, yet the window still answers a listing and a
// send.
TEST_F(Transport, ConnectionsThatSendNothingDoNotLockSendersOut) {
    MessageReceiver& window = receiver();
    std::vector<int> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(idleConnection(window.SocketPath()));
        ASSERT_GE(idle.back(), 0);
    }
    // One pass of the event loop lets the window take the idle connections before the real
    // requests arrive.
    QCoreApplication::processEvents();
    const auto windows = CallWhileAnswering([&] { return ListWindows(folder.path(), 3000); });
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].title, "Tabulon");
    const auto result = CallWhileAnswering([&] { return SendCopyData(window.SocketPath(), 1, "x", 3000); });
    EXPECT_TRUE(result);
    EXPECT_EQ(calls.size(), 1u);
    // The idle ones made room: the oldest first.
    EXPECT_TRUE(closedByWindow(idle.front()));
    for (int fd : idle) ::close(fd);
}

TEST_F(Transport, AnIdleOrTricklingConnectionIsClosedAfterTheTimeout) {
    MessageReceiver& window = receiver();
    // A RequestTimeout of 100 ms lets the window cut off both the silent connection and the
    // trickling one, whose request would take about ten seconds, well within the ten seconds
    // answerUntil allows.
    window.RequestTimeout = std::chrono::milliseconds(100);
    const int idle = idleConnection(window.SocketPath());
    ASSERT_GE(idle, 0);
    // A request of a header and a kilobyte, one byte every ten milliseconds: ten seconds in all.
    const std::string request = EncodeRequestHeader({RequestKind::CopyData, 1000, 1}) + std::string(1000, 'x');
    const int trickling = idleConnection(window.SocketPath());
    ASSERT_GE(trickling, 0);
    std::atomic<bool> cutOff{false};
    std::atomic<std::size_t> sent{0};
    std::thread writer([&] {
        for (char byte : request) {
            // Once the window has closed its end, send fails; MSG_NOSIGNAL turns that into an
            // error return instead of SIGPIPE.
            if (::send(trickling, &byte, 1, MSG_NOSIGNAL) != 1) {
                cutOff = true;
                return;
            }
            ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // The test waits for both outcomes: the idle connection reads as closed, and the writer has
    // been cut off.
    EXPECT_TRUE(answerUntil([&] { return closedByWindow(idle) && cutOff; }));
    writer.join();
    EXPECT_TRUE(cutOff);
    // Fewer bytes than the whole request went out, and the handler never ran.
    EXPECT_LT(sent, request.size());
    EXPECT_TRUE(calls.empty());
    ::close(idle);
    ::close(trickling);
    // The window answers the next sender as before.
    EXPECT_TRUE(CallWhileAnswering([&] { return SendCopyData(window.SocketPath(), 1, "x", 3000); }));
}

// The timeout covers waiting for a request, not the handler's work: a handler that runs 150 ms
// against a 50 ms timeout still has its reply, 5, delivered.
TEST_F(Transport, ARequestBeingAnsweredOutlastsTheTimeout) {
    MessageReceiver::Handlers handlers;
    handlers.copyData = [](std::uint64_t, std::string_view) -> std::int64_t {
        // The handler runs the event loop for three timeouts, as a window does behind a dialog.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
        while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return 5;
    };
    MessageReceiver window(folder.path(), handlers);
    window.RequestTimeout = std::chrono::milliseconds(50);
    const auto result = CallWhileAnswering([&] { return SendCopyData(window.SocketPath(), 1, "x", 5000); });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 5);
}

// The receiver answers only from this thread's event loop, so a direct call here gets no reply and
// fails after 200 ms, both for copy-data and for the title.
TEST_F(Transport, AWindowThatDoesNotAnswerInTimeCountsAsFailed) {
    MessageReceiver& window = receiver();
    // Nothing runs this thread's event loop while the call waits.
    EXPECT_FALSE(SendCopyData(window.SocketPath(), 1, "x", 200));
    EXPECT_FALSE(AskTitle(window.SocketPath(), 200));
}

// The socket file of a closed listener has no window behind it. After a listing that file is gone
// and only the live window is listed, while the file that is not a socket stays.
TEST_F(Transport, StaleSocketsAreRemovedAndOtherFilesLeftAlone) {
    const std::string stale = folder.path() + "/99999999-1.sock";
    const int fd = ListenOn(stale, nullptr);
    ASSERT_GE(fd, 0);
    ::close(fd);  // its program ended without removing it
    const std::string other = folder.path() + "/notes.txt";
    std::ofstream(other) << "x";
    MessageReceiver& window = receiver();
    const auto windows = CallWhileAnswering([&] { return ListWindows(folder.path(), 3000); });
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].socketPath, window.SocketPath());
    EXPECT_NE(::access(other.c_str(), F_OK), -1);
    EXPECT_EQ(::access(stale.c_str(), F_OK), -1);
}

// Destroying the receiver removes its socket file from the folder.
TEST_F(Transport, AReceiverRemovesItsSocketWhenItGoes) {
    const std::string path = receiver().SocketPath();
    EXPECT_EQ(::access(path.c_str(), F_OK), 0);
    receivers.clear();
    EXPECT_EQ(::access(path.c_str(), F_OK), -1);
}

// With an empty folder path the receiver does not listen, and Error says why.
TEST_F(Transport, AReceiverWithoutAFolderSaysSo) {
    MessageReceiver window("", {});
    EXPECT_FALSE(window.Listening());
    EXPECT_FALSE(window.Error().empty());
}

}  // namespace
}  // namespace tabulon::messages
