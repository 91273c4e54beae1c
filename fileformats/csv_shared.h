#pragma once

#include <algorithm>

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringView>

#include "fileformats/grid_file_shared.h"

// What the CSV reader and writer share.
namespace tabulon {

// The grid's CSV settings, with the values the program uses for every sheet.
struct CsvSettings {
    QChar Delimiter;                      // none: "," on writing, detected on reading
    bool QuoteEmptyCells = true;          // an empty field is written as two quote characters
    bool QuoteQuoteCells = true;          // quotes are doubled and such a cell is enclosed in quotes
    bool AlwaysQuotes = false;            // every cell enclosed in quotes
    bool CSVMultilineCellImport = true;   // a line with an odd number of quotes continues on the next line
    bool CSVTrimSpaces = true;            // leading spaces of a field are dropped on reading
    bool JavaCSV = false;                 // line breaks written as "~", empty cells as "^"
    // Multi-line cells written as quoted fields with their line breaks, as other programs read
    // them; off, a line break is written as character 0x0B (which the reader takes for one).
    bool Multilinecells = true;
    QString CSVLineBreak;                 // line terminator of written files; empty: CR LF
    bool LoadFirstRow = true;             // false: the first line of a file is skipped
};

inline constexpr QChar kQuote = u'"';
// Stands for a line break inside a field that is written on one line.
inline constexpr QChar kVerticalTab = QChar(0x0B);

// True when the text holds a line break of any kind (CR LF, a lone CR or a lone LF).
inline bool HasLineBreak(QStringView text) { return text.contains(u'\r') || text.contains(u'\n'); }

// Every line break (CR LF, lone CR, lone LF) replaced by `with`.
QString ReplaceLineBreaks(QStringView text, QStringView with);

// How the text writers encode: UTF-8, 7-bit ASCII ("?" for anything else), or the system's code page.
enum class TextEncoding { Utf8, Ascii, Local8Bit };

// Characters encoded at a time: a longer text goes out in pieces, with the buffer passed on
// after each, so a huge cell is never held encoded whole.
inline constexpr qsizetype kEncodePiece = qsizetype(1) << 20;

// Appends text to out (a QByteArray or a vector of char) in the encoding; a text longer than
// kEncodePiece is encoded piece by piece with flush(out) after each piece but the last.
template <typename Out, typename Flush>
void AppendEncoded(Out& out, QStringView text, TextEncoding encoding, Flush&& flush) {
    while (!text.isEmpty()) {
        qsizetype n = std::min(text.size(), kEncodePiece);
        if (n < text.size() && text[n - 1].isHighSurrogate()) --n;  // a pair is never split
        const QStringView piece = text.first(n);
        text = text.sliced(n);
        const std::size_t start = std::size_t(out.size());
        const bool ascii = std::all_of(piece.begin(), piece.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii || encoding == TextEncoding::Ascii) {
            // 7-bit characters are the same in every encoding: copied byte for byte.
            out.resize(qsizetype(start) + piece.size());
            char* to = out.data() + start;
            for (qsizetype i = 0; i < piece.size(); ++i) {
                const char16_t c = piece[i].unicode();
                to[i] = c < 0x80 ? char(c) : '?';
            }
        } else {
            const QByteArray bytes = encoding == TextEncoding::Utf8 ? piece.toUtf8() : piece.toLocal8Bit();
            out.resize(qsizetype(start + std::size_t(bytes.size())));
            std::copy(bytes.begin(), bytes.end(), out.data() + start);
        }
        if (!text.isEmpty()) flush(out);
    }
}

// The byte-order mark of UTF-8.
template <typename Out>
void AppendUtf8Bom(Out& out) {
    const std::size_t start = std::size_t(out.size());
    out.resize(qsizetype(start) + 3);
    std::copy_n("\xEF\xBB\xBF", 3, out.data() + start);
}

// The text a writer puts out for a cell, as WrittenCellText gives it, but a plain text cell's
// characters are not copied: the result is valid only until the grid changes.
QString WrittenCellTextInPlace(const TAdvStringGrid& grid, int col, int row, const LocaleSettings& locale,
                               const GridFileOptions& options);

}  // namespace tabulon
