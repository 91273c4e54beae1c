#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace tabulon {

// Classes of operand and function tokens, kept in bits 5 and 6 of the token id.
enum class XlsTokenClass : quint8 { Reference = 0x20, Value = 0x40, Array = 0x60 };

// The class a parsed formula (or one of its operands) is wanted in.
enum class XlsRefMode : quint8 { Value = 0, Reference = 1, Array = 2 };

// Token ids, named by their reference-class id. Ids below 0x20 carry no class.
namespace ptg {
constexpr quint8 Exp = 0x01, Tbl = 0x02, Add = 0x03, Sub = 0x04, Mul = 0x05, Div = 0x06, Power = 0x07,
                 Concat = 0x08, Lt = 0x09, Le = 0x0A, Eq = 0x0B, Ge = 0x0C, Gt = 0x0D, Ne = 0x0E, Isect = 0x0F,
                 Union = 0x10, Range = 0x11, Uplus = 0x12, Uminus = 0x13, Percent = 0x14, Paren = 0x15,
                 MissArg = 0x16, Str = 0x17, Attr = 0x19, Err = 0x1C, Bool = 0x1D, Int = 0x1E, Num = 0x1F,
                 Array = 0x20, Func = 0x21, FuncVar = 0x22, Name = 0x23, Ref = 0x24, Area = 0x25, MemArea = 0x26,
                 MemErr = 0x27, MemNoMem = 0x28, MemFunc = 0x29, RefErr = 0x2A, AreaErr = 0x2B, RefN = 0x2C,
                 AreaN = 0x2D, MemAreaN = 0x2E, MemNoMemN = 0x2F, NameX = 0x39, Ref3d = 0x3A, Area3d = 0x3B,
                 RefErr3d = 0x3C, AreaErr3d = 0x3D;
// ptgAttr option bits.
constexpr quint8 AttrChoose = 0x04, AttrSum = 0x10, AttrSpace = 0x40;
}  // namespace ptg

// Every class reads alike: an id with bit 6 set as (id & 0x3F) | 0x20, any other as id & 0x3F.
inline quint8 foldTokenClass(quint8 id) { return (id & 0x40) ? quint8((id & 0x3F) | 0x20) : quint8(id & 0x3F); }

// Column field bits of cell references.
constexpr quint16 kColumnRelative = 0x4000;
constexpr quint16 kRowRelative = 0x8000;
constexpr int kMaxRow = 65535;
constexpr int kMaxColumn = 255;

// "A".."IV" for 1..256 (and beyond, the same base-26 rule).
QString xlsColumnLetters(int column1Based);
// "$" unless relative, the letters, "$" unless relative, row + 1; row and column field as stored.
QString xlsCellText(quint16 row, quint16 columnField);

// Error literals by code, and the length of the longest.
QString xlsErrorText(quint8 code);
bool xlsErrorCode(const QString& upperText, quint8& code);
constexpr int kMaxErrorLength = 7;
constexpr quint8 kXlsErrorRef = 0x17;

// One entry of the workbook function table.
struct XlsFunction {
    int number;
    const char* name;
    int minArgs;
    int maxArgs;
    const char* argClasses;  // one letter per argument; later arguments take the last letter
    XlsTokenClass resultClass;
    bool isVolatile;
};
constexpr int kXlsFunctionCount = 368;
// Entries 0..367; numbers without a function hold the placeholder name "NotAFunction" + number.
const XlsFunction& xlsFunction(int number);
bool xlsFunctionIsKnown(int number);
// The number of the function of that (upper-case) name, -1 when none.
int xlsFunctionNumber(const QString& upperName);
// The class letter of argument position index (0-based).
char xlsArgumentClass(const XlsFunction& f, int index);

// The workbook's reference table: SUPBOOK records and the EXTERNSHEET entries that point into them.
struct XlsSupBook {
    bool isSelf = false;      // this workbook
    QString bookName;         // encoded file name of another workbook
    QStringList sheetNames;   // sheets of another workbook
    QStringList externNames;  // EXTERNNAME entries, in order
};
struct XlsExternSheet {
    int supBook = 0;
    int firstSheet = 0;
    int lastSheet = 0;
};

// What formula conversion needs of a workbook: its sheet names, its defined names
// (as stored) and its reference table, which encoding may extend.
struct XlsFormulaWorkbook {
    QStringList sheetNames;
    QStringList names;
    QList<XlsSupBook> supBooks;
    QList<XlsExternSheet> externSheets;

    // The "'Sheet'!" prefix of an EXTERNSHEET entry ("" when there is none); throws on a bad index.
    QString sheetPrefix(int externSheetIndex) const;
    // The EXTERNSHEET index for a range of this workbook's sheets, added when missing.
    int localExternSheet(int firstSheet, int lastSheet);
    // The text of a name referred to by ptgName (1-based) or ptgNameX.
    QString nameText(int nameIndex1Based) const;
    QString externNameText(int externSheetIndex, int nameIndex1Based) const;
};

// The extra parts of a formula cell that ptgExp and ptgTbl refer to.
struct XlsFormulaCell {
    QByteArray expression;  // the cell's parsed expression: 2-byte length, tokens, extra data
    QByteArray arrayBody;   // body of the attached ARRAY record, empty when none
    QByteArray tableBody;   // body of the attached TABLE record, empty when none
};

// The formula cells of one sheet, looked up by 0-based row and column.
class XlsFormulaCells {
public:
    virtual ~XlsFormulaCells() = default;
    virtual const XlsFormulaCell* formulaAt(int row, int column) const = 0;
};

// The message used when an index of a table is out of range.
QString indexOutOfRangeMessage(long long index, const char* property, long long low, long long high);
QString unsupportedTokenMessage(int row, int column, int tokenId);

// Byte length of the token at pos (id included), or -1 when the walker does not know the id
// or the token is cut short.
int xlsTokenSize(QByteArrayView tokens, qsizetype pos);

}  // namespace tabulon
