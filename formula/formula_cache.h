#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QHash>
#include <QString>
#include <QStringView>

#include "formula/formula_tree.h"
#include "platform/locale_settings.h"

namespace tabulon {

// Parsed formulas by text, shared by every cell of a workbook. A parse depends
// only on the text and the locale's separators, so clear() is called when those change.
class FormulaCache {
public:
    // The parse of exactly this text; its references are used as written.
    std::shared_ptr<const ParsedFormula> get(const QString& expression, const LocaleSettings& locale);
    // A parse for the formula of cell (col, row), shared with every cell whose formula reads the
    // same cells relative to its position.
    std::shared_ptr<const ParsedFormula> getForCell(QStringView expression, int col, int row,
                                                    const LocaleSettings& locale);
    void clear();
    std::uint64_t generation() const { return generation_; }
    std::size_t size() const { return std::size_t(exact_.size() + relative_.size()); }

private:
    static constexpr qsizetype kMaxEntries = 200000;  // beyond this the cache starts afresh
    std::shared_ptr<const ParsedFormula> lookup(QHash<QString, std::shared_ptr<const ParsedFormula>>& map,
                                                const QString& key, const QString& expression, int col, int row,
                                                const LocaleSettings& locale);

    QHash<QString, std::shared_ptr<const ParsedFormula>> exact_;
    QHash<QString, std::shared_ptr<const ParsedFormula>> relative_;
    std::u16string key_;  // the last relative key, its buffer reused from cell to cell
    std::uint64_t generation_ = 1;
};

}  // namespace tabulon
