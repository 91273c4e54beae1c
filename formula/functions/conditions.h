#pragma once

// The condition language of the conditional aggregates (COUNTIF, SUMIFS ...) and the lookup
// pattern language of MATCH and LOOKUP.

#include <memory>
#include <vector>

#include <QString>
#include <QStringView>

#include "formula/range_cells.h"
#include "platform/locale_settings.h"

namespace tabulon::functions {

// Patterns longer than this (regular expressions, or texts with * or ?) match nothing.
inline constexpr qsizetype kMaxPatternLength = 1000;
// Closest-mode lookups measure at most this many characters of each text.
inline constexpr qsizetype kMaxMeasuredLength = 2000;

// Whole-text match of a pattern where * is any run of characters and ? any one character; both
// sides already in the same case. Each piece between stars is placed once, at its leftmost fit, so
// the time is bounded by the product of the lengths and nothing is ever tried twice.
bool WildcardMatch(QStringView pattern, QStringView text);

// The same, with the pattern taken apart once for many texts.
class WildcardPattern {
public:
    WildcardPattern() = default;
    explicit WildcardPattern(const QString& pattern);
    bool matches(QStringView text) const;

private:
    QString pattern_;  // the views below look into its characters, shared unchanged by copies
    bool hasStar_ = false;
    QStringView head_, tail_;          // before the first star, after the last
    struct Piece {
        QStringView text;
        bool anyOne;  // holds a ?
    };
    std::vector<Piece> middle_;  // the pieces between stars, none empty
};

// Levenshtein distance of two texts, each cut to kMaxMeasuredLength characters; a text against an
// empty one is its length. Gives up early with a value of at least `atLeast` once the distance
// cannot be below it.
qsizetype EditDistance(QStringView a, QStringView b, qsizetype atLeast);

class CompiledRegex;

// A condition as written: >=2.5, !="", ="TIM*", "<>Bananas", Paul, 100.
class Condition {
public:
    Condition(const QString& written, const LocaleSettings& locale);

    // Whether the cell at index of range satisfies it.
    bool test(const RangeCells& range, std::size_t index) const;
    // Whether a blank cell satisfies it.
    bool testBlank() const;

private:
    enum class Op { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };
    enum class Match { Plain, Wildcards, Regex, Nothing };

    bool orderHolds(int comparison) const;
    bool textMatches(const RangeCells& range, std::size_t index, QStringView upper) const;

    Op op_ = Op::Equal;
    bool numeric_ = false;
    double number_ = 0;
    QString operand_;
    QString upper_;
    Match match_ = Match::Plain;
    WildcardPattern wildcards_;
    std::shared_ptr<const CompiledRegex> regex_;
};

// The value of MATCH (exact mode) or LOOKUP, tested against one cell text at a time.
class LookupPattern {
public:
    LookupPattern(const QString& value, const LocaleSettings& locale);

    // True when the value is matched by plain equality of upper-case texts (literal()).
    bool isLiteral() const { return kind_ == Kind::Literal; }
    const QString& literal() const { return upper_; }
    // Whether a cell whose upper-case text is given matches.
    bool matches(QStringView upperText) const;

private:
    enum class Kind { Literal, Wildcards, Compare };
    struct Part {
        int op = 0;  // '<', 'l' (<=), '>', 'g' (>=)
        QString operand;
    };
    bool partHolds(const Part& part, QStringView text) const;

    Kind kind_ = Kind::Literal;
    bool tooLong_ = false;  // a wildcard pattern past kMaxPatternLength: matches nothing
    QString upper_;     // the value upper-cased; the pattern without its "!" marks for wildcards
    WildcardPattern wildcards_;
    bool negated_ = false;
    Part first_, second_;
    int parts_ = 0;
    bool either_ = false;  // parts joined by "^": either holds; by "&": both
    const LocaleSettings* locale_;
};

}  // namespace tabulon::functions
