/*
 * Turns a formula's text into a ParsedFormula: a flat array of nodes, each of whose children are
 * listed as one run in a separate index array, with strings held by index. MakeWorkingText first
 * drops the spaces outside quotes and records where each remaining character stood in the
 * original, so that positions found in the working text can be reported against the original.
 * Parser then descends the grammar by recursive calls over the working text, each returning the
 * index of the node it added. Depth grows only at parentheses, powers and calls, and
 * kMaxFormulaNesting bounds it. WriteRelativeFormulaKey builds the text under which FormulaCache
 * shares one parse among cells whose formulas read the same cells relative to their own position.
 */
#include "formula/formula_parser.h"

#include <algorithm>
#include <functional>

#include "formula/cell_address.h"
#include "formula/formula_errors.h"
#include "formula/formula_tokens.h"
#include "formula/functions/function_table.h"
#include "formula/functions/libraries/math_lib.h"
#include "platform/number_text.h"

namespace tabulon {

namespace {

// Written into the working text in place of a doubled quote inside a double-quoted string, so that
// the closing quote can be found with a plain search; it becomes a single quote again when the
// text is stored.
constexpr QChar kEscapeQuote = QChar(27);

// When primary meets one of these where an operand should start (after '(' is handled), it reports
// it as an invalid token of one character.
bool isOperatorChar(QChar c) {
    switch (c.unicode()) {
    case '%': case '(': case ')': case '*': case '+': case '-': case '/': case '=': case '[': case ']': case '^':
        return true;
    default:
        return false;
    }
}

class Parser {
public:
    // s_ is the working text the result already holds, so the result's working text must be set
    // before the parser is built.
    Parser(ParsedFormula& out, const LocaleSettings& locale, const TLibBinder* libraries)
        : f_(out), s_(out.working), locale_(locale), commaDecimal_(locale.commaIsDecimal()), libraries_(libraries) {}

    void run() {
        // A working text that is empty, such as one of spaces only, gives a single error node.
        if (s_.isEmpty()) {
            f_.root = errorNode(kErrNoFormula, 1, QString(), 0, 0);
            return;
        }
        f_.root = expression(0);
        if (atEnd()) return;
        // Extra closing parentheses at the end are ignored, and so is what follows the pair after a
        // constant that takes none (TRUE(), FALSE(), E()). Any other text left unread makes the
        // formula an error, never the value of its first part.
        const QStringView rest = QStringView(s_).mid(i_);
        const bool closingOnly = std::all_of(rest.begin(), rest.end(), [](QChar c) { return c == u')'; });
        if (closingOnly || (i_ == constantStop_ && rest.startsWith(u"()"))) return;
        // The unread rest is quoted from the original text, spaces included, starting at the
        // original place of the first unread character.
        const std::int32_t from = f_.originalIndex[std::size_t(i_)];
        // The part read is evaluated first, so that an error inside it is the one reported.
        f_.root = errorNode(kErrInvalidToken, int(i_) + 1, u'"' + f_.original.mid(from) + u'"', 0, int(s_.size()),
                            {f_.root});
    }

private:
    // ---- helpers ----------------------------------------------------------
    bool atEnd() const { return i_ >= s_.size(); }
    // At the end cur() is a null QChar, which matches no case of the grammar, so every reader
    // stops there.
    QChar cur() const { return atEnd() ? QChar() : s_[i_]; }

    bool isTokenEnd(QChar c) const { return IsFormulaTokenEnd(c, commaDecimal_); }
    // A comma separates arguments only when the locale does not use it as the decimal separator;
    // ';' always does.
    bool isParamEnd(QChar c) const { return c == u';' || (c == u',' && !commaDecimal_); }

    std::int32_t addString(QString s) {
        f_.strings.push_back(std::move(s));
        return std::int32_t(f_.strings.size() - 1);
    }
    std::int32_t addNode(Node n) {
        f_.nodes.push_back(n);
        return std::int32_t(f_.nodes.size() - 1);
    }
    // The children are copied into f_.children as one run that first and count point to. Every
    // child was added before, so a node's index is always above its children's.
    std::int32_t addNodeWithChildren(Node n, const std::vector<std::int32_t>& kids) {
        n.first = std::int32_t(f_.children.size());
        n.count = std::int32_t(kids.size());
        f_.children.insert(f_.children.end(), kids.begin(), kids.end());
        return addNode(n);
    }
    std::int32_t errorNode(int type, int pos, const QString& extra, int start, int end,
                           const std::vector<std::int32_t>& kids = {}) {
        Node n;
        n.type = NodeType::Error;
        n.errorType = type;
        n.errorPos = pos;
        n.start = start;
        n.end = end;
        // A null extra adds no string, while an empty but non-null one is stored.
        if (!extra.isNull()) n.text = addString(extra);
        return addNodeWithChildren(n, kids);
    }
    const Node& node(std::int32_t k) const { return f_.nodes[std::size_t(k)]; }

    // Reads a token up to the next token end; a single-quoted sheet name is read whole.
    QString readToken() {
        const qsizetype start = i_;
        i_ = NameTokenEnd(s_, i_, commaDecimal_);
        return s_.mid(start, i_ - start);
    }

    // ---- grammar ----------------------------------------------------------
    // Expression: Joined { (= | <> | < | <= | > | >=) Joined }. Joined: Sum { & Sum }.
    // Sum: Term { (+ | -) Term }. Term: Signed { (* | / | %) Signed }. Each level is one chain
    // node, evaluated left to right in a loop.
    enum class Level { Comparison, Join, Sum, Term };

    std::int32_t expression(int depth) { return chain(depth, Level::Comparison); }

    // The operator of the level at the current position and its length in characters.
    ChainOp chainOperator(Level level, int& length) const {
        // Two-character operators set length to 2 so that the caller skips both: "<=" is
        // LessEqual, "<>" NotEqual, and "<" followed by anything else is Less.
        length = 1;
        const QChar next = i_ + 1 < s_.size() ? s_[i_ + 1] : QChar();
        switch (level) {
        case Level::Comparison:
            switch (cur().unicode()) {
            case '=': return ChainOp::Equal;
            case '<':
                if (next == u'=' || next == u'>') length = 2;
                return next == u'=' ? ChainOp::LessEqual : next == u'>' ? ChainOp::NotEqual : ChainOp::Less;
            case '>':
                if (next == u'=') length = 2;
                return next == u'=' ? ChainOp::GreaterEqual : ChainOp::Greater;
            default: return ChainOp::None;
            }
        case Level::Join: return cur() == u'&' ? ChainOp::Join : ChainOp::None;
        case Level::Sum:
            return cur() == u'+' ? ChainOp::Add : cur() == u'-' ? ChainOp::Subtract : ChainOp::None;
        case Level::Term:
            switch (cur().unicode()) {
            case '*': return ChainOp::Multiply;
            case '/': return ChainOp::Divide;
            case '%': return ChainOp::Remainder;
            default: return ChainOp::None;
            }
        }
        return ChainOp::None;
    }

    std::int32_t chain(int depth, Level level) {
        const int start = int(i_);
        auto operand = [&] {
            return level == Level::Term ? signedOperand(depth) : chain(depth, Level(int(level) + 1));
        };
        const std::int32_t first = operand();
        int length = 0;
        // With no operator after the first operand, that operand is returned and no chain node is
        // made, so "1" stays a single Number node.
        if (chainOperator(level, length) == ChainOp::None) return first;
        std::vector<std::int32_t> kids{first};
        for (ChainOp op = chainOperator(level, length); op != ChainOp::None; op = chainOperator(level, length)) {
            i_ += length;
            const std::int32_t k = operand();
            // Each operand after the first carries the operator before it. For "1+2-3" at the Sum
            // level, the chain's children are 1, 2 (Add) and 3 (Subtract).
            f_.nodes[std::size_t(k)].op = op;
            kids.push_back(k);
        }
        Node n;
        n.type = NodeType::Chain;
        n.start = start;
        n.end = int(i_);
        return addNodeWithChildren(n, kids);
    }

    // A leading '+' is dropped; '-' negates only the power that follows it, so "-2^2" reads as
    // -(2^2).
    std::int32_t signedOperand(int depth) {
        if (cur() == u'+') {
            ++i_;
            return power(depth);
        }
        if (cur() == u'-') {
            const int start = int(i_);
            ++i_;
            const std::int32_t p = power(depth);
            Node n;
            n.type = NodeType::Negate;
            n.start = start;
            n.end = int(i_);
            return addNodeWithChildren(n, {p});
        }
        return power(depth);
    }

    std::int32_t power(int depth) {
        const int start = int(i_);
        const std::int32_t base = primary(depth);
        if (cur() != u'^') return base;
        ++i_;
        if (depth + 1 > kMaxFormulaNesting) return tooDeep(start);
        // The exponent is read as a signed operand one level deeper, so "2^3^2" nests to the right
        // as 2^(3^2), and "2^-1" is allowed.
        const std::int32_t exponent = signedOperand(depth + 1);
        Node n;
        n.type = NodeType::Power;
        n.start = start;
        n.end = int(i_);
        return addNodeWithChildren(n, {base, exponent});
    }

    std::int32_t tooDeep(int start) {
        // Give up on the rest of the text: it is never evaluated.
        i_ = s_.size();
        // With the position at the end, every caller above stops reading and unwinds.
        return errorNode(kErrInvalidToken, start + 1, QStringLiteral("Formula nested too deeply"), start, int(i_));
    }

    std::int32_t primary(int depth) {
        const int start = int(i_);
        // An operand missing at the end, as in "1+", is a premature end at the place just past the
        // text.
        if (atEnd()) return errorNode(kErrPrematureEnd, start + 1, QString(), start, start);
        const QChar c = cur();
        if (c == u'(') {
            ++i_;
            if (depth + 1 > kMaxFormulaNesting) return tooDeep(start);
            if (atEnd()) return errorNode(kErrPrematureEnd, int(i_) + 1, QString(), start, int(i_));
            const std::int32_t inner = expression(depth + 1);
            // The error node keeps what was read inside the parentheses as its child.
            if (cur() != u')') {
                return errorNode(kErrNoClosingParenthesis, int(i_) + 1, QString(), start, int(i_), {inner});
            }
            ++i_;
            // Parentheses make no node of their own: the inner expression is returned, and only
            // the depth of what it contains grows.
            return inner;
        }
        if (c == u'"') return stringLiteral();
        if (c == u'#' && QStringView(s_).mid(i_, kInvalidReference.size()).compare(kInvalidReference, Qt::CaseInsensitive) == 0) {
            // What is left of a reference whose cells were deleted: it reads nothing.
            i_ += kInvalidReference.size();
            return errorNode(kErrInvalidCellReference, start + 1, QString(kInvalidReference), start, int(i_));
        }
        // A ';' where an operand should be is read as an empty operand; the ';' is not consumed
        // and is left for the argument list.
        if (c == u';') {
            Node n;
            n.type = NodeType::Empty;
            n.start = n.end = start;
            return addNode(n);
        }
        // The character is consumed, so the error position is its 1-based place.
        if (isOperatorChar(c) || c == u'!' ) {
            ++i_;
            return errorNode(kErrInvalidToken, int(i_), u'"' + QString(c) + u'"', start, int(i_));
        }
        if (IsNumberStart(c, locale_.decimalSeparator)) return numberLiteral();
        if (IsNameStart(c)) return referenceOrName(depth);
        // Any character that can start no operand is likewise one invalid character.
        ++i_;
        return errorNode(kErrInvalidToken, int(i_), u'"' + QString(c) + u'"', start, int(i_));
    }

    std::int32_t stringLiteral() {
        const int start = int(i_);
        ++i_;
        // Without a closing quote, the string runs to the end of the text.
        const qsizetype close = s_.indexOf(u'"', i_);
        const qsizetype stop = close < 0 ? s_.size() : close;
        QString text = s_.mid(i_, stop - i_);
        // Doubled quotes marked by MakeWorkingText become single quotes here: "a""b" yields a"b.
        text.replace(kEscapeQuote, u'"');
        if (text.isEmpty()) text = QString(QChar(0));  // the empty-text mark
        i_ = close < 0 ? s_.size() : close + 1;
        Node n;
        n.type = NodeType::String;
        n.start = start;
        n.end = int(i_);
        n.text = addString(text);
        return addNode(n);
    }

    static bool isConditionStart(QChar c) { return c == u'<' || c == u'>' || c == u'=' || c == u'!'; }

    // A condition written without quotes (>=2.5, !="", ="TIM*"): a text as written, up to the end of
    // the argument; quoted parts and parentheses inside it do not end it.
    std::int32_t conditionText() {
        const int start = int(i_);
        int depth = 0;
        bool quoted = false;
        // Quotes toggle a state in which nothing ends the condition. A ')' with no '(' open inside
        // the condition ends it and is left for call(), and a parameter separator at depth 0 ends
        // the argument, so an argument written >=2.5) gives the text ">=2.5".
        for (; !atEnd(); ++i_) {
            const QChar c = cur();
            if (c == u'"') quoted = !quoted;
            if (quoted) continue;
            if (c == u'(') ++depth;
            if (c == u')' && depth-- == 0) break;
            if (depth == 0 && isParamEnd(c)) break;
        }
        QString text = s_.mid(start, i_ - start);
        // The quotes written inside the condition stay in its text; only doubled ones are turned
        // back into one.
        text.replace(kEscapeQuote, u'"');
        Node n;
        n.type = NodeType::String;
        n.start = start;
        n.end = int(i_);
        n.text = addString(text);
        return addNode(n);
    }

    std::int32_t numberLiteral() {
        const int start = int(i_);
        i_ = NumberLiteralEnd(s_, i_, commaDecimal_);
        // The token is put in upper case so that an exponent letter reads the same either way; the
        // separators are then changed into the '.' notation that parseDecimal reads.
        QString token = s_.mid(start, i_ - start).toUpper();
        token.remove(locale_.thousandSeparator);
        if (locale_.decimalSeparator != u'.') token.replace(locale_.decimalSeparator, u'.');
        // With ',' as the decimal separator and another thousands separator, ",5" becomes ".5" and
        // then "0.5".
        if (token.startsWith(u'.')) token.prepend(u'0');
        double value = 0;
        if (!parseDecimal(token, value)) value = 0;  // text that is not a number reads as 0
        Node n;
        n.type = NodeType::Number;
        n.start = start;
        n.end = int(i_);
        n.number = value;
        return addNode(n);
    }

    std::int32_t referenceOrName(int depth) {
        const int start = int(i_);
        const QString token = readToken();
        const int end = int(i_);
        const ReferenceToken ref = ReadReferenceToken(token);
        const bool qualified = ref.qualified;
        const QString rest = token.mid(ref.partStart);
        // A token that is qualified but has no sheet name is refused whole as an invalid token.
        if (qualified && ref.sheet.isEmpty()) {
            return errorNode(kErrInvalidToken, start + 1, u'"' + token + u'"', start, end);
        }
        Node n;
        n.start = start;
        n.end = end;
        if (qualified) n.sheet = addString(ref.sheet);
        if (ref.shape == ReferenceToken::Shape::Range) {
            n.type = NodeType::Range;
            n.col = ref.first.col;
            n.row = ref.first.row;
            n.col2 = ref.second.col;
            n.row2 = ref.second.row;
            // Ranges and cell references keep the token as written in n.text, with their "$" parts
            // held as flag bits in n.absolute.
            n.absolute = (ref.first.colAbsolute ? kAbsCol : 0) | (ref.first.rowAbsolute ? kAbsRow : 0) |
                         (ref.second.colAbsolute ? kAbsCol2 : 0) | (ref.second.rowAbsolute ? kAbsRow2 : 0);
            n.text = addString(token);
            return addNode(n);
        }
        // A colon left in a token that did not read as a range makes a bad range reference,
        // reported just past the token; inside a call, the message names the innermost function
        // being read.
        if (rest.contains(u':')) {
            const QString extra = functionName_.isEmpty() ? u'"' + token + u'"'
                                                          : QStringLiteral("in ") + functionName_ + QStringLiteral(": \"") + token + u'"';
            return errorNode(kErrInvalidRangeReference, end + 1, extra, start, end);
        }
        if (ref.shape == ReferenceToken::Shape::Cell) {
            n.type = NodeType::CellRef;
            n.col = ref.first.col;
            n.row = ref.first.row;
            n.absolute = (ref.first.colAbsolute ? kAbsCol : 0) | (ref.first.rowAbsolute ? kAbsRow : 0);
            n.text = addString(token);
            return addNode(n);
        }
        // Names are compared in upper case. A qualified name is never resolved in the libraries,
        // never taken as a call, and gets no built-in function.
        const QString upper = rest.toUpper();
        const LibraryResolution library = qualified ? LibraryResolution{} : resolveLibrary(upper);
        // A name followed by "(" is a call unless a library resolves it as a constant; library
        // constants go on to become identifiers.
        if (!qualified && cur() == u'(' && library.kind != LibraryKind::Constant) return call(upper, start, depth, library);
        if (library.kind == LibraryKind::Constant && s_.mid(i_, 2) == QStringLiteral("()")) {
            i_ += 2;  // a library constant accepts an empty "()", as PI does
            n.end = int(i_);
        }
        n.type = NodeType::Identifier;
        n.text = addString(upper);
        setLibrary(n, library);
        n.function = qualified ? nullptr : FindBuiltinFunction(upper);
        // Only a built-in constant is attached to a bare name; a built-in that takes arguments,
        // written without "(", keeps no function here.
        if (n.function && n.function->shape != ArgShape::Constant) n.function = nullptr;
        if (!qualified && n.function == nullptr && library.kind == LibraryKind::None) {
            // A function name followed by a number but no "(": "SUM 1" reads as SUM1, SUM without its "(".
            const FunctionDef* prefix = FindBuiltinPrefix(upper);
            // "SUM1" gets SUM with error position 4, the 1-based place of the digit where "(" was
            // expected.
            if (prefix && upper.at(qsizetype(qstrlen(prefix->name))).isDigit()) {
                n.function = prefix;
                n.errorType = kErrNoOpeningParenthesis;
                n.errorPos = start + int(qstrlen(prefix->name)) + 1;
            }
        }
        return addNode(n);
    }

    LibraryResolution resolveLibrary(const QString& upperName) const {
        return libraries_ ? libraries_->Resolve(upperName) : LibraryResolution{};
    }
    static void setLibrary(Node& n, const LibraryResolution& library) {
        n.library = std::int16_t(library.library);
        n.libraryKind = std::uint8_t(library.kind);
    }

    std::int32_t call(const QString& name, int start, int depth, const LibraryResolution& library) {
        const FunctionDef* def = FindBuiltinFunction(name);
        Node n;
        n.type = NodeType::Call;
        n.start = start;
        n.function = def;
        n.text = addString(name);
        n.col = int(i_) + 1;  // where an unknown name is reported: just after it
        setLibrary(n, library);
        if (def && def->shape == ArgShape::Constant && library.kind == LibraryKind::None) {
            // Constants take no arguments. PI, NOW and TODAY accept an empty "()";
            // after TRUE, FALSE and E the "(" ends the expression.
            if (def->optionalParentheses && s_.mid(i_, 2) == QStringLiteral("()")) i_ += 2;
            else constantStop_ = i_;
            n.type = NodeType::Identifier;
            n.end = int(i_);
            return addNode(n);
        }
        // Arguments are read one level deeper, so nested calls count toward kMaxFormulaNesting.
        if (depth + 1 > kMaxFormulaNesting) return tooDeep(start);
        ++i_;  // "("
        // The outer name is saved and put back after the arguments, so that errors in the outer
        // call's remaining arguments name the outer call again.
        const QString outerFunction = functionName_;
        functionName_ = name;
        std::vector<std::int32_t> args;
        // An empty pair gives a call with no children, whereas "(;)" gives two Empty arguments and
        // "(1;)" gives 1 and an Empty.
        if (cur() == u')') {
            ++i_;
        } else {
            for (;;) {
                std::int32_t arg;
                if (isParamEnd(cur()) || cur() == u')') {
                    Node empty;
                    empty.type = NodeType::Empty;
                    empty.start = empty.end = int(i_);
                    arg = addNode(empty);
                } else if (def && def->takesConditions && library.kind == LibraryKind::None && isConditionStart(cur())) {
                    arg = conditionText();
                } else {
                    arg = expression(depth + 1);
                }
                args.push_back(arg);
                if (isParamEnd(cur())) {
                    ++i_;
                    continue;
                }
                if (cur() == u')') {
                    ++i_;
                    break;
                }
                // Running out of text is a missing ')'. Any other character after an argument is
                // recorded on the call as a premature end, and the position stays on that
                // character for the readers above.
                if (atEnd()) {
                    n.errorType = kErrNoClosingParenthesis;
                    n.errorPos = int(i_) + 1;
                } else {
                    n.errorType = kErrPrematureEnd;
                    n.errorPos = int(i_) + 1;
                }
                break;
            }
        }
        functionName_ = outerFunction;
        n.end = int(i_);
        return addNodeWithChildren(n, args);
    }

    ParsedFormula& f_;
    const QString& s_;
    const LocaleSettings& locale_;
    const bool commaDecimal_;
    const TLibBinder* libraries_;
    // The 0-based read position in s_; the 1-based error positions are this plus one.
    qsizetype i_ = 0;
    QString functionName_;  // the innermost function whose arguments are being read
    qsizetype constantStop_ = -1;  // where a "(" after a constant that takes no arguments ended it
};

}  // namespace

QString MakeWorkingText(const QString& original, std::vector<std::int32_t>* map) {
    QString out;
    out.reserve(original.size());
    if (map) map->clear();
    QChar quote;  // the quote character we are inside of, or null
    const qsizetype n = original.size();
    for (qsizetype k = 0; k < n; ++k) {
        const QChar c = original[k];
        if (quote.isNull()) {
            // Spaces outside quotes are dropped and get no map entry; inside single or double
            // quotes every character is kept.
            if (c == u' ') continue;
            if (c == u'"' || c == u'\'') quote = c;
        } else if (c == quote) {
            // A doubled quote inside double quotes becomes one kEscapeQuote mapped to the first
            // quote: the 6 characters "a""b" give 5 working characters mapped to 0, 1, 2, 4 and 5.
            // Doubled single quotes are not joined.
            if (quote == u'"' && k + 1 < n && original[k + 1] == u'"') {
                out += kEscapeQuote;
                if (map) map->push_back(std::int32_t(k));
                ++k;
                continue;
            }
            quote = QChar();
        }
        out += c;
        if (map) map->push_back(std::int32_t(k));
    }
    // The final entry maps the place just past the working text to the original's length, for
    // originalPosition.
    if (map) map->push_back(std::int32_t(n));
    return out;
}

namespace {

// Marks that cannot come from the encoding below; a text holding one is keyed as it is.
constexpr char16_t kRefStart = 1, kRefMiddle = 2, kRefEnd = 3;

// Writes a number's digits at out and returns one past them.
char16_t* writeNumber(char16_t* out, int value) {
    char16_t digits[12];
    int count = 0;
    // The magnitude is taken as unsigned, so the most negative int converts too; its digits are
    // gathered least significant first and written in reverse.
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        digits[count++] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *out++ = u'-';
    while (count > 0) *out++ = digits[--count];
    return out;
}

}  // namespace

bool WriteRelativeFormulaKey(QStringView text, int col, int row, const LocaleSettings& locale, std::u16string& key,
                             std::vector<KeyedReference>* references) {
    if (references) references->clear();
    for (const QChar c : text) {
        // A text that already holds a mark could collide with an encoded reference, so it gets no
        // relative key.
        if (c.unicode() >= kRefStart && c.unicode() <= kRefEnd) return false;
    }
    // Written through a pointer into room for the longest key: a cell reference of k >= 2
    // characters becomes at most 27 (14 k), a range of k >= 5 at most 55 (11 k).
    key.resize(1 + std::size_t(text.size()) * 14 + 64);
    char16_t* const begin = key.data();
    char16_t* out = begin;
    *out++ = u'S';
    bool exact = false;
    qsizetype copied = 0;  // text[0, copied) is in the key
    const char16_t* source = reinterpret_cast<const char16_t*>(text.utf16());
    auto copy = [&](qsizetype from, qsizetype to) {
        out = std::copy(source + from, source + to, out);
    };
    // A reference relative to the cell; "$" parts stay absolute.
    auto encode = [&](const CellReference& ref) {
        *out++ = kRefStart;
        *out++ = ref.colAbsolute ? u'$' : u'c';
        // Relative parts are offsets from the cell, and absolute ones are the number itself. In
        // cell (3, 5), a reference to (1, 4) with no "$" becomes c-2 and r-1 between the marks,
        // the same key as (2, 5) read from (4, 6).
        out = writeNumber(out, ref.colAbsolute ? ref.col : ref.col - col);
        *out++ = kRefMiddle;
        *out++ = ref.rowAbsolute ? u'$' : u'r';
        out = writeNumber(out, ref.rowAbsolute ? ref.row : ref.row - row);
        *out++ = kRefEnd;
    };
    auto visit = [&](const FormulaPiece& piece) {
        // Once a spaced reference is seen, nothing more is written, because the key will be
        // abandoned.
        if (piece.kind != FormulaPiece::Kind::Reference || exact) return;
        if (piece.spaced) {
            exact = true;  // a reference written with spaces in it: not shared
            return;
        }
        copy(copied, piece.partStart);
        const bool range = piece.reference.shape == ReferenceToken::Shape::Range;
        encode(piece.reference.first);
        if (range) {
            *out++ = u':';
            encode(piece.reference.second);
        }
        if (references) {
            // These positions are the ones followsLast later compares against, with one entry for
            // each reference, in the order ScanFormula visits them.
            references->push_back({piece.partStart, piece.end, range, piece.reference.first, piece.reference.second});
        }
        copied = piece.end;
    };
    ScanFormula(text, locale.decimalSeparator, visit);
    if (exact) return false;
    copy(copied, text.size());
    // The key is trimmed to the characters actually written.
    key.resize(std::size_t(out - begin));
    return true;
}

QString RelativeFormulaKey(const QString& text, int col, int row, const LocaleSettings& locale) {
    std::u16string key;
    // Keys begin with 'S' and fallbacks with 'X', so an exact text can never equal a relative key.
    if (!WriteRelativeFormulaKey(text, col, row, locale, key)) return u'X' + text;
    return QString::fromUtf16(key.data(), qsizetype(key.size()));
}

std::int32_t ParsedFormula::originalPosition(std::int32_t workingPos) const {
    // Positions are 1-based on both sides, and 0 or below passes through. For "= A1 + 2", worked
    // to "=A1+2", working position 4 (the '+') becomes 6.
    if (workingPos < 1) return workingPos;
    const std::size_t index = std::size_t(workingPos - 1);
    if (index < originalIndex.size()) return originalIndex[index] + 1;
    // A position beyond the map becomes the place just past the original.
    return std::int32_t(original.size()) + 1;
}

std::shared_ptr<ParsedFormula> ParseFormula(const QString& expression, const LocaleSettings& locale,
                                            const TLibBinder* libraries) {
    auto parsed = std::make_shared<ParsedFormula>();
    parsed->original = expression;
    parsed->working = MakeWorkingText(expression, &parsed->originalIndex);
    // The parse records the state of the libraries its names were resolved with.
    parsed->libraryStamp = LibraryStamp(libraries);
    Parser(*parsed, locale, libraries).run();
    return parsed;
}

}  // namespace tabulon
