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

}  // namespace tabulon
