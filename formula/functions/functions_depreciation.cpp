// Depreciation as workbook files compute it, for formulas read from them.
#include <algorithm>
#include <cmath>

#include "formula/formula_errors.h"
#include "formula/functions/function_support.h"
#include "formula/functions/function_table.h"
#include "formula/grid_formula.h"

namespace tabulon {

namespace {

// Fixed-declining balance: a yearly rate, 1 - (salvage / cost)^(1 / life) rounded to three
// decimals, applied to what is left; the first year counts `month` months and the year after the
// life the months left over. DB.DECLINING(cost, salvage, life, period [, month = 12]).
void decliningBalance(FunctionContext& c) {
    const double cost = c.items[0];
    const double salvage = c.items[1];
    const double life = c.items[2];
    const double period = c.items[3];
    const double month = c.items.size() > 4 && !c.argIsEmpty(4) ? c.items[4] : 12;
    // A life above 1200 years is refused, which also bounds the loop over the periods.
    if (cost < 0 || salvage < 0 || salvage > cost || life <= 0 || life > 1200 || period < 1 ||
        period > life + 1 || month < 1 || month > 12) {
        c.error(kErrInvalidValue);
        return;
    }
    if (cost == 0) {
        c.setNumber(0);
        return;
    }
    const double rate = std::floor((1 - std::pow(salvage / cost, 1 / life)) * 1000 + 0.5) / 1000;
    const double first = cost * rate * month / 12;
    if (std::floor(period) == 1) {
        c.setNumber(first);
        return;
    }
    double total = first;
    double depreciation = 0;
    const int last = int(std::floor(std::min(life, period)));
    for (int i = 2; i <= last; ++i) {
        depreciation = (cost - total) * rate;
        total += depreciation;
    }
    if (period > life) depreciation = (cost - total) * rate * (12 - month) / 12;
    c.setNumber(functions::noNegativeZero(depreciation));
}

const FunctionDef kDepreciation[] = {
    {"DB.DECLINING", ArgShape::Numbers, ResultKind::Number, decliningBalance, ListItem::Zero, ListItem::Zero, false,
     false, false, 4, 5},
};

}  // namespace

std::span<const FunctionDef> DepreciationFunctions() { return kDepreciation; }

}  // namespace tabulon
