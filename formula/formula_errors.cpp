/*
 * Maps formula error types to their fixed messages and to the error values of other spreadsheet
 * programs, in both directions. ErrorValueText writes a type as its own error value, as a shared
 * one from kAlsoWrittenAs, or as "#ERR:" and its number. ErrorValueType reads a cell text back: a
 * type with its own value, or one written as "#ERR:", returns to the same type, while a shared
 * value returns the value's own type.
 */
#include "formula/formula_errors.h"

#include <algorithm>
#include <iterator>

namespace tabulon {

namespace {

struct ErrorText {
    int type;
    const char* text;
};

// A type that is not listed has no fixed text, and ErrorToString returns an empty string for it.
constexpr ErrorText kErrorTexts[] = {
    {kErrNoFormula, "No formula"},
    {kErrDivisionByZero, "Division by zero"},
    {kErrInvalidValue, "Invalid value"},
    {kErrInvalidCellReference, "Invalid cell reference"},
    {kErrInvalidRangeReference, "Invalid range reference"},
    {kErrInvalidGridReference, "Invalid grid reference"},
    {kErrInvalidParameterCount, "Invalid nr. of parameters"},
    {kErrCircularReference, "Circular reference"},
    {kErrNoOpeningParenthesis, "No opening parenthesis"},
    {kErrNoClosingParenthesis, "No closing parenthesis"},
    {kErrPrematureEnd, "Premature end of formula"},
    {kErrUnknown, "Unknown error"},
    {kErrInvalidQualifier, "Invalid qualifier"},
    {kErrInvalidToken, "Invalid token"},
    {kErrOverflow, "Overflow"},
    {kErrUnderflow, "Underflow"},
    {kErrCircularRange, "Circular range reference in formula"},
    {kErrRangeSizes, "Range sizes do not match"},
    {kErrNotAvailable, "Value not available"},
    {kErrNullIntersection, "Empty intersection"},
};

// The error values of other programs, numbered as ERROR.TYPE numbers them (from 1), each with
// the type a cell holding it stands for.
struct ErrorValue {
    const char* text;
    int type;
};
constexpr ErrorValue kErrorValues[] = {
    {"#NULL!", kErrNullIntersection}, {"#DIV/0!", kErrDivisionByZero}, {"#VALUE!", kErrInvalidValue},
    {"#REF!", kErrInvalidCellReference}, {"#NAME?", kErrInvalidQualifier}, {"#NUM!", kErrOverflow},
    {"#N/A", kErrNotAvailable},
};

// Further types that an error value fits: written as it, read back as the value's own type.
constexpr struct {
    // Types 5 and 6 are written as #REF!, 16 as #NUM! and 40 as #VALUE!, and those values read
    // back as types 4, 15 and 3.
    int type;
    int number;  // of kErrorValues, from 1
} kAlsoWrittenAs[] = {
    {kErrInvalidRangeReference, 4}, {kErrInvalidGridReference, 4}, {kErrUnderflow, 6}, {kErrRangeSizes, 3},
};

constexpr QLatin1StringView kErrPrefix("#ERR:");

}  // namespace

QString ErrorToString(int type) {
    for (const ErrorText& e : kErrorTexts) {
        if (e.type == type) return QString::fromLatin1(e.text);
    }
    return QString();
}

int ErrorLength(int type, const QString& extra) {
    // Types 6 and 13 carry the offending text in extra, so their length follows it; an empty extra
    // still counts as 1.
    if (type == kErrInvalidGridReference || type == kErrInvalidQualifier) return std::max<int>(1, int(extra.size()));
    return 1;
}

int ErrorValueNumber(int type) {
    // A type's own error value is found before any shared one.
    for (int i = 0; i < int(std::size(kErrorValues)); ++i) {
        if (kErrorValues[i].type == type) return i + 1;
    }
    for (const auto& also : kAlsoWrittenAs) {
        if (also.type == type) return also.number;
    }
    return 0;
}

QString ErrorValueText(int type) {
    const int number = ErrorValueNumber(type);
    if (number > 0) return QString::fromLatin1(kErrorValues[number - 1].text);
    // A type with no error value, such as 7, becomes "#ERR:7".
    return kErrPrefix + QString::number(type);
}

int ErrorValueType(QStringView cellText) {
    // Lengths 4 to 7 cover "#N/A" through "#DIV/0!", and "#ERR:" followed by one or two digits.
    if (cellText.size() < 4 || cellText.size() > 7 || cellText[0] != u'#') return 0;
    for (const ErrorValue& v : kErrorValues) {
        if (cellText == QLatin1StringView(v.text)) return v.type;
    }
    // Only as ErrorValueText writes it: a type with a text and no error value, in plain digits.
    if (!cellText.startsWith(kErrPrefix)) return 0;
    const QStringView digits = cellText.sliced(kErrPrefix.size());
    // A leading zero is refused, so only the exact text ErrorValueText writes reads back:
    // "#ERR:07" gives 0.
    if (digits.isEmpty() || digits.front() == u'0' ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return 0;
    }
    const int type = digits.toInt();
    // Types that have their own or a shared error value are never written as "#ERR:", so "#ERR:2"
    // and "#ERR:40" read as 0 while "#ERR:7" reads as 7.
    return !ErrorToString(type).isEmpty() && ErrorValueNumber(type) == 0 ? type : 0;
}

}  // namespace tabulon
