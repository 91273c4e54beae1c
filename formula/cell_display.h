#pragma once

#include <functional>

#include <QString>
#include <QStringView>

#include "platform/locale_settings.h"

namespace tabulon {

class TAdvSpreadGrid;

// What a formula cell in the error state shows: its formula text, or the grid's ErrorText.
enum class ErrorDisplayMode : unsigned char { edFormula, edErrorText };

// The grid's display settings that decide a cell's shown text.
struct CellDisplayOptions {
    bool ShowFormula = false;                        // stored texts shown as they are, formulas not calculated
    ErrorDisplayMode ErrorDisplay = ErrorDisplayMode::edFormula;
    QString ErrorText = QStringLiteral("Error");
    QString CellFormat = QStringLiteral("%.2f");     // format of numeric results
};

// Asked for every numeric cell before it is formatted: may change the format, or
// clear isFloat to show the cell's text unformatted (the grid's OnGetFloatFormat).
using FloatFormatHook = std::function<void(int col, int row, bool& isFloat, QString& floatFormat)>;

// Formats a number with a printf-like format in the locale's separators:
// %[-][width][.precision] followed by f (fixed), n (fixed with thousands grouping),
// m (currency), e (scientific) or g (general); text around the one conversion is
// kept, "%%" is a percent sign. Without a precision f, n and m show 2 decimals.
// A format it cannot use gives the general form of the number.
QString FormatFloat(QStringView format, double value, const LocaleSettings& locale);

// A date-time value (days since 30 December 1899) in the locale's short date form,
// followed by its short time form unless the time is exactly midnight.
QString FormatDateTimeValue(double serial, const LocaleSettings& locale);

// A date or time written with a QDate/QTime-style pattern (d dd M MM MMM MMMM yy yyyy
// h hh H HH m mm s ss AP ap, 'quoted' literals) in the locale's names and AM/PM texts.
QString FormatDateTimePattern(double serial, QStringView pattern, const LocaleSettings& locale);

// The text the grid shows in a cell. A formula cell that is not yet calculated is
// calculated first (unless ShowFormula is on).
QString CellDisplayText(TAdvSpreadGrid& grid, int col, int row, const CellDisplayOptions& options,
                        const FloatFormatHook& floatFormat = {});

// The text the grid shows in a cell from what is calculated already, as painting reads it: no
// formula is evaluated here. A formula cell that is not calculated shows its last value (nothing
// when it has none) and sets stale, so that the caller can have it calculated outside the paint.
QString CellShownText(const TAdvSpreadGrid& grid, int col, int row, const CellDisplayOptions& options,
                      const FloatFormatHook& floatFormat, bool& stale);

}  // namespace tabulon
