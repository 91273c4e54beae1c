#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

#include "platform/cell_value.h"
#include "platform/locale_settings.h"

namespace tabulon {

// Day counts: whole days since 30 December 1899, the time of day as the fraction.
double DateToSerial(const QDate& date);
QDate SerialToDate(double serial);
double DateTimeToSerial(const QDateTime& dateTime);

// d/m/y in the locale's order, "/" between the parts; two-digit years fall in 1950..2049.
bool ReadDate(QStringView text, const LocaleSettings& locale, double& serial);
// h:mm[:ss[.zzz]] with an optional AM/PM marker; the fraction of a day.
bool ReadTime(QStringView text, const LocaleSettings& locale, double& fraction);
// A date, white space, a time.
bool ReadDateTime(QStringView text, const LocaleSettings& locale, double& serial);

// The value of a cell text that is not a calculated formula: a number (thousands
// separators dropped, the locale's decimal separator), a date, a time, a date and
// time, or else the text itself as written. The empty text reads as 0.
CellValue ReadPlainCellValue(const QString& text, const LocaleSettings& locale);

// A cell's characters that a plain cell would not hold as that text: a number, date, time, logical
// value, error value or formula, or a marked text itself.
bool NeedsTextMark(QStringView text, const LocaleSettings& locale);
// An apostrophe in front of such characters marks them as a text (00123, =1+1, TRUE, #N/A): the
// cell holds, shows and writes the characters after the apostrophe, a text whatever they read as.
// In front of other characters an apostrophe is one of the text's own.
inline constexpr QChar kTextMark = u'\'';
inline bool IsMarkedText(QStringView cellText, const LocaleSettings& locale) {
    return cellText.size() > 1 && cellText[0] == kTextMark && NeedsTextMark(cellText.mid(1), locale);
}
// The cell text that holds a text as that text: marked when it needs the mark.
inline QString TextCellText(const QString& text, const LocaleSettings& locale) {
    return !text.isEmpty() && NeedsTextMark(text, locale) ? kTextMark + text : text;
}

}  // namespace tabulon
