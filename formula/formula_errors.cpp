#include "formula/formula_errors.h"

#include <algorithm>

namespace tabulon {

namespace {

struct ErrorText {
    int type;
    const char* text;
};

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
};

}  // namespace

QString ErrorToString(int type) {
    for (const ErrorText& e : kErrorTexts) {
        if (e.type == type) return QString::fromLatin1(e.text);
    }
    return QString();
}

int ErrorLength(int type, const QString& extra) {
    if (type == kErrInvalidGridReference || type == kErrInvalidQualifier) return std::max<int>(1, int(extra.size()));
    return 1;
}

int ErrorValueType(QStringView cellText) {
    if (cellText.size() < 4 || cellText.size() > 7 || cellText[0] != u'#') return 0;
    static constexpr struct {
        const char* text;
        int type;
    } kValues[] = {{"#DIV/0!", kErrDivisionByZero}, {"#NUM!", kErrOverflow},      {"#REF!", kErrInvalidCellReference},
                   {"#VALUE!", kErrInvalidValue},   {"#NULL!", kErrInvalidValue}, {"#NAME?", kErrInvalidValue},
                   {"#N/A", kErrInvalidValue}};
    for (const auto& v : kValues) {
        if (cellText == QLatin1String(v.text)) return v.type;
    }
    return 0;
}

}  // namespace tabulon
