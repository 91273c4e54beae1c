#pragma once

// Messages between the programs of one user. Each main window listens on a Unix-domain socket in
// a private folder of the user's; a sender lists the windows by their titles, sends one of them a
// block tagged with a number and waits for the number the window replies. Free of Qt, so that the
// small sender program starts in about the time of any process.
//
// On the wire (little-endian), a request is a 16-byte header and `length` bytes:
//   kind (1 byte), 3 zero bytes, length (4 bytes), data (8 bytes: the block's tag)
// and a reply is the result (8 bytes, signed), a length (4 bytes) and that many bytes (a title).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace tabulon::messages {

enum class RequestKind : std::uint8_t { Title = 1, CopyData = 2, Activate = 3 };

inline constexpr std::size_t kRequestHeaderBytes = 16;
inline constexpr std::size_t kReplyHeaderBytes = 12;
// A block longer than this is refused before any of it is read.
inline constexpr std::uint32_t kMaxBlockBytes = 4u << 20;
inline constexpr std::size_t kMaxTitleBytes = 1024;
// The reply to a request whose handler failed.
inline constexpr std::int64_t kHandlerFailedReply = -1;

struct RequestHeader {
    RequestKind kind = RequestKind::Title;
    std::uint32_t length = 0;
    std::uint64_t data = 0;
};

std::string EncodeRequestHeader(const RequestHeader& header);
// Nullopt for an unknown kind or a length over kMaxBlockBytes.
std::optional<RequestHeader> DecodeRequestHeader(std::string_view bytes);
std::string EncodeReply(std::int64_t result, std::string_view payload = {});

// The number a message name stands for: the same in every process (0xC000..0xFFFF).
std::uint32_t RegisterWindowMessage(std::string_view name);

// Creates `path` with mode 0700 when missing; false (with `error`) unless it is then a folder of
// this user's that no one else may enter.
bool EnsurePrivateFolder(const std::string& path, std::string* error);
// $XDG_RUNTIME_DIR/tabulon, or without it a folder "tabulon-" + user id in the temporary folder,
// made private; empty (with `error`) when it cannot be.
std::string MessageFolder(std::string* error = nullptr);
// The socket of a window of this process: "<pid>-<serial>.sock" in `folder`.
std::string SocketPathFor(const std::string& folder, int serial);

struct WindowEntry {
    std::string socketPath;
    std::string title;
};

// The windows listening in `folder`, each asked for its title, in the order of their processes
// and serials. A socket nobody listens on any more is removed; one that does not answer in time
// is left out.
std::vector<WindowEntry> ListWindows(const std::string& folder, int timeoutMs);
// Asks one window for its title; nullopt when it does not answer. `stale` is set when no program
// listens on the socket.
std::optional<std::string> AskTitle(const std::string& socketPath, int timeoutMs, bool* stale = nullptr);
// Sends a block with its tag and waits for the window's reply; nullopt when the window cannot be
// reached, refuses the connection or does not answer in time.
std::optional<std::int64_t> SendCopyData(const std::string& socketPath, std::uint64_t data, std::string_view block,
                                         int timeoutMs);
// Asks a window to come to the front; false when it did not answer.
bool ActivateWindow(const std::string& socketPath, int timeoutMs);

// Server side: a listening socket at `path` (a stale one there is replaced); -1 with `error`.
int ListenOn(const std::string& path, std::string* error);
// The user id of the program at the other end of a connected socket.
std::optional<uid_t> PeerUid(int fd);

}  // namespace tabulon::messages
