// Text functions.
#include "formula/functions/function_table.h"
#include "formula/grid_formula.h"

namespace tabulon {

namespace {

// The empty-text mark is no character.
void len(FunctionContext& c) { c.setNumber(double(c.text.size() - c.text.count(kEmptyTextMark))); }

const FunctionDef kText[] = {
    {"LEN", ArgShape::OneText, ResultKind::Number, len},
};

}  // namespace

std::span<const FunctionDef> TextFunctions() { return kText; }

}  // namespace tabulon
