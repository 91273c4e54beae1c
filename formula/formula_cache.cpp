/*
 * Hands out ids for parsed formulas and keeps the parses those ids name. A cell's lookup first
 * tries the fill-down shortcut (followsLast), then the relative key WriteRelativeFormulaKey
 * writes, and falls back to the exact text when no key can be written. A miss parses the text and
 * appends it to parses_, and its id is its index plus firstId_. last_ remembers the latest keyed
 * formula so that the next row's formula can be matched character by character, while above_ and
 * nextReferences_ keep the formula it followed for rowNumbersAbove. Every get and idForCell checks
 * the libraries first, and a change clears the cache into a new generation.
 */
#include "formula/formula_cache.h"

#include <algorithm>
#include <limits>

#include "formula/formula_parser.h"
#include "platform/grid_limits.h"

namespace tabulon {

std::uint32_t FormulaCache::lookup(QHash<QString, std::uint32_t>& map, const QString& key, const QString& expression,
                                  int col, int row, const LocaleSettings& locale) {
    auto it = map.constFind(key);
    if (it != map.constEnd()) return it.value();
    if (parses_.size() >= kMaxEntries) startAfresh();  // cells holding an older id look theirs up again
    auto parsed = ParseFormula(expression, locale, libraries_);
    // The parse records the generation it was made in and the cell it was first read for;
    // exact-text parses get (-1, -1).
    parsed->generation = generation_;
    parsed->anchorCol = col;
    parsed->anchorRow = row;
    parses_.push_back(std::move(parsed));
    // The new parse sits at the last index, so with firstId_ 400001 the first parse pushed gets id
    // 400001; if startAfresh ran above, the key goes into the emptied map.
    const std::uint32_t id = firstId_ + std::uint32_t(parses_.size() - 1);
    map.insert(key, id);
    return id;
}

std::shared_ptr<const ParsedFormula> FormulaCache::get(const QString& expression, const LocaleSettings& locale,
                                                       const TLibBinder* libraries) {
    // Must come before any lookup: a change of libraries empties the maps, and libraries_ is what
    // ParseFormula resolves names with during this call.
    useLibraries(libraries);
    libraries_ = libraries;
    return parse(lookup(exact_, expression, expression, -1, -1, locale));
}

std::uint32_t FormulaCache::idForCell(QStringView expression, int col, int row, const LocaleSettings& locale,
                                      const TLibBinder* libraries) {
    useLibraries(libraries);
    libraries_ = libraries;
    // A formula filled down from the cell above is matched against the remembered one without
    // building its key; followed_ keeps this answer for followedAbove and rowNumbersAbove.
    followed_ = followsLast(expression, col, row, locale);
    if (followed_) return last_.id;
    // With no key (a reference written with spaces, or a text holding a key mark), the parse is
    // shared only with identical text, and the shortcut is turned off because last_ no longer
    // describes a keyed formula.
    if (!WriteRelativeFormulaKey(expression, col, row, locale, key_, &keyedReferences_)) {
        last_.valid = false;
        const QString exact = expression.toString();
        return lookup(exact_, exact, exact, -1, -1, locale);
    }
    // Looked up in place; the key is copied only when a new parse is kept under it.
    const QString key = QString::fromRawData(reinterpret_cast<const QChar*>(key_.data()), qsizetype(key_.size()));
    auto it = relative_.constFind(key);
    // QString(pointer, size) makes a deep copy, which is needed because key_'s buffer is
    // overwritten for the next cell.
    const std::uint32_t id = it != relative_.constEnd()
                                 ? it.value()
                                 : lookup(relative_, QString(key.constData(), key.size()), expression.toString(), col,
                                          row, locale);
    // This runs whether or not the key was found, so that the next row down can follow this
    // formula.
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
    // keyedReferences_ receives the previous list; WriteRelativeFormulaKey clears it before
    // writing the next key, so only its storage is reused.
    last_.references.swap(keyedReferences_);
}

namespace {

// Reads the cell part old[start, end) of the last formula one row further down in the new text at
// *at: every character as it was, a relative row one more. Moves *at past it and sets ref's row.
// False when the new text differs there, or the row would be beyond the sheet.
bool readMovedDown(const char16_t* old, qsizetype start, qsizetype end, CellReference& ref, const char16_t*& at,
                   const char16_t* atEnd) {
    // For a relative row, the trailing digits of the old part are its row number, and everything
    // before them must match as written; an absolute row is compared whole.
    qsizetype digits = end;
    if (!ref.rowAbsolute) {
        if (ref.row >= kMaxRowCount) return false;
        while (digits > start && old[digits - 1] >= u'0' && old[digits - 1] <= u'9') --digits;
    }
    const qsizetype same = digits - start;
    if (atEnd - at < same || !std::equal(old + start, old + digits, at)) return false;
    at += same;
    if (ref.rowAbsolute) return true;
    // The new row number is written backwards into buffer and compared with the new text: an old
    // "B9" expects "B" and then "10".
    ++ref.row;
    char16_t buffer[12];
    char16_t* p = buffer + 12;
    unsigned value = unsigned(ref.row);
    do {
        *--p = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    const qsizetype count = buffer + 12 - p;
    if (atEnd - at < count || !std::equal(p, buffer + 12, at)) return false;
    at += count;
    return true;
}

}  // namespace

bool FormulaCache::followsLast(QStringView expression, int col, int row, const LocaleSettings& locale) {
    // Only the cell directly below the last keyed one, in the same column and read with the same
    // decimal separator, can follow it.
    if (!last_.valid || col != last_.col || row != last_.row + 1 || locale.decimalSeparator != last_.decimalSeparator) {
        return false;
    }
    const char16_t* const old = last_.text.data();
    const char16_t* const begin = reinterpret_cast<const char16_t*>(expression.utf16());
    const char16_t* const end = begin + expression.size();
    const char16_t* at = begin;
    nextReferences_.clear();
    qsizetype copied = 0;
    // The text between references must be identical, and each reference must read as moved down
    // one row; moved records where it now lies in the new text.
    for (const KeyedReference& ref : last_.references) {
        const qsizetype same = ref.start - copied;
        if (end - at < same || !std::equal(old + copied, old + ref.start, at)) return false;
        at += same;
        KeyedReference moved = ref;
        moved.start = at - begin;
        if (ref.range) {
            // A range is split at the first colon of its old text, and each end is moved
            // separately, with the colon required between them in the new text.
            const char16_t* colon = std::find(old + ref.start, old + ref.end, u':');
            if (colon == old + ref.end) return false;
            const qsizetype c = colon - old;
            if (!readMovedDown(old, ref.start, c, moved.first, at, end)) return false;
            if (at == end || *at != u':') return false;
            ++at;
            if (!readMovedDown(old, c + 1, ref.end, moved.second, at, end)) return false;
        } else if (!readMovedDown(old, ref.start, ref.end, moved.first, at, end)) {
            return false;
        }
        moved.end = at - begin;
        nextReferences_.push_back(moved);
        copied = ref.end;
    }
    const qsizetype rest = qsizetype(last_.text.size()) - copied;
    // Whatever follows the last reference must match to the end, so a longer or shorter new text
    // fails.
    if (end - at != rest || !std::equal(old + copied, old + last_.text.size(), at)) return false;
    // State changes only on success. After the swaps, last_ holds the new formula, above_ the
    // previous text, and nextReferences_ the references that index into above_; a failure leaves
    // only nextReferences_ changed, which nothing reads while followed_ is false.
    last_.row = row;
    above_.swap(last_.text);
    last_.text.assign(begin, std::size_t(expression.size()));
    last_.references.swap(nextReferences_);
    return true;
}

void FormulaCache::rowNumbersAbove(std::vector<CellStore::RowNumberSpan>& spans) const {
    spans.clear();
    if (!followed_) return;
    // The references of the expression above are the ones followsLast moved from.
    const char16_t* const text = above_.data();
    const auto addDigits = [&](qsizetype start, qsizetype end, const CellReference& ref) {
        if (ref.rowAbsolute) return;
        qsizetype digits = end;
        while (digits > start && text[digits - 1] >= u'0' && text[digits - 1] <= u'9') --digits;
        // Each span is an offset and a length in the formula text: for above_ "A5+B12" the spans
        // are {2, 1} and {5, 2}, which point at "5" and "12" in "=A5+B12". Absolute rows give no
        // span.
        spans.push_back({std::uint32_t(digits + 1), std::uint32_t(end - digits)});
    };
    for (const KeyedReference& ref : nextReferences_) {
        // A reference reaching past the end of above_ ends the list there.
        if (ref.end > qsizetype(above_.size())) return;
        if (!ref.range) {
            addDigits(ref.start, ref.end, ref.first);
            continue;
        }
        const char16_t* colon = std::find(text + ref.start, text + ref.end, u':');
        addDigits(ref.start, colon - text, ref.first);
        addDigits(colon - text + 1, ref.end, ref.second);
    }
}

void FormulaCache::startAfresh() {
    last_.valid = false;
    // Ids continue after the last one handed out, so an old id never names a new parse: with
    // firstId_ 1 and 400000 parses, the next first id is 400001.
    const std::uint64_t next = std::uint64_t(firstId_) + parses_.size();
    exact_.clear();
    relative_.clear();
    parses_.clear();
    // Numbering restarts at 1 only when a further kMaxEntries ids might not fit in 32 bits.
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
    // This is a new generation even when startAfresh kept the numbering, so the generation changes
    // on every clear().
    ++generation_;
}

}  // namespace tabulon
