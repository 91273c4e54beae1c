/*
 * Helpers that find where numbers and names end, split a reference token at its sheet qualifier,
 * and sort out delimiter characters. NumberLiteralEnd and NameTokenEnd both stop at
 * IsFormulaTokenEnd. ReadReferenceToken then reads the span that NameTokenEnd marks and hands each
 * side of it to ParseCellReference.
 */
#include "formula/formula_tokens.h"

#include <vector>

#include "formula/formula_parser.h"

namespace tabulon {

bool IsNumberStart(QChar c, QChar decimalSeparator) {
    return (c.unicode() >= '0' && c.unicode() <= '9') || c == decimalSeparator;
}

bool IsNameStart(QChar c) { return c.isLetter() || c == u'$' || c == u'\'' || c == u'_' || c == u'.'; }

// Letters after digits stay in the number; only a token end stops it. Example: "1E-5+2" from 0
// reads "1", then "E" arms the sign, "-" is taken, "5", and "+" ends it, giving 4. In ".E-1" no
// digit came before "E", so "-" ends the number at 2.
qsizetype NumberLiteralEnd(QStringView text, qsizetype start, bool commaDecimal) {
    qsizetype i = start;
    bool sawDigit = false;
    bool exponentSign = false;  // after "E", "+" and "-" belong to the number until the next digit
    while (i < text.size()) {
        const QChar c = text[i];
        if (exponentSign && (c == u'+' || c == u'-')) {
            ++i;
            exponentSign = false;
            continue;
        }
        if (IsFormulaTokenEnd(c, commaDecimal)) break;
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            sawDigit = true;
            exponentSign = false;
        } else {
            exponentSign = sawDigit && (c == u'E' || c == u'e');
        }
        ++i;
    }
    return i;
}

// Token-end characters inside single quotes do not stop the name. A quote that is never closed
// runs the token to the end of the text.
qsizetype NameTokenEnd(QStringView text, qsizetype start, bool commaDecimal) {
    qsizetype i = start;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'\'') {
            const qsizetype close = text.indexOf(u'\'', i + 1);
            i = close < 0 ? text.size() : close + 1;
            continue;
        }
        if (IsFormulaTokenEnd(c, commaDecimal)) break;
        ++i;
    }
    return i;
}

ReferenceToken ReadReferenceToken(QStringView token) {
    ReferenceToken out;
    // The last "!" and the first ":" after it, in one pass.
    qsizetype bang = -1;
    qsizetype colonInToken = -1;
    for (qsizetype k = 0; k < token.size(); ++k) {
        const char16_t c = token[k].unicode();
        if (c == u'!') {
            bang = k;
            colonInToken = -1;
        } else if (c == u':' && colonInToken < 0) {
            colonInToken = k;
        }
    }
    QStringView rest = token;
    if (bang >= 0) {
        QStringView sheet = token.left(bang);
        // The size test keeps "''" as it is rather than emptying it.
        if (sheet.size() > 2 && sheet.startsWith(u'\'') && sheet.endsWith(u'\'')) sheet = sheet.mid(1, sheet.size() - 2);
        out.qualified = true;
        out.sheet = sheet.toString();
        out.partStart = bang + 1;
        rest = token.mid(bang + 1);
    }
    // Turns the token index into an index within rest. In the example above this is 8 − 6 = 2, so
    // rest.left(2) is "A1". Without a qualifier, bang + 1 is 0.
    const qsizetype colon = colonInToken < 0 ? -1 : colonInToken - (bang + 1);
    if (colon >= 0) {
        if (ParseCellReference(rest.left(colon), out.first) && ParseCellReference(rest.mid(colon + 1), out.second)) {
            out.shape = ReferenceToken::Shape::Range;
        }
    } else if (ParseCellReference(rest, out.first)) {
        out.shape = ReferenceToken::Shape::Cell;
    }
    return out;
}

QString FormulaWorkingText(QStringView expression, std::vector<std::int32_t>& map) {
    return MakeWorkingText(expression.toString(), &map);
}

// Unlike IsFormulaTokenEnd, ":" and "," always count here, while "%" and "\\" never do.
bool IsReferenceDelimiter(QChar ch, bool withOperators) {
    switch (ch.unicode()) {
    case u' ':
    case u'(':
    case u')':
    case u'*':
    case u'+':
    case u',':
    case u'-':
    case u'/':
    case u':':
    case u';':
    case u'=': return true;
    case u'<':
    case u'>':
    case u'&':
    case u'^': return withOperators;
    default: return false;
    }
}

}  // namespace tabulon
