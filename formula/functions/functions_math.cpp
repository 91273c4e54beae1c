// Mathematical functions and constants.
#include <cmath>

#include "formula/functions/function_table.h"
#include "formula/grid_formula.h"

namespace tabulon {

namespace {

void constantPi(FunctionContext& c) { c.setNumber(3.141592653589793); }
void constantE(FunctionContext& c) { c.setNumber(std::exp(1.0)); }
void constantTrue(FunctionContext& c) { c.setNumber(1); }
void constantFalse(FunctionContext& c) { c.setNumber(0); }

void sum(FunctionContext& c) {
    double total = 0;
    for (double x : c.items) total += x;
    c.setNumber(total);
}

const FunctionDef kMath[] = {
    {"PI", ArgShape::Constant, ResultKind::Number, constantPi, ListItem::Zero, ListItem::Zero, false, true},
    {"E", ArgShape::Constant, ResultKind::Number, constantE},
    {"TRUE", ArgShape::Constant, ResultKind::Number, constantTrue},
    {"FALSE", ArgShape::Constant, ResultKind::Number, constantFalse},
    {"SUM", ArgShape::NumberList, ResultKind::Number, sum, ListItem::Zero, ListItem::Zero},
};

}  // namespace

std::span<const FunctionDef> MathFunctions() { return kMath; }

}  // namespace tabulon
