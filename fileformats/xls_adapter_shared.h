#pragma once

#include <QString>

#include "platform/locale_settings.h"

// What the XLS import and export of the adapter share.
namespace tabulon::xlsadapter {

// Every CR LF and lone CR as a line feed: the file's line break.
QString NormalizedLineBreaksToFile(const QString& text);
// Every line break as CR LF: the grid's line break.
QString LineBreaksFromFile(const QString& text);
// Dates and times as the grid reads them back: day, month and year in the locale's order with
// "/" between them and a four-digit year; hours, minutes and seconds, with AM/PM where the locale uses it.
QString GridDatePattern(const LocaleSettings& locale);
QString GridTimePattern(const LocaleSettings& locale);

}  // namespace tabulon::xlsadapter
