// Text functions: taking texts apart, joining, searching and replacing, numbers as text and back.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include <QList>

#include "formula/formula_errors.h"
#include "formula/functions/format_codes.h"
#include "formula/functions/function_support.h"
#include "formula/functions/function_table.h"
#include "formula/functions/value_arguments.h"
#include "formula/grid_formula.h"
#include "formula/value_reader.h"

namespace tabulon {

namespace {

using functions::clampToInt;
using functions::fitsTextLimit;
using functions::kMaxTextLength;
using functions::numberOf;
using functions::optionalNumberOf;
using functions::roundHalfEven;
using functions::textOf;

// Table entry for a function of one text argument; its body reads that argument from c.text. The
// result kind is text unless given.
constexpr FunctionDef oneText(const char* name, FunctionBody body, ResultKind result = ResultKind::Text) {
    return FunctionDef{name, ArgShape::OneText, result, body};
}

// Table entry for a function whose body reads its arguments from c.values. The registry is told to
// accept between minArgs and maxArgs of them. The list-item and flag fields are left at Zero and
// false.
constexpr FunctionDef values(const char* name, FunctionBody body, int minArgs, int maxArgs,
                             ResultKind result = ResultKind::Text) {
    return FunctionDef{name, ArgShape::Values, result, body, ListItem::Zero, ListItem::Zero,
                       false, false, false, minArgs, maxArgs};
}

// Table entry for a function whose body evaluates its own arguments through c.evalArg, as
// CONCATENATE and TEXTJOIN do.
constexpr FunctionDef custom(const char* name, FunctionBody body, ResultKind result = ResultKind::Text) {
    return FunctionDef{name, ArgShape::Custom, result, body};
}

// The "in NAME" prefix that the error texts of shared helpers start with, so one helper can serve
// several functions.
QString inName(const FunctionContext& c) { return QStringLiteral("in ") + c.name(); }

// ---- one text -------------------------------------------------------------------------

QString withoutMarks(const FunctionContext& c) { return WithoutMarks(c.text); }

// Only the letters a-z and A-Z change case: accented letters stay as they are.
QString asciiCase(QString text, bool upper) {
    for (QChar& ch : text) {
        const char16_t u = ch.unicode();
        // The capital of each ASCII letter lies 32 below its small letter. For example, 'a' (97)
        // becomes 'A' (65).
        if (upper && u >= 'a' && u <= 'z') ch = QChar(u - 32);
        else if (!upper && u >= 'A' && u <= 'Z') ch = QChar(u + 32);
    }
    return text;
}

void upper(FunctionContext& c) { c.setText(asciiCase(withoutMarks(c), true)); }
void lower(FunctionContext& c) { c.setText(asciiCase(withoutMarks(c), false)); }

// Lower case throughout, then the first letter a-z of the whole text in upper case.
void proper(FunctionContext& c) {
    // For example, "hello WORLD" is first lowered to "hello world", and then only its 'h' is
    // raised, giving "Hello world". A text whose letters are all outside a-z only gets lowered.
    QString text = asciiCase(withoutMarks(c), false);
    for (QChar& ch : text) {
        if (ch.unicode() >= 'a' && ch.unicode() <= 'z') {
            ch = QChar(ch.unicode() - 32);
            break;
        }
    }
    c.setText(text);
}

void trim(FunctionContext& c) {
    const QString text = withoutMarks(c);
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (QChar ch : text) {
        if (ch == u' ') {
            // A space only becomes pending once something has been written, so leading spaces are
            // dropped. A pending space is written only before a following character, so trailing
            // spaces are dropped too. For example, "  a   b  " gives "a b". Tabs and other blanks
            // are kept as they are.
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace) out += u' ';
        pendingSpace = false;
        out += ch;
    }
    c.setText(out);
}

void clean(FunctionContext& c) {
    QString text = withoutMarks(c);
    // Removes every UTF-16 unit below 32, which includes tab, line feed and carriage return.
    text.removeIf([](QChar ch) { return ch.unicode() < 32; });
    c.setText(text);
}

void charFunction(FunctionContext& c) {
    // The code is rounded half to even, so 64.5 gives 64. Only 9, 10, 13 and 32 up to 0x10FFFF
    // give a character; any other code gives an empty text rather than an error.
    const double code = roundHalfEven(c.number);
    if (!(code == 9 || code == 10 || code == 13 || (code > 31 && code <= 0x10FFFF))) {
        c.setText(QString());
        return;
    }
    const char32_t point = char32_t(code);
    // A code point above 0xFFFF becomes a surrogate pair, so the result is two UTF-16 units long.
    c.setText(QString::fromUcs4(&point, 1));
}

// ---- parts of a text --------------------------------------------------------------------

// A count of characters: truncated, not negative (error 3 "in NAME, param k" otherwise).
bool countOf(FunctionContext& c, int k, double fallback, qsizetype& out) {
    double n = 0;
    // The fallback is passed to optionalNumberOf, which takes it when argument k is not there.
    if (!optionalNumberOf(c, k, fallback, n)) return false;
    // Truncation happens before the sign test, so -0.5 becomes -0 and counts as 0, not as an
    // error.
    n = std::trunc(n);
    if (n < 0) {
        // k is the 0-based argument index, while the message counts parameters from 1.
        c.error(kErrInvalidValue, inName(c) + QStringLiteral(", param ") + QString::number(k + 1));
        return false;
    }
    // Capping at 1e15 keeps the conversion to qsizetype in range for huge counts; the Qt calls
    // then treat any count beyond the text as "all of it".
    out = qsizetype(std::min(n, 1e15));
    return true;
}

void left(FunctionContext& c) {
    qsizetype n = 0;
    // Without a second argument LEFT takes one character.
    if (!countOf(c, 1, 1, n)) return;
    c.setText(textOf(c, c.values[0]).left(n));
}

// From position length - n + 1 on, at most 255 characters: for n up to 255 the last n.
void right(FunctionContext& c) {
    qsizetype n = 0;
    if (!countOf(c, 1, 1, n)) return;
    const QString text = textOf(c, c.values[0]);
    const qsizetype from = std::max<qsizetype>(0, text.size() - n);
    // For example, "abcdef" with n = 2 gives from = 4 and then "ef". For a 400-character text with
    // n = 300, from = 100 and only 255 characters are taken, so the result is characters 101 to
    // 355.
    c.setText(text.mid(from, std::min<qsizetype>(n, 255)));
}

void mid(FunctionContext& c) {
    double start = 0;
    qsizetype n = 0;
    // The start is tested against the text length while still a double. That way a start far
    // beyond the text never reaches the qsizetype conversion.
    if (!numberOf(c, 1, start) || !countOf(c, 2, 0, n)) return;
    start = std::trunc(start);
    if (start < 1) {
        c.error(kErrInvalidValue, QStringLiteral("in MID, param 2"));
        return;
    }
    const QString text = textOf(c, c.values[0]);
    if (start > double(text.size())) {
        c.setText(QString());
        return;
    }
    // For example, MID("abcdef"; 2; 3) gives mid(1, 3), which is "bcd". A count past the end
    // simply stops at the end.
    c.setText(text.mid(qsizetype(start) - 1, n));
}

void rept(FunctionContext& c) {
    double n = 0;
    if (!numberOf(c, 1, n)) return;
    // The count is rounded half to even, so 2.5 repeats twice.
    n = roundHalfEven(n);
    const QString text = textOf(c, c.values[0]);
    if (n <= 0 || text.isEmpty()) {
        c.setText(QString());
        return;
    }
    // The length is checked as a double product before repeated() is called, so a huge count is
    // reported instead of overflowing qsizetype.
    if (!fitsTextLimit(c, double(text.size()) * n)) return;
    c.setText(text.repeated(qsizetype(n)));
}

// ---- joining ------------------------------------------------------------------------------

// Builds a joined text item by item, refusing any step that would pass the length limit.
class Joiner {
public:
    // With skipEmpty, empty items vanish together with their delimiters.
    Joiner(QString delimiter, bool skipEmpty) : delimiter_(std::move(delimiter)), skipEmpty_(skipEmpty) {}

    bool add(QStringView item) {
        if (skipEmpty_ && item.isEmpty()) return true;
        // Only items after the first bring a delimiter. For example, with "," and the items "a",
        // "b", the second add needs 2 more characters.
        const qsizetype extra = (first_ ? 0 : delimiter_.size()) + item.size();
        // A refused item leaves the text unchanged and returns false. Callers stop adding at the
        // first false.
        if (text_.size() + extra > kMaxTextLength) return false;
        if (!first_) text_ += delimiter_;
        text_ += item;
        first_ = false;
        return true;
    }
    // count empty items, as the blank cells of a range give them.
    bool addEmpty(std::uint64_t count) {
        if (skipEmpty_ || count == 0) return true;
        // n empty items need n delimiters, or n - 1 when nothing has been taken yet. For example,
        // 3 empties first with "," give ",,".
        const std::uint64_t delimiters = first_ ? count - 1 : count;
        // The sum is done in doubles, so a count near the uint64 range cannot overflow before the
        // limit test.
        if (double(text_.size()) + double(delimiters) * double(delimiter_.size()) > double(kMaxTextLength)) return false;
        // With an empty delimiter the loop does no work, so even a huge count of blank cells costs
        // nothing.
        for (std::uint64_t k = 0; k < delimiters && !delimiter_.isEmpty(); ++k) text_ += delimiter_;
        first_ = false;
        return true;
    }
    const QString& text() const { return text_; }

private:
    QString delimiter_;
    bool skipEmpty_;
    // Stays true until an item has been taken, whether empty or not. Skipped items don't count.
    bool first_ = true;
    QString text_;
};

// The text of an item of a text list: the number 0 gives "0" only where the function asks for it.
QString itemText(const FunctionContext& c, const Operand& o, bool zeroAsDigit) {
    // Only a number operand equal to 0 is affected. CONCATENATE and range cells pass true and get
    // "0"; TEXTJOIN's direct arguments and its delimiter pass false and get an empty item.
    if (!o.hasText && o.number == 0 && !zeroAsDigit) return QString();
    return textOf(c, o);
}

// Adds the items of arguments first... to the joiner: ranges cell by cell, column by column.
// False when an error was reported.
bool joinArguments(FunctionContext& c, int first, bool zeroAsDigit, Joiner& joiner) {
    bool fits = true;
    // Stops at the first refused item; the arguments after it are not evaluated.
    for (int k = first; k < c.argCount() && fits; ++k) {
        // With TEXTJOIN not skipping empties, an argument left out still adds a delimiter.
        if (c.argIsEmpty(k)) {  // an argument left out is an empty item
            fits = joiner.add(QString());
            continue;
        }
        Operand value;
        c.evalArg(k, value);
        if (value.hasText && value.kind == OperandKind::Range) {
            std::int64_t next = 0;
            std::int64_t cells = 0;
            const bool read = c.readRange(value, true, [&](std::int64_t place, const Operand& cell) {
                if (!fits) return;
                // The callback only sees some of the places. The gap since the last place seen is
                // filled with empty items, so blank cells keep their delimiters. For example,
                // places 0 and 3 add the item at 0, then 2 empties, then the item at 3.
                fits = joiner.addEmpty(std::uint64_t(place - next)) && joiner.add(itemText(c, cell, true));
                next = place + 1;
            }, cells);
            // A failed range read returns at once, without setting a result.
            if (!read) return false;
            // Blank cells after the last place seen. With cells = 5 and the last place 3, next is
            // 4 and one empty item is added.
            if (fits) fits = joiner.addEmpty(std::uint64_t(std::max<std::int64_t>(0, cells - next)));
            continue;
        }
        fits = joiner.add(itemText(c, value, zeroAsDigit));
    }
    // A refused step is passed to fitsTextLimit as a length just over the limit. This gives the
    // same outcome as any other over-long text, while 0 always passes.
    return fitsTextLimit(c, fits ? 0 : double(kMaxTextLength) + 1);
}

void concatenate(FunctionContext& c) {
    // CONCATENATE and CONCAT join with no delimiter, keep empty items and write the number 0 as
    // "0".
    if (c.argCount() == 0) {
        c.error(kErrInvalidParameterCount, inName(c));
        return;
    }
    Joiner joiner(QString(), false);
    if (joinArguments(c, 0, true, joiner)) c.setText(joiner.text());
}

void textJoin(FunctionContext& c) {
    if (c.argCount() < 3) {
        Operand scratch;
        // Every given argument is still evaluated before the count error is reported.
        for (int k = 0; k < c.argCount(); ++k) c.evalArg(k, scratch);
        c.error(kErrInvalidParameterCount, QStringLiteral("in TEXTJOIN"));
        return;
    }
    Operand delimiter;
    Operand ignoreEmpty;
    c.evalArg(0, delimiter);
    c.evalArg(1, ignoreEmpty);
    // Only a text reading TRUE or FALSE in any case is accepted. For example, "true" is accepted,
    // but the number 1 or a boolean given as a number gives an empty flag and so the error.
    const QString flag = ignoreEmpty.hasText ? WithoutMarks(ignoreEmpty.text).toUpper() : QString();
    if (flag != QStringLiteral("TRUE") && flag != QStringLiteral("FALSE")) {
        c.error(kErrInvalidValue, QStringLiteral("param 2 must be \"True\" or \"False\""));
        return;
    }
    // A delimiter that is the number 0 becomes an empty delimiter, because itemText is called with
    // zeroAsDigit false.
    Joiner joiner(itemText(c, delimiter, false), flag == QStringLiteral("TRUE"));
    if (joinArguments(c, 2, false, joiner)) c.setText(joiner.text());
}

// PLURAL(number [, singular] [, plural]).
void plural(FunctionContext& c) {
    if (c.values[0].hasText) {
        c.error(kErrInvalidValue, QStringLiteral("in PLURAL. Number required"));
        return;
    }
    auto form = [&](int k, const QString& fallback) {
        // An argument that is not there takes the fallback. One that is there but empty gives an
        // empty text.
        if (k >= int(c.values.size())) return fallback;
        return c.argIsEmpty(k) ? QString() : textOf(c, c.values[std::size_t(k)]);
    };
    // Only exactly 1 is singular. For example, PLURAL(1) gives "", PLURAL(2) gives "s", PLURAL(0;
    // "x") gives "s" and PLURAL(2; "item"; "items") gives "items".
    c.setText(c.values[0].number == 1 ? form(1, QString()) : form(2, QStringLiteral("s")));
}

// ---- searching -------------------------------------------------------------------------------

// The start position of FIND and SEARCH (1-based, default 1); false for one below 1 or not a number.
bool startOf(FunctionContext& c, double& start) {
    if (c.values.size() < 3 || c.argIsEmpty(2)) {
        start = 1;
        return true;
    }
    const Operand& o = c.values[2];
    // The start is truncated, so 2.9 starts at 2, while 0.5 becomes 0 and is refused. A text is
    // refused whatever its number.
    start = std::trunc(o.number);
    return !o.hasText && start >= 1;
}

void find(FunctionContext& c) {
    double start = 1;
    if (!startOf(c, start)) {
        c.error(kErrInvalidValue, QStringLiteral("In FIND"));
        return;
    }
    const QString needle = textOf(c, c.values[0]);
    const QString text = textOf(c, c.values[1]);
    // A start just past the end is still searched, which allows an empty needle to be found there.
    // Anything further gives 0.
    if (start > double(text.size()) + 1) {
        c.setNumber(0);
        return;
    }
    // The search is case-sensitive and has no wildcards. A miss gives -1 from indexOf, and 0 once
    // 1 is added. For example, FIND("b"; "abcb"; 3) searches from index 2, finds index 3 and gives
    // 4.
    c.setNumber(double(text.indexOf(needle, qsizetype(start) - 1, Qt::CaseSensitive) + 1));
}

// Folds a single UTF-16 unit, so the '?' path ignores case much as indexOf with
// Qt::CaseInsensitive does.
char16_t foldCase(char16_t u) { return QChar(u).toCaseFolded().unicode(); }

// The first place from `from` on where the part ("?" any one character, case ignored) occurs, or -1.
qsizetype findPart(QStringView text, QStringView part, qsizetype from) {
    if (!part.contains(u'?')) return text.indexOf(part, from, Qt::CaseInsensitive);
    // Tries every start from which the whole part still fits in the text. Each character must be
    // '?' or equal after folding.
    for (qsizetype at = from; at + part.size() <= text.size(); ++at) {
        qsizetype k = 0;
        while (k < part.size() && (part[k] == u'?' || foldCase(part[k].unicode()) == foldCase(text[at + k].unicode()))) ++k;
        if (k == part.size()) return at;
    }
    return -1;
}

// Where the pattern (* any run, ? any one character, case ignored) first matches in the text from
// `from` on, or -1. The parts between the stars are found one after the other, each as early as it
// can be: a later place for one part never lets the next ones match where they could not before,
// so there is no backtracking.
qsizetype wildcardSearch(QStringView text, QStringView pattern, qsizetype from) {
    // split always gives at least one part. A pattern starting with '*' gives an empty first part,
    // and that part is found right at `from`.
    const QList<QStringView> parts = pattern.split(u'*');
    qsizetype start = findPart(text, parts[0], from);
    if (start < 0) return -1;
    // Each later part is searched only after the end of the one before it. For example, "a*c" in
    // "xabxc" finds "a" at 1, then searches for "c" from 2 and finds it at 4, and 1 is returned.
    // The length of the match is not reported.
    qsizetype next = start + parts[0].size();
    for (qsizetype k = 1; k < parts.size(); ++k) {
        const qsizetype at = findPart(text, parts[k], next);
        if (at < 0) return -1;
        next = at + parts[k].size();
    }
    return start;
}

void search(FunctionContext& c) {
    double start = 1;
    if (!startOf(c, start)) {
        c.error(kErrInvalidValue, QStringLiteral("in SEARCH, param 3"));
        return;
    }
    const QString pattern = textOf(c, c.values[0]);
    const QString text = textOf(c, c.values[1]);
    if (start > double(text.size()) + 1) {
        c.setNumber(0);
        return;
    }
    const qsizetype found = wildcardSearch(text, pattern, qsizetype(start) - 1);
    // A miss is -1 and gives 0. A hit gives its 1-based position.
    c.setNumber(double(found + 1));
}

// ---- replacing -------------------------------------------------------------------------------

void substitute(FunctionContext& c) {
    const int n = int(c.values.size());
    // The table lets any count through, so 3 or 4 values are enforced here.
    if (n < 3 || n > 4) {
        c.error(kErrInvalidParameterCount, QStringLiteral(" in SUBSTITUTE"));
        return;
    }
    const QString text = textOf(c, c.values[0]);
    const QString old = textOf(c, c.values[1]);
    const QString replacement = textOf(c, c.values[2]);
    double instance = 0;  // 0: every occurrence
    if (n == 4 && !c.argIsEmpty(3)) {
        const Operand& o = c.values[3];
        // The instance must be a whole number of at least 1, so 2.5, 0 and any text are errors. An
        // empty fourth argument means every occurrence.
        if (o.hasText || o.number < 1 || o.number != std::trunc(o.number)) {
            c.error(kErrInvalidValue, QStringLiteral(", in SUBSTITUTE, param 4 (\"") + textOf(c, o) +
                                          QStringLiteral("\") Invalid instance nr."));
            return;
        }
        instance = o.number;
    }
    // An empty old text would match everywhere, so the text is returned unchanged.
    if (old.isEmpty()) {
        c.setText(text);
        return;
    }
    std::vector<qsizetype> places;
    double seen = 0;
    // Each search resumes after the end of the last match, so matches don't overlap. For example,
    // "aaaa" with "aa" matches at 0 and 2. An instance larger than the number of matches leaves
    // places empty and the text unchanged.
    for (qsizetype at = text.indexOf(old); at >= 0; at = text.indexOf(old, at + old.size())) {
        ++seen;
        if (instance == 0) {
            places.push_back(at);
        } else if (seen == instance) {
            places.push_back(at);
            break;
        }
    }
    // The final length is computed as a double before building. For example, a 10-character text
    // with 2 matches of a 2-character old text and a 5-character replacement gives 16.
    const double length = double(text.size()) + double(places.size()) * (double(replacement.size()) - double(old.size()));
    if (!fitsTextLimit(c, length)) return;
    QString out;
    out.reserve(qsizetype(length));
    qsizetype from = 0;
    for (qsizetype at : places) {
        out += QStringView(text).mid(from, at - from);
        out += replacement;
        from = at + old.size();
    }
    out += QStringView(text).mid(from);
    c.setText(out);
}

void replace(FunctionContext& c) {
    double start = 0;
    double count = 0;
    // numberOf reports its own error when it refuses an argument, so the function just returns.
    if (!numberOf(c, 1, start) || !numberOf(c, 2, count)) return;
    start = std::trunc(start);
    count = std::trunc(count);
    if (start < 1) {
        c.error(kErrInvalidValue, QStringLiteral("param 2, Invalid start num."));
        return;
    }
    if (count < 0) {
        c.error(kErrInvalidValue, QStringLiteral("param 3, Invalid num chars."));
        return;
    }
    const QString text = textOf(c, c.values[0]);
    const QString replacement = textOf(c, c.values[3]);
    // A start past the end becomes an append. For example, REPLACE("abc"; 10; 1; "Z") gives from =
    // 3, removed = 0 and "abcZ". REPLACE("abcdef"; 3; 2; "XY") gives "abXYef".
    const qsizetype from = qsizetype(std::min(start - 1, double(text.size())));
    const qsizetype removed = qsizetype(std::min(count, double(text.size() - from)));
    if (!fitsTextLimit(c, double(text.size()) - double(removed) + double(replacement.size()))) return;
    QString out;
    out.reserve(text.size() - removed + replacement.size());
    out += QStringView(text).left(from);
    out += replacement;
    out += QStringView(text).mid(from + removed);
    c.setText(out);
}

// ---- tags and occurrences ---------------------------------------------------------------------

// TAGTEXT, TEXTAFTER and TEXTFROM: two texts and an occurrence (rounded, at least 1).
bool twoTextsAndOccurrence(FunctionContext& c, QString& first, QString& second, qsizetype& occurrence) {
    if (c.values.size() < 2) {
        c.error(kErrInvalidValue, inName(c) + QStringLiteral(". Two text values required"));
        return false;
    }
    double n = 1;
    if (c.values.size() > 2 && !c.argIsEmpty(2)) {
        if (c.values[2].hasText) {
            c.error(kErrInvalidValue, inName(c) + QStringLiteral(", Param 3 must be a number"));
            return false;
        }
        // The occurrence is rounded half to even and then clamped to 1 up to 1e15. So 2.5 gives 2,
        // while 0 or a negative number gives 1.
        n = roundHalfEven(c.values[2].number);
    }
    first = textOf(c, c.values[0]);
    second = textOf(c, c.values[1]);
    occurrence = qsizetype(std::clamp(n, 1.0, 1e15));
    return true;
}

// Only the plain space counts, and at most one is allowed at each point where the tag syntax
// accepts one.
bool isTagSpace(QChar ch) { return ch == u' '; }

// The end of an opening tag of that name at `at` ("<" [space] name, then ">", [space] ">" or a
// space and attributes up to ">"), or -1.
qsizetype openingTagEnd(QStringView text, QStringView tag, qsizetype at) {
    // Callers only pass places of '<'. The name must be followed by '>' or a space, so "<bold>" is
    // not an opening tag for "b". For example, "<b>x</b>" with "b" gives 3, the place just after
    // '>'.
    if (text[at] != u'<') return -1;
    qsizetype i = at + 1;
    if (i < text.size() && isTagSpace(text[i])) ++i;
    if (text.mid(i, tag.size()).compare(tag, Qt::CaseInsensitive) != 0) return -1;
    i += tag.size();
    if (i >= text.size()) return -1;
    if (text[i] == u'>') return i + 1;
    if (!isTagSpace(text[i])) return -1;
    const qsizetype close = text.indexOf(u'>', i);
    // With attributes, the tag ends at the first '>' after the name.
    return close < 0 ? -1 : close + 1;
}

// The place and length of the closing tag "</" name ">" at or after `from`, or -1.
qsizetype closingTag(QStringView text, QStringView tag, qsizetype from, qsizetype& length) {
    for (qsizetype at = text.indexOf(u'<', from); at >= 0; at = text.indexOf(u'<', at + 1)) {
        qsizetype i = at + 1;
        if (i < text.size() && isTagSpace(text[i])) ++i;
        // Accepts "</b>", "< /b>", "</b >" and "< / b >" alike, and the name is compared without
        // case. For example, "</bold>" fails for "b" because 'o' is neither a space nor '>'.
        if (i >= text.size() || text[i] != u'/') continue;
        ++i;
        if (text.mid(i, tag.size()).compare(tag, Qt::CaseInsensitive) != 0) continue;
        i += tag.size();
        if (i < text.size() && isTagSpace(text[i])) ++i;
        if (i < text.size() && text[i] == u'>') {
            length = i + 1 - at;
            return at;
        }
    }
    return -1;
}

void tagText(FunctionContext& c) {
    QString tag, text;
    qsizetype occurrence = 1;
    if (!twoTextsAndOccurrence(c, tag, text, occurrence)) return;
    tag = tag.trimmed();
    if (tag.isEmpty()) {
        c.setText(QString());
        return;
    }
    qsizetype seen = 0;
    // Opening tags are counted in text order. The content of the chosen tag runs to the first
    // closing tag after it, so a nested tag of the same name ends it early. For example,
    // TAGTEXT("b"; "<b>x</b><b>y</b>"; 2) gives "y".
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        const qsizetype contentStart = openingTagEnd(text, tag, at);
        if (contentStart < 0 || ++seen < occurrence) continue;
        qsizetype length = 0;
        const qsizetype end = closingTag(text, tag, contentStart, length);
        // An opening tag without a closing tag after it gives an empty text.
        c.setText(end < 0 ? QString() : text.mid(contentStart, end - contentStart));
        return;
    }
    c.setText(QString());
}

// The place of the occurrence-th occurrence of part in text, ignoring case, or -1.
qsizetype occurrenceOf(const QString& text, const QString& part, qsizetype occurrence) {
    if (part.isEmpty()) return -1;
    // Starting at -size makes the first search begin at 0. Each later search begins after the
    // previous match, so occurrences don't overlap. For example, "-" in "a-b-c" for occurrence 2
    // is found at 3.
    qsizetype at = -part.size();
    for (qsizetype k = 0; k < occurrence; ++k) {
        at = text.indexOf(part, at + part.size(), Qt::CaseInsensitive);
        if (at < 0) return -1;
    }
    return at;
}

void textAfterOrFrom(FunctionContext& c, bool includePart) {
    QString part, text;
    qsizetype occurrence = 1;
    if (!twoTextsAndOccurrence(c, part, text, occurrence)) return;
    const qsizetype at = occurrenceOf(text, part, occurrence);
    // The part comes first and the text second. For example, TEXTAFTER("-"; "a-b-c"; 2) gives "c"
    // and TEXTFROM gives "-c". A missing occurrence or an empty part gives an empty text.
    if (at < 0) c.setText(QString());
    else c.setText(text.mid(includePart ? at : at + part.size()));
}

void textAfter(FunctionContext& c) { textAfterOrFrom(c, false); }
void textFrom(FunctionContext& c) { textAfterOrFrom(c, true); }

// ---- numbers as text and back ---------------------------------------------------------------

// "# ?/?": the value to one decimal, written as its whole part and the reduced tenths.
QString tenthsFraction(double value) {
    // std::round rounds halves away from zero. For example, 2.5 gives whole 2 with 5 tenths;
    // gcd(5, 10) = 5 reduces that to "2 1/2". -1.5 gives "-1 1/2", and 3.0 gives "3".
    const double rounded = std::round(functions::clean15(value * 10)) / 10;
    const double whole = std::trunc(rounded);
    int tenths = int(std::llround(std::fabs(rounded - whole) * 10));
    QString text = QString::number(std::fabs(whole), 'f', 0);
    if (rounded < 0) text.prepend(u'-');
    if (tenths == 0) return text;
    const int divisor = std::gcd(tenths, 10);
    return text + u' ' + QString::number(tenths / divisor) + u'/' + QString::number(10 / divisor);
}

void textFunction(FunctionContext& c) {
    // The format is checked before the value, so a missing or empty format reports this error even
    // when the value is not a number.
    if (c.values.size() < 2 || textOf(c, c.values[1]).isEmpty()) {
        c.error(kErrInvalidValue, QStringLiteral("Format string is required"));
        return;
    }
    double value = 0;
    if (!numberOf(c, 0, value)) return;
    const Operand& format = c.values[1];
    const QString code = textOf(c, format);
    QString out;
    // Only this exact text takes the fraction path. Every other code goes to the date/time or the
    // number formatter, as IsDateTimeCode decides.
    if (code == QStringLiteral("# ?/?")) {
        c.setText(tenthsFraction(value));
        return;
    }
    const bool ok = IsDateTimeCode(code) ? FormatWithDateTimeCode(value, code, c.locale(), out)
                                                   : FormatWithNumberCode(value, code, c.locale(), out);
    if (!ok) c.error(kErrInvalidValue, QStringLiteral("The format string is invalid"));
    else if (fitsTextLimit(c, double(out.size()))) c.setText(out);
}

// Without a format the number is written in its shortest form, in the locale's decimal separator.
void formatFunction(FunctionContext& c) {
    double value = 0;
    if (!numberOf(c, 0, value)) return;
    QString out;
    // For example, 1.5 with a ',' decimal separator gives "1,5". An invalid format code gives an
    // empty text, not an error.
    if (c.values.size() < 2 || c.argIsEmpty(1)) {
        out = formatShortest(value);
        out.replace(u'.', c.locale().decimalSeparator);
    } else if (!FormatWithNumberCode(value, textOf(c, c.values[1]), c.locale(), out)) {
        out.clear();
    }
    if (fitsTextLimit(c, double(out.size()))) c.setText(out);
}

void currencyText(FunctionContext& c) {
    const LocaleSettings& locale = c.locale();
    QString out;
    // The absolute value is formatted, and the sign is decided afterwards.
    FormatWithNumberCode(std::fabs(c.number), QStringLiteral("#,##0.00"), locale, out);
    out = locale.currencySymbolFirst ? locale.currencySymbol + out : out + u' ' + locale.currencySymbol;
    // A negative value that rounds to no visible digit, such as -0.001 shown as "0.00", gets no
    // minus sign.
    const bool shownAsZero = std::none_of(out.begin(), out.end(), [](QChar ch) { return ch >= u'1' && ch <= u'9'; });
    if (c.number < 0 && !shownAsZero) out.prepend(u'-');
    c.setText(out);
}

// The currency symbol, thousands separators and enclosing quotes removed, the rest read as a number.
bool readCurrencyText(const QString& input, const LocaleSettings& locale, double& value) {
    QString t = input.trimmed();
    // One pair of matching double or single quotes around the text is removed.
    if (t.size() >= 2 && ((t.startsWith(u'"') && t.endsWith(u'"')) || (t.startsWith(u'\'') && t.endsWith(u'\''))))
        t = t.mid(1, t.size() - 2).trimmed();
    if (!locale.currencySymbol.isEmpty()) t.remove(locale.currencySymbol);
    // Thousands separators are removed before the '.' test below. So with '.' as the thousands
    // separator and ',' as the decimal one, "1.234,5" becomes "1234,5" and then "1234.5".
    t.remove(locale.thousandSeparator);
    t = t.trimmed();
    if (t.isEmpty()) return false;
    if (locale.decimalSeparator != u'.') {
        // When the locale's decimal separator is not '.', any '.' still left makes the text
        // unreadable. For example, "1.5" with ',' as the decimal separator and a space as the
        // thousands separator is refused.
        if (t.contains(u'.')) return false;
        t.replace(locale.decimalSeparator, u'.');
    }
    return parseDecimal(t, value);
}

void currTxtToNum(FunctionContext& c) {
    double value = 0;
    if (readCurrencyText(withoutMarks(c), c.locale(), value)) c.setNumber(value);
    else c.error(kErrInvalidValue, QStringLiteral("Cannot convert to a number"));
}

// As CURRTXTTONUM; a text that is a date or a time gives its day count.
void valueFunction(FunctionContext& c) {
    const QString text = withoutMarks(c);
    double value = 0;
    // A text read as a number with the currency rules wins. Only when that fails is the text tried
    // as a date or a time.
    if (readCurrencyText(text, c.locale(), value)) {
        c.setNumber(value);
        return;
    }
    const CellValue read = ReadPlainCellValue(text.trimmed(), c.locale());
    // A reading that is not a date or time gives the error, and so does an empty text.
    if (!text.trimmed().isEmpty() && read.isDateTime()) c.setNumber(read.toDouble());
    else c.error(kErrInvalidValue, QStringLiteral("In VALUE: Cannot convert to a number"));
}

// The empty-text mark is no character.
void len(FunctionContext& c) { c.setNumber(double(c.text.size() - c.text.count(kEmptyTextMark))); }

// The order here is the order in which TextFunctions hands the entries to its caller.
const FunctionDef kText[] = {
    oneText("LEN", len, ResultKind::Number),
    values("LEFT", left, 1, 2),
    values("RIGHT", right, 1, 2),
    values("MID", mid, 3, 3),
    oneText("UPPER", upper),
    oneText("LOWER", lower),
    oneText("PROPER", proper),
    oneText("TRIM", trim),
    oneText("CLEAN", clean),
    {"CHAR", ArgShape::OneNumber, ResultKind::Text, charFunction},
    values("REPT", rept, 2, 2),
    custom("CONCATENATE", concatenate),
    custom("CONCAT", concatenate),
    custom("TEXTJOIN", textJoin),
    values("PLURAL", plural, 1, 3),
    values("FIND", find, 2, 3, ResultKind::Number),
    values("SEARCH", search, 2, 3, ResultKind::Number),
    // Any other number of arguments is error 7 " in SUBSTITUTE", so the count is checked by the function.
    values("SUBSTITUTE", substitute, 0, 255),
    values("REPLACE", replace, 4, 4),
    // Fewer than two arguments are reported by the functions with their own texts.
    values("TAGTEXT", tagText, 0, 3),
    values("TEXTAFTER", textAfter, 0, 3),
    values("TEXTFROM", textFrom, 0, 3),
    values("TEXT", textFunction, 1, 2),
    values("FORMAT", formatFunction, 1, 2),
    {"CURRENCYTEXT", ArgShape::OneNumber, ResultKind::Text, currencyText},
    oneText("CURRTXTTONUM", currTxtToNum, ResultKind::Number),
    oneText("VALUE", valueFunction, ResultKind::Number),
};

}  // namespace

// The span views a static array, so it stays valid for the whole run of the program.
std::span<const FunctionDef> TextFunctions() { return kText; }

}  // namespace tabulon
