#pragma once

// tabsend col row text [sheetname]: puts a text or a formula into a cell of the running Tabulon
// window. The steps, without the reporting, so that tests can run them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messages/window_messages.h"

namespace tabulon::sender {

inline constexpr char kCaption[] = "Tabulon Message Sender";
inline constexpr char kUsageText[] = "Usage: tabsend col row text [sheetname]";
inline constexpr char kColumnText[] = "Param 1 is not a column number";
inline constexpr char kRowText[] = "Param 2 is not a row number";
inline constexpr char kNotFoundText[] = "\"Tabulon\" window not found";
inline constexpr char kFailedText[] = "Failed to send message";
inline constexpr char kErrorText[] = "Error.  Cannot send message.";

// How long tabsend waits for each window's answer.
inline constexpr int kReplyTimeoutMs = 3000;

// At least one character, every one of them "0" to "9".
bool IsDigits(std::string_view s);
// The first window (in listing order) whose title contains `title`, letters compared without
// regard to case.
std::optional<messages::WindowEntry> FindWindowByTitle(const std::vector<messages::WindowEntry>& windows,
                                                       std::string_view title);

// Why the window refused the cell at `col`, `row`, said from its reply.
std::string RefusalText(std::int64_t reply, std::int32_t col, std::int32_t row);

struct SendOutcome {
    std::string message;  // what the user is told; empty on success
    std::string detail;   // why, when there is more to say: under the message and on standard error
    bool ok() const { return message.empty(); }
};

// The arguments after the program's name; `folder` is the message folder (empty, with
// `folderError`, when there is none to use).
SendOutcome RunTabsend(const std::vector<std::string>& arguments, const std::string& folder,
                       const std::string& folderError, int timeoutMs = kReplyTimeoutMs);

}  // namespace tabulon::sender
