#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

class QLocale;

namespace tabulon {

enum class DateOrder : unsigned char { DayMonthYear, MonthDayYear, YearMonthDay };

// The regional settings the program works with. Built once from a QLocale and
// handed to everything that reads or writes numbers and dates; nothing reads
// the process locale on its own.
struct LocaleSettings {
    QChar decimalSeparator = u'.';
    QChar thousandSeparator = u',';
    QChar listSeparator = u',';
    QChar dateSeparator = u'/';
    QChar timeSeparator = u':';
    DateOrder dateOrder = DateOrder::MonthDayYear;
    QString shortDateFormat = QStringLiteral("M/d/yyyy");   // QDate format string
    QString shortTimeFormat = QStringLiteral("h:mm AP");    // QTime format string
    QString currencySymbol = QStringLiteral("$");
    bool currencySymbolFirst = true;
    QString amText = QStringLiteral("AM");
    QString pmText = QStringLiteral("PM");
    QStringList shortMonthNames;  // January first
    QStringList longMonthNames;
    QStringList shortDayNames;    // Sunday first
    QStringList longDayNames;

    // Formulas separate arguments by ";" only where "," is the decimal separator.
    bool commaIsDecimal() const { return decimalSeparator == u','; }

    static LocaleSettings fromQLocale(const QLocale& locale);
    static LocaleSettings englishUS();   // en_US
    static LocaleSettings german();      // de_DE: "," decimal, "." thousands
};

}  // namespace tabulon
