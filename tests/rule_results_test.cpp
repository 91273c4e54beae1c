// The rules' results kept for painting: worked out for the cells asked for only, read without
// evaluating, forgotten when the grid changes or recalculates or the rules change.
#include <gtest/gtest.h>

#include "formula/advspreadgrid.h"
#include "formula/conditional_format.h"
#include "test_support.h"

namespace tabulon {
namespace {

using test::SheetFixture;

class RuleResults : public ::testing::Test {
protected:
    void SetUp() override {
        g.SetRowCount(100);
        g.SetColCount(6);
        for (int row = 1; row <= 10; ++row) g.SetCellEx(2, row, QString::number(row * 100));
        rules[0].enabled = true;
        rules[0].dovaluecondition = false;
        rules[0].formula = QStringLiteral("=LT(B1, 450)");
        rules[0].formulastartcellcol = 2;
        rules[0].formulastartcellrow = 1;
        rules[2].enabled = true;
        rules[2].condition = cdGreaterThan;
        rules[2].conditval1 = QStringLiteral("250");
    }
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    TConditionalFormats rules{};
    TRuleResults results;
};

TEST_F(RuleResults, OnlyTheCellsAskedForAreEvaluatedAndReadAsBits) {
    results.Prepare(g, rules, true, GridRect{1, 1, 3, 5});
    EXPECT_EQ(results.EvaluatedCount(), 15u);
    EXPECT_EQ(results.Holding(g, 2, 2), 1u);        // 200: rule 1 only
    EXPECT_EQ(results.Holding(g, 2, 3), 1u | 4u);   // 300: rules 1 and 3
    EXPECT_EQ(results.Holding(g, 2, 5), 4u);        // 500: rule 3 only
    EXPECT_EQ(results.Holding(g, 1, 2), 0u);        // left of the start column, and empty
    EXPECT_EQ(results.Holding(g, 2, 8), 0u);        // not prepared: nothing is evaluated on reading
    // Asking again for cells already known evaluates nothing more.
    results.Prepare(g, rules, true, GridRect{2, 2, 2, 4});
    EXPECT_EQ(results.EvaluatedCount(), 15u);
    // Rows out of the grid are never evaluated.
    results.Prepare(g, rules, true, GridRect{1, 98, 3, 500});
    EXPECT_EQ(results.EvaluatedCount(), 15u + 6u);
}

TEST_F(RuleResults, EditsRecalculationsAndRuleChangesStartAfresh) {
    results.Prepare(g, rules, true, GridRect{2, 1, 2, 10});
    ASSERT_EQ(results.Holding(g, 2, 4), 1u | 4u);
    g.SetCellEx(2, 4, QStringLiteral("900"));
    EXPECT_EQ(results.Holding(g, 2, 4), 0u);  // out of date: read as holding nothing until prepared
    results.Prepare(g, rules, true, GridRect{2, 4, 2, 4});
    EXPECT_EQ(results.EvaluatedCount(), 1u);
    EXPECT_EQ(results.Holding(g, 2, 4), 4u);

    g.Recalc();
    EXPECT_EQ(results.Holding(g, 2, 4), 0u);

    results.Prepare(g, rules, true, GridRect{2, 1, 2, 10});
    rules[2].conditval1 = QStringLiteral("950");
    results.Prepare(g, rules, true, GridRect{2, 4, 2, 4});
    EXPECT_EQ(results.EvaluatedCount(), 1u);
    EXPECT_EQ(results.Holding(g, 2, 4), 0u);

    // Inactive formatting holds nowhere.
    results.Prepare(g, rules, false, GridRect{2, 1, 2, 10});
    EXPECT_EQ(results.Holding(g, 2, 2), 0u);
}

TEST_F(RuleResults, AFormulaRuleIsEvaluatedAtTheTestedCell) {
    TSavformatrec rule = rules[0];
    rule.formula = QStringLiteral("=AND(LT(B1, 5000), EQ(ROW(), 3), EQ(COLUMN(), 2))");
    EXPECT_TRUE(RuleHolds(g, rule, 2, 3));
    EXPECT_FALSE(RuleHolds(g, rule, 2, 4));
    EXPECT_FALSE(RuleHolds(g, rule, 3, 3));  // empty
}

TEST_F(RuleResults, EvaluatingARuleLeavesTheSheetAsItWas) {
    g.SetCellEx(4, 1, QStringLiteral("=B1*2"));
    g.Recalc();
    const std::uint64_t version = g.ContentVersion();
    const int rows = g.RowCount();
    results.Prepare(g, rules, true, GridRect{1, 1, 5, 20});
    EXPECT_EQ(g.ContentVersion(), version);
    EXPECT_EQ(g.RowCount(), rows);
    EXPECT_EQ(g.GetCellsEx(5, rows - 1), QString());  // the scratch cell stays empty
    EXPECT_DOUBLE_EQ(g.GetCellValue(4, 1).toDouble(), 200.0);
}

}  // namespace
}  // namespace tabulon
