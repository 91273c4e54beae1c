// The name table of a sheet: defining, renaming, moving and deleting names, their checks, their
// uses in formulas rewritten, and names following rows and columns that come and go.
#include <gtest/gtest.h>

#include "formula/advspreadgrid.h"
#include "formula/cell_names.h"
#include "test_support.h"

namespace tabulon {
namespace {

using test::SheetFixture;

class CellNames : public ::testing::Test {
protected:
    void SetUp() override {
        g.SetRowCount(30);
        g.SetColCount(10);
    }
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
};

TEST_F(CellNames, SetCellNameRenamesMovesAddsAndDeletes) {
    EXPECT_EQ(g.SetCellNameSimple(2, 2, QStringLiteral(" Tax ")), 0);
    EXPECT_EQ(g.GetCellName(2, 2), QStringLiteral("Tax"));
    // A name at a cell that already carries one renames that entry.
    EXPECT_EQ(g.SetCellNameSimple(2, 2, QStringLiteral("Rate")), 0);
    EXPECT_EQ(g.CellNameArr.size(), 1u);
    EXPECT_EQ(g.CellNameIndexOf(u"tax"), -1);
    EXPECT_EQ(g.CellNameIndexOf(u"  RATE "), 0);
    // A name that exists elsewhere moves, with the end given.
    EXPECT_EQ(g.SetCellName(3, 4, 6, 5, QStringLiteral("rate")), 0);
    EXPECT_EQ(g.CellNameArr[0].rect, (GridRect{3, 4, 5, 6}));
    EXPECT_TRUE(g.CellNameArr[0].isRange());
    EXPECT_EQ(g.FindCoordFromCellName(u"Rate"), (GridCoord{3, 4}));
    EXPECT_EQ(g.FindCoordFromCellName(u"Nothing"), (GridCoord{-1, -1}));
    // A blank name where none starts does nothing; an empty one where one starts deletes it.
    EXPECT_EQ(g.SetCellNameSimple(7, 7, QStringLiteral("  ")), -1);
    EXPECT_EQ(g.CellNameArr.size(), 1u);
    EXPECT_EQ(g.SetCellNameSimple(3, 4, QString()), 0);
    EXPECT_TRUE(g.CellNameArr.empty());
    EXPECT_FALSE(g.CellNameDelete(0));
}

TEST_F(CellNames, NamesInFormulasGiveTheCellOrTheRange) {
    g.SetCellEx(2, 2, QStringLiteral("10"));
    for (int row = 1; row <= 3; ++row) g.SetCellEx(1, row, QString::number(row));
    g.SetCellNameSimple(2, 2, QStringLiteral("Tax"));
    g.SetCellName(1, 1, 3, 1, QStringLiteral("Block"));
    g.SetCellEx(5, 1, QStringLiteral("=Tax*2"));
    g.SetCellEx(5, 2, QStringLiteral("=SUM(Block)"));
    g.Recalc();
    EXPECT_DOUBLE_EQ(g.GetCellValue(5, 1).toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(g.GetCellValue(5, 2).toDouble(), 6.0);
}

TEST_F(CellNames, TypedNamesAreCheckedInOrder) {
    struct Case {
        const char* name;
        const char* startsWith;  // nullptr: accepted
    };
    const Case cases[] = {
        {"   ", "The name is blank"},
        {"1st", "The name cannot begin with a number or a period."},
        {".x", "The name cannot begin with a number or a period."},
        {"my-name", "The name \"my-name\" uses the character \"-\", which is not allowed."},
        {"caf\u00e9", "The name \"caf\u00e9\" uses the character \"\u00c9\""},
        {"A12", "The name \"A12\" is invalid."},
        {"b1:c3", "The name \"B1:C3\" is invalid."},
        {"Tax", nullptr},
        {"Tax_2024.q1", nullptr},
        {"A12B", nullptr},
        {"ABC", nullptr},
    };
    for (const Case& c : cases) {
        const QString problem = CellNameProblem(QString::fromUtf8(c.name));
        if (!c.startsWith) {
            EXPECT_TRUE(problem.isEmpty()) << c.name << ": " << problem.toStdString();
        } else {
            EXPECT_TRUE(problem.startsWith(QString::fromUtf8(c.startsWith))) << c.name << ": " << problem.toStdString();
        }
    }
    EXPECT_TRUE(CellNameProblem(QStringLiteral("A12")).contains(
        QStringLiteral("Cell names must not match the form of either a cell reference or a cell range reference.")));
    int removed = 0;
    EXPECT_EQ(WithoutSpaces(QStringLiteral("my total "), removed), QStringLiteral("mytotal"));
    EXPECT_EQ(removed, 2);
}

TEST_F(CellNames, ReplacingANameTouchesWholeUsesOutsideTexts) {
    struct Case {
        const char* formula;
        const char* expected;
    };
    const Case cases[] = {
        {"=Tax*2+TaxRate", "=B2*2+TaxRate"},
        {"=tax", "=B2"},
        {"=SUM(TAX,1)", "=SUM(B2,1)"},
        {"=IF(Tax>1,\"Tax\",\"no\")", "=IF(B2>1,\"Tax\",\"no\")"},
        {"=\"a \"\"Tax\"\" b\"&Tax", "=\"a \"\"Tax\"\" b\"&B2"},
        {"=Sheet2!Tax", "=Sheet2!Tax"},
        {"=MyTax+Tax_1", "=MyTax+Tax_1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplaceNameInFormula(QString::fromUtf8(c.formula), u"Tax", u"B2"), QString::fromUtf8(c.expected))
            << c.formula;
    }
}

TEST_F(CellNames, DeletingANameWritesItsReferenceIntoTheFormulas) {
    g.SetCellEx(2, 2, QStringLiteral("10"));
    g.SetCellNameSimple(2, 2, QStringLiteral("Tax"));
    g.SetCellNameSimple(3, 3, QStringLiteral("TaxRate"));
    g.SetCellEx(5, 1, QStringLiteral("=Tax*2+TaxRate"));
    g.SetCellEx(5, 2, QStringLiteral("=\"Tax\""));
    ASSERT_TRUE(g.CellNameDelete(g.CellNameIndexOf(u"Tax")));
    EXPECT_EQ(g.ReplaceNameInFormulas(QStringLiteral("Tax"), QStringLiteral("B2")), 1);
    EXPECT_EQ(g.GetCellsEx(5, 1), QStringLiteral("=B2*2+TaxRate"));
    EXPECT_EQ(g.GetCellsEx(5, 2), QStringLiteral("=\"Tax\""));
    g.Recalc();
    EXPECT_DOUBLE_EQ(g.GetCellValue(5, 1).toDouble(), 20.0);
}

TEST_F(CellNames, NamesFollowRowsAndColumns) {
    g.SetCellName(1, 1, 6, 1, QStringLiteral("Column"));  // A1:A6
    g.SetCellNameSimple(2, 9, QStringLiteral("Nine"));
    g.SetCellName(3, 6, 12, 3, QStringLiteral("Tail"));   // C6:C12

    ASSERT_TRUE(g.InsertRows(2, 1));
    EXPECT_EQ(g.FindCellName(u"Column")->rect, (GridRect{1, 1, 1, 7}));
    EXPECT_EQ(g.FindCellName(u"Nine")->rect, (GridRect{2, 10, 2, 10}));
    ASSERT_TRUE(g.RemoveRows(2, 1));
    EXPECT_EQ(g.FindCellName(u"Column")->rect, (GridRect{1, 1, 1, 6}));

    // Removing rows 5 to 7 from A1:A6 leaves A1:A4: the end row moves once, to the row above the cut.
    ASSERT_TRUE(g.RemoveRows(5, 3));
    EXPECT_EQ(g.FindCellName(u"Column")->rect, (GridRect{1, 1, 1, 4}));
    EXPECT_EQ(g.FindCellName(u"Nine")->rect, (GridRect{2, 6, 2, 6}));
    // A name whose start was removed goes, even when its range reached past the cut.
    EXPECT_EQ(g.FindCellName(u"Tail"), nullptr);

    ASSERT_TRUE(g.InsertCols(1, 2));
    EXPECT_EQ(g.FindCellName(u"Column")->rect, (GridRect{3, 1, 3, 4}));
    ASSERT_TRUE(g.RemoveCols(3, 1));
    EXPECT_EQ(g.FindCellName(u"Column"), nullptr);
    EXPECT_EQ(g.FindCellName(u"Nine")->rect, (GridRect{3, 6, 3, 6}));

    // Clearing cells deletes the names that start among them.
    g.ClearRect(GridRect{3, 6, 3, 6});
    EXPECT_EQ(g.FindCellName(u"Nine"), nullptr);
}

}  // namespace
}  // namespace tabulon
