#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

#include "fileformats/xls_formula_shared.h"

namespace tabulon {

// Turns formula text beginning with "=" into BIFF8 tokens. The text follows the
// file's own conventions ("," between arguments, A1 references, 'Sheet'! prefixes);
// array constants and defined names are not accepted. References to other sheets
// add entries to the workbook's reference table.
class TParseString {
public:
    TParseString(QString formula, XlsRefMode initialRefMode, XlsFormulaWorkbook& workbook);
    // Every reference without a sheet becomes a 3-D reference to defaultSheet (absolute) when force3d is set.
    TParseString(QString formula, XlsRefMode initialRefMode, XlsFormulaWorkbook& workbook, QString defaultSheet,
                 bool force3d);

    // Fills the tokens or throws FormatError with the reason.
    void Parse();

    const QByteArray& tokens() const { return FParsedData; }
    // Token bytes + array bytes + the 2-byte length.
    int TotalSize() const { return int(FParsedData.size() + FParsedArrayData.size() + 2); }
    // Writes the 2-byte length, the tokens and the array bytes at destination + position.
    void CopyToPtr(char* destination, qsizetype position) const;
    void CopyToPtrNoLen(char* destination, qsizetype position) const;
    // The parsed expression as CopyToPtr writes it.
    QByteArray expression() const;

private:
    struct Whitespace {
        int count;
        quint8 kind;  // 0 before an operand or operator, 2 before "(", 4 before ")"
    };
    struct RefPart {
        int column = 0;  // 1-based, 0 when the part has no letters
        int row = 0;     // 1-based, 0 when the part has no digits
        bool columnAbsolute = false;
        bool rowAbsolute = false;
        bool hasColumn = false;
        bool hasRow = false;
    };
    struct Reference {
        RefPart first, last;
        bool isArea = false;
    };

    QChar current() const;
    bool atEnd() const { return ParsePos > Fw.size(); }
    void advance();
    [[noreturn]] void unexpected() const;
    [[noreturn]] void unexpectedIdentifier(const QString& identifier) const;

    void skipWhitespace();
    void undoWhitespace();
    void emitWhitespace(const Whitespace& w);
    void popAndEmitWhitespace();
    void addToken(const QByteArray& bytes, bool operand);
    void setLastRefClass(XlsRefMode mode);

    bool parseExpression();
    bool comparison();
    bool binaryLevel(int level);
    bool percent();
    bool signs();
    bool referenceOperators();
    bool primary();

    void parseString();
    void parseError();
    void parseNumber();
    void parseIdentifier();
    void parseQuotedSheet();
    void parseFunction(const QString& name);
    void parseSheetReference(const QString& sheetText);
    int sheetIndex(const QString& name) const;
    bool readPart(qsizetype& pos, RefPart& part) const;
    bool tryReference(Reference& ref);
    void addReference(const Reference& ref, int externSheet, bool clearRelative);

    QString Fw;
    qsizetype ParsePos = 1;  // 1-based
    QByteArray FParsedData;
    QByteArray FParsedArrayData;
    qsizetype LastRefOp = -1;
    QString DirectlyInFormula;
    std::vector<Whitespace> StackWs;
    XlsRefMode InitialRefMode;
    XlsFormulaWorkbook& workbook_;
    QString Default3DExternSheet;
    bool Force3d = false;
};

}  // namespace tabulon
