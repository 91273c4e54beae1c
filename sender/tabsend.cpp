/*
 * Checks the tabsend arguments, finds the running Tabulon window among those listed in the message
 * folder, packs the column, row, text and optional sheet name into one block and sends it. Each
 * failing step becomes a SendOutcome with a message and sometimes a detail. RunTabsend drives the
 * steps in order: IsDigits and toIndex vet the numbers, FindWindowByTitle picks the window, and
 * RefusalText and cellName phrase a nonzero reply. Nothing is shown here; the caller reports the
 * outcome.
 */
#include "sender/tabsend.h"

#include <cstdint>
#include <limits>

#include "platform/grid_limits.h"
#include "platform/messages/cell_message.h"

namespace tabulon::sender {

namespace {

// Only "a" to "z" are folded, so titles compare without regard to case for ASCII letters alone.
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    if (part.size() > text.size()) return false;
    // Tries each start where the part still fits; an empty part matches at start 0 of any text.
    for (std::size_t start = 0; start + part.size() <= text.size(); ++start) {
        std::size_t i = 0;
        while (i < part.size() && upper(text[start + i]) == upper(part[i])) ++i;
        if (i == part.size()) return true;
    }
    return false;
}

// A digit string as a 32-bit number; nullopt when it is too large.
std::optional<std::int32_t> toIndex(std::string_view digits) {
    // Called only on strings IsDigits accepted. The check after each digit stops before the 64-bit
    // value could overflow, since it never exceeds the 32-bit maximum times 10 plus 9. Leading
    // zeros do no harm: "007" gives 7.
    std::int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    }
    return std::int32_t(value);
}

SendOutcome failure(const char* message, std::string detail = {}) { return {message, std::move(detail)}; }

// "B3" for a cell with a column name; the numbers otherwise.
std::string cellName(std::int32_t col, std::int32_t row) {
    if (col < 1 || col > kMaxColumnIndex) return "column " + std::to_string(col) + ", row " + std::to_string(row);
    std::string letters;
    // Works from a zero-based index: column 27 gives 26 / 26 - 1 = 0, "A", then 26 % 26 = 0, "A",
    // so cellName(27, 3) is "AA3"; column 28 gives "AB".
    if (col > 26) letters += char('A' + (col - 1) / 26 - 1);
    letters += char('A' + (col - 1) % 26);
    return letters + std::to_string(row);
}

}  // namespace

std::string RefusalText(std::int64_t reply, std::int32_t col, std::int32_t row) {
    using messages::CellMessageReply;
    switch (CellMessageReply(reply)) {
    case CellMessageReply::BadBlock:
        return "The window could not read the message.";
    case CellMessageReply::NotNow:
        return "The window is opening or saving a file; send the text again when it is done.";
    case CellMessageReply::ReadOnly:
        return "Cell " + cellName(col, row) + " is read-only.";
    case CellMessageReply::OutsideSheet: {
        // The window names no side: the sender knows which of its numbers is past the limit.
        std::string why;
        // Each limit is checked on its own. A column and a row both past give both sentences, one
        // space apart; neither past, as with column 0, leaves the general text.
        if (col > kMaxColumnIndex) why = "Column " + std::to_string(col) + " is past the last column, ZZ.";
        if (row > kMaxRowIndex) {
            if (!why.empty()) why += ' ';
            why += "Row " + std::to_string(row) + " is past the last row, " + std::to_string(kMaxRowIndex) + ".";
        }
        return why.empty() ? "The cell is outside the sheet." : why;
    }
    case CellMessageReply::NoSheet:
        return "The window has no sheet: open or start a document first.";
    case CellMessageReply::Done:
        break;
    }
    // Done, and any reply that is none of the enumerators, arrive here; the handler-failure value
    // gets its own text, any other the bare number.
    if (reply == messages::kHandlerFailedReply) return "The window failed while writing the cell.";
    return "The window refused the message (" + std::to_string(reply) + ").";
}

bool IsDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::optional<messages::WindowEntry> FindWindowByTitle(const std::vector<messages::WindowEntry>& windows,
                                                       std::string_view title) {
    for (const messages::WindowEntry& window : windows) {
        // A title is read up to 254 characters, as the system gives it.
        if (containsIgnoringCase(std::string_view(window.title).substr(0, 254), title)) return window;
    }
    return std::nullopt;
}

SendOutcome RunTabsend(const std::vector<std::string>& arguments, const std::string& folder,
                       const std::string& folderError, int timeoutMs) {
    // All arguments are checked before the message folder, so a usage or number error is reported
    // even when there is no folder to use.
    if (arguments.size() < 3 || arguments.size() > 4) return failure(kUsageText);
    if (!IsDigits(arguments[0])) return failure(kColumnText);
    const std::optional<std::int32_t> col = toIndex(arguments[0]);
    if (!col) return failure(kErrorText, "The column is too large.");
    if (!IsDigits(arguments[1])) return failure(kRowText);
    const std::optional<std::int32_t> row = toIndex(arguments[1]);
    if (!row) return failure(kErrorText, "The row is too large.");
    const std::u16string text = messages::Utf8ToUtf16(arguments[2]);
    const std::string sheetName = arguments.size() == 4 ? arguments[3] : std::string();
    const std::uint32_t copyDataTag = messages::RegisterWindowMessage(messages::kCopyDataMessageName);

    if (folder.empty()) return failure(kErrorText, folderError);
    const std::vector<messages::WindowEntry> windows = messages::ListWindows(folder, timeoutMs);
    // The title with " - " is searched over the whole list first, so it wins over an earlier
    // window whose title merely contains "Tabulon".
    std::optional<messages::WindowEntry> target = FindWindowByTitle(windows, "Tabulon - ");
    if (!target) target = FindWindowByTitle(windows, "Tabulon");
    if (!target) return failure(kNotFoundText);
    const std::optional<std::string> block = messages::PackCellMessage(*col, *row, text, sheetName);
    if (!block) return failure(kErrorText, "The text is too long.");
    // nullopt means no answer within timeoutMs; zero is the only success.
    const std::optional<std::int64_t> result = messages::SendCopyData(target->socketPath, copyDataTag, *block, timeoutMs);
    if (!result) return failure(kFailedText, "The window did not answer.");
    if (*result != 0) return failure(kFailedText, RefusalText(*result, *col, *row));
    return {};
}

}  // namespace tabulon::sender
