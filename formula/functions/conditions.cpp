/*
 * Tests spreadsheet cells against criteria: the conditions of the conditional aggregates and the
 * lookup patterns of MATCH and LOOKUP. Condition parses its written form once into a number, an
 * operator and a text operand. For = and <> it then picks plain equality, a WildcardPattern or a
 * CompiledRegex, and test is called per cell with the RangeCells that supplies the cell's text and
 * upper-case text. LookupPattern sorts its value into a literal, a wildcard pattern (with ! for
 * negation) or one or two comparisons joined by &, ^ or |. EditDistance is a banded Levenshtein
 * measure kept beside the wildcard matcher.
 */
#include "formula/functions/conditions.h"

#include <algorithm>
#include <vector>

// Must come before the include: it selects the 16-bit PCRE2 API, whose code units are QString's
// UTF-16, so utf16() can be passed as PCRE2_SPTR with no conversion.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "formula/functions/function_support.h"
#include "formula/value_reader.h"

namespace tabulon::functions {

namespace {

// Bounds of one regular-expression match: a match that hits one counts as no match.
constexpr std::uint32_t kMatchLimit = 100000;
constexpr std::uint32_t kDepthLimit = 1000;
// pcre2_set_heap_limit counts in kibibytes, so this allows 4 MiB of backtracking memory per match.
constexpr std::uint32_t kHeapLimitKib = 4096;

// Characters that turn an = or <> operand into a regular expression; * and ? are absent because on
// their own they only make a wildcard pattern, so TIM* stays a wildcard match while TIM+ becomes a
// regex.
bool isRegexSpecial(QChar c) {
    switch (c.unicode()) {
    case '\\': case '.': case '^': case '$': case '|': case '(': case ')': case '[': case ']': case '{': case '}':
    case '+':
        return true;
    default:
        return false;
    }
}

// True for an empty text too, so a cell holding only spaces counts as blank against an empty
// operand.
bool isBlankText(QStringView text) {
    for (QChar c : text) {
        if (c != u' ') return false;
    }
    return true;
}

// Compares the pattern piece with text at pos: ? stands for any one character.
bool pieceFits(QStringView piece, QStringView text, qsizetype pos) {
    // No bounds check: callers keep pos + piece.size() within text.
    for (qsizetype k = 0; k < piece.size(); ++k) {
        if (piece[k] != u'?' && piece[k] != text[pos + k]) return false;
    }
    return true;
}

// Reads "<= v", ">=v", "<v", ">v" at pos; v runs to the next space, "&", "^", "|" or ")" outside quotes.
bool readComparePart(const QString& s, qsizetype& pos, int& op, QString& operand) {
    // Text not starting with < or > fails and leaves pos alone; otherwise this succeeds even with
    // an empty operand. op becomes '<' or '>', or 'l' or 'g' for the <= and >= forms, so >= 10
    // gives 'g' and operand 10.
    if (pos >= s.size() || (s[pos] != u'<' && s[pos] != u'>')) return false;
    const bool less = s[pos] == u'<';
    ++pos;
    op = less ? '<' : '>';
    if (pos < s.size() && s[pos] == u'=') {
        op = less ? 'l' : 'g';
        ++pos;
    }
    while (pos < s.size() && s[pos] == u' ') ++pos;
    bool quoted = false;
    operand.clear();
    for (; pos < s.size(); ++pos) {
        const QChar c = s[pos];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        // Quote marks only switch quoting and are dropped, so <"A B"&>C reads the operand A B and
        // stops before the &.
        if (!quoted && (c == u' ' || c == u'&' || c == u'^' || c == u'|' || c == u')')) break;
        operand += c;
    }
    return true;
}

}  // namespace

// ---- wildcards and distances -------------------------------------------------

bool WildcardMatch(QStringView pattern, QStringView text) {
    // Splits the pattern anew on every call; WildcardPattern keeps the split for repeated use.
    return WildcardPattern(pattern.toString()).matches(text);
}

WildcardPattern::WildcardPattern(const QString& pattern) : pattern_(pattern) {
    const QStringView p(pattern_);
    const qsizetype firstStar = p.indexOf(u'*');
    hasStar_ = firstStar >= 0;
    if (!hasStar_) {
        head_ = p;
        return;
    }
    // For A*B?C*D the head is A, the tail is D, and there is one middle piece B?C marked anyOne.
    const qsizetype lastStar = p.lastIndexOf(u'*');
    head_ = p.left(firstStar);
    tail_ = p.mid(lastStar + 1);
    for (qsizetype from = firstStar + 1; from < lastStar;) {
        const qsizetype to = p.indexOf(u'*', from);
        // Adjacent stars leave an empty span, which is skipped, so ** acts as *.
        if (to > from) middle_.push_back(Piece{p.mid(from, to - from), p.mid(from, to - from).contains(u'?')});
        from = to + 1;
    }
}

bool WildcardPattern::matches(QStringView text) const {
    // Without a star the text must have the pattern's length and fit it character by character.
    if (!hasStar_) return head_.size() == text.size() && pieceFits(head_, text, 0);
    // Head and tail may not overlap: AB*BC needs at least four characters, so ABC fails here.
    if (head_.size() + tail_.size() > text.size()) return false;
    if (!pieceFits(head_, text, 0) || !pieceFits(tail_, text, text.size() - tail_.size())) return false;
    qsizetype pos = head_.size();
    const qsizetype end = text.size() - tail_.size();
    for (const Piece& piece : middle_) {
        const qsizetype length = piece.text.size();
        if (!piece.anyOne) {
            // Searching only text.left(end) keeps each piece clear of the characters reserved for
            // the tail; the next piece is searched after this one.
            const qsizetype found = text.left(end).indexOf(piece.text, pos);
            if (found < 0) return false;
            pos = found + length;
            continue;
        }
        bool placed = false;
        // A piece holding ? cannot use indexOf, so each start from pos onward is tried until the
        // piece fits before end.
        for (; pos + length <= end; ++pos) {
            if (pieceFits(piece.text, text, pos)) {
                placed = true;
                break;
            }
        }
        if (!placed) return false;
        pos += length;
    }
    return true;
}

// Both texts are cut first, so for longer texts the result is the distance of their prefixes.
// After the swap, a is the longer one.
qsizetype EditDistance(QStringView a, QStringView b, qsizetype atLeast) {
    a = a.left(kMaxMeasuredLength);
    b = b.left(kMaxMeasuredLength);
    if (a.size() < b.size()) std::swap(a, b);
    if (b.isEmpty()) return a.size();
    // The length difference is a lower bound on the distance, so once it reaches atLeast the
    // difference itself is returned.
    if (a.size() - b.size() >= atLeast) return a.size() - b.size();
    // Only distances below atLeast matter, and a path that strays more than that from the diagonal
    // costs more: each row is computed within that band only (cells outside it count as atLeast).
    const qsizetype band = std::min(atLeast - 1, a.size());
    const qsizetype far = atLeast;
    std::vector<qsizetype> row(std::size_t(b.size()) + 1, far), next(std::size_t(b.size()) + 1, far);
    // Row 0 is the distance from the empty prefix of a: j insertions, set only inside the band;
    // cells past the band stay at far.
    for (qsizetype j = 0; j <= std::min(band, b.size()); ++j) row[std::size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        const qsizetype lo = std::max<qsizetype>(1, i - band);
        const qsizetype hi = std::min(b.size(), i + band);
        // The column-0 cell, i deletions, is real only while the band still reaches column 0;
        // otherwise it is far, so it never offers a cheaper path.
        next[std::size_t(lo - 1)] = lo == 1 && i <= band ? i : far;
        qsizetype smallest = next[std::size_t(lo - 1)];
        for (qsizetype j = lo; j <= hi; ++j) {
            const qsizetype substitute = row[std::size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
            const qsizetype value =
                std::min({substitute, row[std::size_t(j)] + 1, next[std::size_t(j - 1)] + 1, far});
            next[std::size_t(j)] = value;
            smallest = std::min(smallest, value);
        }
        // The cell just past the band may still hold a value from two rows back. It is reset so
        // that the next row, whose band reaches one column further, reads far there.
        if (hi < b.size()) next[std::size_t(hi + 1)] = far;
        if (smallest >= atLeast) return atLeast;  // every later row is at least as far
        row.swap(next);
    }
    // Values are capped at far. With atLeast 10, kitten and sitting give 3; with atLeast 3 they
    // also give 3, which here means "not below 3".
    return row[std::size_t(b.size())];
}

// ---- regular expressions -----------------------------------------------------

class CompiledRegex {
public:
    // The pattern anchored at both ends, case ignored; invalid() when it does not compile.
    explicit CompiledRegex(const QString& pattern) {
        // The compile context only carries limits for this one compile and is freed right after
        // it.
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        if (!context) return;
        // The limit is twice the operand limit, because translating each * into .* can double the
        // length of an operand of up to kMaxPatternLength characters.
        pcre2_set_max_pattern_length(context, PCRE2_SIZE(kMaxPatternLength * 2));
        pcre2_set_parens_nest_limit(context, 64);
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        // ANCHORED with ENDANCHORED makes a match cover the whole text. CASELESS takes the place
        // of the upper-casing the other modes use. DOTALL lets the . made from a ? match a line
        // break too.
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                              PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_CASELESS | PCRE2_DOTALL | PCRE2_ANCHORED |
                                  PCRE2_ENDANCHORED,
                              &errorCode, &errorOffset, context);
        pcre2_compile_context_free(context);
        if (!code_) return;
        pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);  // where there is no JIT the interpreter runs
        matchContext_ = pcre2_match_context_create(nullptr);
        data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
        // If either allocation fails, everything is freed, so valid() reports false and matches
        // returns false.
        if (!matchContext_ || !data_) {
            release();
            return;
        }
        // These limits bound the work of each match; when one is hit, pcre2_match returns a
        // negative code, which matches reads as no match.
        pcre2_set_match_limit(matchContext_, kMatchLimit);
        pcre2_set_depth_limit(matchContext_, kDepthLimit);
        pcre2_set_heap_limit(matchContext_, kHeapLimitKib);
    }
    ~CompiledRegex() { release(); }
    // The object owns raw PCRE2 handles that the destructor frees, so it is not copied; Condition
    // shares one through shared_ptr instead.
    CompiledRegex(const CompiledRegex&) = delete;
    CompiledRegex& operator=(const CompiledRegex&) = delete;

    bool valid() const { return code_ != nullptr; }
    // A limit hit or any other failure is no match.
    bool matches(const QString& text) const {
        if (!code_) return false;
        return pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.utf16()), PCRE2_SIZE(text.size()), 0, 0, data_,
                           matchContext_) >= 0;
    }

private:
    void release() {
        if (data_) pcre2_match_data_free(data_);
        if (matchContext_) pcre2_match_context_free(matchContext_);
        if (code_) pcre2_code_free(code_);
        data_ = nullptr;
        matchContext_ = nullptr;
        code_ = nullptr;
    }

    pcre2_code* code_ = nullptr;
    pcre2_match_context* matchContext_ = nullptr;
    pcre2_match_data* data_ = nullptr;
};

// ---- conditions --------------------------------------------------------------

Condition::Condition(const QString& written, const LocaleSettings& locale) {
    // Removes one pair of surrounding quotes, so "<>Bananas" and <>Bananas read the same.
    auto unquote = [](QString s) {
        if (s.size() >= 2 && s.startsWith(u'"') && s.endsWith(u'"')) s = s.mid(1, s.size() - 2);
        return s;
    };
    QString text = unquote(written.trimmed());
    double value = 0;
    // A written number, quoted or not, becomes an equality test on numbers before any operator is
    // looked for.
    if (readsAsNumber(text, locale, value)) {
        numeric_ = true;
        number_ = value;
        return;
    }
    // Two-character operators come before their one-character prefixes, so <=5 is not read as <
    // with the operand =5.
    static const struct { const char* prefix; Op op; } kPrefixes[] = {
        {"<=", Op::LessEqual}, {">=", Op::GreaterEqual}, {"<>", Op::NotEqual}, {"!=", Op::NotEqual},
        {"=", Op::Equal},      {"<", Op::Less},          {">", Op::Greater},
    };
    for (const auto& p : kPrefixes) {
        const QLatin1StringView prefix(p.prefix);
        if (text.startsWith(prefix)) {
            op_ = p.op;
            // The operand may carry its own quotes, as in >="abc".
            text = unquote(text.mid(prefix.size()));
            break;
        }
    }
    operand_ = text;
    // A number operand after an operator still makes the condition numeric, so >=2.5 compares
    // numbers.
    if (readsAsNumber(operand_, locale, value)) {
        numeric_ = true;
        number_ = value;
        return;
    }
    upper_ = operand_.toUpper();
    // Ordering operators on text only compare upper-case texts in test and use no pattern.
    if (op_ != Op::Equal && op_ != Op::NotEqual) return;
    bool wildcards = false;
    bool special = false;
    for (QChar c : operand_) {
        if (c == u'*' || c == u'?') wildcards = true;
        else if (isRegexSpecial(c)) special = true;
    }
    // Without regex characters, the operand is matched as plain upper-case text or as a wildcard
    // pattern; a wildcard operand past kMaxPatternLength matches nothing.
    if (!special) {
        match_ = wildcards ? Match::Wildcards : Match::Plain;
        if (wildcards && operand_.size() > kMaxPatternLength) match_ = Match::Nothing;
        else if (wildcards) wildcards_ = WildcardPattern(upper_);
        return;
    }
    if (operand_.size() > kMaxPatternLength) {
        match_ = Match::Nothing;
        return;
    }
    // * and ? are wildcards unless a backslash comes before them; everything else keeps its
    // regular-expression meaning.
    QString pattern;
    // Each * may become two characters.
    pattern.reserve(operand_.size() * 2);
    for (qsizetype k = 0; k < operand_.size(); ++k) {
        const QChar c = operand_[k];
        // A backslash keeps itself and the next character, so a backslash before * leaves a
        // literal star for PCRE2. A backslash at the very end is copied alone and the compile
        // fails, giving Match::Nothing. For =a+b* the pattern is a+b.*.
        if (c == u'\\' && k + 1 < operand_.size()) {
            pattern += c;
            pattern += operand_[++k];
        } else if (c == u'*') {
            pattern += QStringLiteral(".*");
        } else if (c == u'?') {
            pattern += u'.';
        } else {
            pattern += c;
        }
    }
    // Copies of the condition share this compiled regex.
    auto regex = std::make_shared<CompiledRegex>(pattern);
    if (!regex->valid()) {
        match_ = Match::Nothing;
        return;
    }
    match_ = Match::Regex;
    regex_ = std::move(regex);
}

bool Condition::orderHolds(int comparison) const {
    switch (op_) {
    case Op::Equal: return comparison == 0;
    case Op::NotEqual: return comparison != 0;
    case Op::Less: return comparison < 0;
    case Op::LessEqual: return comparison <= 0;
    case Op::Greater: return comparison > 0;
    case Op::GreaterEqual: return comparison >= 0;
    }
    return false;
}

bool Condition::textMatches(const RangeCells& range, std::size_t index, QStringView upper) const {
    switch (match_) {
    case Match::Plain: return upper == upper_;
    case Match::Wildcards: return wildcards_.matches(upper);
    // The regex runs on the cell's own text, not the upper-case one, since it ignores case by
    // itself.
    case Match::Regex: return regex_->matches(range.textOf(range.cells[index]));
    case Match::Nothing: return false;
    }
    return false;
}

// Only a text condition with an empty operand counts a blank cell, and only if its operator holds
// for equal texts: Equal, LessEqual and GreaterEqual do, NotEqual does not.
bool Condition::testBlank() const {
    if (numeric_ || !operand_.isEmpty()) return false;
    return orderHolds(0);
}

bool Condition::test(const RangeCells& range, std::size_t index) const {
    const RangeCell& cell = range.cells[index];
    if (numeric_) {
        // A text that is not a number never satisfies a numeric condition.
        if (!cell.isNumber) return false;
        // A numeric condition only matches number cells, and their numbers are compared exactly
        // with number_.
        return orderHolds(cell.number < number_ ? -1 : cell.number > number_ ? 1 : 0);
    }
    const QStringView upper = range.upperText(index);
    // An empty operand tests blankness. = wants a cell of spaces or nothing, and <> wants any
    // other cell. Ordering operators treat a non-blank text as greater, so > with an empty operand
    // matches every non-blank text.
    if (operand_.isEmpty()) {
        const bool empty = isBlankText(upper);
        if (op_ == Op::Equal) return empty;
        if (op_ == Op::NotEqual) return !empty;
        return orderHolds(empty ? 0 : 1);
    }
    if (op_ == Op::Equal) return textMatches(range, index, upper);
    if (op_ == Op::NotEqual) return !textMatches(range, index, upper);
    // Ordering on text compares upper-case UTF-16 code units: >M holds for Paul because P follows
    // M.
    return orderHolds(upper.compare(upper_));
}

// ---- lookup patterns ---------------------------------------------------------

LookupPattern::LookupPattern(const QString& value, const LocaleSettings& locale) : locale_(&locale) {
    // Only a pointer to the locale is kept, so the settings must outlive the pattern.
    upper_ = value.toUpper();
    if (upper_.startsWith(u'<') || upper_.startsWith(u'>')) {
        qsizetype pos = 0;
        if (readComparePart(upper_, pos, first_.op, first_.operand)) {
            parts_ = 1;
            while (pos < upper_.size() && upper_[pos] == u' ') ++pos;
            // After the first comparison, & joins a second one that must also hold, while ^ or |
            // joins one that may hold instead. Anything else after the first part is ignored.
            if (pos < upper_.size() && (upper_[pos] == u'&' || upper_[pos] == u'^' || upper_[pos] == u'|')) {
                either_ = upper_[pos] != u'&';
                ++pos;
                while (pos < upper_.size() && upper_[pos] == u' ') ++pos;
                // If no comparison follows the join, parts_ stays 1 and only the first part is
                // tested.
                if (readComparePart(upper_, pos, second_.op, second_.operand)) parts_ = 2;
            }
            kind_ = Kind::Compare;
            return;
        }
    }
    // A value with *, ? or ! is a wildcard pattern; any other value stays a literal compared by
    // equality.
    if (upper_.contains(u'*') || upper_.contains(u'?') || upper_.contains(u'!')) {
        kind_ = Kind::Wildcards;
        const qsizetype marks = upper_.count(u'!');
        // An odd count of ! negates, and every ! is dropped: !AB* matches texts not starting with
        // AB, while !!X is the plain pattern X.
        negated_ = marks % 2 == 1;
        upper_.remove(u'!');
        tooLong_ = upper_.size() > kMaxPatternLength;
        if (!tooLong_) wildcards_ = WildcardPattern(upper_);
    }
}

bool LookupPattern::partHolds(const Part& part, QStringView text) const {
    int comparison = 0;
    double a = 0, b = 0;
    // Thousand separators are removed before reading, so 1,000 compares as a number where the
    // locale groups digits with commas.
    auto number = [&](QStringView s, double& out) {
        QString t = s.toString();
        t.remove(locale_->thousandSeparator);
        return readsAsNumber(t, *locale_, out);
    };
    // Dates are tried first, then numbers. Values are compared only when both sides read the same
    // way; otherwise the first 255 characters compare as upper-case text.
    if (ReadDate(text, *locale_, a) && ReadDate(part.operand, *locale_, b)) {
        comparison = a < b ? -1 : a > b ? 1 : 0;
    } else if (number(text, a) && number(part.operand, b)) {
        comparison = a < b ? -1 : a > b ? 1 : 0;
    } else {
        comparison = QStringView(text).left(255).compare(QStringView(part.operand).left(255));
    }
    switch (part.op) {
    case '<': return comparison < 0;
    case 'l': return comparison <= 0;
    case '>': return comparison > 0;
    case 'g': return comparison >= 0;
    }
    return false;
}

bool LookupPattern::matches(QStringView upperText) const {
    switch (kind_) {
    case Kind::Literal: return upperText == upper_;
    // An over-long pattern matches nothing, negated or not.
    case Kind::Wildcards: return !tooLong_ && wildcards_.matches(upperText) != negated_;
    case Kind::Compare:
        if (parts_ == 1) return partHolds(first_, upperText);
        return either_ ? partHolds(first_, upperText) || partHolds(second_, upperText)
                       : partHolds(first_, upperText) && partHolds(second_, upperText);
    }
    return false;
}

}  // namespace tabulon::functions
