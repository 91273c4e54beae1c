/*
 * Converts QDate/QTime-style date and time pictures into the workbook's format language, builds a
 * NumberFormatLocale from the program's locale settings, and maps built-in format ids to format
 * strings. XlsFormatTable lookups check the workbook's FORMAT records first, then the built-in
 * table for ids 0..49. When formatId finds a string in neither, it appends a new record. Built-in
 * ids 14 and 22 follow the locale's short date order, so the same id can give different strings
 * for different locales.
 */
#include "fileformats/number_format_shared.h"

#include <algorithm>

namespace tabulon {

// Walks the picture in runs of one repeated character, so "MMM" or "yyyy" is handled as one unit;
// quoted text is handled separately.
QString workbookPictureFromQt(const QString& qt) {
    QString out;
    for (qsizetype i = 0; i < qt.size();) {
        const QChar c = qt.at(i);
        if (c == u'\'') {  // quoted text
            qsizetype j = i + 1;
            QString text;
            while (j < qt.size()) {
                if (qt.at(j) == u'\'') {
                    if (j + 1 < qt.size() && qt.at(j + 1) == u'\'') {
                        text += u'\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += qt.at(j++);
            }
            // Two adjacent apostrophes outside quotes (empty text, closing quote right after the
            // opening one) become an escaped literal apostrophe; other quoted text is re-quoted
            // with double quotes.
            out += text.isEmpty() && j == i + 1 ? QStringLiteral("\\'") : u'"' + text + u'"';
            // Skips the closing apostrophe; for unterminated quotes j is already at the end, so
            // the loop stops.
            i = j + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < qt.size() && qt.at(i + run) == c) ++run;
        const QString letters = qt.mid(i, run);
        if (c == u'A' || c == u'a') {
            // "AP", "ap", "A" or "a": the AM/PM designator.
            if (i + run < qt.size() && (qt.at(i + run) == u'P' || qt.at(i + run) == u'p')) ++run;
            // "AP" and "ap" are consumed as one designator by extending the run above.
            out += QStringLiteral("AM/PM");
        } else if (c == u'M') {
            // Qt's month letters are uppercase; the workbook language writes them lowercase, so
            // "MMM" becomes "mmm".
            out += letters.toLower();
        } else if (c == u'H') {
            // Qt's 24-hour "H" maps to the workbook's "h".
            out += letters.toLower();
        } else if (c == u'd' || c == u'y' || c == u'h' || c == u'm' || c == u's' || c == u'z') {
            out += letters;
        } else if (c == u't') {
            // a time zone: nothing in the workbook's language
        } else if (c.isLetter()) {
            // Each remaining letter is backslash-escaped so it prints as itself instead of being
            // read as a format code.
            for (QChar l : letters) out += u'\\' + QString(l);
        } else {
            out += letters;
        }
        i += run;
    }
    // Trimming removes spaces left beside a dropped time zone, as in "h:mm t".
    return out.trimmed();
}

NumberFormatLocale NumberFormatLocale::fromSettings(const LocaleSettings& settings) {
    NumberFormatLocale l;
    l.settings = settings;
    l.currencyString = settings.currencySymbol;
    // Symbol first maps to currency style 0 ("$1") and negative style 0; otherwise 3 ("1 $") and
    // 8.
    l.currencyFormat = settings.currencySymbolFirst ? 0 : 3;
    l.negativeCurrencyFormat = settings.currencySymbolFirst ? 0 : 8;
    l.currencyDecimals = 2;
    l.shortDateFormat = workbookPictureFromQt(settings.shortDateFormat);
    l.shortTimeFormat = workbookPictureFromQt(settings.shortTimeFormat);
    const QString time = l.shortTimeFormat;
    const qsizetype minutes = time.indexOf(QStringLiteral("mm"));
    // Inserts ":ss" after the first "mm", so "h:mm AM/PM" becomes "h:mm:ss AM/PM"; without "mm"
    // the long time equals the short one.
    l.longTimeFormat = minutes < 0 ? time : time.left(minutes + 2) + QStringLiteral(":ss") + time.mid(minutes + 2);
    // An order not listed keeps the struct's default long date.
    switch (settings.dateOrder) {
    case DateOrder::MonthDayYear: l.longDateFormat = QStringLiteral("dddd, mmmm d, yyyy"); break;
    case DateOrder::DayMonthYear: l.longDateFormat = QStringLiteral("dddd, d mmmm yyyy"); break;
    case DateOrder::YearMonthDay: l.longDateFormat = QStringLiteral("yyyy mmmm d, dddd"); break;
    }
    return l;
}

namespace {

// "YYYY", "mm", "dd" in the order of the first of y, m, d in the short date format.
QString shortDateBuiltIn(const NumberFormatLocale& locale) {
    // For example, short date "d.m.yyyy" with separator '.' gives "dd.mm.YYYY"; the check is
    // case-insensitive.
    const QString sep(locale.settings.dateSeparator);
    for (QChar c : locale.shortDateFormat) {
        const QChar l = c.toLower();
        if (l == u'y') return QStringLiteral("YYYY") + sep + QStringLiteral("mm") + sep + QStringLiteral("dd");
        if (l == u'm') return QStringLiteral("mm") + sep + QStringLiteral("dd") + sep + QStringLiteral("YYYY");
        if (l == u'd') return QStringLiteral("dd") + sep + QStringLiteral("mm") + sep + QStringLiteral("YYYY");
    }
    return QStringLiteral("mm/dd/YYYY");
}

bool hasDateLetter(const QString& format) {
    for (QChar c : format) {
        const QChar l = c.toLower();
        if (l == u'y' || l == u'm' || l == u'd') return true;
    }
    return false;
}

}  // namespace

// Ids not listed (0, 5 to 8, 23 to 36, 41 to 44 and anything outside 0..49) return an empty
// string.
QString builtInNumberFormat(int id, const NumberFormatLocale& locale) {
    switch (id) {
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 12: return QStringLiteral("?/?");
    case 13: return QStringLiteral("# ?\?/?\?");
    case 14: return shortDateBuiltIn(locale);
    case 15: return QStringLiteral("DD-MMM-YY");
    case 16: return QStringLiteral("DD-MMM");
    case 17: return QStringLiteral("MMM-YY");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("hh:mm");
    case 21: return QStringLiteral("hh:mm:ss");
    case 22:
        // With no y, m or d in the short date format, a fixed month-first form is used instead of
        // the locale's order.
        if (!hasDateLetter(locale.shortDateFormat)) return QStringLiteral("mm/dd/YYYY hh:mm");
        return shortDateBuiltIn(locale) + QStringLiteral(" hh") + locale.settings.timeSeparator + QStringLiteral("mm");
    case 37: return QStringLiteral("#,##0 _$;-#,##0 _$");
    case 38: return QStringLiteral("#,##0 _$;[Red]-#,##0 _$");
    case 39: return QStringLiteral("#,##0.00 _$;-#,##0.00 _$");
    case 40: return QStringLiteral("#,##0.00 _$;[Red]-#,##0.00 _$");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mm:ss,0");
    case 48: return QStringLiteral("##0.0E+0");
    case 49: return QStringLiteral("@");
    default: return QString();
    }
}

// The first matching record wins, even over a built-in id; negative ids and ids 50 and up without
// a record give an empty string.
QString XlsFormatTable::formatString(int id) const {
    for (const auto& r : records_) {
        if (r.first == id) return r.second;
    }
    if (id >= 0 && id < kBuiltInFormatCount) return builtInNumberFormat(id, locale_);
    return QString();
}

// Matching is exact and case-sensitive. An empty string matches built-in id 0, because that id
// returns an empty string.
int XlsFormatTable::formatId(const QString& format) {
    for (const auto& r : records_) {
        if (r.second == format) return r.first;
    }
    for (int id = 0; id < kBuiltInFormatCount; ++id) {
        if (builtInNumberFormat(id, locale_) == format) return id;
    }
    int next = kFirstCustomFormatId;
    // The new id is one past the highest record id, but never below 164; records {164, 170} give
    // 171.
    for (const auto& r : records_) next = std::max(next, r.first + 1);
    records_.append({next, format});
    return next;
}

}  // namespace tabulon
