/*
 * Turns a cell's stored text or calculated value into the text the grid shows for it. Numbers pass
 * through FormatFloat, which splits a printf-like format into the text around its one conversion
 * and builds the body in fixed, grouped, currency, scientific or general form with the locale's
 * separators. Date-time values go through FormatDateTimePattern, driven by the locale's short date
 * and time patterns. CellDisplayText first calculates a formula cell that is not yet calculated
 * and then defers to CellShownText, which reads only results that already exist and so can be
 * called while painting.
 */
#include "formula/cell_display.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>

#include <QDate>
#include <QTime>

#include "formula/advspreadgrid.h"
#include "formula/value_reader.h"
#include "formula/workbook.h"
#include "platform/number_text.h"

namespace tabulon {

namespace {

// Precision and width are bounded so that a hostile format cannot ask for a huge text.
constexpr int kMaxPrecision = 30;
constexpr int kMaxWidth = 255;

// One parsed conversion of a format: the literal text before and after it, the justification and
// width, and the conversion letter, kept lower case.
struct Conversion {
    QString before;
    QString after;
    bool leftJustify = false;
    int width = 0;
    // -1 means the format gave no precision; FormatFloat then uses 2 for f, n and m, while e and g
    // keep -1 and use their own defaults.
    int precision = -1;
    char type = 0;  // 'f', 'n', 'm', 'e' or 'g'
};

// Splits a format into the text around its single conversion; false when it has none,
// more than one, or one we do not know.
bool parseFormat(QStringView format, Conversion& out) {
    // Literal characters go to `before` until the conversion is read, and to `after` from then on.
    QString* text = &out.before;
    bool seen = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != u'%') {
            text->append(c);
            continue;
        }
        // "%%" is a literal percent sign, so "%%%.1f" gives the text "%" followed by one
        // conversion.
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            text->append(u'%');
            ++i;
            continue;
        }
        // A second conversion makes the whole format unusable, and the caller falls back to the
        // general form.
        if (seen) return false;
        seen = true;
        ++i;
        if (i < format.size() && format[i] == u'-') {
            out.leftJustify = true;
            ++i;
        }
        int width = 0;
        while (i < format.size() && format[i].isDigit()) {
            // Clamped on every digit, so "%99999f" gives width 255 and the running value can never
            // overflow an int.
            width = std::min(kMaxWidth, width * 10 + format[i].digitValue());
            ++i;
        }
        out.width = width;
        if (i < format.size() && format[i] == u'.') {
            ++i;
            int precision = 0;
            while (i < format.size() && format[i].isDigit()) {
                precision = std::min(kMaxPrecision, precision * 10 + format[i].digitValue());
                ++i;
            }
            out.precision = precision;
        }
        // A format that ends after "%", a flag, a width or a precision has no conversion letter
        // and is rejected.
        if (i >= format.size()) return false;
        // Lowered so that "%F" and "%f" are the same conversion; `type` keeps only the low byte of
        // the code unit, which the check below then tests against the five letters.
        const char type = char(format[i].toLower().unicode());
        if (type != 'f' && type != 'n' && type != 'm' && type != 'e' && type != 'g') return false;
        out.type = type;
        text = &out.after;
    }
    // A format with no '%' at all is rejected here, even though its text was collected into
    // `before`.
    return seen;
}

// Digits of a non-negative finite value with exactly `precision` decimals, '.' as the
// point. The shortest text that reads back as the value is rounded half away from zero,
// so 2.675 shows as 2.68 and 0.125 as 0.13, as the user typed them.
QString fixedDigits(double value, int precision) {
    // Large enough for the shortest fixed-notation text of any finite double, whose digits can run
    // to several hundred on either side of the point.
    std::array<char, 1200> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    // If to_chars fails, Qt's own fixed formatting is used instead, without the
    // half-away-from-zero rounding.
    if (result.ec != std::errc()) return QString::number(value, 'f', precision);
    const std::string shortest(buffer.data(), result.ptr);
    const std::size_t point = shortest.find('.');
    std::string whole = point == std::string::npos ? shortest : shortest.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : shortest.substr(point + 1);
    bool roundUp = false;
    // Only the first dropped digit decides the rounding: with precision 1, "0.149" keeps "1" and
    // drops at '4', giving 0.1.
    if (int(fraction.size()) > precision) {
        roundUp = fraction[std::size_t(precision)] >= '5';
        fraction.resize(std::size_t(precision));
    } else {
        fraction.append(std::size_t(precision) - fraction.size(), '0');
    }
    // The carry runs through the whole and fractional digits together: "9.99" at precision 1
    // becomes "999" plus one, which is "1000", and then splits back into "10" and "0", giving
    // 10.0.
    if (roundUp) {
        std::string digits = whole + fraction;
        int i = int(digits.size()) - 1;
        while (i >= 0 && digits[std::size_t(i)] == '9') digits[std::size_t(i--)] = '0';
        if (i >= 0) {
            ++digits[std::size_t(i)];
        } else {
            digits.insert(digits.begin(), '1');
        }
        // The fraction keeps its length through the carry, so any extra leading '1' always lands
        // in the whole part.
        whole = digits.substr(0, digits.size() - fraction.size());
        fraction = digits.substr(digits.size() - fraction.size());
    }
    QString text = QString::fromLatin1(whole.data(), qsizetype(whole.size()));
    if (precision > 0) text += u'.' + QString::fromLatin1(fraction.data(), qsizetype(fraction.size()));
    return text;
}

// Inserts the separator before each position that has a multiple of three digits after it:
// "1234567" gets one before index 1 and one before index 4, giving "1,234,567".
QString groupThousands(const QString& whole, QChar separator) {
    QString grouped;
    const qsizetype n = whole.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) grouped += separator;
        grouped += whole[i];
    }
    return grouped;
}

// Fixed notation in the locale's separators, without a sign.
QString localFixed(double magnitude, int precision, bool grouped, const LocaleSettings& locale) {
    // fixedDigits always uses '.' as the point, so the text is split there and rejoined with the
    // locale's decimal separator.
    const QString digits = fixedDigits(magnitude, precision);
    const qsizetype point = digits.indexOf(u'.');
    QString whole = point < 0 ? digits : digits.left(point);
    const QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    if (grouped) whole = groupThousands(whole, locale.thousandSeparator);
    return fraction.isEmpty() ? whole : whole + locale.decimalSeparator + fraction;
}

// Only digits count, so separators, signs and currency symbols do not stop a body from being
// treated as zero.
bool allZeroDigits(const QString& text) {
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() && c != u'0'; });
}

QString scientific(double magnitude, int precision, const LocaleSettings& locale) {
    // The format's precision counts significant digits, one of them before the point: "%.3e" keeps
    // two after it. Without a precision 14 are kept after it, and "%.0e" keeps none.
    const int digitsAfterPoint = std::clamp(precision < 0 ? 14 : precision - 1, 0, kMaxPrecision);
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                      std::chars_format::scientific, digitsAfterPoint);
    if (result.ec != std::errc()) return formatGeneral(magnitude, locale.decimalSeparator);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    const qsizetype e = text.indexOf(u'e');
    QString mantissa = text.left(e);
    QString exponent = text.mid(e + 1);
    // to_chars writes an exponent such as "e+03" or "e-05"; the sign is read and the digits are
    // padded to three, so 1500 with "%.2e" becomes "1.5E+003".
    const QChar sign = exponent.startsWith(u'-') ? u'-' : u'+';
    exponent.remove(0, 1);
    while (exponent.size() < 3) exponent.prepend(u'0');
    mantissa.replace(u'.', locale.decimalSeparator);
    return mantissa + u'E' + sign + exponent;
}

QString general(double magnitude, int precision, const LocaleSettings& locale) {
    // Without a precision the general form is used as-is. With one, to_chars keeps at most that
    // many significant digits, clamped to 1..17, and the result is upper-cased so an exponent
    // reads "E".
    if (precision < 0) return formatGeneral(magnitude, locale.decimalSeparator);
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                      std::chars_format::general, std::clamp(precision, 1, 17));
    if (result.ec != std::errc()) return formatGeneral(magnitude, locale.decimalSeparator);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data()).toUpper();
    text.replace(u'.', locale.decimalSeparator);
    return text;
}

QString pad(const QString& text, const Conversion& conversion) {
    // The width is a minimum only; a longer body is never cut.
    if (text.size() >= conversion.width) return text;
    const QString fill(conversion.width - text.size(), u' ');
    return conversion.leftJustify ? text + fill : fill + text;
}

// Reads a plain cell text as a number the way the grid's number test does: the
// locale's separators, nothing else around it, and no leading exponent letter.
bool plainNumber(const QString& text, const LocaleSettings& locale, double& out) {
    // A leading exponent letter is rejected before parsing, so a text such as "E5" stays text.
    if (text.isEmpty() || text.startsWith(u'E') || text.startsWith(u'e')) return false;
    return parseDecimal(NumberTextForParsing(text, locale.decimalSeparator, locale.thousandSeparator), out);
}

// Zero-fills to the given width; a value already wider keeps all its digits.
QString padNumber(int value, int width) { return QString::number(value).rightJustified(width, u'0'); }

}  // namespace

QString FormatFloat(QStringView format, double value, const LocaleSettings& locale) {
    Conversion conversion;
    // Any format parseFormat rejects, including one with no conversion, gives the general form
    // with nothing of the format kept.
    if (!parseFormat(format, conversion)) return formatGeneral(value, locale.decimalSeparator);
    QString body;
    // The sign bit is read rather than `value < 0`, so -0.0 counts as negative; a body that turns
    // out all zeros clears it below.
    bool negative = std::signbit(value);
    if (std::isnan(value)) {
        body = QStringLiteral("NAN");
        negative = false;
    } else if (std::isinf(value)) {
        body = QStringLiteral("INF");
    } else {
        const double magnitude = std::fabs(value);
        // Only f, n and m use this default; e and g are passed the raw precision so they can apply
        // their own defaults.
        const int precision = conversion.precision < 0 ? 2 : conversion.precision;
        switch (conversion.type) {
        case 'f': body = localFixed(magnitude, precision, false, locale); break;
        case 'n': body = localFixed(magnitude, precision, true, locale); break;
        case 'm': body = localFixed(magnitude, precision, true, locale); break;
        case 'e': body = scientific(magnitude, conversion.precision, locale); break;
        default: body = general(magnitude, conversion.precision, locale); break;
        }
        // A value that rounds to zero is shown without a sign.
        if (allZeroDigits(body)) negative = false;
        // The symbol goes on after zero-rounding was checked, so -0.001 with "%m" shows as an
        // unsigned zero amount; a leading symbol is joined with no space, a trailing one after a
        // space.
        if (conversion.type == 'm') {
            body = locale.currencySymbolFirst ? locale.currencySymbol + body : body + u' ' + locale.currencySymbol;
        }
    }
    // The sign and any currency symbol are inside the padded body, while the literal text before
    // and after the conversion stays outside the width.
    if (negative) body.prepend(u'-');
    return conversion.before + pad(body, conversion) + conversion.after;
}

QString FormatDateTimePattern(double serial, QStringView pattern, const LocaleSettings& locale) {
    if (!std::isfinite(serial)) return formatGeneral(serial, locale.decimalSeparator);
    // The whole part is the day and the rest is the time; floor keeps times of negative serials
    // counted forward from their day's midnight.
    double days = std::floor(serial);
    qint64 ms = qint64(std::llround((serial - days) * 86400000.0));
    // A fraction that rounds to a full day is carried into the next day: 1.9999999999 becomes day
    // 2 at 00:00:00.000.
    if (ms >= 86400000) {
        days += 1;
        ms = 0;
    }
    const QDate date = SerialToDate(days);
    // A day count SerialToDate cannot map to a valid date is shown in the general number form
    // instead.
    if (!date.isValid()) return formatGeneral(serial, locale.decimalSeparator);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms));
    // Any 'A' or 'a' anywhere in the pattern switches every 'h' to the 12-hour clock.
    const bool twelveHour = pattern.contains(u'A') || pattern.contains(u'a');

    auto name = [](const QStringList& names, int index) {
        return index >= 0 && index < names.size() ? names[index] : QString();
    };
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        // Quoted text is copied without interpretation; "''" gives one quote, and a quote left
        // open runs to the end of the pattern.
        if (c == u'\'') {
            qsizetype j = i + 1;
            if (j < pattern.size() && pattern[j] == u'\'') {
                out += u'\'';
                i += 2;
                continue;
            }
            while (j < pattern.size() && pattern[j] != u'\'') out += pattern[j++];
            i = j + 1;
            continue;
        }
        // A run of one repeated letter picks the field's form, so "MMM" is the short month name
        // and "MMMM" the long one.
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        switch (c.unicode()) {
        // Qt numbers weekdays 1 (Monday) to 7 (Sunday), so `% 7` makes Sunday index 0 and the
        // locale's day-name lists are read from Sunday; a list too short gives an empty name.
        case 'd':
            if (run == 1) out += QString::number(date.day());
            else if (run == 2) out += padNumber(date.day(), 2);
            else out += name(run == 3 ? locale.shortDayNames : locale.longDayNames, date.dayOfWeek() % 7);
            break;
        case 'M':
            if (run == 1) out += QString::number(date.month());
            else if (run == 2) out += padNumber(date.month(), 2);
            else out += name(run == 3 ? locale.shortMonthNames : locale.longMonthNames, date.month() - 1);
            break;
        case 'y':
            // One or two 'y' give the last two digits of the year, and three or more give the year
            // zero-padded to four.
            out += run <= 2 ? padNumber(date.year() % 100, 2) : padNumber(date.year(), 4);
            break;
        case 'h': {
            int hour = time.hour();
            // 0 and 12 both show as 12, and 13 shows as 1.
            if (twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
            out += run == 1 ? QString::number(hour) : padNumber(hour, 2);
            break;
        }
        case 'H': out += run == 1 ? QString::number(time.hour()) : padNumber(time.hour(), 2); break;
        case 'm': out += run == 1 ? QString::number(time.minute()) : padNumber(time.minute(), 2); break;
        case 's': out += run == 1 ? QString::number(time.second()) : padNumber(time.second(), 2); break;
        case 'z': out += run == 1 ? QString::number(time.msec()) : padNumber(time.msec(), 3); break;
        case 't': break;  // time zones are not part of a cell's value
        case 'A':
        case 'a': {
            // The marker's case follows the pattern letter, not the locale text; the marker is
            // written once for the whole run.
            QString marker = time.hour() < 12 ? locale.amText : locale.pmText;
            out += c == u'a' ? marker.toLower() : marker.toUpper();
            // "AP" and "ap" are one marker.
            if (run == 1 && i + 1 < pattern.size() && pattern[i + 1].toLower() == u'p') run = 2;
            break;
        }
        // Letters and signs with no meaning here are copied as often as they repeat, so separators
        // such as "/" or ":" pass straight through.
        default: out += QString(run, c); break;
        }
        i += run;
    }
    return out;
}

QString FormatDateTimeValue(double serial, const LocaleSettings& locale) {
    // The time part is added below only when the fraction rounds to a non-zero millisecond of the
    // day, matching the rounding FormatDateTimePattern does.
    QString text = FormatDateTimePattern(serial, locale.shortDateFormat, locale);
    const double fraction = serial - std::floor(serial);
    // Taken modulo a day, so a fraction that rounds up to a full day counts as midnight; the date
    // text then already shows the next day.
    const qint64 ms = std::isfinite(serial) ? qint64(std::llround(fraction * 86400000.0)) % 86400000 : 0;
    if (ms != 0) text += u' ' + FormatDateTimePattern(serial, locale.shortTimeFormat, locale);
    return text;
}

QString CellDisplayText(TAdvSpreadGrid& grid, int col, int row, const CellDisplayOptions& options,
                        const FloatFormatHook& floatFormat) {
    // Coordinates outside the grid show nothing.
    if (!grid.InGrid(col, row)) return {};
    // Only with formulas hidden is an uncalculated formula worth calculating, since with
    // ShowFormula on the stored text is shown anyway.
    if (!options.ShowFormula && grid.HasFormula(col, row) && grid.CellCalcState(col, row) == CalcState::NotCalculated) {
        try {
            grid.GetCellValue(col, row);
        } catch (const std::exception&) {
            // When the calculation throws, the stored text, the formula itself, is shown in place
            // of a value.
            return grid.Cells(col, row);  // never let showing a cell fail
        }
    }
    // The formula was calculated above if it needed to be, so the stale flag has no use to this
    // caller.
    bool stale = false;
    return CellShownText(grid, col, row, options, floatFormat, stale);
}

QString CellShownText(const TAdvSpreadGrid& grid, int col, int row, const CellDisplayOptions& options,
                      const FloatFormatHook& floatFormat, bool& stale) {
    // Cleared first so that every early return leaves it false.
    stale = false;
    if (!grid.InGrid(col, row)) return {};
    const QString raw = grid.Cells(col, row);
    if (options.ShowFormula) return raw;
    const LocaleSettings& locale = grid.workbook()->locale();

    if (grid.HasFormula(col, row)) {
        const CalcState state = grid.CellCalcState(col, row);
        // An error result shows either the configured error text or the formula as stored.
        if (state == CalcState::Error) {
            return options.ErrorDisplay == ErrorDisplayMode::edErrorText ? options.ErrorText : raw;
        }
        // An uncalculated formula still shows its last kept value; stale tells the caller it may
        // be out of date.
        stale = state == CalcState::NotCalculated;
        const std::optional<CalcRecord> record = grid.CalcRecordOf(col, row);
        const CellValue value = record ? record->value : CellValue();
        switch (value.type()) {
        case CellValue::Type::Empty: return {};
        case CellValue::Type::Text: return value.toText();
        case CellValue::Type::DateTime: return FormatDateTimeValue(value.toDouble(), locale);
        case CellValue::Type::Number: break;
        }
        bool isFloat = true;
        QString format = options.CellFormat;
        // The hook may clear isFloat, and a numeric result then takes the general form instead of
        // the format.
        if (floatFormat) floatFormat(col, row, isFloat, format);
        return isFloat ? FormatFloat(format, value.toDouble(), locale)
                       : formatGeneral(value.toDouble(), locale.decimalSeparator);
    }

    // A marked text shows without its first character, the marker.
    if (IsMarkedText(raw, locale)) return raw.mid(1);
    // A plain number is formatted only when the program supplies a format for it.
    double number = 0;
    // Without a hook, and for text that does not read as a number, the stored text is shown as it
    // is.
    if (!floatFormat || !plainNumber(raw, locale, number)) return raw;
    bool isFloat = true;
    QString format = options.CellFormat;
    floatFormat(col, row, isFloat, format);
    return isFloat ? FormatFloat(format, number, locale) : raw;
}

}  // namespace tabulon
