#include "fileformats/csv_reader.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>
#include <vector>

#include <QStringDecoder>

#include "fileformats/format_error.h"
#include "formula/formula_errors.h"
#include "platform/advstringgrid.h"
#include "platform/grid_limits.h"
#include "platform/huge_pages.h"

namespace tabulon {

namespace {

constexpr int kRowGrowth = 1000;

struct LineSpan {
    qsizetype start;
    qsizetype length;
};

using LineSpans = std::vector<LineSpan, HugePageAllocator<LineSpan>>;

// Lines end at CR LF, a lone CR or a lone LF; a break at the very end starts no further line.
template <typename Char>
LineSpans splitLines(const Char* p, qsizetype n) {
    LineSpans lines;
    // Room for every line at once, so that a big file's list is neither copied nor faulted in twice.
    const auto breaks = std::count(p, p + n, Char('\n'));
    lines.reserve(std::size_t(breaks > 0 ? breaks + 1 : std::count(p, p + n, Char('\r')) + 1));
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const Char c = p[i];
        if (c != Char('\r') && c != Char('\n')) continue;
        lines.push_back({start, i - start});
        if (c == Char('\r') && i + 1 < n && p[i + 1] == Char('\n')) ++i;
        start = i + 1;
    }
    if (start < n) lines.push_back({start, n - start});
    return lines;
}

// The file's text line by line. A byte-order mark selects UTF-8, UTF-16LE or UTF-16BE; without
// one the file is UTF-8 when valid, else Latin-1. UTF-8 and Latin-1 files are split on their
// bytes and each line decoded alone, so the whole text is never held a second time.
class CsvSource {
public:
    // release (may be empty) lets the file's bytes go once the last line has been taken from them.
    CsvSource(const QByteArray& bytes, std::function<void()> release) : bytes_(bytes), release_(std::move(release)) {
        if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
            QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
            wide_ = decoder(QByteArrayView(bytes).sliced(2));
            encoding_ = Encoding::Utf16;
            lines_ = splitLines(wide_.utf16(), wide_.size());
            return;
        }
        if (bytes.startsWith("\xEF\xBB\xBF")) offset_ = 3;
        else if (!bytes.isValidUtf8()) encoding_ = Encoding::Latin1;
        lines_ = splitLines(bytes.constData() + offset_, bytes.size() - offset_);
    }

    std::size_t lineCount() const { return lines_.size(); }
    void dropFirst(std::size_t n) { lines_.erase(lines_.begin(), lines_.begin() + qsizetype(n)); }
    // The line into a buffer kept by the caller: a line of 7-bit characters in a byte encoding is
    // widened in place, without a string of its own.
    void lineInto(std::size_t i, QString& into) const {
        const LineSpan& span = lines_[i];
        if (encoding_ != Encoding::Utf16) {
            const char* p = bytes_.constData() + offset_ + span.start;
            if (std::all_of(p, p + span.length, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
                into.resize(span.length);
                QChar* out = into.data();
                for (qsizetype k = 0; k < span.length; ++k) out[k] = QChar(char16_t(p[k]));
                return;
            }
        }
        into = line(i);
    }
    // Nothing reads the bytes after the last line: a file of one huge field is not held twice.
    void release() {
        if (release_) std::exchange(release_, nullptr)();
    }
    QString line(std::size_t i) const {
        const LineSpan& span = lines_[i];
        switch (encoding_) {
        case Encoding::Utf16: return wide_.mid(span.start, span.length);
        case Encoding::Latin1: return QString::fromLatin1(bytes_.constData() + offset_ + span.start, span.length);
        default: return QString::fromUtf8(bytes_.constData() + offset_ + span.start, span.length);
        }
    }

private:
    enum class Encoding { Utf8, Latin1, Utf16 };
    const QByteArray& bytes_;
    qsizetype offset_ = 0;
    Encoding encoding_ = Encoding::Utf8;
    QString wide_;
    LineSpans lines_;
    std::function<void()> release_;
};

qsizetype countQuotes(QStringView s) { return std::count(s.begin(), s.end(), kQuote); }

// A line with an odd number of quotes goes on with the next lines until the count is even.
class RecordReader {
public:
    RecordReader(CsvSource& source, bool multiline) : source_(source), multiline_(multiline) {}

    bool atEnd() const { return next_ >= source_.lineCount(); }
    std::size_t lineIndex() const { return next_; }
    std::size_t lineCount() const { return source_.lineCount(); }

    // The next record, valid until the next call: read into one buffer kept from record to record.
    QStringView next() {
        readInto(next_, record_);
        if (atEnd()) source_.release();
        return record_;
    }
    // The record that starts at a line index; advances `index` past it.
    QString read(std::size_t& index) const {
        QString record;
        readInto(index, record);
        return record;
    }

private:
    void readInto(std::size_t& index, QString& record) const {
        source_.lineInto(index++, record);
        if (!multiline_ || countQuotes(record) % 2 == 0) return;
        bool odd = true;
        while (odd && index < source_.lineCount()) {
            const QString more = source_.line(index++);
            record += QStringLiteral("\r\n");
            record += more;
            if (countQuotes(more) % 2 != 0) odd = false;
        }
    }

    CsvSource& source_;
    bool multiline_;
    std::size_t next_ = 0;
    QString record_;
};

// Whether the character at i may be a delimiter: a sign before a digit ("-5", "2024-01-15"),
// "@" or "&" between letters ("a@b.org", "R&D") and the "#" of an error value belong to the field.
bool countsAsDelimiter(QStringView line, qsizetype i) {
    const QChar c = line[i];
    if (c == u'-' || c == u'+') return !(i + 1 < line.size() && line[i + 1].isDigit());
    if (c == u'@' || c == u'&') return !(i > 0 && i + 1 < line.size() && line[i - 1].isLetter() && line[i + 1].isLetter());
    if (c == u'#') {
        // The start of an error value (#N/A, #DIV/0!, #ERR:7 ...), as our own files hold them.
        for (qsizetype k = 4; k <= 7 && i + k <= line.size(); ++k) {
            if (ErrorValueType(line.sliced(i, k)) != 0) return false;
        }
    }
    return true;
}

// Counts c in the line, only outside parts enclosed in double or in single quotes when `outsideQuotes`.
int countDelimiter(QStringView line, QChar c, bool outsideQuotes) {
    int count = 0;
    QChar open;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        if (outsideQuotes && !open.isNull()) {
            if (ch == open) open = QChar();
        } else if (outsideQuotes && (ch == u'"' || ch == u'\'')) {
            open = ch;
        } else if (ch == c && countsAsDelimiter(line, i)) {
            ++count;
        }
    }
    return count;
}

// Index of the quote that closes a field opened before `from`: the last quote of the first run
// of an odd number of quotes followed by another character, or a quote that ends the line.
qsizetype closingQuote(QStringView line, qsizetype from) {
    qsizetype i = from;
    while (i < line.size()) {
        if (line[i] != kQuote) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < line.size() && line[j] == kQuote) ++j;
        if (j == line.size()) return j - 1;
        if ((j - i) % 2 != 0) return j - 1;
        i = j;
    }
    return -1;
}

qsizetype skipSpaces(QStringView line, qsizetype pos) {
    while (line.size() - pos > 1 && line[pos] == u' ') ++pos;
    return pos;
}

// Stores fields through one reusable buffer: a number leaves it to the next field, and only
// a text kept by the grid costs an allocation of its own.
class FieldStore {
public:
    FieldStore(TAdvStringGrid& grid, const CsvSettings& settings, const LocaleSettings& locale)
        : grid_(grid), settings_(settings), locale_(locale) {}

    // With `quoted`, doubled quotes become single.
    void store(int col, int row, QStringView field, bool quoted) {
        if (col >= kMaxColCount) throw FormatError(TooManyColumnsMessage());
        if (col >= grid_.ColCount()) grid_.SetColCount(col + 1);
        const QChar special = settings_.JavaCSV ? QChar(u'~') : kVerticalTab;
        // One pass, inline: this runs for every field of a file.
        const bool asItStands = std::none_of(field.begin(), field.end(), [&](QChar ch) {
            return ch == special || (quoted && ch == kQuote);
        });
        if (asItStands && !(settings_.JavaCSV && field == u"^")) {
            // Stored as it stands, from where it is: a long field is not copied on the way.
            StoreLoadedText(grid_, col, row, LoadedCellText(QString::fromRawData(field.data(), field.size()), locale_));
            return;
        }
        scratch_.resize(field.size());
        QChar* out = scratch_.data();
        qsizetype n = 0;
        for (qsizetype i = 0; i < field.size(); ++i) {
            out[n++] = field[i];
            if (quoted && field[i] == kQuote && i + 1 < field.size() && field[i + 1] == kQuote) ++i;
        }
        scratch_.resize(n);
        if (settings_.JavaCSV) {
            if (scratch_ == u"^") scratch_.resize(0);
            else if (scratch_.contains(u'~')) scratch_.replace(u'~', QStringLiteral("\r\n"));
        } else if (scratch_.contains(kVerticalTab)) {
            scratch_.replace(kVerticalTab, QStringLiteral("\r\n"));
        }
        StoreLoadedText(grid_, col, row, LoadedCellText(scratch_, locale_));
    }

private:
    TAdvStringGrid& grid_;
    const CsvSettings& settings_;
    const LocaleSettings& locale_;
    QString scratch_;
};

void readRecord(QStringView line, QChar delimiter, int startCol, int row, const CsvSettings& settings,
                FieldStore& fields) {
    int col = startCol;
    qsizetype pos = 0;
    const bool hasDelimiter = !delimiter.isNull();
    while (hasDelimiter && pos < line.size()) {
        const qsizetype found = line.indexOf(delimiter, pos);
        if (found < 0) break;
        if (settings.CSVTrimSpaces) pos = skipSpaces(line, pos);
        if (line[pos] == kQuote) {
            const qsizetype open = pos + 1;
            const qsizetype close = closingQuote(line, open);
            if (close < 0) {
                // An unterminated quoted field keeps the rest of the line.
                fields.store(col++, row, line.mid(open), true);
                pos = line.size();
                break;
            }
            fields.store(col++, row, line.mid(open, close - open), true);
            const qsizetype next = line.indexOf(delimiter, close + 1);
            pos = next < 0 ? line.size() : next + 1;
        } else {
            // Only spaces were skipped since `found`: it is still the next delimiter unless passed.
            const qsizetype next = pos <= found ? found : line.indexOf(delimiter, pos);
            fields.store(col++, row, line.mid(pos, next - pos), false);
            pos = next + 1;
        }
    }
    if (pos >= line.size()) return;
    QStringView rest = line.mid(pos);
    if (settings.CSVTrimSpaces) rest = rest.mid(skipSpaces(rest, 0));
    if (rest.startsWith(kQuote)) {
        rest = rest.mid(1);
        if (rest.endsWith(kQuote)) rest.chop(1);
        fields.store(col, row, rest, true);
    } else {
        fields.store(col, row, rest, false);
    }
}

}  // namespace

QChar DetectCsvDelimiter(QStringView l1, QStringView l2) {
    static constexpr std::array<char16_t, 10> kCandidates = {u',', u';', u'#', u'\t', u'|',
                                                             u'@', u'*', u'-', u'+', u'&'};
    // A character found in one of the lines only is taken for one of these alone.
    static constexpr std::array<char16_t, 4> kOneLineCandidates = {u',', u';', u'\t', u'|'};
    QChar found;
    int best = 0;
    for (bool outsideQuotes : {true, false}) {
        for (char16_t c : kCandidates) {
            const int a = countDelimiter(l1, c, outsideQuotes), b = countDelimiter(l2, c, outsideQuotes);
            if (a == b && a > best) {
                found = c;
                best = a;
            }
        }
        if (!found.isNull()) return found;
    }
    for (char16_t c : kOneLineCandidates) {
        const int a = countDelimiter(l1, c, false), b = countDelimiter(l2, c, false);
        if (a > best || b > best) {
            found = c;
            best = std::max(a, b);
        }
    }
    return found;
}

namespace {

void loadCsv(TAdvStringGrid& grid, const QByteArray& bytes, const std::function<void()>& release, int maxRows,
             int ignoreRows, const CsvSettings& settings, const GridFileOptions& options) {
    if (bytes.isEmpty()) return;
    CsvSource source(bytes, release);
    if (source.lineCount() == 0) throw FormatError(QStringLiteral("File is empty"));
    if (ignoreRows > 0 && std::size_t(ignoreRows) < source.lineCount()) source.dropFirst(std::size_t(ignoreRows));

    RecordReader records(source, settings.CSVMultilineCellImport);
    QChar delimiter = settings.Delimiter;
    if (delimiter.isNull()) {
        // The first two records, as the reader will see them.
        std::size_t index = records.lineIndex();
        const QString first = records.read(index);
        const QString second = index < records.lineCount() ? records.read(index) : QString();
        delimiter = DetectCsvDelimiter(first, second);
    }
    if (!settings.LoadFirstRow && !records.atEnd()) records.next();

    const LocaleSettings& locale = GridLocale(grid);
    FieldStore fields(grid, settings, locale);
    ProgressReporter progress(options.OnFileProgress);
    const GridCoord origin = LoadOrigin(grid);
    grid.store().reserveChars(std::size_t(bytes.size()));  // the texts take at most a character a byte
    const std::size_t totalLines = records.lineCount();
    int row = origin.row;
    int count = 0;
    while (!records.atEnd() && (maxRows <= 0 || count < maxRows)) {
        if (row >= kMaxRowCount) throw FormatError(TooManyRowsMessage());
        if (row >= grid.RowCount()) grid.SetRowCount(std::min(grid.RowCount() + kRowGrowth, kMaxRowCount));
        readRecord(records.next(), delimiter, origin.col, row, settings, fields);
        ++row;
        ++count;
        progress.report(qint64(records.lineIndex()), qint64(totalLines));
    }
    if (count > 0) grid.SetRowCount(row);
    progress.report(100);
    AfterLoad(grid);
}

}  // namespace

void LoadFromCSVBytes(TAdvStringGrid& grid, const QByteArray& bytes, int maxRows, int ignoreRows,
                      const CsvSettings& settings, const GridFileOptions& options) {
    loadCsv(grid, bytes, {}, maxRows, ignoreRows, settings, options);
}

void LoadFromCSV(TAdvStringGrid& grid, const QString& fileName, int maxRows, int ignoreRows,
                 const CsvSettings& settings, const GridFileOptions& options) {
    FileBytes file = ReadWholeFile(fileName);
    loadCsv(grid, file.bytes(), [&file] { file = FileBytes(); }, maxRows, ignoreRows, settings, options);
}

}  // namespace tabulon
