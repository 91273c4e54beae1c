/*
 * Parses a date, a time or both from free text into a serial: whole days plus the fraction of a
 * day. ReadDateTimeText removes a trailing time with a regular expression cached per thread and
 * hands what remains to readDate. readDate splits the text into numbers and at most one month
 * name. It then picks the field order from how many numbers there are, their digit counts and the
 * locale's date order.
 */
#include "fileformats/date_time_text_reader.h"

#include <QDate>
#include <QList>
#include <QRegularExpression>

#include "formula/value_reader.h"

namespace tabulon {

namespace {

// English names are accepted in every locale, as the full name or its first three letters.
const char* const kEnglishMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                                      "july",    "august",   "september", "october", "november", "december"};

// 1..12 for a month name (long or short, the locale's or English), 0 otherwise.
int monthOf(const QString& word, const LocaleSettings& settings) {
    const QString w = word.toLower();
    if (w.isEmpty()) return 0;
    for (int m = 0; m < 12; ++m) {
        if (m < settings.longMonthNames.size() && settings.longMonthNames[m].toLower() == w) return m + 1;
        if (m < settings.shortMonthNames.size()) {
            QString s = settings.shortMonthNames[m].toLower();
            // The dot of a short name such as "jan." is dropped, since readDate treats '.' as a
            // separator and a token never holds it.
            if (s.endsWith(u'.')) s.chop(1);
            if (!s.isEmpty() && s == w) return m + 1;
        }
        const QString english = QString::fromLatin1(kEnglishMonths[m]);
        // "sep" matches september; "sept" matches nothing, being neither three letters nor the
        // full name.
        if (english == w || (w.size() == 3 && english.startsWith(w))) return m + 1;
    }
    return 0;
}

int fullYear(int year, qsizetype digits) {
    // Two-digit years pivot at 30: "29" gives 2029 and "30" gives 1930.
    if (digits <= 2) return year < 30 ? 2000 + year : 1900 + year;
    return year;
}

struct Number {
    int value;
    qsizetype digits;
};

bool makeDate(int year, int month, int day, double& serial) {
    const QDate date(year, month, day);
    if (!date.isValid()) return false;
    serial = DateToSerial(date);
    return true;
}

// Day and month in the locale's order; a full date may also be read the other way
// round when the locale's order gives no date (13/1/2024 in a month-first locale).
bool dayMonth(const Number& a, const Number& b, int year, DateOrder order, bool trySwap, double& serial) {
    const bool dayFirst = order == DateOrder::DayMonthYear;
    const int day = dayFirst ? a.value : b.value;
    const int month = dayFirst ? b.value : a.value;
    // The swap is tried only when the locale's order fails: 13/1/2024 in a month-first locale has
    // month 13, so it is read as 13 January.
    return makeDate(year, month, day, serial) || (trySwap && makeDate(year, day, month, serial));
}

bool readDate(QStringView text, const LocaleSettings& settings, int currentYear, double& serial) {
    QList<Number> numbers;
    int month = 0;
    QString token;
    // Ends a token. Digits longer than four characters fail, a word must be a month name, and a
    // second month name fails.
    auto flush = [&]() -> bool {
        if (token.isEmpty()) return true;
        bool isNumber = true;
        for (QChar c : token) isNumber = isNumber && c >= u'0' && c <= u'9';
        if (isNumber) {
            if (token.size() > 4) return false;
            numbers.append({token.toInt(), token.size()});
        } else {
            const int m = monthOf(token, settings);
            if (m == 0 || month != 0) return false;
            month = m;
        }
        token.clear();
        return true;
    };
    for (QChar c : text) {
        const bool separator = c == u'/' || c == u'-' || c == u'.' || c == u',' || c == u' ' ||
                               c == settings.dateSeparator;
        if (separator) {
            if (!flush()) return false;
        } else if (c.isLetterOrNumber()) {
            token += c;
        } else {
            // Any other character, such as ':', rejects the whole text.
            return false;
        }
    }
    if (!flush()) return false;

    if (month == 0) {
        if (numbers.size() == 3) {
            const Number a = numbers[0], b = numbers[1], c = numbers[2];
            // Three or more leading digits put the year first in any locale: "2024-03-05" is 5
            // March 2024.
            if (a.digits >= 3) return makeDate(a.value, b.value, c.value, serial);
            if (settings.dateOrder == DateOrder::YearMonthDay) {
                return makeDate(fullYear(a.value, a.digits), b.value, c.value, serial);
            }
            // Otherwise the last number is the year: "05/03/24" in a day-first locale is 5 March
            // 2024.
            return dayMonth(a, b, fullYear(c.value, c.digits), settings.dateOrder, true, serial);
        }
        if (numbers.size() == 2) {
            const Number a = numbers[0], b = numbers[1];
            // With two numbers, the one with three or more digits is the year and the day is 1:
            // "2024-03" and "03/2024" both give 1 March 2024.
            if (a.digits >= 3) return makeDate(a.value, b.value, 1, serial);
            if (b.digits >= 3) return makeDate(b.value, a.value, 1, serial);
            // Two short numbers have no year, so a year-first locale reads them month then day, in
            // currentYear, with no swap.
            const DateOrder order =
                settings.dateOrder == DateOrder::YearMonthDay ? DateOrder::MonthDayYear : settings.dateOrder;
            return dayMonth(a, b, currentYear, order, false, serial);
        }
        return false;
    }
    if (numbers.size() == 2) {
        Number day = numbers[0], year = numbers[1];
        // With a month name, a number of 3+ digits or above 31 is the year: "March 5 2024" and
        // "2024 March 5" give the same date, and "Mar 5 99" is 1999.
        if (day.digits >= 3 || day.value > 31) std::swap(day, year);
        return makeDate(fullYear(year.value, year.digits), month, day.value, serial);
    }
    if (numbers.size() == 1) {
        const Number n = numbers[0];
        // A lone number that must be a year gives the first of the month; otherwise it is the day
        // in currentYear.
        if (n.digits >= 3 || n.value > 31) return makeDate(fullYear(n.value, n.digits), month, 1, serial);
        return makeDate(currentYear, month, n.value, serial);
    }
    return false;
}

}  // namespace

bool ReadDateTimeText(QStringView input, const NumberFormatLocale& locale, int currentYear, double& serial) {
    const QString text = input.trimmed().toString();
    if (text.isEmpty() || text.size() > 100) return false;
    const LocaleSettings& settings = locale.settings;
    const QString timeSep = QRegularExpression::escape(QString(settings.timeSeparator));
    const QString markers = QStringLiteral("AM|PM|") + QRegularExpression::escape(locale.amText()) + u'|' +
                            QRegularExpression::escape(locale.pmText());
    // Cached per thread and rebuilt only when the locale's time separator or AM/PM texts change
    // the pattern.
    static thread_local QRegularExpression timeAtEnd;
    static thread_local QString pattern;
    // Either hours:minutes[:seconds[.fraction]] with an optional marker, or a bare hour that needs
    // a marker ("5 pm"). Either must end the text, after its start, a space, a comma or a T.
    const QString wanted = QStringLiteral("(?:^|[\\s,T])(\\d{1,2})(?::|%1)(\\d{1,2})(?:(?::|%1)(\\d{1,2})(?:[.,](\\d{1,3}))?)?"
                                          "\\s*(%2)?$|(?:^|\\s)(\\d{1,2})\\s*(%2)$")
                               .arg(timeSep, markers);
    if (pattern != wanted) {
        pattern = wanted;
        timeAtEnd = QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
    }

    double time = 0;
    bool hasTime = false;
    QStringView datePart = text;
    const QRegularExpressionMatch m = timeAtEnd.match(text);
    if (m.hasMatch()) {
        const bool shortForm = m.capturedLength(6) > 0;
        int hour = (shortForm ? m.captured(6) : m.captured(1)).toInt();
        const int minute = shortForm ? 0 : m.captured(2).toInt();
        const int second = m.capturedLength(3) > 0 ? m.captured(3).toInt() : 0;
        QString fraction = m.captured(4);
        while (fraction.size() < 3 && !fraction.isEmpty()) fraction += u'0';
        const int millis = fraction.isEmpty() ? 0 : fraction.toInt();
        const QString marker = (shortForm ? m.captured(7) : m.captured(5)).toUpper();
        if (!marker.isEmpty()) {
            if (hour > 12) return false;
            const bool pm = marker == QLatin1String("PM") || marker == locale.pmText().toUpper();
            // 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
            hour = hour % 12 + (pm ? 12 : 0);
        }
        if (hour > 23 || minute > 59 || second > 59) return false;
        // 18:00 gives 64800000 / 86400000 = 0.75.
        time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millis) / 86400000.0;
        hasTime = true;
        datePart = QStringView(text).left(m.capturedStart(0)).trimmed();
        // Drops a comma or an ISO "T" left before the time: "2024-03-05T10:30" leaves
        // "2024-03-05".
        while (!datePart.isEmpty() && (datePart.endsWith(u',') || datePart.endsWith(u'T'))) {
            datePart.chop(1);
        }
    }
    // A time alone yields a serial below 1.
    if (datePart.isEmpty()) {
        if (!hasTime) return false;
        serial = time;
        return true;
    }
    double date = 0;
    if (!readDate(datePart, settings, currentYear, date)) return false;
    serial = date + time;
    return true;
}

}  // namespace tabulon
