#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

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

}  // namespace tabulon
