#include "fileformats/csv_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "fileformats/grid_file_shared.h"
#include "formula/value_reader.h"
#include "platform/advstringgrid.h"

namespace tabulon {

namespace {

QString enclosed(const QString& text) { return kQuote + text + kQuote; }

// A field longer than this goes from the cell straight into the file's bytes, not onto the line.
constexpr qsizetype kLongField = 1 << 16;

bool numberCharacter(QChar c) { return (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'; }

// Appends a number or text cell that is written as it is stored, without a string made for it;
// false for anything that needs the general path (formulas, header labels, quoting, separators).
class PlainCells {
public:
    PlainCells(const TAdvStringGrid& grid, QChar delimiter, const CsvSettings& settings,
               const LocaleSettings& locale, const GridFileOptions& options)
        : store_(grid.store()), delimiter_(delimiter) {
        const bool hookOnFormulas = !options.SavedText || options.SavedTextForFormulasOnly;
        const bool plainFields = !settings.AlwaysQuotes && !settings.JavaCSV;
        quoteEmpty_ = settings.QuoteEmptyCells;
        enabled_ = hookOnFormulas && plainFields && locale.decimalSeparator == u'.';
        thousand_ = locale.thousandSeparator;
        numbers_ = !numberCharacter(thousand_) && !numberCharacter(delimiter);
        appendFormula_ = options.AppendFormulaText;
        // What a formula cell appends is a number in any notation: it must not hold the delimiter.
        formulas_ = appendFormula_ && !numberCharacter(delimiter) && delimiter != u'e' && delimiter != u'E' &&
                    delimiter != u'+';
    }
    // put(QStringView) appends a text to the line.
    template <typename Put>
    bool append(QString& line, Put&& put, int col, int row) const {
        if (!enabled_ || col == 0 || row == 0) return false;  // row 0 and column 0 may show header labels
        const CellRef cell = store_.find(col, row);
        if (!cell) {
            if (quoteEmpty_) line.append(QLatin1StringView("\"\""));
            return true;
        }
        if (cell->kind == CellKind::Number) {
            if (!numbers_ || !std::isfinite(cell->number) || std::fabs(cell->number) >= 1e16) return false;
            char buf[64];
            const auto result = std::to_chars(buf, buf + sizeof buf, cell->number, std::chars_format::fixed);
            if (result.ec != std::errc()) return false;
            line.append(QLatin1StringView(buf, result.ptr - buf));
            return true;
        }
        if (cell->kind == CellKind::Formula) return formulas_ && appendFormula_(col, row, line);
        if (cell->kind != CellKind::Text) return false;
        const QStringView text = cell->text;
        // A leading apostrophe may be the mark of a text that reads as something else: the hook decides.
        if (text.isEmpty() || text.front() == u' ' || text.front() == kTextMark) return false;
        for (QChar c : text) {
            if (c == kQuote || c == delimiter_ || c == u'\r' || c == u'\n' || c == thousand_) return false;
        }
        put(text);
        return true;
    }

private:
    const CellStore& store_;
    QChar delimiter_;
    QChar thousand_;
    bool enabled_ = false;
    bool numbers_ = false;
    bool quoteEmpty_ = false;
    bool formulas_ = false;
    std::function<bool(int, int, QString&)> appendFormula_;
};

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

namespace {

// Lines go into out; flush(out) is called after each, to pass a full buffer on.
template <typename Out, typename Flush>
void writeCsv(Out& out, const TAdvStringGrid& grid, bool unicode, const CsvSettings& settings,
              const GridFileOptions& options, Flush&& flush) {
    const QChar delimiter = settings.Delimiter.isNull() ? QChar(u',') : settings.Delimiter;
    const QString lineBreak = settings.CSVLineBreak.isEmpty() ? QStringLiteral("\r\n") : settings.CSVLineBreak;
    const LocaleSettings& locale = GridLocale(grid);
    const GridRect rect = UsedTextExtent(grid, SaveRectangle(grid));
    ProgressReporter progress(options.OnFileProgress);

    // Encoded line by line, never the whole text a second time; a long field is encoded from
    // where it is, in pieces.
    const TextEncoding encoding = unicode ? TextEncoding::Utf8 : TextEncoding::Ascii;
    if (unicode) AppendUtf8Bom(out);
    const PlainCells plain(grid, delimiter, settings, locale, options);
    QString line;
    const auto put = [&](QStringView field) {
        if (field.size() < kLongField) {
            line.append(field);
            return;
        }
        AppendEncoded(out, line, encoding, flush);
        line.resize(0);
        flush(out);
        AppendEncoded(out, field, encoding, flush);
    };
    for (int row = rect.top; row <= rect.bottom; ++row) {
        line.resize(0);  // the line's buffer is kept from row to row
        for (int col = rect.left; col <= rect.right; ++col) {
            if (col > rect.left) line.append(delimiter);
            if (plain.append(line, put, col, row)) continue;
            put(CsvField(WrittenCellTextInPlace(grid, col, row, locale, options), delimiter, settings));
        }
        line.append(lineBreak);
        AppendEncoded(out, line, encoding, flush);
        flush(out);
        progress.report(row - rect.top, rect.bottom - rect.top);
    }
    progress.report(100);
}

}  // namespace

QByteArray CsvBytes(const TAdvStringGrid& grid, bool unicode, const CsvSettings& settings,
                    const GridFileOptions& options) {
    QByteArray out;
    const GridRect rect = UsedTextExtent(grid, SaveRectangle(grid));
    out.reserve(std::min<qint64>(qint64(rect.bottom - rect.top + 1) * (rect.right - rect.left + 1) * 8, 1 << 28));
    writeCsv(out, grid, unicode, settings, options, [](QByteArray&) {});
    return out;
}

void SaveToCSV(const TAdvStringGrid& grid, const QString& fileName, bool unicode, const CsvSettings& settings,
               const GridFileOptions& options) {
    WriteFileInPieces(fileName, options.BeforeReplace, [&](std::vector<char>& out, const PieceFlush& flush) {
        writeCsv(out, grid, unicode, settings, options, flush);
    });
}

}  // namespace tabulon
