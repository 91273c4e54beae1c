// Date and time functions.
#include <cmath>

#include "formula/functions/function_table.h"
#include "formula/grid_formula.h"
#include "formula/value_reader.h"
#include "platform/clock.h"

namespace tabulon {

namespace {

void today(FunctionContext& c) { c.setNumber(DateToSerial(c.clock().now().date())); }
void now(FunctionContext& c) { c.setNumber(DateTimeToSerial(c.clock().now())); }

const FunctionDef kDateTime[] = {
    {"TODAY", ArgShape::Constant, ResultKind::Date, today, ListItem::Zero, ListItem::Zero, false, true, true},
    {"NOW", ArgShape::Constant, ResultKind::Date, now, ListItem::Zero, ListItem::Zero, false, true, true},
};

}  // namespace

std::span<const FunctionDef> DateTimeFunctions() { return kDateTime; }

}  // namespace tabulon
