#include "formula/formula_cache.h"

#include <limits>

#include "formula/formula_parser.h"

namespace tabulon {

std::uint32_t FormulaCache::lookup(QHash<QString, std::uint32_t>& map, const QString& key, const QString& expression,
                                  int col, int row, const LocaleSettings& locale) {
    auto it = map.constFind(key);
    if (it != map.constEnd()) return it.value();
    if (parses_.size() >= kMaxEntries) startAfresh();  // cells holding an older id look theirs up again
    auto parsed = ParseFormula(expression, locale);
    parsed->generation = generation_;
    parsed->anchorCol = col;
    parsed->anchorRow = row;
    parses_.push_back(std::move(parsed));
    const std::uint32_t id = firstId_ + std::uint32_t(parses_.size() - 1);
    map.insert(key, id);
    return id;
}

std::shared_ptr<const ParsedFormula> FormulaCache::get(const QString& expression, const LocaleSettings& locale) {
    return parse(lookup(exact_, expression, expression, -1, -1, locale));
}

std::uint32_t FormulaCache::idForCell(QStringView expression, int col, int row, const LocaleSettings& locale) {
    if (!WriteRelativeFormulaKey(expression, col, row, locale, key_)) {
        const QString exact = expression.toString();
        return lookup(exact_, exact, exact, -1, -1, locale);
    }
    // Looked up in place; the key is copied only when a new parse is kept under it.
    const QString key = QString::fromRawData(reinterpret_cast<const QChar*>(key_.data()), qsizetype(key_.size()));
    auto it = relative_.constFind(key);
    if (it != relative_.constEnd()) return it.value();
    return lookup(relative_, QString(key.constData(), key.size()), expression.toString(), col, row, locale);
}

void FormulaCache::startAfresh() {
    const std::uint64_t next = std::uint64_t(firstId_) + parses_.size();
    exact_.clear();
    relative_.clear();
    parses_.clear();
    if (next + kMaxEntries >= std::numeric_limits<std::uint32_t>::max()) {
        // Out of ids: they start again, and cells are told by the new generation to drop theirs.
        firstId_ = 1;
        ++generation_;
    } else {
        firstId_ = std::uint32_t(next);
    }
}

void FormulaCache::clear() {
    startAfresh();
    ++generation_;
}

}  // namespace tabulon
