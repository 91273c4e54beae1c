/*
 * Tests the .xls formula writer (TParseString) and reader (XlsFormulaReader) against exact token
 * bytes and exact messages. A formula is encoded into tokens and compared as hex, then decoded
 * back to text. Hand-built token streams, wrapped with the length prefix the reader expects, cover
 * other writers' tokens, malformed input, unknown functions, array and table formulas found
 * through a cell lookup, and shared formulas moved to a cell. Every test resolves names against
 * the sheet names and defined names from workbook(), taking a fresh copy so that table entries
 * added by encoding do not leak between cases.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "fileformats/format_error.h"
#include "format_error_text.h"
#include "fileformats/xls_formula_reader.h"
#include "fileformats/xls_formula_writer.h"

namespace tabulon {
namespace {

// Sheet indexes follow this order, with Data at 0, S at 1 and Other Sheet at 2. Name tokens count
// from 1, so index 1 decodes as Total, and index 9 is out of range in the malformed-token test.
XlsFormulaWorkbook workbook() {
    XlsFormulaWorkbook wb;
    wb.sheetNames = {QStringLiteral("Data"), QStringLiteral("S"), QStringLiteral("Other Sheet")};
    wb.names = {QStringLiteral("Total"), QStringLiteral("\x07")};
    return wb;
}

// Turns the hex spelling used in the cases into raw token bytes.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// A parsed expression: the 2-byte length, the tokens, then extra data.
QByteArray expressionOf(const QByteArray& tokens, const QByteArray& extra = {}) {
    // The length is little-endian and counts only the tokens, not the extra data. For example, 27
    // token bytes give the prefix "1b00", as the print-titles test expects of parser.expression().
    QByteArray e;
    e.append(char(tokens.size() & 0xFF)).append(char(tokens.size() >> 8));
    return e + tokens + extra;
}

using test::errorOf;

// Parse() throws on any refusal, which errorOf catches in the refusal tests. The result has no
// length prefix; decode() adds one.
QByteArray encode(const QString& formula, XlsFormulaWorkbook& wb) {
    TParseString parser(formula, XlsRefMode::Value, wb);
    parser.Parse();
    return parser.tokens();
}

// Only the decoded text is returned. The unknownFunction and problem fields are checked in
// UnknownFunctionIsReportedNotThrown.
QString decode(const QByteArray& tokens, const XlsFormulaWorkbook& wb, const QByteArray& extra = {}) {
    return XlsFormulaReader(wb).decode(expressionOf(tokens, extra)).text;
}

TEST(XlsFormulaWriter, EncodesTokensAndDecodesBack) {
    struct Case {
        const char* formula;
        const char* tokens;             // hex
        const char* decoded = nullptr;  // when it differs from the formula
    };
    // Numbers up to 65535 fit an integer token: "1e" plus two little-endian bytes, so 65535 is
    // "1effff". Anything larger or fractional becomes "1f" plus an 8-byte IEEE double. For
    // example, 65536 is 0x40F0000000000000, stored low byte first as "000000000000f040".
    const Case cases[] = {
        // The sign binds tighter than "^".
        {"=-2^2", "1e0200131e020007"},
        {"=SUM(A1,,B2)", "240000" "00c0" "16" "240100" "01c0" "42030400"},
        // The space before the empty argument is kept as a whitespace attribute.
        {"=SUM(A1, ,B2)", "240000" "00c0" "19400001" "16" "240100" "01c0" "42030400"},
        {"=PI()", "411300"},
        {"=65535", "1effff"},
        {"=65536", "1f000000000000f040"},
        {"=1.5", "1f000000000000f83f"},
        {"=A1+B1", "44000000c0" "44000001c0" "03"},
        {"=$A$1", "4400000000"},
        {"=A$1", "4400000040"},
        {"=$A1", "4400000080"},
        {"=\"a\"\"b\"", "170300612262"},
        {"=A1  +B1", "44000000c0" "44000001c0" "19400002" "03"},
        {"=(A1+B1)*C1", "44000000c0" "44000001c0" "03" "15" "44000002c0" "05"},
        {"=A1%", "44000000c014"},
        {"=#N/A", "1c2a"},
        {"=TRUE", "1d01"},
        {"=IF(A1>0,\"yes\",\"no\")", "44000000c0" "1e0000" "0d" "170300796573" "1702006e6f" "42030100"},
        {"='Other Sheet'!A1+1", "5a0000000000c0" "1e0100" "03"},
        {"=A:C", "450000ffff00c002c0"},
        {"=3:5", "4502000400" "00c0ffc0", "=A3:IV5"},  // no row form when decoding
        {"=INDEX(A1:B2,1,1)+1", "250000010000c001c0" "1e0100" "1e0100" "42031d00" "1e0100" "03"},
        {"=A1:B2:C3", "250000010000c001c0" "44020002c0" "11"},
        {"=-(-1)", "1e0100" "13" "15" "13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        // A fresh workbook per case, because encoding a 3-D reference can append extern-sheet
        // entries to it.
        XlsFormulaWorkbook wb = workbook();
        const QString formula = QString::fromUtf8(c.formula);
        const QByteArray tokens = encode(formula, wb);
        EXPECT_EQ(tokens.toHex(), QByteArray(c.tokens));
        // Decoding must give back the formula itself unless the case names another text, as "=3:5"
        // does, since the reader has no row-range form.
        EXPECT_EQ(decode(tokens, wb), c.decoded ? QString::fromUtf8(c.decoded) : formula);
    }
}

TEST(XlsFormulaWriter, RefusesWithTheExactMessage) {
    // The long formula encodes as 601 three-byte integer tokens plus 600 one-byte add tokens, 2403
    // bytes in all, and is refused as too long. The long string has 256 characters, one more than
    // the one-byte length of a string token (the "03" in "170300612262") can hold.
    const QString longFormula = QStringLiteral("=") + QStringLiteral("1+").repeated(600) + QStringLiteral("1");
    const QString longString = QStringLiteral("=\"") + QString(256, u'x') + QStringLiteral("\"");
    const std::pair<QString, QString> cases[] = {
        {"A1", "Formula must start with \"=\": \"A1\""},
        {"=PI(1)", "Invalid number of parameters to function \"PI\": Expected 0 and found 1"},
        {"=ROUND(1)", "Invalid number of parameters to function \"ROUND\": Expected 2 and found 1"},
        {"=A1+IW1", "Unexpected Identifier: \"IW1\" on formula \"=A1+IW1\""},
        {"=MyName+1", "Unexpected Identifier: \"MYNAME\" on formula \"=MyName+1\""},
        {"=#FOO", "Unexpected Identifier: \"#FOO\" on formula \"=#FOO\""},
        {"=FOO(1)", "Function not found: \"FOO\" on formula \"=FOO(1)\""},
        {"=\"abc", "Unterminated string on formula: \"=\"abc\""},
        {"='Data!A1", "Unterminated string on formula: \"='Data!A1\""},
        {"=(1+2", "Missing closing parentheses on formula: \"=(1+2\""},
        {"={1,2}", "Writing array formulas is not yet supported"},
        {"=1+", "Unexpected end of formula: \"=1+\""},
        {"=SUM(A1", "Unexpected end of formula: \"=SUM(A1\""},
        {"=1)", "Unexpected char \")\" at pos 3 on formula: \"=1)\""},
        {"=SUM(1;2)", "Unexpected char \";\" at pos 7 on formula: \"=SUM(1;2)\""},
        {"='Data'A1", "Unexpected char \"A\" at pos 8 on formula: \"='Data'A1\""},
        {"=Nosheet!A1", "Invalid sheet: Nosheet"},
        {"=S!Amount", "External names are not supported: AMOUNT"},
        {"=S!B", "Unexpected Identifier: \"0, 2\" on formula \"=S!B\""},
        {"=1\u0100", "Unexpected char \"\u0100\" at pos 3 on formula: \"=1\u0100\""},
        {longFormula, "Formula too long: \"" + longFormula + "\""},
        {longString, "Invalid String record"},
    };
    // Each message is compared whole, including the quoted formula text and positions, so any
    // change to the writer's wording fails here.
    for (const auto& [formula, message] : cases) {
        SCOPED_TRACE(formula.left(40).toStdString());
        XlsFormulaWorkbook wb = workbook();
        EXPECT_EQ(errorOf([&] { encode(formula, wb); }), message);
    }
}

TEST(XlsFormulaWriter, PrintTitlesBecomeAbsolute3dReferences) {
    XlsFormulaWorkbook wb = workbook();
    // In reference mode with sheet S, the areas are written as 3-D area tokens (0x3b) pointing at
    // extern-sheet entry 0, which is created for S (sheet index 1).
    TParseString parser(QStringLiteral("=$A$1:$IV$2, $A$1:$C$65536"), XlsRefMode::Reference, wb, QStringLiteral("S"),
                        true);
    parser.Parse();
    ASSERT_EQ(wb.externSheets.size(), 1);
    EXPECT_EQ(wb.externSheets[0].firstSheet, 1);
    // The two areas are joined by a union token (0x10), preceded by a space attribute (19400001)
    // for the space after the comma. That is 11 + 4 + 11 + 1 = 27 bytes, which matches TotalSize()
    // of 2 + 27 with the length prefix.
    EXPECT_EQ(parser.tokens().toHex(),
              QByteArray("3b0000" "00000100" "0000ff00" "19400001" "3b0000" "0000ffff" "00000200" "10"));
    EXPECT_EQ(parser.expression().left(2).toHex(), QByteArray("1b00"));
    EXPECT_EQ(parser.TotalSize(), 2 + 27);
    // The decoded text quotes the sheet name and keeps the space.
    EXPECT_EQ(decode(parser.tokens(), wb), QStringLiteral("='S'!$A$1:$IV$2, 'S'!$A$1:$C$65536"));
    // A second reference to the same sheet reuses the table entry.
    TParseString again(QStringLiteral("=S!A1"), XlsRefMode::Value, wb);
    // Reuses the same workbook, so the reference to S finds entry 0 instead of appending a second
    // one.
    again.Parse();
    EXPECT_EQ(wb.externSheets.size(), 1);
}

TEST(XlsFormulaWriter, EncodeDecodeEncodeIsStable) {
    const char* formulas[] = {
        "=SUM(A1:B10)/COUNT(A1:B10)",
        "=IF(AND(A1>=1,A1<=10),\"in\",\"out\")",
        "=VLOOKUP(A1,'Other Sheet'!$A$1:$C$100,3,FALSE)",
        "=ROUND(PI()*2^-3,4)&\" units\"",
        "=A1<>B1",
        "=-A1%",
        "=SUM('Data:S'!B2:C3)",
        "=CONCATENATE(\"x\",\"\"\"\",#DIV/0!)",
        "=MAX(A:A)+MIN(A1:IV1)",
        "=IV65536+$A$1",
        "=(A1,B2)",
        "=NOW()-TODAY()",
        "=  A1 * ( B1 + C1 )",
    };
    for (const char* f : formulas) {
        SCOPED_TRACE(f);
        XlsFormulaWorkbook wb = workbook();
        // Both encodings use one workbook, so extern-sheet entries added by the first are reused
        // by the second and the bytes can match exactly.
        const QByteArray first = encode(QString::fromUtf8(f), wb);
        const QString text = decode(first, wb);
        EXPECT_EQ(text, QString::fromUtf8(f));
        EXPECT_EQ(encode(text, wb), first);
    }
}

TEST(XlsFormulaReader, DecodesTokensOfOtherWriters) {
    XlsFormulaWorkbook wb = workbook();
    // The first supporting book is this workbook; the second is an external file with sheet Prices
    // and name RATE2.
    wb.supBooks = {XlsSupBook{true, {}, {}, {}}, XlsSupBook{false, QStringLiteral("C:\\files\\book.xls"),
                                                            {QStringLiteral("Prices")}, {QStringLiteral("RATE2")}}};
    // From the cases, entry 0 covers sheet S alone, entry 1 is the external book's Prices, and
    // entry 2 spans Data to Other Sheet.
    wb.externSheets = {{0, 1, 1}, {1, 0, 0}, {0, 0, 2}};
    struct Case {
        const char* tokens;
        const char* extra;
        const char* text;
    };
    // In the array case, the extra bytes hold the columns and rows less one ("01", "0100", so 2 by
    // 2). Four typed values follow in row order: number 1.0, a 3-character string, a boolean and
    // the #N/A error. A lone missing-argument token "16" decodes to just "=".
    const Case cases[] = {
        {"250000ffff00c002c0", "", "=A:C"},                              // all rows: the column form
        {"3b0000" "0000ffff00c002c0", "", "='S'!A1:C65536"},             // no column form in 3-D
        {"3a0100" "0400" "0100", "", "='C:\\files\\[book.xls]Prices'!$B$5"},
        {"3a0200" "0000" "00c0", "", "='Data:Other Sheet'!A1"},
        {"1c2a", "", "=#N/A"},
        {"1c99", "", "=#CELLARK_UNKNOWN"},
        {"44000000c0" "44000001c0" "19400002" "03", "", "=A1  +B1"},
        {"44000000c0" "19100000", "", "=SUM(A1)"},                      // the SUM attribute
        {"44000000c0" "44000001c0" "19400102" "03", "", "=A1\r\r+B1"},  // carriage returns
        {"2301000000" "1e0100" "03", "", "=Total+1"},
        {"3901000100" "0000", "", "='C:\\files\\[book.xls]Prices'!RATE2"},
        {"2a00000000", "", "=#REF!"},
        {"3c000000000000", "", "=#REF!"},
        {"20" "00000000000000", "01" "0100" "01000000000000f03f" "02030000616222" "040100000000000000" "102a00000000000000",
         "={1,\"ab\"\"\";TRUE,#N/A}"},
        {"1e0100" "1e0200" "15" "03", "", "=1+(2)"},
        {"16", "", "="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decode(hex(c.tokens), wb, hex(c.extra)), QString::fromUtf8(c.text));
    }
}

TEST(XlsFormulaReader, MalformedTokensFailWithTheReaderMessages) {
    XlsFormulaWorkbook wb = workbook();
    // This workbook has no extern-sheet entries, so sheet index 5 is checked against the empty
    // range 0--1. Streams cut short report the token id where reading stopped.
    const std::pair<const char*, const char*> cases[] = {
        {"18", "Error reading formula, Token Id: 0x18 is not supported"},
        {"4400", "Error reading formula, Token Id: 0x44 is not supported"},          // cut short
        {"170500616263", "Error reading formula, Token Id: 0x17 is not supported"},  // string runs past the end
        {"03", "String Stack is empty"},
        {"3a0500" "00000000", "The index \"5\" of the property \"Sheet Reference\" is not in the range 0--1"},
        {"2309000000", "The index \"9\" of the property \"Name Index\" is not in the range 1-2"},
        {"200000000000000000", "Error reading formula, Token Id: 0x20 is not supported"},  // array without its data
    };
    for (const auto& [tokens, message] : cases) {
        SCOPED_TRACE(tokens);
        EXPECT_EQ(errorOf([&] { decode(hex(tokens), wb); }), QString::fromUtf8(message));
    }
}

TEST(XlsFormulaReader, UnknownFunctionIsReportedNotThrown) {
    XlsFormulaWorkbook wb = workbook();
    // A variable-count call keeps its arguments: the text stays usable.
    const XlsDecodedFormula variable = XlsFormulaReader(wb).decode(expressionOf(hex("44000000c0" "42019001")));
    EXPECT_EQ(variable.text, QStringLiteral("=NotAFunction400(A1)"));
    EXPECT_EQ(variable.unknownFunction, 400);
    EXPECT_EQ(variable.problem, QStringLiteral("The index \"400\" of the property \"Function name\" is not in the range 0-367"));
    // A fixed-count call of an unknown number cannot be decoded; the caller decides.
    const XlsDecodedFormula fixed = XlsFormulaReader(wb).decode(expressionOf(hex("1e0100" "413500")));
    EXPECT_FALSE(fixed.decoded());
    EXPECT_EQ(fixed.unknownFunction, 53);
    EXPECT_FALSE(fixed.problem.isEmpty());
    const XlsDecodedFormula known = XlsFormulaReader(wb).decode(expressionOf(hex("411300")));
    EXPECT_EQ(known.text, QStringLiteral("=PI()"));
    EXPECT_EQ(known.unknownFunction, -1);
}

// The formula cells of a sheet, for ptgExp and ptgTbl.
class Cells : public XlsFormulaCells {
public:
    // Keyed by (row, column), the same order that GetFormula and the ptgExp bytes use.
    std::map<std::pair<int, int>, XlsFormulaCell> cells;
    const XlsFormulaCell* formulaAt(int row, int column) const override {
        const auto it = cells.find({row, column});
        // A null result means no formula cell at that position, which the reader reports as "Can't
        // find Shared Formula" when a ptgExp points there.
        return it == cells.end() ? nullptr : &it->second;
    }
};

// The reader reads an array formula's tokens after a 12-byte header, which is left zero here.
QByteArray arrayBody(const QByteArray& tokens) { return QByteArray(12, '\0') + expressionOf(tokens); }

TEST(XlsFormulaReader, ArrayAndTableFormulasAreFollowedOnceOnly) {
    XlsFormulaWorkbook wb = workbook();
    Cells cells;
    // "01", then row 1 as "0100", then column 2 as "0200".
    const QByteArray expToOrigin = expressionOf(hex("0101000200"));  // ptgExp row 1, column 2
    cells.cells[{1, 2}] = {expToOrigin, arrayBody(hex("250000010000c001c0" "42010400")), {}};
    cells.cells[{1, 3}] = {expToOrigin, {}, {}};
    XlsFormulaReader reader(wb, &cells);
    // Cell (1,3) points at origin (1,2), whose array part holds SUM(A1:B2), so the text comes back
    // wrapped in braces. A position with no cell gives empty text.
    EXPECT_EQ(reader.GetFormula(1, 3).text, QStringLiteral("={=SUM(A1:B2)}"));
    EXPECT_EQ(reader.GetFormula(5, 5).text, QString());

    // An ARRAY part that leads back to itself is refused instead of followed forever.
    cells.cells[{1, 2}].arrayBody = arrayBody(hex("0101000200"));
    EXPECT_EQ(errorOf([&] { reader.GetFormula(1, 3); }),
              QStringLiteral("Formula at Row 1, column 2 is not supported. Token Id: 0x 1"));
    // Two cells whose ARRAY parts point at each other.
    cells.cells[{1, 2}].arrayBody = arrayBody(hex("0107000000"));
    cells.cells[{7, 0}] = {expressionOf(hex("0101000200")), arrayBody(hex("0101000200")), {}};
    EXPECT_EQ(errorOf([&] { reader.GetFormula(1, 3); }),
              QStringLiteral("Formula at Row 1, column 2 is not supported. Token Id: 0x 1"));
    EXPECT_EQ(errorOf([&] { XlsFormulaReader(wb, &cells).decode(expressionOf(hex("0109000900"))); }),
              QStringLiteral("Can't find Shared Formula"));
    // Rows above 65536 and columns above 255 are rejected before any lookup.
    EXPECT_EQ(errorOf([&] { reader.GetFormula(70000, 1); }), QStringLiteral("Invalid Row (70000)"));
    EXPECT_EQ(errorOf([&] { reader.GetFormula(1, 256); }), QStringLiteral("Invalid Column (256)"));

    // A data table: TABLE(first input, second input when flagged).
    QByteArray table(16, '\0');
    // Flags byte 0x08 makes the table use a second input cell.
    table[6] = 0x08;
    // The input rows and columns are 0-based. Row 4, column 1 decodes as $B$5, and row 6, column 2
    // as $C$7.
    table[8] = 4;   // row 4
    table[10] = 1;  // column B
    table[12] = 6;
    table[14] = 2;
    // "02" is the table token, pointing at row 3, column 3, the cell that holds the table data.
    cells.cells[{3, 3}] = {expressionOf(hex("0203000300")), {}, table};
    EXPECT_EQ(reader.GetFormula(3, 3).text, QStringLiteral("={=TABLE($B$5,$C$7)}"));
}

TEST(XlsFormulaReader, SharedFormulaIsMovedToEachCell) {
    XlsFormulaWorkbook wb = workbook();
    // ptgRefN one row up, same column (relative), ptgAreaN columns -1..0 (relative) of rows 1..3 (absolute).
    const QByteArray shared = expressionOf(hex("2cffff00c0" "2d00000200ff400040" "03"));
    // At row 5, column 2 (C6), a row offset of -1 gives C5. Column offsets -1..0 give B:C, while
    // the absolute rows 1..3 stay as $1:$3.
    const QByteArray atC6 = expandSharedFormula(shared, 5, 2);
    EXPECT_EQ(XlsFormulaReader(wb).decode(atC6).text, QStringLiteral("=C5+B$1:C$3"));
    // At A1, row 0 - 1 wraps to 65535 (A65536) and column 0 - 1 wraps to 255 (IV).
    const QByteArray atA1 = expandSharedFormula(shared, 0, 0);  // wraps round the sheet
    EXPECT_EQ(XlsFormulaReader(wb).decode(atA1).text, QStringLiteral("=A65536+IV$1:A$3"));
    // Token 0x18 cannot be moved. The message gives the 1-based row 6, column 3 for the 0-based
    // arguments 5 and 2.
    EXPECT_EQ(errorOf([&] { expandSharedFormula(expressionOf(hex("1e0100" "18")), 5, 2); }),
              QStringLiteral("Formula at Row 6, column 3 is not supported. Token Id: 0x18"));
}

}  // namespace
}  // namespace tabulon
