/*
 * Formats doubles for cell display in two ways: with numeric pictures made of digit placeholders,
 * a point, thousands marks, an exponent and literals, and with fraction pictures.
 * renderNumberPicture makes two passes. The first sorts the items into integer, fraction and
 * exponent parts and finds grouping and scaling. Then it rounds the value in decimal, through
 * significantDigits and fixedFromDigits. The second pass writes each item in picture order. On the
 * fraction side, readFractionPicture parses a FractionPicture from a format section, and
 * renderFraction fills it using a fixed denominator or closestFraction, padding the digits with
 * padded.
 */
#include "fileformats/number_picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace tabulon {

namespace {

using Kind = NumberPictureItem::Kind;

bool isDigitPlaceholder(Kind k) { return k == Kind::Zero || k == Kind::Hash; }

// Spreads the digits over the placeholders from the right; the first placeholder
// takes any digits left over. A placeholder without a digit shows "0" or nothing.
QList<QString> spreadInteger(const QString& digits, const QList<Kind>& placeholders) {
    // One entry per placeholder, empty by default. For example, "12345" over [#,0,0] gives
    // "123","4","5", and "7" over [0,#,0] gives "0","","7".
    QList<QString> out(placeholders.size());
    qsizetype d = digits.size();
    for (qsizetype p = placeholders.size() - 1; p >= 0; --p) {
        if (d > 0) out[p] = digits.at(--d);
        else if (placeholders[p] == Kind::Zero) out[p] = QStringLiteral("0");
    }
    // With no placeholders at all the digits are dropped, because out is empty.
    if (d > 0 && !out.isEmpty()) out[0] = digits.left(d) + out[0];
    return out;
}

// The first 15 significant digits of a non-negative finite value and the decimal exponent of
// the first: value = d.dddddddddddddd x 10^exponent. Digits beyond are the binary expansion's.
struct SignificantDigits {
    std::string digits;
    int exponent = 0;
};

SignificantDigits significantDigits(double magnitude) {
    char buffer[40];
    // Precision 14 gives 15 significant digits in the form "d.ddddddddddddddde±XX"; zero prints as
    // "0.00000000000000e+00" with exponent 0.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 14);
    SignificantDigits out;
    out.digits.push_back(buffer[0]);
    const char* e = std::find(static_cast<const char*>(buffer), static_cast<const char*>(result.ptr), 'e');
    // Skips the '.' at buffer[1], so digits holds 15 digits and no point.
    out.digits.append(static_cast<const char*>(buffer) + 2, e);
    // from_chars rejects a leading '+', so it is stepped over; a '-' is parsed as part of the
    // number.
    std::from_chars(e + 1 + (e[1] == '+'), result.ptr, out.exponent);
    return out;
}

// Fixed notation with `decimals` decimals of digits x 10^exponent, rounded half away from zero.
QString fixedFromDigits(const SignificantDigits& value, int exponent, int decimals) {
    const std::string& digits = value.digits;
    // The kept digits form a whole number n; the result is n / 10^decimals.
    const int keep = exponent + 1 + decimals;
    std::string n;
    // The value has fewer significant digits than needed, so zeros are appended exactly and
    // nothing is rounded.
    if (keep >= int(digits.size())) {
        n = digits + std::string(std::size_t(keep) - digits.size(), '0');
    } else if (keep >= 0) {
        // With keep = 0, n starts empty and a first digit of 5 or more rounds it up to "1". So
        // 0.006 with 2 decimals gives "001", which is "0.01". With keep < 0, n stays empty and the
        // result is all zeros.
        n = digits.substr(0, std::size_t(keep));
        if (digits[std::size_t(keep)] >= '5') {
            int i = int(n.size()) - 1;
            while (i >= 0 && n[std::size_t(i)] == '9') n[std::size_t(i--)] = '0';
            if (i >= 0) ++n[std::size_t(i)];
            else n.insert(n.begin(), '1');
        }
    }
    // When n is all zeros, find_first_not_of returns npos; the min clamps it so every zero is
    // erased. The padding below then restores one integer digit plus the decimals.
    const std::size_t first = std::min(n.find_first_not_of('0'), n.size());
    n.erase(0, first);
    if (n.size() < std::size_t(decimals) + 1) n.insert(0, std::size_t(decimals) + 1 - n.size(), '0');
    // All but the last `decimals` characters form the integer part.
    QString text = QString::fromLatin1(n.data(), qsizetype(n.size()) - decimals);
    if (decimals > 0) text += u'.' + QString::fromLatin1(n.data() + n.size() - decimals, decimals);
    return text;
}

}  // namespace

QString renderNumberPicture(const QList<NumberPictureItem>& picture, double value, QChar decimalSeparator,
                            QChar thousandsSeparator) {
    // Infinities and NaN render as an empty string.
    if (!std::isfinite(value)) return QString();
    // Sort the placeholders into integer, fraction and exponent parts.
    enum Part { Integer, Fraction, ExponentPart };
    // Parallel to picture: the part each item fell in, used again by the output pass.
    QList<Part> partOf;
    QList<Kind> integerPlaceholders, fractionPlaceholders;
    int exponentDigits = 0;
    bool thousands = false, point = false, exponent = false, exponentPlus = false, engineering = false;
    Part part = Integer;
    int scaling = 0;  // commas after the last digit of the integer part or of the fraction: / 1000 each
    for (qsizetype i = 0; i < picture.size(); ++i) {
        const NumberPictureItem& item = picture[i];
        // Only the first point starts the fraction part, and only the first exponent item starts
        // the exponent part. Later exponent items are written as their text.
        if (item.kind == Kind::Point && part == Integer) {
            part = Fraction;
            point = true;
        } else if (item.kind == Kind::Exponent && !exponent) {
            part = ExponentPart;
            exponent = true;
            exponentPlus = item.exponentPlus;
        } else if (item.kind == Kind::Thousands && part != ExponentPart) {
            // Each comma looks past the rest of its run to the next item. In "0,," neither comma
            // is followed by a digit place, so scaling becomes 2 and the value is divided by
            // 1,000,000. In "#,##0" the comma is followed by a digit place, so it turns on
            // grouping.
            qsizetype next = i + 1;
            while (next < picture.size() && picture[next].kind == Kind::Thousands) ++next;
            // Between digit places of the integer part a comma groups thousands ("#,##0").
            if (part == Integer && next < picture.size() && isDigitPlaceholder(picture[next].kind)) thousands = true;
            else ++scaling;
        } else if (isDigitPlaceholder(item.kind)) {
            if (part == Integer) {
                integerPlaceholders.append(item.kind);
                engineering = engineering || item.kind == Kind::Hash;
            } else if (part == Fraction) {
                fractionPlaceholders.append(item.kind);
            } else {
                // Exponent digit places only set the minimum width of the exponent.
                ++exponentDigits;
            }
        }
        partOf.append(part);
    }
    Q_UNUSED(point);
    // Thousands and point items are written back as "," and "." here, not as the locale
    // separators.
    if (integerPlaceholders.isEmpty() && fractionPlaceholders.isEmpty() && !exponent) {
        // No digits to place: the run is plain text (", " between date parts, say).
        QString text;
        for (const NumberPictureItem& item : picture) {
            text += item.kind == Kind::Thousands ? QStringLiteral(",") : item.kind == Kind::Point ? QStringLiteral(".") : item.text;
        }
        return text;
    }

    const bool negative = value < 0;
    double magnitude = std::fabs(value);
    for (int k = 0; k < scaling; ++k) magnitude /= 1000;
    const int decimals = int(fractionPlaceholders.size());
    // Shown digits are rounded from the value's first 15 significant digits, so 1.005 shows
    // as 1.01 with two decimals and no picture shows digits of the binary expansion.
    const SignificantDigits significant = significantDigits(magnitude);
    int exponentValue = 0;
    QString fixed;
    // A zero value with an exponent goes to the plain path, so its exponent shows as 0.
    if (exponent && magnitude != 0) {
        const int integerDigits = std::max<int>(1, int(integerPlaceholders.size()));
        // If any integer place is '#' and there are several, the exponent is a multiple of the
        // integer place count. For 123456 with "##0.0E+0": exponent 5, floor(5/3)*3 = 3, so the
        // result is 123.5E+3. floor keeps the mantissa at 1 or more for negative exponents too:
        // exponent -4 gives -6. Without grouping the mantissa fills every integer place: with
        // "00.0E+0" the result is 12.3E+4.
        const bool grouped = engineering && integerDigits > 1;
        exponentValue = significant.exponent;
        if (grouped) {
            exponentValue = int(std::floor(double(exponentValue) / integerDigits)) * integerDigits;
        } else {
            exponentValue -= integerDigits - 1;
        }
        // The mantissa's own decimal exponent is the value's exponent less the one shown.
        fixed = fixedFromDigits(significant, significant.exponent - exponentValue, decimals);
        const qsizetype whole = fixed.indexOf(u'.') < 0 ? fixed.size() : fixed.indexOf(u'.');
        if (whole > integerDigits) {
            // Rounding carried into a further digit: 9.996 with "0.00E+00" is 1.00E+01.
            exponentValue += grouped ? integerDigits : 1;
            fixed = fixedFromDigits(significant, significant.exponent - exponentValue, decimals);
        }
    } else {
        fixed = fixedFromDigits(significant, significant.exponent, decimals);
    }
    const qsizetype dot = fixed.indexOf(u'.');
    QString integerDigits = dot < 0 ? fixed : fixed.left(dot);
    QString fractionDigits = dot < 0 ? QString() : fixed.mid(dot + 1);
    // A lone zero integer digit is dropped so "#" places show nothing (".50" for 0.5 with "#.00"),
    // while "0" places refill it in spreadInteger ("0.50").
    if (integerDigits == QLatin1String("0")) integerDigits.clear();

    // Trailing "#" places show nothing for zero digits.
    qsizetype shownFraction = fractionDigits.size();
    // fractionDigits always has exactly `decimals` characters, so indexing fractionPlaceholders
    // here stays in range.
    while (shownFraction > 0 && fractionPlaceholders[shownFraction - 1] == Kind::Hash &&
           fractionDigits.at(shownFraction - 1) == u'0') {
        --shownFraction;
    }

    QList<QString> integerParts = spreadInteger(integerDigits, integerPlaceholders);
    QString allInteger;
    for (const QString& s : integerParts) allInteger += s;
    QString exponentText = QString::number(std::abs(exponentValue));
    while (exponentText.size() < exponentDigits) exponentText.prepend(u'0');

    bool nonZero = false;
    // The sign is decided on the digits actually shown, so -0.001 with "0.00" prints "0.00".
    for (QChar c : allInteger + fractionDigits.left(shownFraction)) nonZero = nonZero || (c != u'0');

    QString out;
    if (negative && nonZero) out += u'-';
    qsizetype integerIndex = 0;   // placeholder index
    qsizetype emitted = 0;        // integer digits written so far
    qsizetype fractionIndex = 0;
    bool exponentWritten = false;
    // emitted counts across calls, so separators stay correct when literals split the integer
    // placeholders. A separator follows a digit when the digits still to write are a positive
    // multiple of 3: "1234567" becomes "1,234,567".
    auto writeInteger = [&](const QString& s) {
        for (QChar c : s) {
            out += c;
            ++emitted;
            const qsizetype rest = allInteger.size() - emitted;
            if (thousands && rest > 0 && rest % 3 == 0) out += thousandsSeparator;
        }
    };
    for (qsizetype i = 0; i < picture.size(); ++i) {
        const NumberPictureItem& item = picture[i];
        switch (item.kind) {
        case Kind::Literal:
            out += item.text;
            break;
        case Kind::Thousands:
            break;
        case Kind::Point:
            // The point is written only when a fraction digit shows: 3 with "#.##" gives "3". With
            // no integer placeholders, the integer digits have no other place, so they go just
            // before the point.
            if (partOf[i] == Fraction && shownFraction > 0) {
                if (integerPlaceholders.isEmpty()) writeInteger(allInteger.isEmpty() ? integerDigits : QString());
                out += decimalSeparator;
            }
            break;
        case Kind::Exponent:
            if (!exponentWritten) {
                // Likewise, with no integer placeholders the mantissa's integer digits go right
                // before the exponent letter.
                if (integerPlaceholders.isEmpty()) writeInteger(integerDigits);
                out += item.text;
                // Negative exponents always get '-'; positive ones get '+' only for "E+" or "e+".
                if (exponentValue < 0) out += u'-';
                else if (exponentPlus) out += u'+';
                out += exponentText;
                exponentWritten = true;
            } else {
                out += item.text;
            }
            break;
        case Kind::Zero:
        case Kind::Hash:
            if (partOf[i] == Integer) {
                // Integer placeholders take their spread pieces in picture order.
                writeInteger(integerParts[integerIndex++]);
            } else if (partOf[i] == Fraction) {
                // Exponent-part placeholders write nothing themselves; the whole exponent was
                // written at the exponent item.
                if (fractionIndex < shownFraction) out += fractionDigits.at(fractionIndex);
                ++fractionIndex;
            }
            break;
        }
    }
    return out;
}

namespace {

bool isFractionPlace(QChar c) { return c == u'?' || c == u'#' || c == u'0'; }

// Digits of a whole number (a double of at most 2^53 is exact), padded to the places.
QString wholeDigits(double n) { return QString::number(n, 'f', 0); }

QString padded(QString digits, const QString& places, bool left) {
    const QChar fill = places.contains(u'?') ? u' ' : places.contains(u'0') ? u'0' : QChar();
    if (fill.isNull() || digits.size() >= places.size()) return digits;
    const QString padding(places.size() - digits.size(), fill);
    return left ? padding + digits : digits + padding;
}

// The fraction n/d closest to f (0 <= f < 1) with d <= maxDenominator, from the continued
// fraction of f and the best semiconvergent.
void closestFraction(double f, double maxDenominator, double& n, double& d) {
    // (p0/q0, p1/q1) are the last two convergents, seeded with 0/1 and 1/0. Stopping when a > (max
    // - q0) / q1 is the same as stopping when the next denominator q0 + a*q1 would exceed the
    // maximum.
    double p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double y = f;
    for (int step = 0; step < 64; ++step) {
        const double a = std::floor(y);
        if (q1 != 0 && a > (maxDenominator - q0) / q1) break;
        const double p2 = p0 + a * p1, q2 = q0 + a * q1;
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        const double rest = y - a;
        // Stops early on an exact or nearly exact match, so y never becomes 1/0.
        if (rest <= 1e-12 || std::fabs(p1 / q1 - f) <= 1e-15 * std::max(f, 1e-300)) break;
        y = 1 / rest;
    }
    // k is the largest multiple keeping the semiconvergent's denominator within the maximum. For f
    // = 1/3 with max 9, the convergent is 1/3, and the semiconvergent k = 2 gives 2/7, which is
    // farther from f, so 1/3 is kept. For f = 0 the result is 0/1.
    const double k = std::floor((maxDenominator - q0) / q1);
    const double n1 = p0 + k * p1, d1 = q0 + k * q1;
    if (d1 >= 1 && std::fabs(n1 / d1 - f) < std::fabs(p1 / q1 - f)) {
        n = n1;
        d = d1;
    } else {
        n = p1;
        d = q1;
    }
}

// A separator goes before each full group of three counted from the right.
QString groupDigits(const QString& digits, QChar separator) {
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return out;
}

}  // namespace

bool readFractionPicture(const QString& section, qsizetype& pos, FractionPicture& picture) {
    qsizetype slash = pos;
    // Scans forward over places, commas and spaces only; any other character before a '/' means no
    // fraction picture starts at pos.
    while (slash < section.size() && (isFractionPlace(section[slash]) || section[slash] == u',' || section[slash] == u' ')) {
        ++slash;
    }
    if (slash >= section.size() || section[slash] != u'/') return false;
    qsizetype numeratorStart = slash;
    while (numeratorStart > pos && isFractionPlace(section[numeratorStart - 1])) --numeratorStart;
    // The numerator is the run of places right before '/', and it must have at least one.
    if (numeratorStart == slash) return false;
    FractionPicture f;
    f.numerator = section.mid(numeratorStart, slash - numeratorStart);
    const QString before = section.mid(pos, numeratorStart - pos);
    qsizetype wholeEnd = before.size();
    while (wholeEnd > 0 && !isFractionPlace(before[wholeEnd - 1])) --wholeEnd;
    f.whole = before.left(wholeEnd);
    f.separator = before.mid(wholeEnd);
    qsizetype end = slash + 1;
    // A denominator starting with 1 to 9 is fixed. At most nine digits are read, so the value
    // stays at or below 999999999; places are capped at nine the same way.
    if (end < section.size() && section[end] >= u'1' && section[end] <= u'9') {
        while (end < section.size() && section[end].isDigit() && end - slash <= 9) {
            f.fixedDenominator = f.fixedDenominator * 10 + section[end].digitValue();
            ++end;
        }
    } else {
        while (end < section.size() && isFractionPlace(section[end]) && end - slash <= 9) ++end;
        f.denominator = section.mid(slash + 1, end - slash - 1);
        if (f.denominator.isEmpty()) return false;
    }
    // picture and pos change only on success; every failure returns before this point.
    picture = f;
    pos = end;
    return true;
}

QString renderFraction(const FractionPicture& picture, double value, QChar thousandsSeparator) {
    if (!std::isfinite(value)) return QString();
    const bool negative = value < 0;
    const double x = std::fabs(value);
    double whole = std::floor(x);
    const double f = x - whole;
    double n = 0, d = 1;
    // Rounding can reach d itself; for a mixed fraction, the carry below moves it into the whole
    // part.
    if (picture.fixedDenominator > 0) {
        d = double(picture.fixedDenominator);
        n = std::round(f * d);
    } else {
        closestFraction(f, std::pow(10.0, double(picture.denominator.size())) - 1, n, d);
    }
    const bool mixed = !picture.whole.isEmpty();
    if (!mixed) {
        // An improper fraction folds the whole part in: 2.75 with "?/4" gives 11/4.
        n += whole * d;
        whole = 0;
    } else if (n >= d) {
        whole += 1;
        n = 0;
    }
    QString out;
    // The sign is written only when something nonzero shows.
    if (negative && (whole != 0 || n != 0)) out += u'-';
    const QString denominator =
        picture.fixedDenominator > 0 ? QString::number(picture.fixedDenominator) : padded(wholeDigits(d), picture.denominator, false);
    if (!mixed) return out + padded(wholeDigits(n), picture.numerator, true) + u'/' + denominator;

    QString wholeText;
    // The whole part is shown when it is nonzero, when there is no fraction, or when its picture
    // has a "0". So 0.5 with "# ?/2" leaves it empty and still writes the separator, while "0 ?/2"
    // gives "0 1/2".
    if (whole != 0 || n == 0 || picture.whole.contains(u'0')) {
        wholeText = wholeDigits(whole);
        if (picture.whole.contains(u',')) wholeText = groupDigits(wholeText, thousandsSeparator);
    }
    out += wholeText;
    if (n == 0) {
        // No fraction to show: blanks keep the whole numbers of a column aligned with the fractions.
        return out + QString(picture.separator.size() + picture.numerator.size() + 1 + denominator.size(), u' ');
    }
    return out + picture.separator + padded(wholeDigits(n), picture.numerator, true) + u'/' + denominator;
}

}  // namespace tabulon
