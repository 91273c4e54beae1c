#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringView>

#include "formula/formula_parser.h"
#include "formula/formula_tree.h"
#include "formula/functions/libraries/math_lib.h"
#include "platform/cell_store.h"
#include "platform/locale_settings.h"

namespace tabulon {

// Parsed formulas by text, shared by every cell of a workbook. A parse depends
// only on the text, the locale's separators and the function libraries, so clear() is called
// when the separators change, and the cache starts afresh when it is asked with libraries in
// another state than its parses were made with.
// Cells hold a parse by its id; the cache keeps the parses alive. Ids are never handed out
// twice, so an id from before a clear() (or before the cache started afresh) finds nothing.
class FormulaCache {
public:
    // The parse of exactly this text; its references are used as written.
    std::shared_ptr<const ParsedFormula> get(const QString& expression, const LocaleSettings& locale,
                                             const TLibBinder* libraries);
    // A parse for the formula of cell (col, row), shared with every cell whose formula reads the
    // same cells relative to its position.
    std::shared_ptr<const ParsedFormula> getForCell(QStringView expression, int col, int row,
                                                    const LocaleSettings& locale, const TLibBinder* libraries) {
        return parse(idForCell(expression, col, row, locale, libraries));
    }
    // The id of that parse.
    std::uint32_t idForCell(QStringView expression, int col, int row, const LocaleSettings& locale,
                            const TLibBinder* libraries);
    // True when the last idForCell found its expression to be the one looked up before it, for the
    // cell above, one row further down.
    bool followedAbove() const { return followed_; }
    // After such a lookup: the digits of the relative row numbers in the expression above, as
    // places in its formula text ("=" first, so one more than in the expression).
    void rowNumbersAbove(std::vector<CellStore::RowNumberSpan>& spans) const;
    // The parse of an id, or nullptr when the cache no longer holds it (or 0).
    std::shared_ptr<const ParsedFormula> parse(std::uint32_t id) const {
        return id >= firstId_ && id - firstId_ < parses_.size() ? parses_[id - firstId_] : nullptr;
    }
    void clear();
    // Changes when a clear() or a new start of the ids leaves the ids cells hold meaningless.
    std::uint64_t generation() const { return generation_; }
    std::size_t size() const { return std::size_t(exact_.size() + relative_.size()); }

private:
    static constexpr std::size_t kMaxEntries = 400000;  // parses held; beyond this the cache starts afresh
    std::uint32_t lookup(QHash<QString, std::uint32_t>& map, const QString& key, const QString& expression, int col,
                         int row, const LocaleSettings& locale);
    // Drops every parse; ids go on from where they were, or start again at 1 (a new generation).
    void startAfresh();
    // Starts afresh when the libraries are not those the parses were made with.
    void useLibraries(const TLibBinder* libraries) {
        if (LibraryStamp(libraries) == libraryStamp_) return;
        clear();
        libraryStamp_ = LibraryStamp(libraries);
    }
    // True when expression is the last keyed formula as it reads one row further down (its relative
    // rows one more, every other character the same): it has the last key, so its parse is the last
    // one. Formulas filled down are looked up this way without building their keys.
    bool followsLast(QStringView expression, int col, int row, const LocaleSettings& locale);
    void rememberLast(QStringView expression, int col, int row, const LocaleSettings& locale, std::uint32_t id);

    QHash<QString, std::uint32_t> exact_;
    QHash<QString, std::uint32_t> relative_;
    std::vector<std::shared_ptr<const ParsedFormula>> parses_;  // by id - firstId_
    std::uint32_t firstId_ = 1;
    std::u16string key_;  // the last relative key, its buffer reused from cell to cell
    // The last formula keyed relative to its cell, with the references its key encodes.
    struct LastKeyed {
        bool valid = false;
        int col = 0;
        int row = 0;
        QChar decimalSeparator;
        std::uint32_t id = 0;
        std::u16string text;
        std::vector<KeyedReference> references;
    };
    LastKeyed last_;
    bool followed_ = false;
    std::u16string above_;  // the expression before the last one followed
    std::vector<KeyedReference> keyedReferences_;  // of the key being written
    std::vector<KeyedReference> nextReferences_;
    std::uint64_t generation_ = 1;
    const TLibBinder* libraries_ = nullptr;  // during a lookup: what names are resolved with
    std::uint64_t libraryStamp_ = 0;
};

}  // namespace tabulon
