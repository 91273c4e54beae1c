#pragma once

#include <functional>

#include <QString>
#include <QStringView>

#include "formula/cell_address.h"

namespace tabulon {

// The one reading of a formula's tokens that the parser, the shifting of references and the key
// of shared parses all use, so that they agree on what is a reference and what is not: the
// letters after the digits of a number (1E5) are never a reference.

// Characters that end a number, reference or name: operators, separators, parentheses, spaces.
// "," is one only where it is not the decimal separator.
inline bool IsFormulaTokenEnd(QChar c, bool commaDecimal) {
    switch (c.unicode()) {
    case ' ': case '%': case '(': case ')': case '*': case '+': case '-': case '/': case ';': case '=':
    case '\\': case '^':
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

// Walks a formula (the text after "=") as typed and gives its pieces in order. Spaces outside
// quotes are dropped first as the parser drops them, so "A 1" is the reference A1; the text
// between pieces is only such spaces.
void ScanFormula(QStringView expression, QChar decimalSeparator, const std::function<void(const FormulaPiece&)>& visit);

}  // namespace tabulon
