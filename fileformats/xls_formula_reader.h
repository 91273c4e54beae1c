#pragma once

#include <QByteArrayView>
#include <QString>

#include "fileformats/xls_formula_shared.h"

namespace tabulon {

// The text of a decoded formula. A call of a function number that names no
// function does not stop the decoding: it is reported here and the caller decides
// whether to keep the text, fall back to the cached value or refuse the formula.
struct XlsDecodedFormula {
    QString text;              // begins with "="; empty when the formula could not be decoded
    int unknownFunction = -1;  // the first function number without a function, -1 when none
    QString problem;           // the message for the unknown function, empty when none

    bool decoded() const { return !text.isEmpty(); }
};

// Turns BIFF8 parsed expressions into formula text ("=" + the formula in the file's
// own conventions: "," between arguments, A1 references, quoted sheet names).
class XlsFormulaReader {
public:
    explicit XlsFormulaReader(const XlsFormulaWorkbook& workbook, const XlsFormulaCells* cells = nullptr);

    // Decodes into our formula language with the file's meaning (xls_formula_meaning.h) instead of
    // the file's own text: operators bracketed as ours bind, functions taken to ours. A call ours
    // cannot express is reported as an unknown function.
    XlsFormulaReader& ourMeaning(bool on = true) {
        ourMeaning_ = on;
        return *this;
    }

    // expression: 2-byte token length, the tokens, then their extra data.
    // Throws FormatError for malformed or unsupported tokens.
    XlsDecodedFormula decode(QByteArrayView expression) const;

    // The decoded formula of the cell at row and column (0-based), an empty text when
    // there is no formula cell there.
    XlsDecodedFormula GetFormula(int row, int column) const;

private:
    const XlsFormulaWorkbook& workbook_;
    const XlsFormulaCells* cells_;
    bool ourMeaning_ = false;
};

// The expression of one cell of a shared formula: a copy of the shared expression
// (2-byte length, tokens, extra data) in which ptgRefN and ptgAreaN become ptgRef
// and ptgArea and their relative parts are moved by the cell's row and column
// (0-based). Throws FormatError on a token the walker does not know.
QByteArray expandSharedFormula(QByteArrayView sharedExpression, int row, int column);

// Messages of the decoder.
QString unsupportedFormulaTokenMessage(int tokenId);

}  // namespace tabulon
