#pragma once

#include <QList>
#include <QString>

namespace tabulon {

// One piece of a numeric picture: digit placeholders ("0" always shown, "#" when
// significant), the decimal point, the thousands mark, an exponent ("E+", "E-",
// "e+", "e-") and literal text.
struct NumberPictureItem {
    enum class Kind { Zero, Hash, Point, Thousands, Exponent, Literal } kind;
    QString text;                // the literal, or "E"/"e" of an exponent
    bool exponentPlus = false;   // "E+" shows the sign of positive exponents
};

// Renders a value with a numeric picture, rounding to the picture's decimals.
// A negative value gets a leading "-" unless it rounds to zero.
QString renderNumberPicture(const QList<NumberPictureItem>& picture, double value, QChar decimalSeparator,
                            QChar thousandsSeparator);

// A fraction: an optional whole part, the text between it and the numerator, and the digit
// places of numerator and denominator ("?" pads with a space, "0" with a zero, "#" not at
// all), or a fixed denominator ("# ?/4"). Without a whole part the fraction is improper.
struct FractionPicture {
    QString whole;            // "#", "0", "#,##0"; empty: no whole part
    QString separator;        // usually " "
    QString numerator;        // "?", "??"
    QString denominator;      // digit places; empty with a fixed denominator
    qint64 fixedDenominator = 0;
};

// Reads a fraction picture ("?/?", "# ??/??", "0 ?/8") at pos of a format section and moves pos
// past it; false, pos unchanged, when none starts there.
bool readFractionPicture(const QString& section, qsizetype& pos, FractionPicture& picture);

// The value as a fraction: the closest one whose denominator has no more digits than the
// picture's places (or the fixed denominator). A mixed fraction whose numerator is 0 shows
// the whole number and blanks in place of the fraction.
QString renderFraction(const FractionPicture& picture, double value, QChar thousandsSeparator);

}  // namespace tabulon
