// Formulas of an .XLS file that call functions the program does not compute: they keep their
// formulas and show what the file stored, are never recalculated, and are counted on loading.
// Functions marked "_xlfn." are the functions they name.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "fileformats/byte_order.h"
#include "fileformats/converter.h"
#include "fileformats/xls_adapter.h"
#include "fileformats/xls_file.h"
#include "formula/advspreadgrid.h"
#include "formula/grid_formula.h"
#include "formula/workbook.h"

namespace tabulon {
namespace {

// The fixture file is written into dir_, which is removed together with the test object.
class XlsStoredFormulas : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }

    // A1:A3 hold 1, 2, 3; B1 a database function the program lacks (stored 7), B2 _xlfn.SUMIFS
    // (stored 99, which is wrong: it is computed), B3 a function nobody has (stored 5).
    QString fixture() {
        // Written through the file object rather than a workbook, because the token bytes of B2
        // and B3 are set directly below.
        TXLSFile f;
        f.NewFile(1);
        for (int r = 1; r <= 3; ++r) f.SetCellValue(r, 1, TXlsCellValue::Number(r));
        // The two defined names are numbered 1 and 2 in the order they are added. callByName
        // refers to them by that number, so row 2 calls SUMIFS and row 3 calls NOSUCHFUNCTION.
        f.AddRange(QStringLiteral("_xlfn.SUMIFS"), QStringLiteral("=$A$1"), false);
        f.AddRange(QStringLiteral("_xlfn.NOSUCHFUNCTION"), QStringLiteral("=$A$1"), false);
        // B1's formula text goes in as it is. Only its stored result of 7 is set, and the import
        // must keep it because DCOUNT is not computed.
        f.SetCellFormula(1, 2, QStringLiteral("=DCOUNT(A1:A3,1,A1:A2)"));
        f.SetCellFormulaResult(1, 2, TXlsCellValue::Number(7));
        // Builds a nine-byte token: one lead byte, then r0, r1 and two more 16-bit values, each
        // little-endian.
        const auto area = [](int r0, int r1) {
            QByteArray t(1, char(0x25));
            for (const int v : {r0, r1, 0xC000, 0xC000}) le::append16(t, quint16(v));
            return t;
        };
        // Builds a call through a name. It writes a lead byte, the name's number, a zero word, the
        // argument tokens, then a closing byte, a byte holding count + 1 and the 16-bit value 255.
        // For SUMIFS with three arguments, that count byte is 4.
        const auto callByName = [](int name, const QByteArray& args, int count) {
            QByteArray t(1, char(0x23));
            le::append16(t, quint16(name));
            le::append16(t, 0);
            t += args;
            t.append(char(0x22));
            t.append(char(count + 1));
            le::append16(t, 255);
            return t;
        };
        // The three bytes named two give SUMIFS its last argument, which shows as 2 in the
        // expected formula text.
        QByteArray two(1, char(0x1E));
        le::append16(two, 2);
        // First writes a placeholder formula, so the cell gets a formula record and its stored
        // result. Then it replaces that record's expression with the given tokens, preceded by
        // their length in bytes as a 16-bit value.
        const auto setTokens = [&](int row, const QByteArray& tokens, double stored) {
            f.SetCellFormula(row, 2, QStringLiteral("=1"));
            f.SetCellFormulaResult(row, 2, TXlsCellValue::Number(stored));
            auto& sheet = static_cast<TWorkSheet&>(*f.workbook().sheets[0]);
            // findCell takes a 0-based row and column, so row - 1 and 1 address column B of the
            // 1-based row.
            XlsFormulaData& data = sheet.formulas[sheet.findCell(row - 1, 1)->index];
            QByteArray expression;
            le::append16(expression, quint16(tokens.size()));
            data.parts.expression = expression + tokens;
        };
        // B2 becomes SUMIFS(A1:A3,A1:A3,2), where area(0, 2) spans the 0-based rows 0 to 2. Its
        // stored 99 must not survive, because SUMIFS is computed.
        setTokens(2, callByName(1, area(0, 2) + area(0, 2) + two, 3), 99);
        QByteArray a1(1, char(0x24));
        le::append16(a1, 0);
        le::append16(a1, 0xC000);
        // B3 calls the second name on A1 and has a stored result of 5.
        setTokens(3, callByName(2, a1, 1), 5);
        f.Save(path(QStringLiteral("stored.xls")));
        return path(QStringLiteral("stored.xls"));
    }

    QTemporaryDir dir_;
};

TEST_F(XlsStoredFormulas, UnknownFunctionsKeepTheirFormulasAndTheStoredValues) {
    Workbook book(LocaleSettings::englishUS());
    TAdvGridExcelIO io(&book);
    io.XLSImport(fixture());
    TAdvSpreadGrid& grid = *book.Sheet(0);
    // These check what the test depends on: DCOUNT must be unknown to the formula engine and
    // SUMIFS known, or the counts below prove nothing.
    ASSERT_FALSE(grid.Formula().KnowsFunction(u"DCOUNT"));
    ASSERT_TRUE(grid.Formula().KnowsFunction(u"SUMIFS"));
    // B1 and B3 keep stored values. B2 is not counted, because SUMIFS is computed.
    EXPECT_EQ(io.StoredFormulaCount(), 2);
    EXPECT_EQ(io.ReplacedFormulaCount(), 0);
    EXPECT_EQ(io.ImportNotes(),
              QStringList{QStringLiteral("2 formulas of this file use functions this program does not compute: they "
                                         "keep their formulas and show the values the file stored, and are not "
                                         "recalculated.")});
    // Recalculating with AutoRecalc on must still leave the stored values in place.
    grid.AutoRecalc = true;
    grid.Recalc(false);
    struct Case {
        int row;
        const char* text;
        double value;
        bool stored;
    };
    // SUMIFS sums A1:A3 where the value is 2, so 2 replaces the stored 99. The shown text drops
    // the _xlfn. prefix from both names.
    const Case cases[] = {
        {1, "=DCOUNT(A1:A3,1,A1:A2)", 7, true},
        {2, "=SUMIFS(A1:A3,A1:A3,2)", 2, false},
        {3, "=NOSUCHFUNCTION(A1)", 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(grid.GetCellsEx(2, c.row), QString::fromLatin1(c.text));
        EXPECT_EQ(grid.HoldsStoredValue(2, c.row), c.stored);
        EXPECT_EQ(grid.GetCellValue(2, c.row).toDouble(), c.value);
        // Stored cells count as calculated too, so nothing is left waiting on them.
        EXPECT_EQ(grid.CellCalcState(2, c.row), CalcState::Calculated);
    }
    // A cell reading one reads what the file stored; an edit of the cell ends it.
    grid.SetCellEx(3, 1, QStringLiteral("=B1*2"));
    // C1 reads B1's stored 7, so 7 * 2 = 14.
    EXPECT_EQ(grid.GetCellValue(3, 1).toDouble(), 14);
    grid.SetCellEx(1, 1, QStringLiteral("10"));
    grid.Recalc(false);
    // A1 is now 10, but B1 is not recalculated and still shows 7.
    EXPECT_EQ(grid.GetCellValue(2, 1).toDouble(), 7);
    grid.SetCellEx(2, 1, QStringLiteral("=A1+1"));
    EXPECT_FALSE(grid.HoldsStoredValue(2, 1));
    // After the edit, B1 is computed again: 10 + 1 = 11.
    EXPECT_EQ(grid.GetCellValue(2, 1).toDouble(), 11);
}

TEST_F(XlsStoredFormulas, TheConverterWritesThemBackAsFormulasWithTheStoredValues) {
    const QString out = path(QStringLiteral("out.xls"));
    // Converted with the default options. The output is read back with the file object, not
    // through a grid.
    ConvertFile(fixture(), out, ConvertOptions());
    TXLSFile f;
    f.OpenFile(out);
    // The DCOUNT formula comes back as it was written. The NOSUCHFUNCTION formula keeps its _xlfn.
    // prefix in the file's formula text.
    EXPECT_EQ(f.GetCellFormula(1, 2), QStringLiteral("=DCOUNT(A1:A3,1,A1:A2)"));
    EXPECT_EQ(f.GetCellValue(1, 2).number, 7);
    EXPECT_EQ(f.GetCellFormula(3, 2), QStringLiteral("=_xlfn.NOSUCHFUNCTION(A1)"));
    EXPECT_EQ(f.GetCellValue(3, 2).number, 5);
}

}  // namespace
}  // namespace tabulon
