#pragma once

#include <cstdint>
#include <memory>

#include <QHash>
#include <QString>

#include "formula/formula_tree.h"
#include "platform/locale_settings.h"

namespace tabulon {

// Parsed formulas by text, shared by every cell of a workbook. A parse depends
// only on the text and the locale's separators, so clear() is called when those change.
class FormulaCache {
public:
    std::shared_ptr<const ParsedFormula> get(const QString& expression, const LocaleSettings& locale);
    void clear();
    std::uint64_t generation() const { return generation_; }
    std::size_t size() const { return std::size_t(map_.size()); }

private:
    static constexpr qsizetype kMaxEntries = 200000;  // beyond this the cache starts afresh
    QHash<QString, std::shared_ptr<const ParsedFormula>> map_;
    std::uint64_t generation_ = 1;
};

}  // namespace tabulon
