/*
 * Holds the formula-bar and statistics rules as plain functions over strings and a grid, with no
 * widget involved. The text helpers scan a string outward from a caret or index and return a
 * substring or a pair of indexes. TextIsNumber and TextIsDate read a cell text in the locale's
 * notation. SelectionStatistics walks only the filled cells of each column through
 * forEachFilledCell and counts numbers through countedNumber. When a date turns up before any
 * number, it hands the whole result to dateStatistics for that column.
 */
#include "app/edit_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "formula/advspreadgrid.h"
#include "formula/cell_display.h"
#include "formula/value_reader.h"
#include "formula/workbook.h"
#include "platform/number_text.h"

namespace tabulon {

namespace {

// Only A–Z and a–z qualify, so an accented letter ends a completion prefix.
bool isAsciiLetter(QChar ch) { return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z'); }

// The value a cell counts with in the statistics: a number text, or a formula's number result.
bool countedNumber(const TAdvSpreadGrid& grid, int col, int row, const QString& text, const LocaleSettings& locale,
                   double& value) {
    // A formula cell is judged only by its calculation record and never by its text: a missing
    // record, one not yet calculated, an error or a non-number result leaves the cell out.
    if (grid.HasFormula(col, row)) {
        const std::optional<CalcRecord> record = grid.CalcRecordOf(col, row);
        if (!record || !record->calculated || record->hasError() || !record->value.isNumber()) return false;
        value = record->value.toDouble();
        return true;
    }
    return TextIsNumber(text, locale, value);
}

QString formatStatistic(double value, int decimals, const LocaleSettings& locale) {
    // Builds the format from the clamped decimals: 2 gives "%.2n", -3 gives "%.0n" and 15 gives
    // "%.10n".
    return FormatFloat(QStringLiteral("%.") + QString::number(std::clamp(decimals, 0, 10)) + u'n', value, locale);
}

// Calls f(row, text) for every cell of the column within the rows that holds something,
// top to bottom, until f returns false; the cost follows the cells, not the rows.
template <typename F>
void forEachFilledCell(const TAdvSpreadGrid& grid, int col, int top, int bottom, F&& f) {
    // The rows are gathered first and the texts read afterwards, so that f runs outside the
    // store's walk and can end the loop early by returning false.
    std::vector<int> rows;
    grid.store().forEachInRect(col, top, col, bottom, [&](int, int row, const CellSlot&) { rows.push_back(row); });
    for (int row : rows) {
        if (!f(row, grid.Cells(col, row))) return;
    }
}

QString dateStatistics(const TAdvSpreadGrid& grid, int col, const GridRect& selection, const LocaleSettings& locale) {
    // Applies the same tests SelectionStatistics used to pick this column, so the date that chose
    // the column counts here too and count ends at one or more.
    int count = 0;
    double earliest = 0;
    double latest = 0;
    forEachFilledCell(grid, col, selection.top, selection.bottom, [&](int row, const QString& text) {
        double serial = 0;
        if (text.trimmed().isEmpty() || grid.HasFormula(col, row) || !TextIsDate(text, locale, serial)) return true;
        // The first date seeds both ends; later ones only widen them.
        earliest = count == 0 ? serial : std::min(earliest, serial);
        latest = count == 0 ? serial : std::max(latest, serial);
        ++count;
        return true;
    });
    // The range counts whole days: serials 100.75 and 102.25 differ by 1.5, which truncates to 1.
    const auto days = static_cast<long long>(std::trunc(latest - earliest));
    // "day" gets an "s" for every count except exactly 1, so a range of 0 reads "0 days".
    return QStringLiteral(" Min:  ") + FormatDateTimeValue(earliest, locale) + QStringLiteral("   Max: ") +
           FormatDateTimeValue(latest, locale) + QStringLiteral("   Range: ") + QString::number(days) +
           QStringLiteral(" day") + (days == 1 ? QString() : QStringLiteral("s")) + QStringLiteral("   Cnt: ") +
           QString::number(count);
}

}  // namespace

// Trace: bar "=su", caret 3, typed 'm' gives "=SUM". The scan back from 3 passes 'U' and 'S',
// stops at '=' with start 1, and returns "SUM". Everything from start to the end of the text is
// returned, including any characters after the caret.
QString CompletionPrefix(const QString& barText, int caret, QChar typed) {
    QString text = barText;
    if (!typed.isNull()) text += typed;
    text = text.toUpper().trimmed();
    // A lone "=" or a text not starting with "=" has no prefix.
    if (text.size() <= 1 || !text.startsWith(u'=')) return {};
    int start = std::clamp(caret, 0, int(text.size()));
    while (start > 0) {
        const QChar ch = text.at(start - 1);
        if (!isAsciiLetter(ch) && ch != u'.' && ch != u'_') break;
        --start;
    }
    return text.mid(start);
}

// In "(a(b))" with caret 0, depth goes 1, 2, 1, 0 at indexes 0, 2, 4, 5, giving {0, 5}. Going
// backward, the signs flip, so ")" raises the depth and "(" lowers it. An unbalanced text runs off
// either end and gives nothing.
std::optional<BracketPair> MatchingBracket(const QString& text, int caret) {
    if (caret < 0 || caret >= text.size()) return std::nullopt;
    const QChar bracket = text.at(caret);
    if (bracket != u'(' && bracket != u')') return std::nullopt;
    const int step = bracket == u'(' ? 1 : -1;
    int depth = 0;
    for (int i = caret; i >= 0 && i < text.size(); i += step) {
        if (text.at(i) == u'(') depth += step;
        if (text.at(i) == u')') depth -= step;
        if (depth == 0) return BracketPair{caret, i};
    }
    return std::nullopt;
}

// A "?" in the name, an empty name or a text without "=" gives nothing to insert.
QString PickedCellInsertion(const QString& text, int caret, const QString& cellName) {
    if (cellName.isEmpty() || cellName.contains(u'?') || !text.trimmed().contains(u'=')) return {};
    caret = std::clamp(caret, 0, int(text.size()));
    // A range is made when a "(" appears anywhere before the caret and the character just before
    // it is a digit. With "=SUM(A1" and caret 7, a click on B2 inserts ":B2". In "=A1" there is no
    // "(", so the name is inserted plain.
    const bool range = caret > 0 && text.left(caret).contains(u'(') && text.at(caret - 1).isDigit();
    return range ? u':' + cellName : cellName;
}

// Trace on "=SUM(A1)": index 2 stops left at "=" and right at "(", giving "SUM". Index 5 starts
// after "(" and runs to the end, giving "A1)", because ")" stops neither side. "=" stops only the
// left side.
QString HintWordAt(const QString& text, int index) {
    if (index < 0 || index >= text.size()) return {};
    // The comparison and joining operators stand between words on both sides.
    const auto joins = [](QChar ch) { return ch == u'<' || ch == u'>' || ch == u'&'; };
    const auto stopsLeft = [&](QChar ch) {
        return ch == u' ' || ch == u'(' || ch == u',' || ch == u';' || ch == u'=' || joins(ch);
    };
    const auto stopsRight = [&](QChar ch) { return ch == u' ' || ch == u'(' || ch == u',' || ch == u';' || joins(ch); };
    int start = index;
    while (start > 0 && !stopsLeft(text.at(start - 1))) --start;
    int end = index;
    while (end < text.size() && !stopsRight(text.at(end))) ++end;
    return text.mid(start, end - start);
}

// With "," as the decimal separator, any "." refuses the text and "1,5" is parsed as "1.5". A
// parsed value that is not finite is refused as well.
bool TextIsNumber(const QString& text, const LocaleSettings& locale, double& value) {
    if (text.isEmpty() || text.startsWith(u'E') || text.startsWith(u'e')) return false;
    QString t = text;
    if (locale.decimalSeparator != u'.') {
        if (t.contains(u'.')) return false;
        t.replace(locale.decimalSeparator, u'.');
    }
    return parseDecimal(t, value) && std::isfinite(value);
}

bool TextIsDate(const QString& text, const LocaleSettings& locale, double& serial) {
    const QString trimmed = text.trimmed();
    // The plain date reader is tried first and the date-time reader only when it fails; whichever
    // succeeds sets serial.
    return ReadDate(trimmed, locale, serial) || ReadDateTime(trimmed, locale, serial);
}

QString SelectionStatistics(const TAdvSpreadGrid& grid, const GridRect& selection, int decimalPlaces) {
    // Refused only when both the width and the height exceed one cell; a single cell passes.
    if (selection.left != selection.right && selection.top != selection.bottom) return {};
    const LocaleSettings& locale = grid.workbook()->locale();
    int count = 0;
    double sum = 0;
    // The infinite start values make the first counted number become both minimum and maximum.
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
    int dateColumn = -1;
    // Once a date column is chosen, no further column is visited.
    for (int col = selection.left; col <= selection.right && dateColumn < 0; ++col) {
        forEachFilledCell(grid, col, selection.top, selection.bottom, [&](int row, const QString& text) {
            if (text.trimmed().isEmpty()) return true;
            double value = 0;
            if (countedNumber(grid, col, row, text, locale, value)) {
                ++count;
                sum += value;
                minimum = std::min(minimum, value);
                maximum = std::max(maximum, value);
                return true;
            }
            double serial = 0;
            // A date switches the result only while nothing has been counted in this or any
            // earlier column. After the first number, date texts are simply skipped. Example:
            // values 2, 4 and 9 give Av 5, Cnt 3, Min 2, Max 9 and Sum 15.
            if (count == 0 && !grid.HasFormula(col, row) && TextIsDate(text, locale, serial)) {
                dateColumn = col;
                return false;
            }
            return true;
        });
    }
    if (dateColumn >= 0) return dateStatistics(grid, dateColumn, selection, locale);
    // Nothing counted, or only blanks and other texts, gives an empty result.
    if (count == 0) return {};
    return QStringLiteral(" Av:  ") + formatStatistic(sum / count, decimalPlaces, locale) + QStringLiteral("   Cnt: ") +
           QString::number(count) + QStringLiteral("   Min: ") + formatStatistic(minimum, decimalPlaces, locale) +
           QStringLiteral("   Max: ") + formatStatistic(maximum, decimalPlaces, locale) + QStringLiteral("   Sum: ") +
           formatStatistic(sum, decimalPlaces, locale);
}

}  // namespace tabulon
