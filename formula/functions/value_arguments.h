#pragma once

// Reading the arguments of Values-shaped and custom functions: texts, numbers, optional numbers,
// and the limit on the length of text results.

#include <QString>

#include "formula/formula_errors.h"
#include "formula/grid_formula.h"
#include "platform/locale_settings.h"
#include "platform/number_text.h"

namespace tabulon::functions {

// No text result is longer; a longer one is refused before it is built.
inline constexpr qsizetype kMaxTextLength = 32767;

// The text of an operand: a text without its empty-text marks, a number in its general form.
inline QString textOf(const FunctionContext& c, const Operand& o) {
    return o.hasText ? WithoutMarks(o.text) : formatGeneral(o.number, c.locale().decimalSeparator);
}

// "Second param must be a number", as the evaluator names the arguments of number shapes.
inline QString paramMustBeNumber(int k) {
    static const char* const kOrdinals[] = {"First", "Second", "Third", "Fourth", "Fifth", "Sixth"};
    return k < 6 ? QString::fromLatin1(kOrdinals[k]) + QStringLiteral(" param must be a number")
                 : QStringLiteral("Param %1 must be a number").arg(k + 1);
}

// Argument k of a Values call as a number; a text reports error 3 naming the argument.
inline bool numberOf(FunctionContext& c, int k, double& out) {
    const Operand& o = c.values[std::size_t(k)];
    if (o.hasText) {
        c.error(kErrInvalidValue, paramMustBeNumber(k));
        return false;
    }
    out = o.number;
    return true;
}

// An optional number argument of a Values call: the fallback when it is missing or empty.
inline bool optionalNumberOf(FunctionContext& c, int k, double fallback, double& out) {
    if (k >= int(c.values.size()) || c.argIsEmpty(k)) {
        out = fallback;
        return true;
    }
    return numberOf(c, k, out);
}

// False, with error 3 reported, when a text result of that length would pass the limit.
inline bool fitsTextLimit(FunctionContext& c, double length) {
    if (length <= double(kMaxTextLength)) return true;
    c.error(kErrInvalidValue, QStringLiteral("in ") + c.name() + QStringLiteral(" - the text would be longer than ") +
                                  QString::number(kMaxTextLength) + QStringLiteral(" characters"));
    return false;
}

}  // namespace tabulon::functions
