#include "formula/formula_cache.h"

#include "formula/formula_parser.h"

namespace tabulon {

std::shared_ptr<const ParsedFormula> FormulaCache::lookup(QHash<QString, std::shared_ptr<const ParsedFormula>>& map,
                                                          const QString& key, const QString& expression, int col,
                                                          int row, const LocaleSettings& locale) {
    auto it = map.constFind(key);
    if (it != map.constEnd()) return it.value();
    if (map.size() >= kMaxEntries) map.clear();  // cells keep their own references
    auto parsed = ParseFormula(expression, locale);
    parsed->generation = generation_;
    parsed->anchorCol = col;
    parsed->anchorRow = row;
    std::shared_ptr<const ParsedFormula> shared = std::move(parsed);
    map.insert(key, shared);
    return shared;
}

std::shared_ptr<const ParsedFormula> FormulaCache::get(const QString& expression, const LocaleSettings& locale) {
    return lookup(exact_, expression, expression, -1, -1, locale);
}

std::shared_ptr<const ParsedFormula> FormulaCache::getForCell(QStringView expression, int col, int row,
                                                              const LocaleSettings& locale) {
    if (!WriteRelativeFormulaKey(expression, col, row, locale, key_)) return get(expression.toString(), locale);
    // Looked up in place; the key is copied only when a new parse is kept under it.
    const QString key = QString::fromRawData(reinterpret_cast<const QChar*>(key_.data()), qsizetype(key_.size()));
    auto it = relative_.constFind(key);
    if (it != relative_.constEnd()) return it.value();
    return lookup(relative_, QString(key.constData(), key.size()), expression.toString(), col, row, locale);
}

void FormulaCache::clear() {
    exact_.clear();
    relative_.clear();
    ++generation_;
}

}  // namespace tabulon
