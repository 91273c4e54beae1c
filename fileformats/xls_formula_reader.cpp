/*
 * Turns a cell formula's token stream, which is postfix, back into formula text. Each token pushes
 * or pops strings on a text stack, and the last string left is the formula. Tokens that point at
 * an array or table formula read that cell's stored body through cells_; array bodies are decoded
 * by a nested Decoder that shares the cycle chain. With ourMeaning, arithmetic, signs, percent and
 * known calls are rewritten so they bind and compute in our language, and each pushed text carries
 * its binding level. expandSharedFormula must run first on a shared formula, so its relative
 * references point at the cell that uses it.
 */
#include "fileformats/xls_formula_reader.h"

#include <algorithm>
#include <vector>

#include <QStringList>

#include "fileformats/byte_order.h"
#include "fileformats/format_error.h"
#include "fileformats/xls_formula_meaning.h"
#include "platform/number_text.h"

namespace tabulon {

QString unsupportedFormulaTokenMessage(int tokenId) {
    return QString::asprintf("Error reading formula, Token Id: 0x%2x is not supported", tokenId);
}

namespace {

// No formula text comes near this; a hostile expression that would build a bigger one is refused.
constexpr qsizetype kMaxTextLength = 1 << 20;
// ARRAY parts never nest in a sound file; this bounds a chain of ptgExp through different cells.
constexpr size_t kMaxArrayNesting = 8;

// Indexed by folded - ptg::Add, so the entries follow the token ids in order from Add through Ne.
const char* const kOperators[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>"};

// Thrown inside the decoder when a fixed-count function call cannot be decoded.
struct UnknownFixedFunction {
    // A fixed-count call takes its argument count from the function table, so an unknown number
    // leaves the stack depth unknown and decoding cannot go on; decode catches this.
    int number;
    int tokenId;
};

// Numbers past the function table get an out-of-range message; numbers inside it that are not
// known get the token message.
QString unknownFunctionProblem(int number, int tokenId) {
    if (number >= kXlsFunctionCount) return indexOutOfRangeMessage(number, "Function name", 0, kXlsFunctionCount - 1);
    return unsupportedFormulaTokenMessage(tokenId);
}

// One Decoder decodes one expression. Cursor, stack and pending spaces are per instance, and the
// chain is shared with nested decoders.
class Decoder {
public:
    Decoder(const XlsFormulaWorkbook& workbook, const XlsFormulaCells* cells, std::vector<std::pair<int, int>>& chain,
            bool ourMeaning)
        : workbook_(workbook), cells_(cells), chain_(chain), ours_(ourMeaning) {}

    // The first unknown function met, or -1 when there is none. Later ones do not overwrite it,
    // and decoding continues past it.
    int unknownFunction = -1;
    int unknownFunctionToken = 0;

    QString run(QByteArrayView expression);

private:
    // level: how the text binds in our language; literal: a text literal (our arithmetic reads
    // one as text where the file's reads it as a number).
    void push(QString s, quint8 id, OurLevel level = OurLevel::Primary, bool literal = false) {
        // Every pushed text passes this cap, so texts built from capped operands stay bounded. The
        // pending spaces are cleared because each space token applies only to the next text
        // pushed.
        if (s.size() > kMaxTextLength) throw FormatError(unsupportedFormulaTokenMessage(id));
        stack_.append(std::move(s));
        levels_.push_back({level, literal});
        spaces_.clear();
        preSpaces_.clear();
        postSpaces_.clear();
    }
    QString pop() {
        if (stack_.isEmpty()) throw FormatError(QStringLiteral("String Stack is empty"));
        // last_ keeps the popped text's binding, so callers can read its level right after pop.
        last_ = levels_.back();
        levels_.pop_back();
        return stack_.takeLast();
    }
    struct Binding {
        OurLevel level;
        bool literal;
    };
    // Pops an operand of an arithmetic operator of ours, bracketed as the place needs; a text
    // literal is read as the number it writes, as the file does.
    QString popOperand(OurLevel needed) {
        const QString text = pop();
        // Whole text is wrapped in VALUE, which already brackets it, so no level check is needed.
        if (last_.literal) return QStringLiteral("VALUE(") + text + u')';
        return OurOperand(text, last_.level, needed);
    }
    void binaryInOurTerms(quint8 folded, quint8 id);
    void callInOurTerms(const QString& spaces, const QString& name, const QStringList& args,
                        const std::vector<OurLevel>& levels, int number, quint8 id);
    QString constantArray(quint8 id);
    QString arrayFormula(quint8 id, int row, int column);
    QString tableFormula(quint8 id, int row, int column);
    // Bounds check for reads past the token bytes; the message carries the token that needed them.
    const char* need(qsizetype pos, qsizetype count, quint8 id) const {
        if (pos < 0 || count < 0 || pos + count > data_.size()) throw FormatError(unsupportedFormulaTokenMessage(id));
        return data_.data() + pos;
    }

    const XlsFormulaWorkbook& workbook_;
    const XlsFormulaCells* cells_;
    std::vector<std::pair<int, int>>& chain_;
    // The whole expression, including the extra data after the tokens; extra_ is the read cursor
    // into that extra data, consumed in token order by arrays and memory areas.
    QByteArrayView data_;
    qsizetype extra_ = 0;
    QStringList stack_;
    std::vector<Binding> levels_;
    Binding last_{OurLevel::Primary, false};
    // spaces_ goes before the next token's text or operator; preSpaces_ and postSpaces_ go just
    // inside a parenthesis pair.
    QString spaces_, preSpaces_, postSpaces_;
    const bool ours_;
};

// The levels each side of an operator of ours needs. For a file's (2^3)^2, tokens 2 3 ^ 2 ^: the
// first "^" pushes "2^3" at Power, and the second needs a Primary base, so it writes "(2^3)^2".
void Decoder::binaryInOurTerms(quint8 folded, quint8 id) {
    OurLevel left = OurLevel::Sum, right = OurLevel::Term, result = OurLevel::Sum;
    switch (folded) {
    case ptg::Add: case ptg::Sub: break;
    case ptg::Mul: case ptg::Div: left = OurLevel::Term; right = OurLevel::Signed; result = OurLevel::Term; break;
    // The file's "^" is left-associative and its base may be signed; ours takes a primary base.
    case ptg::Power: left = OurLevel::Primary; right = OurLevel::Signed; result = OurLevel::Power; break;
    // Comparison sides use Other, the loosest level, so the left side is never bracketed; the
    // right side is bracketed below Concat.
    default: {
        // Joining and comparisons bind loosest, in the same order in both languages; their text
        // operands stay texts.
        const bool join = folded == ptg::Concat;
        const QString r = pop();
        const OurLevel rightLevel = last_.level;
        const QString l = pop();
        const OurLevel leftLevel = last_.level;
        push(OurOperand(l, leftLevel, join ? OurLevel::Concat : OurLevel::Other) + spaces_ +
                 QString::fromLatin1(kOperators[folded - ptg::Add]) +
                 OurOperand(r, rightLevel, join ? OurLevel::Sum : OurLevel::Concat),
             id, join ? OurLevel::Concat : OurLevel::Other);
        return;
    }
    }
    // The right operand is on top of the stack, so it is popped first.
    const QString r = popOperand(right);
    const QString l = popOperand(left);
    push(l + spaces_ + QString::fromLatin1(kOperators[folded - ptg::Add]) + r, id, result);
}

// When our language has no form of the call, it keeps the file's text and counts as an unknown
// function, so the problem is reported with the formula.
void Decoder::callInOurTerms(const QString& spaces, const QString& name, const QStringList& args,
                             const std::vector<OurLevel>& levels, int number, quint8 id) {
    const OurCall call = FileCallInOurTerms(name, args, levels);
    if (!call.ok) {
        if (unknownFunction < 0) {
            unknownFunction = number;
            unknownFunctionToken = id;
        }
        push(spaces + name + u'(' + args.join(u',') + u')', id);
        return;
    }
    push(spaces + call.text, id, call.level);
}

// Constant array in the extra data: a byte of columns minus one, two bytes of rows minus one, then
// each value with a type byte. Rows are joined by ";" and columns by ",". For the head bytes 01 00
// 00 there are 2 columns and 1 row.
QString Decoder::constantArray(quint8 id) {
    const char* head = need(extra_, 3, id);
    const int columns = quint8(head[0]) + 1;
    const int rows = le::u16(head + 1) + 1;
    extra_ += 3;
    QString text = QStringLiteral("{");
    for (int r = 0; r < rows; ++r) {
        if (r > 0) text += u';';
        for (int c = 0; c < columns; ++c) {
            if (c > 0) text += u',';
            const quint8 type = quint8(*need(extra_, 1, id));
            ++extra_;
            switch (type) {
            case 0x01:
                text += formatGeneral(le::f64(need(extra_, 8, id)));
                extra_ += 8;
                break;
            case 0x02: {
                const int length = le::u16(need(extra_, 3, id));
                // This byte lies inside the 3 bytes checked by need on the line above.
                const bool wide = quint8(data_[extra_ + 2]) & 1;
                extra_ += 3;
                const char* chars = need(extra_, qsizetype(length) * (wide ? 2 : 1), id);
                QString s;
                for (int i = 0; i < length; ++i) s += wide ? QChar(le::u16(chars + 2 * i)) : QChar(quint8(chars[i]));
                extra_ += qsizetype(length) * (wide ? 2 : 1);
                text += u'"' + s.replace(u'"', QStringLiteral("\"\"")) + u'"';
                break;
            }
            // Booleans and errors fill 8-byte slots, and only the first byte is read.
            case 0x04:
                text += quint8(*need(extra_, 8, id)) ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                extra_ += 8;
                break;
            case 0x10:
                text += xlsErrorText(quint8(*need(extra_, 8, id)));
                extra_ += 8;
                break;
            // The message carries the value's type byte, not the token id.
            default:
                throw FormatError(unsupportedFormulaTokenMessage(type));
            }
            if (text.size() > kMaxTextLength) throw FormatError(unsupportedFormulaTokenMessage(id));
        }
    }
    return text + u'}';
}

// The array body begins with 12 bytes before its own length-prefixed expression, so fewer than 14
// bytes leave no length to read. The result is braced around the inner "=...", as in "{=...}".
QString Decoder::arrayFormula(quint8 id, int row, int column) {
    if (row < 0 || row > kMaxRow) throw FormatError(messageText("Invalid Row (%d)", row));
    if (column < 0 || column > kMaxColumn) throw FormatError(messageText("Invalid Column (%d)", column));
    const XlsFormulaCell* cell = cells_ ? cells_->formulaAt(row, column) : nullptr;
    if (!cell) throw FormatError(QStringLiteral("Can't find Shared Formula"));
    // An ARRAY part whose tokens lead back to a cell being decoded would be followed forever.
    const auto here = std::make_pair(row, column);
    // chain holds the cells whose array parts are being decoded, outermost first; finding this
    // cell there again means a loop.
    const bool cycle = std::find(chain_.begin(), chain_.end(), here) != chain_.end();
    if (cell->arrayBody.size() < 14 || cycle || chain_.size() >= kMaxArrayNesting) {
        throw FormatError(unsupportedTokenMessage(row, column, id));
    }
    chain_.push_back(here);
    Decoder inner(workbook_, cells_, chain_, ours_);
    const QString text = inner.run(QByteArrayView(cell->arrayBody).sliced(12));
    chain_.pop_back();
    // The inner decoder's first unknown function is taken over only when this one has none yet.
    if (unknownFunction < 0 && inner.unknownFunction >= 0) {
        unknownFunction = inner.unknownFunction;
        unknownFunctionToken = inner.unknownFunctionToken;
    }
    return u'{' + text + u'}';
}

// A table body of at least 16 bytes: cells at offsets 8 and 10, and at 12 and 14 only when bit
// 0x08 of byte 6 is set. Without it the text is "{=TABLE(A1,)}" style, with an empty second
// argument.
QString Decoder::tableFormula(quint8 id, int row, int column) {
    if (row < 0 || row > kMaxRow) throw FormatError(messageText("Invalid Row (%d)", row));
    if (column < 0 || column > kMaxColumn) throw FormatError(messageText("Invalid Column (%d)", column));
    const XlsFormulaCell* cell = cells_ ? cells_->formulaAt(row, column) : nullptr;
    if (!cell) throw FormatError(QStringLiteral("Can't find Shared Formula"));
    const QByteArray& body = cell->tableBody;
    if (body.size() < 16) throw FormatError(unsupportedTokenMessage(row, column, id));
    const char* b = body.constData();
    QString text = QStringLiteral("{=TABLE(") + xlsCellText(le::u16(b + 8), le::u16(b + 10)) + u',';
    if (quint8(b[6]) & 0x08) text += xlsCellText(le::u16(b + 12), le::u16(b + 14));
    return text + QStringLiteral(")}");
}

// A two-byte token length comes first; the token end is clamped to the data, and the extra data
// starts right at that end.
QString Decoder::run(QByteArrayView expression) {
    if (expression.size() < 2) throw FormatError(unsupportedFormulaTokenMessage(0));
    const qsizetype length = le::u16(expression.data());
    data_ = expression;
    const qsizetype end = std::min<qsizetype>(2 + length, expression.size());
    extra_ = end;
    qsizetype pos = 2;
    while (pos < end) {
        const quint8 id = quint8(data_[pos]);
        // Token sizes are measured only inside the token bytes, so a token cannot be read into the
        // extra data.
        const QByteArrayView tokens = data_.first(end);
        const int size = xlsTokenSize(tokens, pos);
        if (size < 0) throw FormatError(unsupportedFormulaTokenMessage(id));
        const char* t = data_.data() + pos + 1;
        const quint8 folded = foldTokenClass(id);
        switch (folded) {
        case ptg::Exp:
            push(arrayFormula(id, le::u16(t), le::u16(t + 2)), id);
            break;
        case ptg::Tbl:
            push(tableFormula(id, le::u16(t), le::u16(t + 2)), id);
            break;
        case ptg::Isect: case ptg::Union: case ptg::Range:
        case ptg::Add: case ptg::Sub: case ptg::Mul: case ptg::Div: case ptg::Power: case ptg::Concat:
        case ptg::Lt: case ptg::Le: case ptg::Eq: case ptg::Ge: case ptg::Gt: case ptg::Ne: {
            // Intersection, union and range operators keep the file's form even with ourMeaning.
            if (ours_ && folded >= ptg::Add && folded <= ptg::Ne) {
                binaryInOurTerms(folded, id);
                break;
            }
            const QString right = pop();
            const QString left = pop();
            QString op;
            if (folded == ptg::Isect) op = QStringLiteral(" ");
            else if (folded == ptg::Union) op = QStringLiteral(",");
            else if (folded == ptg::Range) op = QStringLiteral(":");
            else op = QString::fromLatin1(kOperators[folded - ptg::Add]);
            push(left + spaces_ + op + right, id);
            break;
        }
        // With ours, the operand is bracketed unless it binds as a power or tighter. The sign
        // result is Signed, which a power base later brackets: tokens 2 - 2 ^ give "(-2)^2".
        case ptg::Uplus: case ptg::Uminus: {
            // Our sign applies to a power: the file's signed base of "^" is bracketed by the power.
            const QString operand = ours_ ? popOperand(OurLevel::Power) : pop();
            push(spaces_ + (folded == ptg::Uplus ? u'+' : u'-') + operand, id, OurLevel::Signed);
            break;
        }
        // The file's percent becomes division by 100 at Term level, since "%" would mean remainder
        // to our parser.
        case ptg::Percent: {
            // Our "%" is the remainder operator.
            if (ours_) {
                const QString operand = popOperand(OurLevel::Term);
                push(operand + spaces_ + QStringLiteral("/100"), id, OurLevel::Term);
                break;
            }
            const QString operand = pop();
            push(operand + spaces_ + u'%', id);
            break;
        }
        // A bracketed text is pushed at the default Primary level, so no operator of ours brackets
        // it again.
        case ptg::Paren: {
            const QString operand = pop();
            push(preSpaces_ + u'(' + operand + postSpaces_ + u')', id);
            break;
        }
        // A missing argument is empty text apart from any pending spaces, giving forms like
        // "IF(A1,,2)".
        case ptg::MissArg:
            push(spaces_, id);
            break;
        // One length byte, then a flag byte whose bit 0 selects two-byte UTF-16 characters over
        // one-byte ones. The text is marked literal so arithmetic of ours reads it through VALUE.
        case ptg::Str: {
            const int count = quint8(t[0]);
            const bool wide = quint8(t[1]) & 1;
            QString s;
            for (int i = 0; i < count; ++i) s += wide ? QChar(le::u16(t + 2 + 2 * i)) : QChar(quint8(t[2 + i]));
            push(spaces_ + u'"' + s.replace(u'"', QStringLiteral("\"\"")) + u'"', id, OurLevel::Primary, true);
            break;
        }
        case ptg::Attr: {
            const quint8 options = quint8(t[0]);
            // An attribute sum is a one-argument SUM over the top text.
            if (options & ptg::AttrSum) {
                const QString operand = pop();
                push(spaces_ + QStringLiteral("SUM(") + operand + u')', id);
            }
            if (options & ptg::AttrSpace) {
                const quint8 kind = quint8(t[1]);
                const int count = quint8(t[2]);
                // Even kinds are spaces and odd kinds carriage returns. Kinds 0–1 go before the
                // next token, 2–3 after an opening parenthesis, 4–5 before a closing one, and
                // higher kinds are dropped. Other attribute options write nothing, and decoding
                // simply continues.
                const QString run(count, kind % 2 == 0 ? u' ' : u'\r');
                if (kind <= 1) spaces_ = run;
                else if (kind <= 3) preSpaces_ = run;
                else if (kind <= 5) postSpaces_ = run;
            }
            break;
        }
        // These two ids write nothing.
        case 0x1A: case 0x1B:
            break;
        case ptg::Err:
            push(spaces_ + xlsErrorText(quint8(t[0])), id);
            break;
        case ptg::Bool:
            // Only a value of exactly 1 reads as TRUE.
            push(spaces_ + (t[0] == 1 ? QStringLiteral("TRUE") : QStringLiteral("FALSE")), id);
            break;
        case ptg::Int:
            // The integer is unsigned 16 bits, from 0 to 65535.
            push(spaces_ + QString::number(le::u16(t)), id);
            break;
        case ptg::Num:
            push(spaces_ + formatGeneral(le::f64(t)), id);
            break;
        case ptg::Array:
            push(spaces_ + constantArray(id), id);
            break;
        // A fixed call takes its count from the table's maxArgs. A variable call stores the count
        // in the low 7 bits of its first byte and the number in the next two bytes.
        case ptg::Func: case ptg::FuncVar: {
            int count;
            int number;
            if (folded == ptg::Func) {
                number = le::u16(t);
                if (!xlsFunctionIsKnown(number)) throw UnknownFixedFunction{number, id};
                count = xlsFunction(number).maxArgs;
            } else {
                count = quint8(t[0]) & 0x7F;
                number = le::u16(t + 1);
            }
            const QString spaces = spaces_;
            QStringList args;
            std::vector<OurLevel> levels;
            // Number 255 takes its name from the stack, below the arguments, and the count
            // includes that name.
            const int popped = number == 255 ? count - 1 : count;
            for (int i = 0; i < popped; ++i) {
                // Prepending restores the written order, and levels stays parallel to args.
                args.prepend(pop());
                levels.insert(levels.begin(), last_.level);
            }
            QString name;
            if (number == 255) {
                name = pop();
            } else if (number < kXlsFunctionCount) {
                name = QString::fromLatin1(xlsFunction(number).name);
            } else {
                name = QStringLiteral("NotAFunction") + QString::number(number);
            }
            if (number != 255 && !xlsFunctionIsKnown(number) && unknownFunction < 0) {
                unknownFunction = number;
                unknownFunctionToken = id;
            }
            // Only known built-in functions are rewritten; a call through a stacked name keeps its
            // form.
            if (ours_ && number != 255 && xlsFunctionIsKnown(number)) {
                callInOurTerms(spaces, name, args, levels, number, id);
                break;
            }
            push(spaces + name + u'(' + args.join(u',') + u')', id);
            break;
        }
        case ptg::Name:
            push(spaces_ + workbook_.nameText(le::u16(t)), id);
            break;
        case ptg::Ref: case ptg::RefN:
            push(spaces_ + xlsCellText(le::u16(t), le::u16(t + 2)), id);
            break;
        case ptg::Area: case ptg::AreaN: {
            const quint16 r1 = le::u16(t), r2 = le::u16(t + 2), c1 = le::u16(t + 4), c2 = le::u16(t + 6);
            // An area spanning row 0 to kMaxRow is written as whole columns. The column's low byte
            // is the index, and "$" is added when the relative bit is clear.
            if (r1 == 0 && r2 == kMaxRow) {
                auto column = [](quint16 c) {
                    return ((c & kColumnRelative) ? QString() : QStringLiteral("$")) + xlsColumnLetters((c & 0xFF) + 1);
                };
                push(spaces_ + column(c1) + u':' + column(c2), id);
            } else {
                push(spaces_ + xlsCellText(r1, c1) + u':' + xlsCellText(r2, c2), id);
            }
            break;
        }
        // A count of 8-byte rectangles in the extra data, which must be skipped to keep the
        // extra-data cursor in step with later tokens.
        case ptg::MemArea: case ptg::MemAreaN: {
            // The sub-expression that follows is decoded as usual; its rectangles are skipped.
            const qsizetype count = le::u16(need(extra_, 2, id));
            need(extra_ + 2, count * 8, id);
            extra_ += 2 + count * 8;
            break;
        }
        // These ids write nothing; their sub-expressions follow as ordinary tokens.
        case ptg::MemErr: case ptg::MemNoMem: case ptg::MemNoMemN: case ptg::MemFunc:
            break;
        case ptg::RefErr: case ptg::AreaErr: case ptg::RefErr3d: case ptg::AreaErr3d:
            push(spaces_ + QStringLiteral("#REF!"), id);
            break;
        case ptg::NameX: {
            const int sheet = le::u16(t);
            push(spaces_ + workbook_.sheetPrefix(sheet) + workbook_.externNameText(sheet, le::u16(t + 2)), id);
            break;
        }
        case ptg::Ref3d:
            push(spaces_ + workbook_.sheetPrefix(le::u16(t)) + xlsCellText(le::u16(t + 2), le::u16(t + 4)), id);
            break;
        case ptg::Area3d:
            push(spaces_ + workbook_.sheetPrefix(le::u16(t)) + xlsCellText(le::u16(t + 2), le::u16(t + 6)) + u':' +
                     xlsCellText(le::u16(t + 4), le::u16(t + 8)),
                 id);
            break;
        default:
            throw FormatError(unsupportedFormulaTokenMessage(id));
        }
        pos += size;
    }
    // The top text is the formula, and anything left beneath it is dropped. An empty stack throws.
    return u'=' + pop();
}

}  // namespace

// A shared formula's relative tokens become absolute for the given cell. RefN and AreaN become Ref
// and Area through id - 8, which keeps the class bits. Rows add with 16-bit wrap: a stored 0xFFFF
// at row 5 gives 4. Columns add in the low byte only, and the flag byte is kept. Error messages
// give one-based positions.
QByteArray expandSharedFormula(QByteArrayView shared, int row, int column) {
    if (shared.size() < 2) throw FormatError(unsupportedTokenMessage(row + 1, column + 1, 0));
    QByteArray out = shared.toByteArray();
    const qsizetype end = std::min<qsizetype>(2 + le::u16(shared.data()), shared.size());
    const QByteArrayView tokens = shared.first(end);
    char* d = out.data();
    for (qsizetype pos = 2; pos < end;) {
        const int size = xlsTokenSize(tokens, pos);
        // shared[pos] is still the same byte as d[pos] here, since this token has not been
        // rewritten yet.
        if (size < 0) throw FormatError(unsupportedTokenMessage(row + 1, column + 1, quint8(shared[pos])));
        const quint8 id = quint8(d[pos]);
        const quint8 folded = foldTokenClass(id);
        if (folded == ptg::RefN || folded == ptg::AreaN) {
            d[pos] = char(id - 8);
            const int corners = folded == ptg::RefN ? 1 : 2;
            for (int k = 0; k < corners; ++k) {
                // ptgRef: row, column; ptgArea: row, row, column, column.
                char* rowField = d + pos + 1 + 2 * k;
                char* columnField = d + pos + 1 + (corners == 1 ? 2 : 4 + 2 * k);
                const quint16 c = le::u16(columnField);
                if (c & kRowRelative) le::put16(rowField, quint16((le::u16(rowField) + row) & 0xFFFF));
                if (c & kColumnRelative) le::put16(columnField, quint16((c & 0xFF00) | ((c + column) & 0xFF)));
            }
        }
        pos += size;
    }
    return out;
}

// cells_ may be null; then array and table tokens throw, since their cells cannot be looked up.
XlsFormulaReader::XlsFormulaReader(const XlsFormulaWorkbook& workbook, const XlsFormulaCells* cells)
    : workbook_(workbook), cells_(cells) {}

// A fixed-count unknown function ends decoding with empty text and a problem message; a
// FormatError propagates to the caller. Otherwise the text is returned, with the first unknown
// function reported beside it.
XlsDecodedFormula XlsFormulaReader::decode(QByteArrayView expression) const {
    std::vector<std::pair<int, int>> chain;
    Decoder decoder(workbook_, cells_, chain, ourMeaning_);
    XlsDecodedFormula result;
    try {
        result.text = decoder.run(expression);
    } catch (const UnknownFixedFunction& unknown) {
        result.unknownFunction = unknown.number;
        result.problem = unknownFunctionProblem(unknown.number, unknown.tokenId);
        return result;
    }
    if (decoder.unknownFunction >= 0) {
        result.unknownFunction = decoder.unknownFunction;
        result.problem = unknownFunctionProblem(decoder.unknownFunction, decoder.unknownFunctionToken);
    }
    return result;
}

// A cell with no formula or with an empty expression gives a default result; positions outside the
// sheet throw.
XlsDecodedFormula XlsFormulaReader::GetFormula(int row, int column) const {
    if (row < 0 || row > kMaxRow) throw FormatError(messageText("Invalid Row (%d)", row));
    if (column < 0 || column > kMaxColumn) throw FormatError(messageText("Invalid Column (%d)", column));
    const XlsFormulaCell* cell = cells_ ? cells_->formulaAt(row, column) : nullptr;
    if (!cell || cell->expression.isEmpty()) return {};
    return decode(cell->expression);
}

}  // namespace tabulon
