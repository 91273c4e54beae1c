#pragma once

#include <QString>

#include "fileformats/number_format_shared.h"

namespace tabulon {

// A cell value as a workbook stores it, for rendering with a number format.
struct FormatValue {
    enum class Kind { Empty, Number, DateTime, Text, Boolean };
    Kind kind = Kind::Empty;
    double number = 0;
    QString text;
    bool boolean = false;

    static FormatValue fromNumber(double d) { return {Kind::Number, d, {}, false}; }
    static FormatValue fromDateTime(double d) { return {Kind::DateTime, d, {}, false}; }
    static FormatValue fromText(QString s) { return {Kind::Text, 0, std::move(s), false}; }
    static FormatValue fromBoolean(bool b) { return {Kind::Boolean, 0, {}, b}; }
};

struct RenderedValue {
    QString text;
    quint32 colour = 0;  // 0x00BBGGRR; the caller's colour unless the format names one
    bool timeShown = false;
    bool dateShown = false;
};

// Renders a value with a workbook number format (sections, conditions, colours,
// digit, date and time codes). dates1904: the workbook counts days from 1904.
RenderedValue RenderNumberFormat(const FormatValue& value, const QString& format, bool dates1904,
                                 const NumberFormatLocale& locale, quint32 colour = 0);

// Whether a number format shows a date and whether it shows a time (the format
// applied to the number 10).
struct DateTimeShown {
    bool date = false;
    bool time = false;
    bool any() const { return date || time; }
};
DateTimeShown NumberFormatShowsDateTime(const QString& format, const NumberFormatLocale& locale);

}  // namespace tabulon
