// Statistical functions over number lists.
#include "formula/formula_errors.h"
#include "formula/functions/function_table.h"
#include "formula/grid_formula.h"

namespace tabulon {

namespace {

void average(FunctionContext& c) {
    if (c.items.empty()) {
        c.error(kErrInvalidParameterCount, QStringLiteral("in AVERAGE"));
        return;
    }
    double total = 0;
    for (double x : c.items) total += x;
    c.setNumber(total / double(c.items.size()));
}

const FunctionDef kStatistics[] = {
    // Empty cells of ranges are skipped, texts count as 0.
    {"AVERAGE", ArgShape::NumberList, ResultKind::Number, average, ListItem::Skip, ListItem::Zero},
};

}  // namespace

std::span<const FunctionDef> StatisticsFunctions() { return kStatistics; }

}  // namespace tabulon
