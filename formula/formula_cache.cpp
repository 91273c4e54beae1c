#include "formula/formula_cache.h"

#include "formula/formula_parser.h"

namespace tabulon {

std::shared_ptr<const ParsedFormula> FormulaCache::get(const QString& expression, const LocaleSettings& locale) {
    auto it = map_.constFind(expression);
    if (it != map_.constEnd()) return it.value();
    if (map_.size() >= kMaxEntries) map_.clear();  // cells keep their own references
    auto parsed = ParseFormula(expression, locale);
    parsed->generation = generation_;
    std::shared_ptr<const ParsedFormula> shared = std::move(parsed);
    map_.insert(expression, shared);
    return shared;
}

void FormulaCache::clear() {
    map_.clear();
    ++generation_;
}

}  // namespace tabulon
