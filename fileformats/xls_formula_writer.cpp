/*
 * Parses formula text that starts with "=" into BIFF8 tokens by recursive descent, writing
 * operands first and each operator after its operands. Precedence runs from comparison() through
 * binaryLevel(2..5) for "&", "+ -", "* /" and "^", then percent(), signs(), referenceOperators()
 * and primary(), each level calling the tighter one for its operands. Three pieces of state tie
 * the levels together: ParsePos, a 1-based cursor; StackWs, where each skipWhitespace() pushes an
 * entry that a later step must pop; and LastRefOp, the offset of the last operand token, whose
 * class bits setLastRefClass() rewrites. Parse() must run before tokens() or CopyToPtr() return
 * anything.
 */
#include "fileformats/xls_formula_writer.h"

#include <cmath>
#include <cstring>

#include "fileformats/byte_order.h"
#include "fileformats/format_error.h"
#include "fileformats/xls_formula_reader.h"
#include "platform/number_text.h"

namespace tabulon {

namespace {

// Longest formula accepted: advance() throws once the cursor lands on an existing character past
// this count, so a 1024-character formula passes and one of 1025 fails on its last character.
constexpr qsizetype kMaxFormulaLength = 1024;

QString formulaMessage(const char* pattern, const QString& formula) { return messageText(pattern, formula); }

QString twoTextMessage(const char* pattern, const QString& a, const QString& b) {
    return QString::asprintf(pattern, a.toUtf8().constData(), b.toUtf8().constData());
}

bool isLetter(QChar c) { return c.isLetter(); }
// Only ASCII digits count here, unlike isLetter(), which accepts any Unicode letter; numbers and
// row numbers are read from these digits alone.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
// "." and ":" may continue an identifier, so a sheet range such as Sheet1:Sheet3 before "!" is
// read as one word.
bool isIdentifierChar(QChar c) {
    return isLetter(c) || isDigit(c) || c == u'_' || c == u'\\' || c == u'.' || c == u':';
}

QByteArray tokenBytes(std::initializer_list<quint8> bytes) {
    QByteArray b;
    for (quint8 x : bytes) b.append(char(x));
    return b;
}

// Operators of the binary levels 2..5, loosest first.
struct BinaryOperator {
    char symbol;
    quint8 token;
};
const BinaryOperator kConcat[] = {{'&', ptg::Concat}};
const BinaryOperator kAdditive[] = {{'+', ptg::Add}, {'-', ptg::Sub}};
const BinaryOperator kMultiplicative[] = {{'*', ptg::Mul}, {'/', ptg::Div}};
const BinaryOperator kPower[] = {{'^', ptg::Power}};

}  // namespace

// Without a default sheet Force3d stays false, so references without a sheet are written as 2-D
// tokens.
TParseString::TParseString(QString formula, XlsRefMode initialRefMode, XlsFormulaWorkbook& workbook)
    : Fw(std::move(formula)), InitialRefMode(initialRefMode), workbook_(workbook) {}

TParseString::TParseString(QString formula, XlsRefMode initialRefMode, XlsFormulaWorkbook& workbook,
                           QString defaultSheet, bool force3d)
    : Fw(std::move(formula)), InitialRefMode(initialRefMode), workbook_(workbook),
      Default3DExternSheet(std::move(defaultSheet)), Force3d(force3d) {}

// ParsePos is 1-based, hence the index ParsePos - 1. Past the end it gives a null QChar, which
// matches none of the characters the parser tests, so every scanning loop stops there.
QChar TParseString::current() const { return atEnd() ? QChar() : Fw.at(ParsePos - 1); }

// Moving onto a character beyond kMaxFormulaLength throws; moving past the last character does
// not, which is how atEnd() becomes true.
void TParseString::advance() {
    ++ParsePos;
    if (ParsePos > kMaxFormulaLength && ParsePos <= Fw.size()) {
        throw FormatError(formulaMessage("Formula too long: \"%s\"", Fw));
    }
}

void TParseString::unexpected() const {
    if (atEnd()) throw FormatError(formulaMessage("Unexpected end of formula: \"%s\"", Fw));
    throw FormatError(QString::asprintf("Unexpected char \"%s\" at pos %d on formula: \"%s\"",
                                        QString(current()).toUtf8().constData(), int(ParsePos),
                                        Fw.toUtf8().constData()));
}

void TParseString::unexpectedIdentifier(const QString& identifier) const {
    throw FormatError(twoTextMessage("Unexpected Identifier: \"%s\" on formula \"%s\"", identifier, Fw));
}

// Counts only plain spaces and pushes one StackWs entry even for zero spaces, so each call must be
// matched by one undoWhitespace(), popAndEmitWhitespace() or direct pop. The kind records what
// follows the spaces and is written with them: 2 before "(", 4 before ")", 0 otherwise.
void TParseString::skipWhitespace() {
    int count = 0;
    while (current() == u' ') {
        advance();
        ++count;
    }
    const QChar c = current();
    StackWs.push_back({count, quint8(c == u'(' ? 2 : c == u')' ? 4 : 0)});
}

// Rewinds over the spaces of the last entry so the calling level reads them again; each level that
// finds no operator of its own hands the spaces back this way.
void TParseString::undoWhitespace() {
    ParsePos -= StackWs.back().count;
    StackWs.pop_back();
}

// Each space attribute is four bytes: Attr, AttrSpace, kind, count.
void TParseString::emitWhitespace(const Whitespace& w) {
    if (w.count == 0) return;
    // A run longer than one attribute can count is split over several.
    int left = w.count;
    while (left > 0) {
        // Example: 300 spaces give one attribute of 255 and one of 45.
        const int n = std::min(left, 255);
        FParsedData.append(tokenBytes({ptg::Attr, ptg::AttrSpace, w.kind, quint8(n)}));
        left -= n;
    }
}

void TParseString::popAndEmitWhitespace() {
    if (StackWs.empty()) throw FormatError(QStringLiteral("Cellark: Logical Error"));
    const Whitespace w = StackWs.back();
    StackWs.pop_back();
    emitWhitespace(w);
}

// The spaces recorded before this token are written just before it. Only operands move LastRefOp,
// so after an operator it still points at the last operand, the one an enclosing level may
// reclassify.
void TParseString::addToken(const QByteArray& bytes, bool operand) {
    popAndEmitWhitespace();
    if (operand) LastRefOp = FParsedData.size();
    FParsedData.append(bytes);
}

// Rewrites the class bits (0x60) of the token at LastRefOp; ids below 0x20 carry no class and are
// left alone. Value turns every class except array into 0x40, Array forces 0x60, Reference keeps
// the id. Example: id 0x24 becomes (0x24 & 0x9F) | 0x40 = 0x44 for Value and 0x64 for Array.
void TParseString::setLastRefClass(XlsRefMode mode) {
    if (LastRefOp < 0) return;
    const quint8 id = quint8(FParsedData[LastRefOp]);
    if (id < 0x20) return;
    switch (mode) {
    case XlsRefMode::Value:
        if ((id & 0x60) != 0x60) FParsedData[LastRefOp] = char((id & 0x9F) | 0x40);
        break;
    case XlsRefMode::Array:
        FParsedData[LastRefOp] = char((id & 0x9F) | 0x60);
        break;
    case XlsRefMode::Reference:
        break;
    }
}

// Clears all state so the object can parse again, then starts at ParsePos 2 to skip the "=". The
// outermost operand gets InitialRefMode. Because each level rewinds spaces it does not use,
// trailing spaces leave the cursor short of the end and fail the atEnd() check, as does text after
// a complete expression such as "=1 2".
void TParseString::Parse() {
    if (!Fw.startsWith(u'=')) throw FormatError(formulaMessage("Formula must start with \"=\": \"%s\"", Fw));
    FParsedData.clear();
    FParsedArrayData.clear();
    DirectlyInFormula.clear();
    StackWs.clear();
    LastRefOp = -1;
    ParsePos = 2;
    if (!parseExpression()) unexpected();
    setLastRefClass(InitialRefMode);
    if (!atEnd()) unexpected();
    if (!StackWs.empty()) throw FormatError(QStringLiteral("Cellark: Logical Error"));
    // Decode once as a check, so that nothing is stored that cannot be read back.
    try {
        XlsFormulaReader(workbook_).decode(expression());
    } catch (const FormatError&) {
        // The reader's own message is dropped for one that quotes the formula.
        throw FormatError(formulaMessage("Formula can't be evaluated: \"%s\"", Fw));
    }
}

// The length word counts token and array bytes but not itself; destination must have TotalSize()
// bytes free from position on.
void TParseString::CopyToPtr(char* destination, qsizetype position) const {
    le::put16(destination + position, quint16(FParsedData.size() + FParsedArrayData.size()));
    CopyToPtrNoLen(destination, position + 2);
}

void TParseString::CopyToPtrNoLen(char* destination, qsizetype position) const {
    std::memcpy(destination + position, FParsedData.constData(), size_t(FParsedData.size()));
    std::memcpy(destination + position + FParsedData.size(), FParsedArrayData.constData(),
                size_t(FParsedArrayData.size()));
}

QByteArray TParseString::expression() const {
    QByteArray out(TotalSize(), '\0');
    CopyToPtr(out.data(), 0);
    return out;
}

bool TParseString::parseExpression() { return comparison(); }

// Left-associative loop over comparison operators. Two-character operators are tested before "<"
// and ">", so "<=" is not read as "<" then "=". next reads Fw.at(ParsePos) because with a 1-based
// cursor that index is the character after current(). Example "=A1<>B1": Ref A1, Ref B1, Ne, both
// references turned to value class.
bool TParseString::comparison() {
    if (!binaryLevel(2)) return false;
    bool first = true;
    for (;;) {
        skipWhitespace();
        const QChar c = current();
        const QChar next = ParsePos < Fw.size() ? Fw.at(ParsePos) : QChar();
        quint8 token = 0;
        int length = 1;
        if (c == u'<' && next == u'=') { token = ptg::Le; length = 2; }
        else if (c == u'>' && next == u'=') { token = ptg::Ge; length = 2; }
        else if (c == u'<' && next == u'>') { token = ptg::Ne; length = 2; }
        else if (c == u'=') token = ptg::Eq;
        else if (c == u'<') token = ptg::Lt;
        else if (c == u'>') token = ptg::Gt;
        if (token == 0) {
            undoWhitespace();
            return true;
        }
        for (int i = 0; i < length; ++i) advance();
        // Only the first left operand needs its class set: in "A1=B1=C1" each later left operand
        // is a comparison whose last operand was already set as a right operand.
        if (first) setLastRefClass(XlsRefMode::Value);
        first = false;
        if (!binaryLevel(2)) unexpected();
        setLastRefClass(XlsRefMode::Value);
        // The operator token follows both operands and takes the spaces written before the
        // operator.
        addToken(tokenBytes({token}), false);
    }
}

// Each level calls level + 1 for its operands, so higher levels bind tighter, and level 6 hands
// over to percent(). The loop makes every level left-associative: "1-2-3" gives 1 2 Sub 3 Sub, and
// "2^3^2" gives 2 3 Power 2 Power.
bool TParseString::binaryLevel(int level) {
    if (level > 5) return percent();
    const BinaryOperator* ops = nullptr;
    size_t count = 0;
    switch (level) {
    case 2: ops = kConcat; count = std::size(kConcat); break;
    case 3: ops = kAdditive; count = std::size(kAdditive); break;
    case 4: ops = kMultiplicative; count = std::size(kMultiplicative); break;
    default: ops = kPower; count = std::size(kPower); break;
    }
    if (!binaryLevel(level + 1)) return false;
    bool first = true;
    for (;;) {
        skipWhitespace();
        const QChar c = current();
        quint8 token = 0;
        for (size_t i = 0; i < count; ++i) {
            if (c == QLatin1Char(ops[i].symbol)) token = ops[i].token;
        }
        if (token == 0) {
            undoWhitespace();
            return true;
        }
        advance();
        if (first) setLastRefClass(XlsRefMode::Value);
        first = false;
        if (!binaryLevel(level + 1)) unexpected();
        setLastRefClass(XlsRefMode::Value);
        addToken(tokenBytes({token}), false);
    }
}

// Postfix "%" may repeat: "5%%" writes 5 Percent Percent. Only the first application reclassifies
// the operand.
bool TParseString::percent() {
    if (!signs()) return false;
    bool first = true;
    for (;;) {
        skipWhitespace();
        if (current() != u'%') {
            undoWhitespace();
            return true;
        }
        advance();
        if (first) setLastRefClass(XlsRefMode::Value);
        first = false;
        addToken(tokenBytes({ptg::Percent}), false);
    }
}

// Prefix signs are gathered before the operand and written after it, so "-A1%" gives Ref A1,
// Uminus, Percent: signs bind tighter than "%" and the binary operators but looser than ":" and
// ",". The StackWs entry pushed before each sign stays on the stack until addToken() writes a sign
// token.
bool TParseString::signs() {
    QByteArray written;
    for (;;) {
        skipWhitespace();
        const QChar c = current();
        if (c != u'+' && c != u'-') {
            undoWhitespace();
            break;
        }
        written.append(char(c == u'+' ? ptg::Uplus : ptg::Uminus));
        advance();
    }
    if (!referenceOperators()) {
        // Signs with no operand are an error; no signs and no operand returns false for the caller
        // to judge.
        if (!written.isEmpty()) unexpected();
        return false;
    }
    if (!written.isEmpty()) setLastRefClass(XlsRefMode::Value);
    for (char sign : written) addToken(QByteArray(1, sign), false);
    return true;
}

// ":" always builds a range and "," a union, except directly inside a function's argument list,
// where the last DirectlyInFormula character is '1' and the comma separates arguments. Both
// operands get reference class, and the Range or Union token follows them.
bool TParseString::referenceOperators() {
    if (!primary()) return false;
    for (;;) {
        skipWhitespace();
        const QChar c = current();
        const bool inArguments = !DirectlyInFormula.isEmpty() && DirectlyInFormula.back() == u'1';
        if (c != u':' && !(c == u',' && !inArguments)) {
            undoWhitespace();
            return true;
        }
        advance();
        setLastRefClass(XlsRefMode::Reference);
        if (!primary()) unexpected();
        setLastRefClass(XlsRefMode::Reference);
        addToken(tokenBytes({c == u':' ? ptg::Range : ptg::Union}), false);
    }
}

// The spaces before the operand are pushed here and written with its token. Characters above 255
// cannot start an operand. References are tried before numbers and identifiers, so "A1", "$B$2"
// and "1:3" become references. Returns false, with its space entry still pushed, when nothing can
// start here.
bool TParseString::primary() {
    skipWhitespace();
    if (atEnd()) throw FormatError(formulaMessage("Unexpected end of formula: \"%s\"", Fw));
    const QChar c = current();
    if (c.unicode() > 255) unexpected();
    if (c == u'(') {
        advance();
        // A '0' marks plain parentheses, so a comma inside them, as in SUM((A1,B1)), is a union.
        DirectlyInFormula += u'0';
        if (!parseExpression()) unexpected();
        skipWhitespace();
        if (current() != u')') throw FormatError(formulaMessage("Missing closing parentheses on formula: \"%s\"", Fw));
        advance();
        DirectlyInFormula.chop(1);
        popAndEmitWhitespace();  // the spaces before ")"
        // addToken() then writes the spaces before "(", so both space attributes come just before
        // the Paren token.
        addToken(tokenBytes({ptg::Paren}), false);
        return true;
    }
    if (c == u'"') {
        parseString();
        return true;
    }
    if (c == u'{') throw FormatError(QStringLiteral("Writing array formulas is not yet supported"));
    if (c == u'#') {
        parseError();
        return true;
    }
    Reference ref;
    if (tryReference(ref)) {
        int externSheet = -1;
        // With Force3d every sheet-less reference points at the default sheet, and addReference()
        // drops its relative flags.
        if (Force3d) {
            const int sheet = sheetIndex(Default3DExternSheet);
            externSheet = workbook_.localExternSheet(sheet, sheet);
        }
        addReference(ref, externSheet, Force3d);
        return true;
    }
    if (isDigit(c) || c == u'.') {
        parseNumber();
        return true;
    }
    if (isLetter(c) || c == u'_' || c == u'\\') {
        parseIdentifier();
        return true;
    }
    if (c == u'\'') {
        parseQuotedSheet();
        return true;
    }
    return false;
}

// Inside the quotes a doubled quote stands for one, so "a""b" gives a"b. Texts of 256 characters
// or more are rejected because the count is one byte. If any character is above 255 the whole text
// is stored as 16-bit units with flag 1, otherwise one byte per character.
void TParseString::parseString() {
    advance();  // the opening quote
    QString text;
    for (;;) {
        if (atEnd()) throw FormatError(formulaMessage("Unterminated string on formula: \"%s\"", Fw));
        const QChar c = current();
        advance();
        if (c == u'"') {
            if (current() != u'"') break;
            advance();
        }
        text += c;
    }
    if (text.size() >= 256) throw FormatError(QStringLiteral("Invalid String record"));
    bool wide = false;
    for (QChar ch : text) wide = wide || ch.unicode() > 255;
    QByteArray bytes = tokenBytes({ptg::Str, quint8(text.size()), quint8(wide ? 1 : 0)});
    for (QChar ch : text) {
        if (wide) le::append16(bytes, ch.unicode());
        else bytes.append(char(ch.unicode()));
    }
    addToken(bytes, true);
}

// Tries prefixes of growing length, upper-cased, up to kMaxErrorLength characters, and takes the
// first one xlsErrorCode() knows, so the shortest match wins.
void TParseString::parseError() {
    const qsizetype start = ParsePos - 1;
    for (int length = 1; length <= kMaxErrorLength && start + length <= Fw.size(); ++length) {
        quint8 code = 0;
        if (xlsErrorCode(Fw.mid(start, length).toUpper(), code)) {
            for (int i = 0; i < length; ++i) advance();
            if (code == kXlsErrorRef) {
                // A reference whose cells were deleted: an invalid reference, not an error value.
                QByteArray bytes = tokenBytes({Force3d ? ptg::RefErr3d : ptg::RefErr});
                if (Force3d) {
                    const int sheet = sheetIndex(Default3DExternSheet);
                    le::append16(bytes, quint16(workbook_.localExternSheet(sheet, sheet)));
                }
                // Four zero bytes fill the place of a cell reference; with Force3d the extern
                // sheet number comes before them.
                bytes.append(4, '\0');
                addToken(bytes, true);
            } else {
                addToken(tokenBytes({ptg::Err, code}), true);
            }
            return;
        }
    }
    unexpectedIdentifier(Fw.mid(start, kMaxErrorLength));
}

// Reads digits and dots, then an exponent only when "e" is followed by digits, with an optional
// sign; otherwise the "e" is left for the next step. Whole values from 0 to 65535 become a 2-byte
// Int, other finite values an 8-byte Num. Signs were read by signs(), so "-3" is Int 3 then
// Uminus; "2.5" and "70000" are Num; "1.2.3" fails parseDecimal().
void TParseString::parseNumber() {
    const qsizetype start = ParsePos - 1;
    while (isDigit(current()) || current() == u'.') advance();
    if (current() == u'e' || current() == u'E') {
        qsizetype look = ParsePos;  // 0-based index of the character after "e"
        if (look < Fw.size() && (Fw.at(look) == u'+' || Fw.at(look) == u'-')) ++look;
        // Example "1.5e-3": look passes "-" to reach "3", the cursor moves past "e" and "-", and
        // the digits after them are read.
        if (look < Fw.size() && isDigit(Fw.at(look))) {
            while (ParsePos < look + 1) advance();
            while (isDigit(current())) advance();
        }
    }
    const QString text = Fw.mid(start, ParsePos - 1 - start);
    double value = 0;
    // Text that does not parse, or gives infinity or NaN, is reported as an identifier.
    if (!parseDecimal(text, value) || !std::isfinite(value)) unexpectedIdentifier(text);
    if (value >= 0 && value <= 65535 && value == std::floor(value)) {
        QByteArray bytes = tokenBytes({ptg::Int});
        le::append16(bytes, quint16(value));
        addToken(bytes, true);
    } else {
        QByteArray bytes = tokenBytes({ptg::Num});
        le::appendF64(bytes, value);
        addToken(bytes, true);
    }
}

// Keeps the text as written for a sheet name and upper-cases it for functions and TRUE/FALSE. A
// following "(" makes a function and "!" a sheet prefix; any other word, such as a defined name,
// is rejected.
void TParseString::parseIdentifier() {
    const qsizetype start = ParsePos - 1;
    while (!atEnd() && isIdentifierChar(current())) advance();
    const QString written = Fw.mid(start, ParsePos - 1 - start);
    const QString name = written.toUpper();
    if (current() == u'(') {
        parseFunction(name);
        return;
    }
    if (current() == u'!') {
        advance();
        parseSheetReference(written);
        return;
    }
    if (name == QLatin1String("TRUE") || name == QLatin1String("FALSE")) {
        addToken(tokenBytes({ptg::Bool, quint8(name == QLatin1String("TRUE") ? 1 : 0)}), true);
        return;
    }
    unexpectedIdentifier(name);
}

// A doubled apostrophe stands for one, and the closing quote must be followed by "!".
void TParseString::parseQuotedSheet() {
    advance();
    QString name;
    for (;;) {
        if (atEnd()) throw FormatError(formulaMessage("Unterminated string on formula: \"%s\"", Fw));
        const QChar c = current();
        advance();
        if (c == u'\'') {
            if (current() != u'\'') break;
            advance();
        }
        name += c;
    }
    if (current() != u'!') unexpected();
    advance();
    parseSheetReference(name);
}

int TParseString::sheetIndex(const QString& name) const {
    for (int i = 0; i < workbook_.sheetNames.size(); ++i) {
        if (workbook_.sheetNames[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    throw FormatError(messageText("Invalid sheet: %s", name));
}

// Otherwise the text splits at its first colon and each side must name a sheet. What follows "!"
// must be a reference: text that starts like a column or row but is not one is reported with its
// row and column numbers, anything else as an external name. References after a sheet keep their
// relative flags.
void TParseString::parseSheetReference(const QString& sheetText) {
    // "First:Last" names a range of sheets, unless a sheet has that whole name.
    int first = -1, last = -1;
    for (int i = 0; i < workbook_.sheetNames.size(); ++i) {
        if (workbook_.sheetNames[i].compare(sheetText, Qt::CaseInsensitive) == 0) {
            first = last = i;
            break;
        }
    }
    if (first < 0) {
        const qsizetype colon = sheetText.indexOf(u':');
        if (colon < 0) {
            first = last = sheetIndex(sheetText);
        } else {
            first = sheetIndex(sheetText.left(colon));
            last = sheetIndex(sheetText.mid(colon + 1));
        }
    }
    const int externSheet = workbook_.localExternSheet(first, last);
    Reference ref;
    const qsizetype before = ParsePos;
    if (tryReference(ref)) {
        addReference(ref, externSheet, false);
        return;
    }
    // tryReference() moves the cursor only on success; the reset keeps it at the first character
    // after "!".
    ParsePos = before;
    qsizetype pos = ParsePos - 1;
    RefPart part;
    if (readPart(pos, part)) {
        unexpectedIdentifier(QStringLiteral("%1, %2").arg(part.row).arg(part.column));
    }
    const qsizetype start = ParsePos - 1;
    while (!atEnd() && isIdentifierChar(current())) advance();
    throw FormatError(QStringLiteral("External names are not supported: ") + Fw.mid(start, ParsePos - 1 - start).toUpper());
}

// Reads one end of a reference from the 0-based index pos: an optional "$", letters for the column
// in base 26 (A=1, Z=26, AA=27, IV=256), an optional "$", then row digits. pos moves only on
// success. Example "$B12": column 2 absolute, row 12 relative; "$5" has no letters, so its "$"
// marks row 5 absolute.
bool TParseString::readPart(qsizetype& pos, RefPart& part) const {
    qsizetype p = pos;
    bool dollar = false;
    if (p < Fw.size() && Fw.at(p) == u'$') {
        dollar = true;
        ++p;
    }
    int column = 0;
    bool letters = false;
    while (p < Fw.size() && isAsciiLetter(Fw.at(p))) {
        column = column * 26 + (Fw.at(p).toUpper().unicode() - u'A' + 1);
        letters = true;
        ++p;
        // Stops once the column exceeds 256 so the number grows no further; the range check below
        // rejects it.
        if (column > 256) break;
    }
    bool rowDollar = false;
    if (letters) {
        part.hasColumn = true;
        part.column = column;
        part.columnAbsolute = dollar;
        if (p < Fw.size() && Fw.at(p) == u'$') {
            rowDollar = true;
            ++p;
        }
    } else {
        rowDollar = dollar;  // a "$" with no letters after it marks the row
    }
    int row = 0;
    bool digits = false;
    while (p < Fw.size() && isDigit(Fw.at(p))) {
        row = row * 10 + (Fw.at(p).unicode() - u'0');
        digits = true;
        ++p;
        if (row > 65536) break;
    }
    if (digits) {
        part.hasRow = true;
        part.row = row;
        part.rowAbsolute = rowDollar;
    } else if (rowDollar) {
        return false;
    }
    if (!letters && !digits) return false;
    if (letters && (column < 1 || column > 256)) return false;
    if (digits && (row < 1 || row > 65536)) return false;
    pos = p;
    return true;
}

// A second part after ":" makes an area only with the same shape: both cells, both columns or both
// rows; otherwise the reference is the first part alone. The cursor moves only when true is
// returned. Example: "A:C" is a column area, while "A" alone returns false.
bool TParseString::tryReference(Reference& ref) {
    qsizetype pos = ParsePos - 1;
    RefPart first;
    if (!readPart(pos, first)) return false;
    const bool cell = first.hasColumn && first.hasRow;
    ref = Reference();
    ref.first = first;
    if (pos < Fw.size() && Fw.at(pos) == u':') {
        qsizetype second = pos + 1;
        RefPart last;
        if (readPart(second, last) && last.hasColumn == first.hasColumn && last.hasRow == first.hasRow) {
            ref.last = last;
            ref.isArea = true;
            pos = second;
        }
    }
    if (!cell && !ref.isArea) return false;  // a whole column or row only as both ends of a range
    // A reference runs into no identifier: "LOG10(" or "A1B" are something else.
    if (pos < Fw.size()) {
        const QChar next = Fw.at(pos);
        if (isLetter(next) || isDigit(next) || next == u'_' || next == u'\\' || next == u'.' || next == u'(' ||
            next == u'!') {
            return false;
        }
    }
    if (!ref.first.hasColumn) {  // rows: all columns
        ref.first.column = 1;
        ref.last.column = 256;
    }
    if (!ref.first.hasRow) {  // columns: all rows
        ref.first.row = 1;
        ref.last.row = 65536;
    }
    while (ParsePos - 1 < pos) advance();
    return true;
}

// Rows and columns are written 0-based. The column word also carries the row-relative and
// column-relative flags unless clearRelative, which leaves both absolute. An area lists first row,
// last row, first column, last column; a 3-D token puts the extern sheet number right after its
// id. Example: relative B3 in 2-D is Ref, row 2, column 1 with both flags.
void TParseString::addReference(const Reference& ref, int externSheet, bool clearRelative) {
    const bool threeD = externSheet >= 0;
    auto column = [&](const RefPart& p) {
        quint16 c = quint16(p.column - 1);
        if (!clearRelative) {
            if (!p.rowAbsolute) c |= kRowRelative;
            if (!p.columnAbsolute) c |= kColumnRelative;
        }
        return c;
    };
    QByteArray bytes;
    if (ref.isArea) {
        bytes.append(char(threeD ? ptg::Area3d : ptg::Area));
        if (threeD) le::append16(bytes, quint16(externSheet));
        le::append16(bytes, quint16(ref.first.row - 1));
        le::append16(bytes, quint16(ref.last.row - 1));
        le::append16(bytes, column(ref.first));
        le::append16(bytes, column(ref.last));
    } else {
        bytes.append(char(threeD ? ptg::Ref3d : ptg::Ref));
        if (threeD) le::append16(bytes, quint16(externSheet));
        le::append16(bytes, quint16(ref.first.row - 1));
        le::append16(bytes, column(ref.first));
    }
    addToken(bytes, true);
}

// A '1' on DirectlyInFormula makes commas separate arguments. An empty first argument with no
// comma after it means no arguments, as in NOW(); any other empty argument becomes MissArg, as in
// IF(A1,,2). Each argument is classed by its position in the function's table: 'V' and '-' take
// value class, 'A' array, 'R' stays a reference.
void TParseString::parseFunction(const QString& name) {
    const int number = xlsFunctionNumber(name);
    if (number < 0) throw FormatError(twoTextMessage("Function not found: \"%s\" on formula \"%s\"", name, Fw));
    const XlsFunction& f = xlsFunction(number);
    advance();  // "("
    DirectlyInFormula += u'1';
    int count = 0;
    for (;;) {
        bool emptyList = false;
        if (!parseExpression()) {
            if (count == 0 && current() != u',') emptyList = true;
            else addToken(tokenBytes({ptg::MissArg}), true);
        }
        if (!emptyList) {
            const char argumentClass = xlsArgumentClass(f, count);
            ++count;
            // A 2-D invalid reference is five bytes, so LastRefOp + 5 at the end means it is the
            // whole argument; the longer 3-D form is not matched.
            if (argumentClass == 'R' && LastRefOp >= 0 && LastRefOp + 5 == FParsedData.size() &&
                foldTokenClass(quint8(FParsedData[LastRefOp])) == ptg::RefErr) {
                // An invalid reference alone in a reference argument stands for a range (SUM(#REF!)).
                FParsedData[LastRefOp] = char(ptg::AreaErr);
                // Four more zero bytes give the area form its longer body.
                FParsedData.append(4, '\0');
            }
            if (argumentClass == 'V' || argumentClass == '-') setLastRefClass(XlsRefMode::Value);
            else if (argumentClass == 'A') setLastRefClass(XlsRefMode::Array);
            skipWhitespace();
        }
        if (atEnd()) throw FormatError(formulaMessage("Unexpected end of formula: \"%s\"", Fw));
        const QChar c = current();
        if (c == u',' && !emptyList) {
            advance();
            StackWs.pop_back();  // spaces before "," are dropped
            continue;
        }
        if (c == u')') {
            advance();
            break;
        }
        unexpected();
    }
    DirectlyInFormula.chop(1);
    // One space entry remains for the spaces before ")": pushed after the last argument or, for an
    // empty list, by primary(). Its kind is 4 with ")" next, so those spaces are written.
    const Whitespace beforeClose = StackWs.back();
    StackWs.pop_back();
    if (beforeClose.kind != 0) emitWhitespace(beforeClose);
    if (count < f.minArgs || count > f.maxArgs) {
        throw FormatError(QString::asprintf("Invalid number of parameters to function \"%s\": Expected %d and found %d",
                                            name.toUtf8().constData(), f.minArgs, count));
    }
    // The result class fills the bits above the low five of the id. A fixed-count function writes
    // Func and its number; a variable one writes FuncVar, the argument count byte, then the
    // number, so two arguments give FuncVar, 2, number.
    const quint8 classBits = quint8(f.resultClass);
    QByteArray bytes;
    if (f.minArgs == f.maxArgs) {
        bytes.append(char((ptg::Func & 0x1F) | classBits));
    } else {
        bytes.append(char((ptg::FuncVar & 0x1F) | classBits));
        bytes.append(char(count));
    }
    le::append16(bytes, quint16(number));
    addToken(bytes, true);
}

}  // namespace tabulon
