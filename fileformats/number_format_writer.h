#pragma once

#include <optional>

#include <QString>

#include "fileformats/number_format_shared.h"

namespace tabulon {

// What a cell text becomes when a workbook cell is stored from it.
struct CellTextConversion {
    enum class Kind { Number, DateTime, Boolean, Text };
    Kind kind = Kind::Text;
    double number = 0;  // numbers and date-times
    bool boolean = false;
    QString text;       // texts, as given (untrimmed)
    // The number format that replaces the cell format's one; unset: the number format is kept.
    std::optional<QString> numberFormat;
};

// Reads a cell text as a number (thousands separators in groups, a percent sign or
// the currency string choosing a matching number format), TRUE or FALSE, a date or
// time (giving a number format built from dateFormat and timeFormat, the locale's
// short formats when they are empty), or else keeps it as a text.
CellTextConversion ConvertCellText(const QString& text, const QString& timeFormat, const QString& dateFormat,
                                   const NumberFormatLocale& locale, int currentYear);

// The number format for a text that carried the currency string.
QString currencyNumberFormat(bool withDecimals, const NumberFormatLocale& locale);

// The date test: whether a text reads as a date or time, its value and the number format that shows it.
bool ReadDateForCell(const QString& text, const QString& timeFormat, const QString& dateFormat,
                     const NumberFormatLocale& locale, int currentYear, double& value, QString& numberFormat);

}  // namespace tabulon
