/*
 * Turns text typed into a cell into a typed value and, where the text shows one, a number format.
 * ConvertCellText strips one percent sign or currency string, drops well-formed thousands grouping
 * and tries a number in the locale's notation. It then tries TRUE or FALSE, and then a date or
 * time through ReadDateForCell. That function builds a format from the short date and time
 * pictures for the parts the text shows. Anything else stays text; currencyNumberFormat builds the
 * positive and negative currency sections from the locale's placement codes.
 */
#include "fileformats/number_format_writer.h"

#include <cmath>

#include "fileformats/date_time_text_reader.h"
#include "platform/number_text.h"

namespace tabulon {

namespace {

// Removes thousands separators when they stand in groups of three digits; otherwise
// the text is left as it is (and will not read as a number).
QString dropGroupSeparators(const QString& text, const NumberFormatLocale& locale) {
    const QChar thousands = locale.settings.thousandSeparator;
    const QChar decimal = locale.settings.decimalSeparator;
    const qsizetype point = text.indexOf(decimal);
    const QString integer = point < 0 ? text : text.left(point);
    // A separator after the decimal point means the text is not a grouped number.
    if (point >= 0 && text.mid(point + 1).contains(thousands)) return text;
    if (text.startsWith(thousands)) return text;
    // Counts from the end of the integer part: "1,234,567" has separators at positions 4 and 8, so
    // it passes. "12,34" has one at position 3 and is returned unchanged. A '-' may stand at a
    // group position, as in "-234".
    for (qsizetype fromEnd = 1; fromEnd <= integer.size(); ++fromEnd) {
        const QChar c = integer.at(integer.size() - fromEnd);
        if (fromEnd % 4 == 0) {
            // Characters 4, 8, 12 ... from the end separate the groups.
            if (c != thousands && c != u'-') return text;
        } else if (c == thousands) {
            // A separator anywhere else is no grouping ("1,5" is no 15).
            return text;
        }
    }
    // For example, "1,234.5" with ',' grouping becomes "1234.5".
    QString out = text;
    out.remove(thousands);
    return out;
}

// The number of a text in the locale's notation: optional sign, digits with the
// locale's decimal separator, optional exponent.
bool readLocaleNumber(const QString& text, const NumberFormatLocale& locale, double& value) {
    const QChar decimal = locale.settings.decimalSeparator;
    // When the decimal separator is not '.', any dot rejects the text, so "1.5" is not a number
    // under a comma locale.
    if (decimal != u'.' && text.contains(u'.')) return false;
    QString t = text;
    if (decimal != u'.') t.replace(decimal, u'.');
    // Non-finite results are rejected even when parsing succeeds.
    return parseDecimal(t, value) && std::isfinite(value);
}

// Outside double-quoted text, "AMPM" in any case becomes "AM/PM"; each '"' toggles quoting and is
// still copied.
QString replaceAmPm(const QString& format) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'"') quoted = !quoted;
        if (!quoted && QStringView(format).mid(i).startsWith(QLatin1String("AMPM"), Qt::CaseInsensitive)) {
            out += QStringLiteral("AM/PM");
            // Together with the loop's increment, this skips all four letters of "AMPM".
            i += 3;
            continue;
        }
        out += format[i];
    }
    return out;
}

// True for two or three non-empty groups of ASCII digits joined by dots, such as "1.2" or
// "10.3.4".
bool isDotNumberList(const QString& text) {
    const QStringList parts = text.split(u'.');
    if (parts.size() < 2 || parts.size() > 3) return false;
    for (const QString& p : parts) {
        if (p.isEmpty()) return false;
        for (QChar c : p) {
            if (c < u'0' || c > u'9') return false;
        }
    }
    return true;
}

}  // namespace

QString currencyNumberFormat(bool withDecimals, const NumberFormatLocale& locale) {
    QString base = QStringLiteral("###,###");
    // The decimal count is clamped to 0..30; two decimals give "###,###.00".
    if (withDecimals) base += u'.' + QString(std::clamp(locale.currencyDecimals, 0, 30), u'0');
    const QString cur = locale.currencyString;
    const QString space = QStringLiteral("\\ ");
    QString format;
    switch (locale.currencyFormat) {
    case 1: format = base + cur; break;
    case 2: format = cur + space + base; break;
    case 3: format = base + space + cur; break;
    default: format = cur + base; break;
    }
    const QString red = QStringLiteral(";[Red]");
    const QString open = QStringLiteral("_);[Red]\\("), close = QStringLiteral("\\)");
    // The negative section is always red. Styles 4, 14, 15 and any unlisted value wrap it in
    // escaped parentheses and pad the positive section with "_)". Style 0 with "$" and decimals
    // gives "$###,###.00_);[Red]\($###,###.00\)".
    switch (locale.negativeCurrencyFormat) {
    case 1: return format + red + u'-' + cur + base;
    case 2: return format + red + cur + u'-' + base;
    case 3: return format + red + cur + base + u'-';
    case 4: return format + open + base + cur + close;
    case 5: return format + red + u'-' + base + cur;
    case 6: return format + red + base + u'-' + cur;
    case 7: return format + red + base + cur + u'-';
    case 8: return format + red + u'-' + base + space + cur;
    case 9: return format + red + u'-' + cur + space + base;
    case 10: return format + red + base + space + cur + u'-';
    case 11: return format + red + cur + space + base + u'-';
    case 12: return format + red + cur + space + u'-' + base;
    case 13: return format + red + base + u'-' + space + cur;
    case 14: return format + open + cur + space + base + close;
    case 15: return format + open + base + space + cur + close;
    default: return format + open + cur + base + close;
    }
}

bool ReadDateForCell(const QString& text, const QString& timeFormat, const QString& dateFormat,
                     const NumberFormatLocale& locale, int currentYear, double& value, QString& numberFormat) {
    // Empty formats fall back to the locale's short date and time pictures.
    const QString dates = dateFormat.isEmpty() ? locale.shortDateFormat : dateFormat;
    const QString times = replaceAmPm(timeFormat.isEmpty() ? locale.shortTimeFormat : timeFormat);
    double v = 0;
    if (!ReadDateTimeText(text, locale, currentYear, v)) return false;
    // A value with no whole-day part read from dot-separated digits alone is refused.
    if (std::trunc(v) == 0 && isDotNumberList(text)) return false;
    // A date part counts only if the text has a date separator and the value has at least one
    // whole day.
    const bool dateShown = (text.contains(u'.') || text.contains(u'/') || text.contains(u'-') ||
                            text.contains(locale.settings.dateSeparator)) &&
                           std::trunc(v) > 0;
    const bool timeShown = text.contains(u':') || text.contains(locale.settings.timeSeparator);
    if (!dateShown && !timeShown) return false;
    // value and numberFormat are written only on success. "3/4/2024 10:30" with default pictures
    // gives "m/d/yyyy h:mm AM/PM".
    numberFormat.clear();
    if (dateShown) numberFormat += dates;
    if (dateShown && timeShown) numberFormat += u' ';
    if (timeShown) numberFormat += times;
    value = v;
    return true;
}

CellTextConversion ConvertCellText(const QString& original, const QString& timeFormat, const QString& dateFormat,
                                   const NumberFormatLocale& locale, int currentYear) {
    CellTextConversion result;
    const QString trimmed = original.trimmed();
    QString text = trimmed;
    // Any 'e' after the first character marks scientific notation. This is checked on the whole
    // trimmed text, so "1.5E3" gets format 11.
    const bool scientific = text.toLower().indexOf(u'e', 1) >= 1;
    bool percent = false, currency = false;
    // Only one marker is stripped, and a percent sign is checked before the currency string.
    if (text.startsWith(u'%')) {
        text.remove(0, 1);
        percent = true;
    } else if (text.size() > 1 && text.endsWith(u'%')) {
        text.chop(1);
        percent = true;
    } else if (!locale.currencyString.isEmpty() && text.startsWith(locale.currencyString)) {
        text.remove(0, locale.currencyString.size());
        currency = true;
    } else if (!locale.currencyString.isEmpty() && text.endsWith(locale.currencyString)) {
        text.chop(locale.currencyString.size());
        currency = true;
    }
    // Requires the decimal separator at index 1 or later, so ".5%" gets "0%" rather than "0.00%".
    const bool hasDecimals = text.indexOf(locale.settings.decimalSeparator) >= 1;
    double number = 0;
    if (readLocaleNumber(dropGroupSeparators(text, locale), locale, number)) {
        result.kind = CellTextConversion::Kind::Number;
        // "25%" stores 0.25; a plain number without marker or exponent sets no format.
        result.number = percent ? number / 100 : number;
        if (scientific) result.numberFormat = builtInNumberFormat(11, locale);
        else if (percent) result.numberFormat = builtInNumberFormat(hasDecimals ? 10 : 9, locale);
        else if (currency) result.numberFormat = currencyNumberFormat(hasDecimals, locale);
        return result;
    }
    // The Boolean check and the date reading use the trimmed text, but plain text keeps the
    // original spacing.
    if (trimmed.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
        trimmed.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
        result.kind = CellTextConversion::Kind::Boolean;
        result.boolean = trimmed.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
        return result;
    }
    QString format;
    if (ReadDateForCell(trimmed, timeFormat, dateFormat, locale, currentYear, number, format)) {
        result.kind = CellTextConversion::Kind::DateTime;
        result.number = number;
        result.numberFormat = format;
        return result;
    }
    result.kind = CellTextConversion::Kind::Text;
    result.text = original;
    return result;
}

}  // namespace tabulon
