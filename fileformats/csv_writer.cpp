#include "fileformats/csv_writer.h"

#include <algorithm>

#include "platform/advstringgrid.h"

namespace tabulon {

namespace {

QString enclosed(const QString& text) { return kQuote + text + kQuote; }

// Appends one line in the file's encoding: UTF-8, or 7-bit ASCII with "?" for anything else.
void appendEncoded(QByteArray& out, QStringView text, bool unicode) {
    // A line of 7-bit characters is the same in both encodings: copied byte for byte.
    if (unicode && std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80; })) {
        out.append(text.toUtf8());
        return;
    }
    const qsizetype start = out.size();
    out.resize(start + text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        out[start + i] = c < 0x80 ? char(c) : '?';
    }
}

}  // namespace

QString CsvField(const QString& text, QChar delimiter, const CsvSettings& settings) {
    // The usual field: nothing to quote, double, mark or replace.
    if (!settings.AlwaysQuotes && !text.isEmpty() && text.front() != u' ' &&
        std::none_of(text.begin(), text.end(), [&](QChar c) {
            return c == kQuote || c == delimiter || c == u'\r' || c == u'\n';
        })) {
        return text;
    }
    QString field = text;
    if (settings.QuoteQuoteCells && field.contains(kQuote)) field.replace(kQuote, QStringLiteral("\"\""));

    // Leading spaces would be trimmed by the reader; quoted they survive a round trip.
    const bool qualifies = settings.AlwaysQuotes ||
                           (!field.contains(delimiter) && (field.contains(kQuote) || field.startsWith(u' ')));
    bool isEnclosed = false;
    if (qualifies && settings.QuoteQuoteCells) {
        field = enclosed(field);
        isEnclosed = true;
    }

    if (field.isEmpty()) {
        if (settings.JavaCSV) field = QStringLiteral("^");
        else if (settings.QuoteEmptyCells) field = QStringLiteral("\"\"");
    }

    // Any line break counts, a trailing one and a lone line feed included: written raw it would
    // split the row.
    if (field.contains(delimiter) || HasLineBreak(field)) {
        if (settings.JavaCSV) {
            field.replace(QStringLiteral("\r\n"), QStringLiteral("~"));
            field.replace(u'\r', u'~');
            field.remove(u'\n');
        } else if (settings.Multilinecells) {
            if (!isEnclosed) field = enclosed(field);
        } else if (isEnclosed) {
            field.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        } else {
            field = enclosed(ReplaceLineBreaks(field, QStringView(&kVerticalTab, 1)));
        }
    }
    return field;
}

QByteArray CsvBytes(const TAdvStringGrid& grid, bool unicode, const CsvSettings& settings,
                    const GridFileOptions& options) {
    const QChar delimiter = settings.Delimiter.isNull() ? QChar(u',') : settings.Delimiter;
    const QString lineBreak = settings.CSVLineBreak.isEmpty() ? QStringLiteral("\r\n") : settings.CSVLineBreak;
    const LocaleSettings& locale = GridLocale(grid);
    const GridRect rect = UsedTextExtent(grid, SaveRectangle(grid));
    ProgressReporter progress(options.OnFileProgress);

    // Encoded line by line: the file is the only copy of the whole text held in memory.
    QByteArray out = unicode ? QByteArrayLiteral("\xEF\xBB\xBF") : QByteArray();
    out.reserve(std::min<qint64>(qint64(rect.bottom - rect.top + 1) * (rect.right - rect.left + 1) * 8, 1 << 28));
    QString line;
    for (int row = rect.top; row <= rect.bottom; ++row) {
        line.resize(0);  // the line's buffer is kept from row to row
        for (int col = rect.left; col <= rect.right; ++col) {
            if (col > rect.left) line.append(delimiter);
            line.append(CsvField(WrittenCellText(grid, col, row, locale, options), delimiter, settings));
        }
        line.append(lineBreak);
        appendEncoded(out, line, unicode);
        progress.report(row - rect.top, rect.bottom - rect.top);
    }
    progress.report(100);
    return out;
}

void SaveToCSV(const TAdvStringGrid& grid, const QString& fileName, bool unicode, const CsvSettings& settings,
               const GridFileOptions& options) {
    WriteFileAtomically(fileName, CsvBytes(grid, unicode, settings, options), {}, options.BeforeReplace);
}

}  // namespace tabulon
