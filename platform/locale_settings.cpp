/*
 * Derives the program's regional settings from a QLocale. Separators and short date and time
 * formats are read from the locale, and the date order and the date and time separators are then
 * worked out from those format strings. The list separator is picked so it never equals the
 * decimal separator. Month names are collected January first and day names Sunday first. Both
 * fixed locales go through the same function.
 */
#include "platform/locale_settings.h"

#include <QLocale>

namespace tabulon {

namespace {

// A locale that gives an empty string for a separator gets the fallback instead.
QChar firstChar(const QString& s, QChar fallback) { return s.isEmpty() ? fallback : s.at(0); }

// Year first only when 'y' is present and comes before every other field letter present; month
// before day gives MonthDayYear; anything else, even a format with no letters, is DayMonthYear.
// "M/d/yyyy": M=0, d=2, y=4 gives MonthDayYear; "yyyy-MM-dd" gives YearMonthDay; "dd.MM.yy" gives
// DayMonthYear.
DateOrder orderOf(const QString& format) {
    const qsizetype d = format.indexOf(u'd');
    const qsizetype m = format.indexOf(u'M');
    const qsizetype y = format.indexOf(u'y');
    if (y >= 0 && (d < 0 || y < d) && (m < 0 || y < m)) return DateOrder::YearMonthDay;
    if (m >= 0 && d >= 0 && m < d) return DateOrder::MonthDayYear;
    return DateOrder::DayMonthYear;
}

// The first character of a date format that is not a field letter.
QChar separatorOf(const QString& format, QChar fallback) {
    for (QChar c : format) {
        // Quotes enclose literal text in Qt formats and spaces sit between fields, so "h:mm AP"
        // yields ':' and "d. M. yyyy" yields '.'.
        if (!c.isLetter() && c != u'\'' && !c.isSpace()) return c;
    }
    return fallback;
}

}  // namespace

LocaleSettings LocaleSettings::fromQLocale(const QLocale& locale) {
    LocaleSettings s;
    s.decimalSeparator = firstChar(locale.decimalPoint(), u'.');
    s.thousandSeparator = firstChar(locale.groupSeparator(), u',');
    // Where "," is the decimal point, a "," list separator would clash with numbers, so ";" is
    // used there.
    s.listSeparator = s.decimalSeparator == u',' ? u';' : u',';
    s.shortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    s.shortTimeFormat = locale.timeFormat(QLocale::ShortFormat);
    s.dateOrder = orderOf(s.shortDateFormat);
    s.dateSeparator = separatorOf(s.shortDateFormat, u'/');
    s.timeSeparator = separatorOf(s.shortTimeFormat, u':');
    s.currencySymbol = locale.currencySymbol(QLocale::CurrencySymbol);
    const QString sample = locale.toCurrencyString(1.0);
    // The currency of 1.0 is formatted as a sample; "$1.00" counts as symbol first, while "1,00 €"
    // does not.
    s.currencySymbolFirst = sample.startsWith(s.currencySymbol) || sample.startsWith(u'-');
    s.amText = locale.amText();
    s.pmText = locale.pmText();
    for (int m = 1; m <= 12; ++m) {
        s.shortMonthNames << locale.monthName(m, QLocale::ShortFormat);
        s.longMonthNames << locale.monthName(m, QLocale::LongFormat);
    }
    // QLocale counts days from Monday (1) to Sunday (7); the program's tables start on Sunday.
    for (int d = 0; d < 7; ++d) {
        // d=0 maps to Qt's 7 (Sunday), and 1..6 keep Qt's Monday..Saturday numbers.
        const int qtDay = d == 0 ? 7 : d;
        s.shortDayNames << locale.dayName(qtDay, QLocale::ShortFormat);
        s.longDayNames << locale.dayName(qtDay, QLocale::LongFormat);
    }
    return s;
}

LocaleSettings LocaleSettings::englishUS() {
    return fromQLocale(QLocale(QLocale::English, QLocale::UnitedStates));
}

LocaleSettings LocaleSettings::german() {
    return fromQLocale(QLocale(QLocale::German, QLocale::Germany));
}

}  // namespace tabulon
