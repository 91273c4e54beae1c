/*
 * Turns cell text into values. Digit runs are assembled into dates, times and date-times, counted
 * as days from a fixed epoch. ReadPlainCellValue chooses which reader to try from the slashes and
 * colons in the text, before falling back to a decimal number or to the text as written.
 * NeedsTextMark runs that reading the other way, asking whether a plain text would read as
 * something else and so needs the apostrophe mark. Locale settings supply the separators, the date
 * order, the AM/PM markers and the currency symbol.
 */
#include "formula/value_reader.h"

#include <cmath>

#include <QDateTime>

#include "formula/formula_errors.h"
#include "platform/number_text.h"

namespace tabulon {

namespace {

const QDate kEpoch(1899, 12, 30);

// Accepts only ASCII digits after trimming, with no sign. maxDigits bounds the length, and with at
// most four digits here the value stays at or below 9999.
bool readUInt(QStringView s, int maxDigits, int& out) {
    s = s.trimmed();
    if (s.isEmpty() || s.size() > maxDigits) return false;
    int v = 0;
    for (QChar c : s) {
        if (c.unicode() < '0' || c.unicode() > '9') return false;
        v = v * 10 + (c.unicode() - '0');
    }
    out = v;
    return true;
}

}  // namespace

double DateToSerial(const QDate& date) { return double(kEpoch.daysTo(date)); }

QDate SerialToDate(double serial) {
    // The negated test also rejects NaN, so NaN and out-of-range serials give a null QDate. floor
    // picks the day a time belongs to, so -0.5 is the day before the epoch.
    if (!(serial > -1e7 && serial < 1e7)) return QDate();
    return kEpoch.addDays(static_cast<qint64>(std::floor(serial)));
}

double DateTimeToSerial(const QDateTime& dateTime) {
    const QTime t = dateTime.time();
    // Milliseconds since midnight over the milliseconds in a day give the fraction: 12:00 is
    // 43200000 / 86400000 = 0.5.
    return DateToSerial(dateTime.date()) + (t.msecsSinceStartOfDay() / 86400000.0);
}

bool ReadDate(QStringView text, const LocaleSettings& locale, double& serial) {
    const QList<QStringView> parts = text.trimmed().split(u'/');
    if (parts.size() != 3) return false;
    int a = 0, b = 0, c = 0;
    if (!readUInt(parts[0], 4, a) || !readUInt(parts[1], 4, b) || !readUInt(parts[2], 4, c)) return false;
    int day = 0, month = 0, year = 0;
    qsizetype yearDigits = 0;
    switch (locale.dateOrder) {
    case DateOrder::DayMonthYear: day = a; month = b; year = c; yearDigits = parts[2].trimmed().size(); break;
    case DateOrder::MonthDayYear: month = a; day = b; year = c; yearDigits = parts[2].trimmed().size(); break;
    case DateOrder::YearMonthDay: year = a; month = b; day = c; yearDigits = parts[0].trimmed().size(); break;
    }
    // The year's width is measured before any century is added, so it alone decides the rule. Thus
    // 5 and 05 give 2005, 49 gives 2049 and 50 gives 1950, while 0050, having four digits, stays
    // year 50.
    if (yearDigits <= 2) year += year < 50 ? 2000 : 1900;
    const QDate date(year, month, day);
    // QDate rejects a month of 13 or a 31 February, so impossible dates read as no date.
    if (!date.isValid()) return false;
    serial = DateToSerial(date);
    return true;
}

bool ReadTime(QStringView text, const LocaleSettings& locale, double& fraction) {
    QStringView s = text.trimmed();
    int half = 0;  // 0: 24-hour clock, 1: AM, 2: PM
    auto stripSuffix = [&](const QString& marker, int which) {
        if (!marker.isEmpty() && s.endsWith(marker, Qt::CaseInsensitive)) {
            s = s.left(s.size() - marker.size()).trimmed();
            half = which;
            return true;
        }
        return false;
    };
    // The English markers are tried before the locale's, and only the first match is stripped. An
    // empty locale marker never matches.
    if (!stripSuffix(QStringLiteral("AM"), 1) && !stripSuffix(QStringLiteral("PM"), 2) &&
        !stripSuffix(locale.amText, 1)) {
        stripSuffix(locale.pmText, 2);
    }
    const QList<QStringView> parts = s.split(u':');
    if (parts.size() < 2 || parts.size() > 3) return false;
    int h = 0, m = 0, sec = 0, ms = 0;
    if (!readUInt(parts[0], 2, h) || !readUInt(parts[1], 2, m)) return false;
    if (parts.size() == 3) {
        QStringView secText = parts[2];
        const qsizetype dot = secText.indexOf(u'.');
        if (dot >= 0) {
            QStringView frac = secText.mid(dot + 1);
            if (!readUInt(frac, 3, ms)) return false;
            // Scales short fractions up to milliseconds: .5 gives 500 and .05 gives 50.
            for (qsizetype k = frac.size(); k < 3; ++k) ms *= 10;
            secText = secText.left(dot);
        }
        if (!readUInt(secText, 2, sec)) return false;
    }
    if (half != 0) {
        if (h < 1 || h > 12) return false;
        // 12 AM becomes hour 0, 12 PM stays 12, and 1 PM becomes 13.
        h = h % 12 + (half == 2 ? 12 : 0);
    }
    if (h > 23 || m > 59 || sec > 59) return false;
    fraction = (h * 3600000.0 + m * 60000.0 + sec * 1000.0 + ms) / 86400000.0;
    return true;
}

bool ReadDateTime(QStringView text, const LocaleSettings& locale, double& serial) {
    const QStringView s = text.trimmed();
    const qsizetype space = s.indexOf(u' ');
    if (space < 0) return false;
    double date = 0, time = 0;
    // Only the first space splits date from time, so the time may keep a space before its marker,
    // as in 3:00 PM.
    if (!ReadDate(s.left(space), locale, date) || !ReadTime(s.mid(space + 1), locale, time)) return false;
    serial = date + time;
    return true;
}

CellValue ReadPlainCellValue(const QString& text, const LocaleSettings& locale) {
    if (text.isEmpty()) return CellValue::number(0);
    // Numbers keep only the thousand separators of whole groups of three; dates and times drop them all.
    const QString number = NumberTextForParsing(text, locale.decimalSeparator, locale.thousandSeparator);
    QString t = text;
    t.remove(locale.thousandSeparator);
    if (locale.decimalSeparator != u'.') t.replace(locale.decimalSeparator, u'.');
    double d = 0;
    if (t.contains(u'=')) return parseDecimal(number, d) ? CellValue::number(d) : CellValue::text(text);
    // Two slashes with a colon try a date and time, two slashes alone a date, and a colon without
    // slashes a time. Anything else is tried as a number.
    const qsizetype slashes = t.count(u'/');
    const bool colon = t.contains(u':');
    if (colon && slashes == 2) return ReadDateTime(t, locale, d) ? CellValue::dateTime(d) : CellValue::number(0);
    if (slashes == 2) return ReadDate(t, locale, d) ? CellValue::dateTime(d) : CellValue::text(text);
    if (slashes == 0 && colon) return ReadTime(t, locale, d) ? CellValue::dateTime(d) : CellValue::text(text);
    // A text made only of thousands separators is empty once they are removed, and reads as 0 like
    // the empty text.
    if (t.isEmpty()) return CellValue::number(0);
    return parseDecimal(number, d) ? CellValue::number(d) : CellValue::text(text);
}

bool NeedsTextMark(QStringView text, const LocaleSettings& locale) {
    // Apostrophes in front are marks or not by what follows them.
    qsizetype marks = 0;
    while (marks < text.size() && text[marks] == kTextMark) ++marks;
    // After leading apostrophes, the answer is that of the characters following them. A text made
    // only of apostrophes needs no mark.
    if (marks > 0 && marks < text.size()) return NeedsTextMark(text.mid(marks), locale);
    if (text.isEmpty() || marks > 0) return false;
    // Words are texts: no number, date or time begins with a letter (a currency written in letters,
    // TRUE and FALSE aside). Most texts of a file end here.
    if (text[0].isLetter() && text.size() != 4 && text.size() != 5 &&
        (locale.currencySymbol.isEmpty() || !locale.currencySymbol[0].isLetter())) {
        return false;
    }
    if (text[0] == u'=' || ErrorValueType(text) != 0 || text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
        text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // A text the plain reader turns into a number, date or time would lose its characters without
    // the mark.
    if (!ReadPlainCellValue(text.toString(), locale).isText()) return true;
    // An amount in the locale's currency reads as its number.
    const QString& currency = locale.currencySymbol;
    if (currency.isEmpty() || !text.startsWith(currency)) return false;
    // The symbol is cut from the front and the separators are normalised as in ReadPlainCellValue.
    // With symbol $ and thousands separator a comma, the text $1,250.5 leaves 1250.5.
    QString rest = text.mid(currency.size()).toString();
    rest.remove(locale.thousandSeparator);
    if (locale.decimalSeparator != u'.') rest.replace(locale.decimalSeparator, u'.');
    double d = 0;
    return parseDecimal(rest, d);
}

}  // namespace tabulon
