// Frozen rows and columns are fixed for scrolling only: they hold data cells like any other, and
// only row 0 and column 0 are headers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "formula/conditional_format.h"
#include "test_support.h"

namespace tabulon {
namespace {

using test::SheetFixture;

using Cells = std::vector<std::pair<const char*, const char*>>;

GridCoord at(const TAdvSpreadGrid& g, const char* name) { return g.NameToCell(QString::fromLatin1(name)); }

void put(TAdvSpreadGrid& g, const Cells& cells) {
    for (const auto& [name, text] : cells) {
        const GridCoord c = at(g, name);
        g.SetCellEx(c.col, c.row, QString::fromUtf8(text));
    }
}

// A value as the cases write it: a number, or a text in quotes.
std::string shown(const CellValue& v) {
    if (v.isText()) return '"' + v.toText().toStdString() + '"';
    return QString::number(v.toDouble(), 'g', 17).toStdString();
}

std::string valueAt(const TAdvSpreadGrid& g, const char* name) {
    const GridCoord c = at(g, name);
    return shown(g.GetCalculatedValue(c.col, c.row));
}

// A sheet with the given fixed counts (header included), AutoRecalc off while it is filled.
void freeze(TAdvSpreadGrid& g, int fixedRows, int fixedCols) {
    g.AutoRecalc = false;
    g.SetFixedRows(fixedRows);
    g.SetFixedCols(fixedCols);
}

struct FrozenCase {
    const char* what;
    int fixedRows;
    int fixedCols;
    Cells cells;
    Cells expected;  // cell, value as shown()
};

TEST(FrozenRows, FrozenCellsAreEvaluatedAndReadAsData) {
    // Readers placed before the frozen formula in column order, so that each way of reading
    // (one cell, a number list, a range looked through, a range joined) waits for it first.
    const FrozenCase cases[] = {
        {"formula in a frozen row, read below", 2, 1,
         {{"A1", "=SUM(A2:A3)"}, {"A2", "1"}, {"A3", "2"}, {"B2", "=A1*10"}},
         {{"A1", "3"}, {"B2", "30"}}},
        {"one cell read before it", 2, 1, {{"A5", "=B1+1"}, {"B1", "=C3*2"}, {"C3", "4"}}, {{"B1", "8"}, {"A5", "9"}}},
        {"number list", 2, 1, {{"A5", "=SUM(B1:B2)"}, {"B1", "=C3*2"}, {"B2", "1"}, {"C3", "4"}}, {{"A5", "9"}}},
        {"range looked through", 2, 1,
         {{"A5", "=COUNTIF(B1:B2,\">5\")"}, {"B1", "=C3*2"}, {"B2", "1"}, {"C3", "4"}},
         {{"A5", "1"}}},
        {"range joined", 2, 1, {{"A5", "=CONCATENATE(B1:B2)"}, {"B1", "=C3*2"}, {"B2", "z"}, {"C3", "4"}},
         {{"A5", "\"8z\""}}},
        {"frozen columns", 1, 3,
         {{"E2", "=A2+B2"}, {"A2", "=C4+1"}, {"B2", "=A2*2"}, {"C4", "1"}},
         {{"A2", "2"}, {"B2", "4"}, {"E2", "6"}}},
        {"3 by 3 freeze", 4, 4,
         {{"A1", "1"}, {"B1", "2"}, {"A2", "3"}, {"B2", "4"}, {"C3", "=SUM(A1:B2)"}, {"D5", "=C3*2"}},
         {{"C3", "10"}, {"D5", "20"}}},
        {"header cells still read as their labels", 4, 4, {{"E5", "=CONCATENATE(B0,A3)"}, {"A3", "x"}},
         {{"E5", "\"Bx\""}}},
    };
    for (const FrozenCase& c : cases) {
        SCOPED_TRACE(c.what);
        SheetFixture fx;
        TAdvSpreadGrid& g = fx.sheet();
        freeze(g, c.fixedRows, c.fixedCols);
        put(g, c.cells);
        g.Recalc();
        for (const auto& [name, value] : c.expected) {
            EXPECT_EQ(valueAt(g, name), value) << name;
            const GridCoord cell = at(g, name);
            if (g.HasFormula(cell.col, cell.row)) {
                EXPECT_EQ(g.CellCalcState(cell.col, cell.row), CalcState::Calculated) << name;
            }
        }
    }
}

TEST(FrozenRows, HeaderRowAndColumnAreStillNotEvaluated) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    freeze(g, 4, 4);
    g.SetCells(3, 0, QStringLiteral("=1+1"));
    g.SetCells(0, 3, QStringLiteral("=1+1"));
    g.Recalc();
    EXPECT_EQ(g.CellCalcState(3, 0), CalcState::NotCalculated);
    EXPECT_EQ(g.CellCalcState(0, 3), CalcState::NotCalculated);
}

TEST(FrozenRows, EditsReachFrozenDependents) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    freeze(g, 2, 2);
    put(g, {{"A1", "=SUM(A2:A3)"}, {"A2", "1"}, {"A3", "2"}, {"B2", "=A1*10"}, {"C1", "=B2+1"}});
    g.Recalc();
    ASSERT_EQ(valueAt(g, "C1"), "31");
    // Only the edited cell and what depends on it are evaluated again.
    put(g, {{"A3", "5"}});
    g.Recalc();
    EXPECT_EQ(valueAt(g, "A1"), "6");
    EXPECT_EQ(valueAt(g, "B2"), "60");
    EXPECT_EQ(valueAt(g, "C1"), "61");
    // A frozen formula edited with AutoRecalc on is calculated at once, and so are its readers.
    g.AutoRecalc = true;
    put(g, {{"A1", "=A2+A3+100"}});
    EXPECT_EQ(valueAt(g, "A1"), "106");
    EXPECT_EQ(valueAt(g, "C1"), "1061");
}

TEST(FrozenRows, NamesOfFrozenCellsReadTheirValues) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    freeze(g, 3, 1);
    g.CellNameArr.push_back(CellName{QStringLiteral("TOTAL"), GridRect{1, 1, 1, 1}});
    g.CellNameArr.push_back(CellName{QStringLiteral("PARTS"), GridRect{2, 1, 2, 2}});
    put(g, {{"A5", "=TOTAL*2+SUM(PARTS)"}, {"A1", "=B1+B2"}, {"B1", "=C4*3"}, {"B2", "1"}, {"C4", "2"}});
    g.Recalc();
    EXPECT_EQ(valueAt(g, "A1"), "7");
    EXPECT_EQ(valueAt(g, "A5"), "21");
}

TEST(FrozenRows, StructureCommandsRewriteAndRecalculateFrozenFormulas) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    freeze(g, 2, 2);
    put(g, {{"A1", "=SUM(B2:B4)"}, {"B1", "=A1+D1"}, {"B2", "1"}, {"B3", "2"}, {"B4", "3"}, {"D1", "10"}});
    g.Recalc();
    g.AutoRecalc = true;
    ASSERT_TRUE(g.InsertRows(3, 2));
    ASSERT_TRUE(g.InsertCols(3, 1));
    EXPECT_EQ(g.GetCellsEx(1, 1), QStringLiteral("=SUM(B2:B6)"));
    EXPECT_EQ(g.GetCellsEx(2, 1), QStringLiteral("=A1+E1"));
    put(g, {{"B6", "4"}});  // the old B4, moved down
    g.Recalc();
    EXPECT_EQ(valueAt(g, "A1"), "7");
    EXPECT_EQ(valueAt(g, "B1"), "17");
    ASSERT_TRUE(g.RemoveRows(5, 1));  // the 2
    EXPECT_EQ(g.GetCellsEx(1, 1), QStringLiteral("=SUM(B2:B5)"));
    EXPECT_EQ(valueAt(g, "A1"), "5");
}

TEST(FrozenRows, ConditionalFormatsApplyToFrozenCells) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    freeze(g, 3, 3);
    put(g, {{"A1", "10"}, {"B2", "=C5*10"}, {"C5", "1"}, {"D4", "1"}});
    g.Recalc();
    TConditionalFormats rules;
    rules[0].enabled = true;
    rules[0].condition = cdGreaterThan;
    rules[0].conditval1 = QStringLiteral("5");
    rules[1].enabled = true;
    rules[1].dovaluecondition = false;
    rules[1].formula = QStringLiteral("=GT(A1,5)");
    rules[1].formulastartcellcol = 1;
    rules[1].formulastartcellrow = 1;
    EXPECT_TRUE(ConditionalFormatHolds(g, rules, 1, 1, 1));   // A1
    EXPECT_TRUE(ConditionalFormatHolds(g, rules, 1, 2, 2));   // B2, a frozen formula
    EXPECT_TRUE(ConditionalFormatHolds(g, rules, 2, 2, 2));
    EXPECT_FALSE(ConditionalFormatHolds(g, rules, 1, 4, 4));  // D4 holds 1
    EXPECT_FALSE(ConditionalFormatHolds(g, rules, 1, 0, 10));  // the header column, showing 10
    TRuleResults results;
    results.Prepare(g, rules, true, GridRect{0, 0, 4, 4});
    EXPECT_EQ(results.Holding(g, 1, 1), 3u);
    EXPECT_EQ(results.Holding(g, 2, 2), 3u);
    EXPECT_EQ(results.Holding(g, 4, 4), 0u);
}

}  // namespace
}  // namespace tabulon
