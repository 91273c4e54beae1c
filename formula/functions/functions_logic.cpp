// Logical functions.
#include "formula/formula_errors.h"
#include "formula/functions/function_table.h"
#include "formula/grid_formula.h"

namespace tabulon {

namespace {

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

const FunctionDef kLogic[] = {
    {"IF", ArgShape::Custom, ResultKind::Number, ifFunction},
};

}  // namespace

std::span<const FunctionDef> LogicFunctions() { return kLogic; }

}  // namespace tabulon
