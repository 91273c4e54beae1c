#include "fileformats/number_picture.h"

#include <cmath>

namespace tabulon {

namespace {

using Kind = NumberPictureItem::Kind;

bool isDigitPlaceholder(Kind k) { return k == Kind::Zero || k == Kind::Hash; }

// Spreads the digits over the placeholders from the right; the first placeholder
// takes any digits left over. A placeholder without a digit shows "0" or nothing.
QList<QString> spreadInteger(const QString& digits, const QList<Kind>& placeholders) {
    QList<QString> out(placeholders.size());
    qsizetype d = digits.size();
    for (qsizetype p = placeholders.size() - 1; p >= 0; --p) {
        if (d > 0) out[p] = digits.at(--d);
        else if (placeholders[p] == Kind::Zero) out[p] = QStringLiteral("0");
    }
    if (d > 0 && !out.isEmpty()) out[0] = digits.left(d) + out[0];
    return out;
}

}  // namespace

QString renderNumberPicture(const QList<NumberPictureItem>& picture, double value, QChar decimalSeparator,
                            QChar thousandsSeparator) {
    if (!std::isfinite(value)) return QString();
    // Sort the placeholders into integer, fraction and exponent parts.
    enum Part { Integer, Fraction, ExponentPart };
    QList<Part> partOf;
    QList<Kind> integerPlaceholders, fractionPlaceholders;
    int exponentDigits = 0;
    bool thousands = false, point = false, exponent = false, exponentPlus = false, engineering = false;
    Part part = Integer;
    for (const NumberPictureItem& item : picture) {
        if (item.kind == Kind::Point && part == Integer) {
            part = Fraction;
            point = true;
        } else if (item.kind == Kind::Exponent && !exponent) {
            part = ExponentPart;
            exponent = true;
            exponentPlus = item.exponentPlus;
        } else if (item.kind == Kind::Thousands && part == Integer) {
            thousands = true;
        } else if (isDigitPlaceholder(item.kind)) {
            if (part == Integer) {
                integerPlaceholders.append(item.kind);
                engineering = engineering || item.kind == Kind::Hash;
            } else if (part == Fraction) {
                fractionPlaceholders.append(item.kind);
            } else {
                ++exponentDigits;
            }
        }
        partOf.append(part);
    }
    Q_UNUSED(point);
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
    const int decimals = int(fractionPlaceholders.size());
    int exponentValue = 0;
    if (exponent && magnitude != 0) {
        const int integerDigits = std::max<int>(1, int(integerPlaceholders.size()));
        exponentValue = int(std::floor(std::log10(magnitude)));
        if (engineering && integerDigits > 1) {
            exponentValue = int(std::floor(double(exponentValue) / integerDigits)) * integerDigits;
        } else {
            exponentValue -= integerDigits - 1;
        }
        double mantissa = magnitude / std::pow(10.0, exponentValue);
        const double limit = std::pow(10.0, engineering && integerDigits > 1 ? integerDigits : integerDigits);
        if (std::round(mantissa * std::pow(10.0, decimals)) >= limit * std::pow(10.0, decimals)) {
            exponentValue += engineering && integerDigits > 1 ? integerDigits : 1;
            mantissa = magnitude / std::pow(10.0, exponentValue);
        }
        magnitude = mantissa;
    }
    QString fixed = QString::number(magnitude, 'f', decimals);
    const qsizetype dot = fixed.indexOf(u'.');
    QString integerDigits = dot < 0 ? fixed : fixed.left(dot);
    QString fractionDigits = dot < 0 ? QString() : fixed.mid(dot + 1);
    if (integerDigits == QLatin1String("0")) integerDigits.clear();

    // Trailing "#" places show nothing for zero digits.
    qsizetype shownFraction = fractionDigits.size();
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
    for (QChar c : allInteger + fractionDigits.left(shownFraction)) nonZero = nonZero || (c != u'0');

    QString out;
    if (negative && nonZero) out += u'-';
    qsizetype integerIndex = 0;   // placeholder index
    qsizetype emitted = 0;        // integer digits written so far
    qsizetype fractionIndex = 0;
    bool exponentWritten = false;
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
            if (partOf[i] == Fraction && shownFraction > 0) {
                if (integerPlaceholders.isEmpty()) writeInteger(allInteger.isEmpty() ? integerDigits : QString());
                out += decimalSeparator;
            }
            break;
        case Kind::Exponent:
            if (!exponentWritten) {
                if (integerPlaceholders.isEmpty()) writeInteger(integerDigits);
                out += item.text;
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
                writeInteger(integerParts[integerIndex++]);
            } else if (partOf[i] == Fraction) {
                if (fractionIndex < shownFraction) out += fractionDigits.at(fractionIndex);
                ++fractionIndex;
            }
            break;
        }
    }
    return out;
}

}  // namespace tabulon
