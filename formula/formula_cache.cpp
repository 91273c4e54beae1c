#include "formula/formula_cache.h"

#include <limits>

#include "formula/formula_parser.h"
#include "platform/grid_limits.h"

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
    if (followsLast(expression, col, row, locale)) return last_.id;
    if (!WriteRelativeFormulaKey(expression, col, row, locale, key_, &keyedReferences_)) {
        last_.valid = false;
        const QString exact = expression.toString();
        return lookup(exact_, exact, exact, -1, -1, locale);
    }
    // Looked up in place; the key is copied only when a new parse is kept under it.
    const QString key = QString::fromRawData(reinterpret_cast<const QChar*>(key_.data()), qsizetype(key_.size()));
    auto it = relative_.constFind(key);
    const std::uint32_t id = it != relative_.constEnd()
                                 ? it.value()
                                 : lookup(relative_, QString(key.constData(), key.size()), expression.toString(), col,
                                          row, locale);
    rememberLast(expression, col, row, locale, id);
    return id;
}

void FormulaCache::rememberLast(QStringView expression, int col, int row, const LocaleSettings& locale,
                                std::uint32_t id) {
    last_.valid = true;
    last_.col = col;
    last_.row = row;
    last_.decimalSeparator = locale.decimalSeparator;
    last_.id = id;
    last_.text.assign(reinterpret_cast<const char16_t*>(expression.utf16()), std::size_t(expression.size()));
    last_.references.swap(keyedReferences_);
}

namespace {

// Appends the cell part [start, end) of text one row down: a relative row one more, written in
// place of its digits. False when that row would be beyond the sheet (no longer a reference).
bool appendMovedDown(const std::u16string& text, qsizetype start, qsizetype end, CellReference& ref,
                     std::u16string& out) {
    if (ref.rowAbsolute) {
        out.append(text, std::size_t(start), std::size_t(end - start));
        return true;
    }
    if (ref.row >= kMaxRowCount) return false;
    qsizetype digits = end;
    while (digits > start && text[std::size_t(digits - 1)] >= u'0' && text[std::size_t(digits - 1)] <= u'9') --digits;
    out.append(text, std::size_t(start), std::size_t(digits - start));
    ++ref.row;
    char16_t buffer[12];
    char16_t* p = buffer + 12;
    unsigned value = unsigned(ref.row);
    do {
        *--p = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    out.append(p, std::size_t(buffer + 12 - p));
    return true;
}

}  // namespace

bool FormulaCache::followsLast(QStringView expression, int col, int row, const LocaleSettings& locale) {
    if (!last_.valid || col != last_.col || row != last_.row + 1 || locale.decimalSeparator != last_.decimalSeparator) {
        return false;
    }
    const std::u16string& text = last_.text;
    std::u16string& next = nextText_;
    next.clear();
    nextReferences_.clear();
    std::size_t copied = 0;
    for (const KeyedReference& ref : last_.references) {
        next.append(text, copied, std::size_t(ref.start) - copied);
        KeyedReference moved = ref;
        moved.start = qsizetype(next.size());
        if (ref.range) {
            const std::size_t colon = text.find(u':', std::size_t(ref.start));
            if (colon == std::u16string::npos || colon >= std::size_t(ref.end)) return false;
            if (!appendMovedDown(text, ref.start, qsizetype(colon), moved.first, next)) return false;
            next.push_back(u':');
            if (!appendMovedDown(text, qsizetype(colon) + 1, ref.end, moved.second, next)) return false;
        } else if (!appendMovedDown(text, ref.start, ref.end, moved.first, next)) {
            return false;
        }
        moved.end = qsizetype(next.size());
        nextReferences_.push_back(moved);
        copied = std::size_t(ref.end);
    }
    next.append(text, copied, std::u16string::npos);
    if (QStringView(next) != expression) return false;
    last_.row = row;
    last_.text.swap(next);
    last_.references.swap(nextReferences_);
    return true;
}

void FormulaCache::startAfresh() {
    last_.valid = false;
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
