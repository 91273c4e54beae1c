/*
 * Builds and reads the fixed-layout block that carries a text for one cell. A small UTF-8 decoder
 * serves two purposes: converting text to UTF-16 and cutting a sheet name only between characters.
 * PackCellMessage fills a zeroed block field by field at the shared offsets. ReadCellMessage
 * checks each length field against the block's size before copying anything out of it.
 */
#include "platform/messages/cell_message.h"

#include <algorithm>

#include "platform/messages/window_messages.h"

namespace tabulon::messages {

namespace {

// Least significant byte first, whatever the host's byte order; the caller keeps offset + 4 inside
// the block.
void putLE32(std::string& block, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) block[offset + i] = char((value >> (8 * i)) & 0xFF);
}

// The unsigned bytes are reinterpreted as signed, so FF FF FF FF reads as -1.
std::int32_t getLE32(std::string_view block, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t(std::uint8_t(block[offset + i])) << (8 * i);
    return std::int32_t(value);
}

// The length of the UTF-8 sequence that starts at `at`, or 0 when none starts there.
std::size_t sequenceLength(std::string_view s, std::size_t at, char32_t& code) {
    // The lead byte's high bits pick the length and its payload bits; each following byte must
    // look like 10xxxxxx and adds six bits.
    const auto lead = std::uint8_t(s[at]);
    std::size_t length;
    char32_t minimum;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        // A continuation byte or a lead of F8 and above cannot start a sequence.
        return 0;
    }
    if (at + length > s.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = std::uint8_t(s[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below the minimum 0x80), values past U+10FFFF
    // and surrogate code points.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// The longest prefix of whole characters that fits in `bytes`.
std::string_view wholeCharacters(std::string_view s, std::size_t bytes) {
    std::size_t end = 0;
    while (end < s.size()) {
        char32_t code;
        // An invalid byte is stepped over as one byte, so the scan always advances.
        const std::size_t length = std::max<std::size_t>(sequenceLength(s, end, code), 1);
        // A two-byte character starting at byte 99 with a limit of 100 ends past it, so the prefix
        // stops at 99 bytes.
        if (end + length > bytes) break;
        end += length;
    }
    return s.substr(0, end);
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t code;
        const std::size_t length = sequenceLength(utf8, at, code);
        if (length == 0) {
            // One U+FFFD per bad byte; decoding resumes at the very next byte.
            out.push_back(u'\uFFFD');
            ++at;
            continue;
        }
        if (code >= 0x10000) {
            // Surrogate pair: U+1F600 less 0x10000 is 0xF600, giving 0xD800 + 0x3D = 0xD83D and
            // 0xDC00 + 0x200 = 0xDE00.
            code -= 0x10000;
            out.push_back(char16_t(0xD800 + (code >> 10)));
            out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(char16_t(code));
        }
        at += length;
    }
    return out;
}

std::optional<std::string> PackCellMessage(std::int32_t col, std::int32_t row, std::u16string_view text,
                                           std::string_view sheetName) {
    // Checked before the block is sized, which bounds the allocation of 2 bytes per code unit.
    if (text.size() > std::size_t(kMaxCellMessageText)) return std::nullopt;
    // Cut first to 255 bytes, then to whole characters within 100 bytes, so the length fits the
    // single byte at offset 12.
    const std::string_view stored = wholeCharacters(wholeCharacters(sheetName, 255), kCellMessageSheetBytes);
    // Zero-filled: nothing of the sender's memory travels in the unused bytes.
    std::string block(kCellMessageTextOffset + 2 * text.size() + kCellMessageTrailingBytes, '\0');
    putLE32(block, kCellMessageColumnOffset, std::uint32_t(col));
    putLE32(block, kCellMessageRowOffset, std::uint32_t(row));
    // The full name's length in UTF-16 units, so it can exceed what is stored when the name was
    // cut.
    putLE32(block, kCellMessageSheetArgumentOffset, std::uint32_t(Utf8ToUtf16(sheetName).size()));
    block[kCellMessageSheetLengthOffset] = char(stored.size());
    block.replace(kCellMessageSheetOffset, stored.size(), stored);
    putLE32(block, kCellMessageTextLengthOffset, std::uint32_t(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each code unit goes low byte first (UTF-16LE).
        block[kCellMessageTextOffset + 2 * i] = char(text[i] & 0xFF);
        block[kCellMessageTextOffset + 2 * i + 1] = char(text[i] >> 8);
    }
    return block;
}

std::optional<CellMessage> ReadCellMessage(std::string_view block, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return std::nullopt;
    };
    // The fixed fields all lie before offset 120, so after this check every getLE32 and the sheet
    // name stay in range.
    if (block.size() < kCellMessageTextOffset) return fail("the block is shorter than its fixed part");
    if (block.size() > kMaxBlockBytes) return fail("the block is too long");
    const auto sheetLength = std::size_t(std::uint8_t(block[kCellMessageSheetLengthOffset]));
    if (sheetLength > kCellMessageSheetBytes) return fail("the sheet name is longer than 100 bytes");
    const std::int32_t textLength = getLE32(block, kCellMessageTextLengthOffset);
    if (textLength < 0 || textLength > kMaxCellMessageText) return fail("the text length is out of range");
    // textLength is at most 1 << 20 here, so doubling it cannot overflow; the trailing bytes are
    // not required.
    if (kCellMessageTextOffset + 2 * std::size_t(textLength) > block.size()) return fail("the text runs past the block");
    CellMessage message;
    message.col = getLE32(block, kCellMessageColumnOffset);
    message.row = getLE32(block, kCellMessageRowOffset);
    // Passed on as received; it is not compared with the stored name.
    message.sheetArgumentLength = getLE32(block, kCellMessageSheetArgumentOffset);
    message.sheetName.assign(block.substr(kCellMessageSheetOffset, sheetLength));
    message.text.resize(std::size_t(textLength));
    for (std::size_t i = 0; i < message.text.size(); ++i) {
        message.text[i] = char16_t(std::uint8_t(block[kCellMessageTextOffset + 2 * i]) |
                                   (std::uint8_t(block[kCellMessageTextOffset + 2 * i + 1]) << 8));
    }
    return message;
}

}  // namespace tabulon::messages
