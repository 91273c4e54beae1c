#pragma once

#include <QStringView>

#include "fileformats/number_format_shared.h"

namespace tabulon {

// Reads a text as a date, a time or both, the way a user types them: the locale's
// short-date order with "/", "-", "." or the locale's separator, ISO dates
// (2024-01-05), month names ("5-Jan-2024", "Jan 5, 2024"), two-part dates in the
// current year, and h:mm[:ss[.fff]] with an optional AM/PM marker.
// Two-digit years fall in 1930..2029. The result counts days since 30 December 1899.
bool ReadDateTimeText(QStringView text, const NumberFormatLocale& locale, int currentYear, double& serial);

}  // namespace tabulon
