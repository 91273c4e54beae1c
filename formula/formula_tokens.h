#pragma once

#include <cstdint>
#include <vector>

#include <QString>
#include <QStringView>

#include "formula/cell_address.h"

namespace tabulon {

// The one reading of a formula's tokens that the parser, the shifting of references and the key
// of shared parses all use, so that they agree on what is a reference and what is not: the
// letters after the digits of a number (1E5) are never a reference.

// Characters that end a number, reference or name: operators, separators, parentheses, spaces.
// "," is one only where it is not the decimal separator. A sheet name holding "<", ">" or "&"
// is written in single quotes, as any other name with characters of an operator.
inline bool IsFormulaTokenEnd(QChar c, bool commaDecimal) {
    switch (c.unicode()) {
    case ' ': case '%': case '(': case ')': case '*': case '+': case '-': case '/': case ';': case '=':
    case '\\': case '^': case '<': case '>': case '&':
        return true;
    case ',':
        return !commaDecimal;
    default:
        return false;
    }
}
// A number literal starts with a digit or the decimal separator.
bool IsNumberStart(QChar c, QChar decimalSeparator);
// A reference or a name starts with a letter, "$", "'" (a quoted sheet name), "_" or ".".
bool IsNameStart(QChar c);

// One past the end of the number literal at start: up to the next token end; a sign right after
// the exponent's "E" belongs to the number.
qsizetype NumberLiteralEnd(QStringView text, qsizetype start, bool commaDecimal);
// One past the end of the reference or name at start: up to the next token end; a single-quoted
// part (a sheet name) is read whole.
qsizetype NameTokenEnd(QStringView text, qsizetype start, bool commaDecimal);

// A reference or name token split at its last "!".
struct ReferenceToken {
    enum class Shape : unsigned char { None, Cell, Range };
    bool qualified = false;
    QString sheet;           // the qualifier, one pair of enclosing single quotes removed
    qsizetype partStart = 0;  // where the part after the qualifier starts in the token
    Shape shape = Shape::None;  // Cell: [$]A[$]1; Range: two of them joined by ":"
    CellReference first;
    CellReference second;
};
// Splits a token; shape is None for anything that is not one cell or one range.
ReferenceToken ReadReferenceToken(QStringView token);

// One piece of a formula as the parser reads it.
struct FormulaPiece {
    enum class Kind : unsigned char { Other, Text, Number, Name, Reference };
    Kind kind = Kind::Other;
    // The piece in the text as typed: [start, end). For references, partStart is where the cell or
    // range starts (after the qualifier), and spaced is true when the piece holds spaces (which the
    // parser drops).
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype partStart = 0;
    bool spaced = false;
    ReferenceToken reference;
};

// The text the parser reads (spaces outside quotes dropped), with the place of each of its
// characters in the text as typed.
QString FormulaWorkingText(QStringView expression, std::vector<std::int32_t>& map);

// Walks a formula (the text after "=") as typed and gives its pieces in order to
// visit(const FormulaPiece&). Spaces outside quotes are dropped first as the parser drops them,
// so "A 1" is the reference A1; the text between pieces is only such spaces. A template, so that
// the visit of each piece costs no call through a function object.
template <typename Visit>
void ScanFormula(QStringView expression, QChar decimalSeparator, Visit&& visit) {
    // Without spaces or quotes the working text is the text as typed, position for position.
    bool plain = true;
    for (const QChar c : expression) {
        if (c == u' ' || c == u'"' || c == u'\'') {
            plain = false;
            break;
        }
    }
    std::vector<std::int32_t> map;
    QString reworked;
    if (!plain) reworked = FormulaWorkingText(expression, map);
    const QStringView working = plain ? expression : QStringView(reworked);
    auto at = [&](qsizetype k) { return plain ? k : qsizetype(map[std::size_t(k)]); };
    const bool commaDecimal = decimalSeparator == u',';
    const qsizetype n = working.size();
    // The piece [ws, we) of the working text, placed in the text as typed.
    auto place = [&](FormulaPiece& piece, qsizetype ws, qsizetype we) {
        piece.start = at(ws);
        piece.end = at(we - 1) + 1;
        piece.spaced = piece.end - piece.start != we - ws;
        visit(piece);
    };
    qsizetype i = 0;
    FormulaPiece piece;  // one for all pieces: only a name's or a reference's token is read anew
    while (i < n) {
        const QChar c = working[i];
        piece.kind = FormulaPiece::Kind::Other;
        piece.partStart = 0;
        piece.reference.shape = ReferenceToken::Shape::None;  // what is not a name holds no reference
        qsizetype end;
        if (c == u'"') {
            const qsizetype close = working.indexOf(u'"', i + 1);
            end = close < 0 ? n : close + 1;
            piece.kind = FormulaPiece::Kind::Text;
        } else if (IsNumberStart(c, decimalSeparator)) {
            end = NumberLiteralEnd(working, i, commaDecimal);
            piece.kind = FormulaPiece::Kind::Number;
        } else if (IsNameStart(c)) {
            end = NameTokenEnd(working, i, commaDecimal);
            piece.reference = ReadReferenceToken(working.mid(i, end - i));
            if (piece.reference.shape == ReferenceToken::Shape::None) {
                piece.kind = FormulaPiece::Kind::Name;
            } else {
                piece.kind = FormulaPiece::Kind::Reference;
                piece.partStart = at(i + piece.reference.partStart);
            }
        } else {
            end = i + 1;
        }
        if (end <= i) end = i + 1;
        place(piece, i, end);
        i = end;
    }
}

// Whether a character ends a reference or a name written in a formula's text: a space, a bracket,
// an arithmetic operator or a separator; withOperators adds < > & ^ as well.
bool IsReferenceDelimiter(QChar ch, bool withOperators = false);

}  // namespace tabulon
