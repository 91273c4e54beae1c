#pragma once

// The format codes of TEXT, FORMAT and DATETEXT: number codes (0 # . , E+ sections) and date-time
// codes (d m y h n s AM/PM), written in the locale's separators and names.

#include <QString>
#include <QStringView>

#include "platform/locale_settings.h"

namespace tabulon {

// The value written with a number format code; false when the code cannot be applied (an
// unclosed quote, more than three sections).
bool FormatWithNumberCode(double value, QStringView code, const LocaleSettings& locale, QString& out);

// The date-time value written with a date-time format code; false when the code cannot be applied
// (an unclosed quote) or the value is no date between the years 100 and 9999.
bool FormatWithDateTimeCode(double serial, QStringView code, const LocaleSettings& locale, QString& out);

// TEXT's choice between the two kinds: a code that holds none of "#", "$" and "0" but one of
// d m y s h ":" (or AM or PM) after its first character is a date-time code.
bool IsDateTimeCode(QStringView code);

// The oldest and the latest date a date-time value may stand for: 1 January 100, 31 December 9999.
inline constexpr double kFirstSerialDate = -657434;
inline constexpr double kLastSerialDate = 2958465;

}  // namespace tabulon
