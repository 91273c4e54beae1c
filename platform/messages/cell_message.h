#pragma once

// The block a sender hands a window to put a text into one of its cells, little-endian:
//   offset   0  column index in the target grid (signed 32 bits)
//   offset   4  row index (signed 32 bits)
//   offset   8  length of the sheet name argument in UTF-16 code units, before conversion
//   offset  12  length n of the stored sheet name in bytes, 0..100
//   offset  13  the sheet name in the system's 8-bit encoding, n bytes used
//   offset 116  length L of the text in UTF-16 code units (signed 32 bits)
//   offset 120  the text, UTF-16LE, no terminating zero
// followed by 98 bytes that carry nothing: 218 + 2L bytes in all. Unused bytes are zero.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tabulon::messages {

inline constexpr char kCopyDataMessageName[] = "MyCopyDataUniqueID26422";
inline constexpr char kActivateMessageName[] = "TABULON";

inline constexpr std::size_t kCellMessageColumnOffset = 0;
inline constexpr std::size_t kCellMessageRowOffset = 4;
inline constexpr std::size_t kCellMessageSheetArgumentOffset = 8;
inline constexpr std::size_t kCellMessageSheetLengthOffset = 12;
inline constexpr std::size_t kCellMessageSheetOffset = 13;
inline constexpr std::size_t kCellMessageSheetBytes = 100;
inline constexpr std::size_t kCellMessageTextLengthOffset = 116;
inline constexpr std::size_t kCellMessageTextOffset = 120;
inline constexpr std::size_t kCellMessageTrailingBytes = 98;
// The longest text a block may carry (a command-line argument is far shorter).
inline constexpr std::int32_t kMaxCellMessageText = 1 << 20;

struct CellMessage {
    std::int32_t col = 0;
    std::int32_t row = 0;
    std::int32_t sheetArgumentLength = 0;
    std::string sheetName;  // the stored bytes, in the system's 8-bit encoding (UTF-8 here)
    std::u16string text;
};

// UTF-8 to UTF-16; a byte that starts no valid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

// The block for a text and an optional sheet name (UTF-8): the name is cut to 255 bytes, as the
// conversion does, and then to the whole characters that fit in 100 bytes. Nullopt when the text
// is longer than kMaxCellMessageText.
std::optional<std::string> PackCellMessage(std::int32_t col, std::int32_t row, std::u16string_view text,
                                           std::string_view sheetName);

// Reads a block received from another program. Every length is checked against the block before
// anything is read; nullopt (with `error`) for a block that is too short or too long, a sheet-name
// length over 100, or a text length that is negative, over the limit or past the block's end.
std::optional<CellMessage> ReadCellMessage(std::string_view block, std::string* error = nullptr);

}  // namespace tabulon::messages

namespace tabulon::messages {

// What a window replies to a cell block: 0 when the text was written (or the block was one to
// ignore), anything else when it was refused. Senders read these numbers: a number keeps its
// meaning, and a new reason takes a new number.
enum class CellMessageReply : std::int64_t {
    Done = 0,
    BadBlock = 1,      // a length or index that does not fit the block
    NotNow = 2,        // a file being loaded or saved (windows before NoSheet: also no sheet)
    ReadOnly = 3,      // the addressed cell is read-only
    OutsideSheet = 4,  // a column or row past the largest a sheet may have
    NoSheet = 5,       // no document open, so no sheet to write to
};

}  // namespace tabulon::messages
