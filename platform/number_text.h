#pragma once

#include <cstddef>

#include <QString>
#include <QStringView>

namespace tabulon {

// Locale-free conversions between doubles and their decimal texts.

// Reads a decimal number: optional sign, digits with an optional "." and an
// optional exponent; white space around it is allowed. Nothing else is (no
// "inf", "nan", hex or thousands separators). False when the text is not such a number.
bool parseDecimal(QStringView text, double& out);

// The shortest text, in fixed notation with "." as decimal point, that reads
// back as exactly d. Empty for values that have no short fixed form (infinities,
// NaN, or magnitudes of 1e16 and above).
QString canonicalNumberText(double d);

// True when text is exactly canonicalNumberText of some double, which is then stored in out.
// The cell store keeps such texts as numbers.
bool readCanonicalNumber(QStringView text, double& out);

// The general form of a number with up to 15 significant digits, as printf's
// "%.15g" but with the given decimal separator.
QString formatGeneral(double d, QChar decimalSeparator = u'.');

// The shortest text that reads back as exactly d ("." decimal point, exponent where shorter).
QString formatShortest(double d);

// The shortest digits that read back as exactly d, "." as decimal point: in plain notation when
// the decimal exponent lies between -5 and 16 (0.0001, 100000, 1000000000000000), in scientific
// notation outside (1e-05, 1.5e+16). Infinities and NaN as "inf", "-inf", "nan".
QString formatRoundTrip(double d);
// The same characters written at out, which has room for kRoundTripChars; returns their count.
inline constexpr std::size_t kRoundTripChars = 64;
std::size_t writeRoundTrip(double d, char* out);

// A plain number under decimal separator D and thousand separator T: a leading minus, digits,
// at most one D; T's only before D, between groups of three digits after a first group of one
// to three ("12,345,678.5", never "1,2" or "1,0000"); no exponent.
bool IsPlainNumber(QStringView text, QChar decimal, QChar thousand);
// A number as typed, pasted or read from a cell, made ready for parseDecimal: the thousand
// separators dropped where they stand between groups of three digits of a plain number (one rule
// with the files: "1,234,567.5"), and the decimal separator made ".". A thousand separator anywhere
// else ("1,5", "12,34,56") makes it no number: the result is then empty.
QString NumberTextForParsing(QStringView text, QChar decimal, QChar thousand);

}  // namespace tabulon
