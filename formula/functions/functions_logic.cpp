// Logical, comparison and choice functions.
#include <vector>

#include "formula/formula_errors.h"
#include "formula/functions/function_support.h"
#include "formula/functions/function_table.h"
#include "formula/grid_formula.h"

namespace tabulon {

namespace {

using functions::operandText;
using functions::roundHalfEven;

// IFS and SWITCH read at most this many arguments.
constexpr int kMaxChoiceItems = 128;

// Both values are evaluated; an error inside the value that is not chosen is not
// the formula's error (IF(EQ(B1,0),0,1/B1) guards the division).
void ifFunction(FunctionContext& c) {
    Operand condition;
    Operand chosen;
    Operand other;
    bool otherFailed = false;
    const int n = c.argCount();
    if (n < 3) {
        for (int k = 0; k < n; ++k) c.evalArg(k, chosen);
        c.error(kErrPrematureEnd);
        return;
    }
    if (n > 3) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in IF"));
        return;
    }
    c.evalArg(0, condition);
    if (condition.number != 0) {
        c.evalArg(1, chosen);
        c.evalArgQuietly(2, other, otherFailed);
    } else {
        c.evalArgQuietly(1, other, otherFailed);
        c.evalArg(2, chosen);
    }
    c.setOperand(chosen);
}

// Evaluates the arguments first..last-1 for their errors only.
void evalArgs(FunctionContext& c, int first, int last) {
    Operand scratch;
    for (int k = first; k < last; ++k) c.evalArg(k, scratch);
}

// Evaluates the result arguments of a choice: the chosen one as usual, the others with their
// errors unseen, as IF does, so that a choice can guard a value that would fail.
void evalChoices(FunctionContext& c, const std::vector<int>& results, int chosen, Operand& out) {
    Operand other;
    bool failed = false;
    for (int k : results) {
        if (k == chosen) c.evalArg(k, out);
        else c.evalArgQuietly(k, other, failed);
    }
}

// A result taken as text is a number again when it reads as one.
void setChoiceResult(FunctionContext& c, const Operand& value) {
    if (!value.hasText) {
        c.setNumber(value.number);
        return;
    }
    const QString text = WithoutMarks(value.text);
    double number = 0;
    if (!text.isEmpty() && parseDecimal(text, number)) c.setNumber(number);
    else c.setText(text);
}

void ifs(FunctionContext& c) {
    const int n = c.argCount();
    if (n > kMaxChoiceItems) {
        evalArgs(c, 0, kMaxChoiceItems);
        c.error(kErrInvalidParameterCount, QStringLiteral("Too many IFS items"));
        return;
    }
    if (n < 2 || n % 2 != 0) {
        evalArgs(c, 0, n);
        c.error(kErrInvalidParameterCount, QStringLiteral("in IFS"));
        return;
    }
    int chosen = -1;
    std::vector<int> results;
    for (int k = 0; k < n; k += 2) {
        Operand test;
        c.evalArg(k, test);
        double truth = -1;
        if (!parseDecimal(WithoutMarks(operandText(test)), truth) || (truth != 0 && truth != 1)) {
            c.error(kErrInvalidValue, QStringLiteral("in IFS - Param must evaluate to TRUE (1) or FALSE (0)"));
            return;
        }
        if (truth == 1 && chosen < 0) chosen = k + 1;
        results.push_back(k + 1);
    }
    Operand value;
    evalChoices(c, results, chosen, value);
    if (chosen < 0) {
        c.setText(QStringLiteral("#N/A"));
        c.error(kErrInvalidValue, QStringLiteral("in IFS - no item evaluates to TRUE"));
        return;
    }
    setChoiceResult(c, value);
}

// SWITCH(expression, value1, result1, ..., [default]): values compare with the expression as
// texts, case-sensitively.
void switchFunction(FunctionContext& c) {
    const int n = c.argCount();
    if (n > kMaxChoiceItems) {
        evalArgs(c, 0, kMaxChoiceItems);
        c.error(kErrInvalidParameterCount, QStringLiteral("Too many switch items"));
        return;
    }
    if (n < 3) {
        evalArgs(c, 0, n);
        c.error(kErrInvalidParameterCount, QStringLiteral("in SWITCH"));
        return;
    }
    Operand operand;
    c.evalArg(0, operand);
    const QString key = operandText(operand);
    int chosen = -1;
    std::vector<int> results;
    for (int k = 1; k + 1 < n; k += 2) {
        c.evalArg(k, operand);
        if (chosen < 0 && operandText(operand) == key) chosen = k + 1;
        results.push_back(k + 1);
    }
    const bool hasDefault = n % 2 == 0;
    if (hasDefault) {
        results.push_back(n - 1);
        if (chosen < 0) chosen = n - 1;
    }
    Operand value;
    evalChoices(c, results, chosen, value);
    if (chosen < 0) {
        c.setText(QStringLiteral("#N/A"));
        c.error(kErrInvalidValue, QStringLiteral("in SWITCH - no match, and no default value supplied"));
        return;
    }
    setChoiceResult(c, value);
}

// Only the chosen value is evaluated; a range stays a range (SUM(CHOOSE(2, A1:A5, B1:B5))).
void choose(FunctionContext& c) {
    const int n = c.argCount();
    Operand index;
    if (n > 0) c.evalArg(0, index);
    if (n < 2) {
        c.error(kErrInvalidValue, QStringLiteral("No options parameters in CHOOSE"));
        return;
    }
    const double k = roundHalfEven(index.number);
    if (!(k >= 1 && k <= n - 1)) {
        c.error(kErrInvalidValue, QStringLiteral("Invalid index number \"") + formatGeneral(k, c.locale().decimalSeparator) +
                                      QStringLiteral("\" in CHOOSE"));
        return;
    }
    Operand value;
    c.evalArg(int(k), value);
    c.setOperand(value);
}

// ---- lists -----------------------------------------------------------------------

void andFunction(FunctionContext& c) {
    for (double x : c.items) {
        if (x == 0) return c.setNumber(0);
    }
    c.setNumber(1);
}

void orFunction(FunctionContext& c) {
    for (double x : c.items) {
        if (x != 0) return c.setNumber(1);
    }
    c.setNumber(0);
}

// Exactly one item equal to 1; items of other values do not count.
void xorFunction(FunctionContext& c) {
    int ones = 0;
    for (double x : c.items) ones += x == 1 ? 1 : 0;
    c.setNumber(ones == 1 ? 1 : 0);
}

void nandFunction(FunctionContext& c) {
    for (double x : c.items) {
        if (x == 0) return c.setNumber(1);
    }
    c.setNumber(0);
}

void norFunction(FunctionContext& c) {
    for (double x : c.items) {
        if (x != 0) return c.setNumber(0);
    }
    c.setNumber(1);
}

// ---- comparisons -----------------------------------------------------------------

// -1, 0 or 1: two texts compare as texts, anything else by the numbers.
int compareValues(const Operand& a, const Operand& b, Qt::CaseSensitivity cs) {
    if (a.hasText && b.hasText) {
        const int r = QString::compare(WithoutMarks(a.text), WithoutMarks(b.text), cs);
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
}

void eq(FunctionContext& c) { c.setNumber(compareValues(c.values[0], c.values[1], Qt::CaseInsensitive) == 0 ? 1 : 0); }
void exact(FunctionContext& c) { c.setNumber(compareValues(c.values[0], c.values[1], Qt::CaseSensitive) == 0 ? 1 : 0); }
void gt(FunctionContext& c) { c.setNumber(compareValues(c.values[0], c.values[1], Qt::CaseInsensitive) > 0 ? 1 : 0); }
void lt(FunctionContext& c) { c.setNumber(compareValues(c.values[0], c.values[1], Qt::CaseInsensitive) < 0 ? 1 : 0); }

constexpr FunctionDef logicList(const char* name, FunctionBody body) {
    // Blank and text cells of ranges are no truth values: skipped.
    return FunctionDef{name, ArgShape::NumberList, ResultKind::Number, body, ListItem::Skip, ListItem::Skip};
}

constexpr FunctionDef comparison(const char* name, FunctionBody body) {
    return FunctionDef{name, ArgShape::Values, ResultKind::Number, body, ListItem::Zero, ListItem::Zero,
                       false, false, false, 2, 2};
}

const FunctionDef kLogic[] = {
    {"IF", ArgShape::Custom, ResultKind::Number, ifFunction},
    {"IFS", ArgShape::Custom, ResultKind::Number, ifs},
    {"SWITCH", ArgShape::Custom, ResultKind::Number, switchFunction},
    {"CHOOSE", ArgShape::Custom, ResultKind::Number, choose},
    logicList("AND", andFunction),
    logicList("OR", orFunction),
    logicList("XOR", xorFunction),
    logicList("NAND", nandFunction),
    logicList("NOR", norFunction),
    {"NOT", ArgShape::OneNumber, ResultKind::Number, [](FunctionContext& c) { c.setNumber(c.number == 0 ? 1 : 0); }},
    comparison("EQ", eq),
    comparison("EXACT", exact),
    comparison("GT", gt),
    comparison("LT", lt),
};

}  // namespace

std::span<const FunctionDef> LogicFunctions() { return kLogic; }

}  // namespace tabulon
