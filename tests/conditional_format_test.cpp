/*
 * Tests conditional-format rules and the sparkline list of a grid. Two helpers build enabled
 * rules, either comparing the cell's shown value with one or two bounds or judging a formula
 * written for a start cell. Most tests call the free functions directly: ValueRuleHolds,
 * CellTextIsNumber, ContainsWholeReference, ReplaceWholeReferences, RuleHolds,
 * ConditionalFormatHolds and FindScratchCell. A formula rule needs a scratch cell from
 * FindScratchCell, and when the grid has none the rule never holds. The last test adds, replaces,
 * finds and removes graphs keyed by their cell.
 */
#include <gtest/gtest.h>

#include "formula/conditional_format.h"
#include "formula/sparklines.h"
#include "test_support.h"

namespace tabulon {
namespace {

// The second bound defaults to empty because only the between and not-between conditions read it;
// the rule stays a value rule because dovaluecondition starts true.
TSavformatrec valueRule(int condition, const QString& first, const QString& second = {}) {
    TSavformatrec rule;
    rule.enabled = true;
    rule.condition = condition;
    rule.conditval1 = first;
    rule.conditval2 = second;
    return rule;
}

// Turning dovaluecondition off makes the formula decide. The start cell is the cell the formula's
// references are written for, and other cells are tested with those references moved by their
// offset from it.
TSavformatrec formulaRule(const QString& formula, int startCol, int startRow) {
    TSavformatrec rule;
    rule.enabled = true;
    rule.dovaluecondition = false;
    rule.formula = formula;
    rule.formulastartcellcol = startCol;
    rule.formulastartcellrow = startRow;
    return rule;
}

TEST(ConditionalFormat, RecordStartsFromTheSettingsDefaults) {
    const TSavformatrec rule;
    EXPECT_FALSE(rule.enabled);
    EXPECT_EQ(rule.cffontname, QStringLiteral("Tahoma"));
    EXPECT_EQ(rule.cffontsize, 9);
    EXPECT_EQ(rule.cffontcolor, clWindowText);
    EXPECT_EQ(rule.cfbackcol, clDefault);
    EXPECT_EQ(rule.cfalign, TAlignment::taLeftJustify);
    EXPECT_TRUE(rule.dovaluecondition);
    EXPECT_EQ(rule.formulastartcellcol, -1);
    EXPECT_EQ(rule.formulastartcellrow, -1);

    TConditionalFormats rules;
    // Enabling slot 3 alone is enough, so slots before it need not be enabled.
    EXPECT_FALSE(AnyRuleEnabled(rules));
    rules[3].enabled = true;
    EXPECT_TRUE(AnyRuleEnabled(rules));

    EXPECT_EQ(ConditionName(cdBetween), QStringLiteral("between"));
    EXPECT_EQ(ConditionName(cdLessOrEqual), QStringLiteral("less than or equal to"));
    // kConditionCount names no condition, so its name is empty, as for 99 in the next test.
    EXPECT_EQ(ConditionName(kConditionCount), QString());
}

TEST(ConditionalFormat, ValueRulesCompareNumbersWithNumbersAndTextsWithTexts) {
    struct Case {
        int condition;
        const char* first;
        const char* second;
        const char* text;
        bool holds;
    };
    const Case cases[] = {
        // Bounds in either order, both inclusive.
        {cdBetween, "10", "1", "5", true},
        {cdBetween, "10", "1", "10", true},
        {cdBetween, "10", "1", "1", true},
        {cdBetween, "1", "10", "10.5", false},
        {cdNotBetween, "10", "1", "5", false},
        {cdNotBetween, "10", "1", "11", true},
        {cdNotBetween, "10", "1", "0", true},
        // A number against a text never holds, whichever the comparison.
        {cdGreaterThan, "100", "", "abc", false},
        {cdNotEqualTo, "100", "", "abc", false},
        {cdBetween, "1", "z", "5", false},
        // Texts by character codes: capital letters sort before small ones.
        {cdGreaterThan, "apple", "", "banana", true},
        {cdGreaterThan, "apple", "", "Apple", false},
        {cdLessThan, "apple", "", "Apple", true},
        {cdBetween, "b", "a", "ab", true},
        {cdEqualTo, "abc", "", "ABC", false},
        // Numbers by value, whatever their writing; a text starting with E is a text.
        {cdEqualTo, "1e3", "", "1000", true},
        {cdEqualTo, "1e3", "", "1000.0", true},
        {cdEqualTo, "E5", "", "E5", true},
        {cdGreaterThan, "1", "", "E5", false},
        {cdNotEqualTo, "2", "", "3", true},
        {cdGreaterOrEqual, "3", "", "3", true},
        {cdLessOrEqual, "3", "", "3.0001", false},
        {cdLessThan, "-1", "", "-2", true},
        // An empty cell is the empty text.
        {cdEqualTo, "", "", "", true},
        {cdLessThan, "a", "", "", true},
        {cdEqualTo, "0", "", "", false},
        {99, "1", "", "1", false},
    };
    // English (US) uses a point as decimal separator, so 1e3, 1000.0 and 3.0001 read as numbers.
    const LocaleSettings locale = LocaleSettings::englishUS();
    for (const Case& c : cases) {
        const TSavformatrec rule = valueRule(c.condition, QString::fromUtf8(c.first), QString::fromUtf8(c.second));
        // The message prints the case's bounds and text, so a failing row can be told apart even
        // when its condition has no name.
        EXPECT_EQ(ValueRuleHolds(rule, QString::fromUtf8(c.text), locale), c.holds)
            << ConditionName(c.condition).toStdString() << " " << c.first << " " << c.second << " for " << c.text;
    }
}

TEST(ConditionalFormat, NumbersFollowTheLocaleDecimalSeparator) {
    double value = 0;
    EXPECT_TRUE(CellTextIsNumber(u"2,5", LocaleSettings::german(), value));
    EXPECT_DOUBLE_EQ(value, 2.5);
    // A point is not the German decimal separator, so 2.5 is no number there.
    EXPECT_FALSE(CellTextIsNumber(u"2.5", LocaleSettings::german(), value));
    EXPECT_FALSE(CellTextIsNumber(u"2,5", LocaleSettings::englishUS(), value));
    // A group separator is not accepted, so 1,000 stays a text in English.
    EXPECT_FALSE(CellTextIsNumber(u"1,000", LocaleSettings::englishUS(), value));
    // Spaces around the number are allowed, while an exponent with no digits before it is not.
    EXPECT_TRUE(CellTextIsNumber(u" -3 ", LocaleSettings::englishUS(), value));
    EXPECT_FALSE(CellTextIsNumber(u"e1", LocaleSettings::englishUS(), value));
    EXPECT_FALSE(CellTextIsNumber(u"", LocaleSettings::englishUS(), value));
}

TEST(ConditionalFormat, WholeReferencesAreThoseBetweenDelimiters) {
    EXPECT_TRUE(ContainsWholeReference(u"=LT(B5, 1000)", u"B5"));
    EXPECT_TRUE(ContainsWholeReference(u"=B5", u"B5"));
    EXPECT_TRUE(ContainsWholeReference(u"=SUM(A1:B5)*2", u"B5"));
    EXPECT_FALSE(ContainsWholeReference(u"=LT(AB5,1)", u"B5"));
    EXPECT_FALSE(ContainsWholeReference(u"=LT(B50,1)", u"B5"));
    // A dollar sign beside the name makes it part of a longer reference, so $B$5 does not count.
    EXPECT_FALSE(ContainsWholeReference(u"=LT($B$5,1)", u"B5"));

    EXPECT_EQ(ReplaceWholeReferences(u"=LT(B5, 1000)", u"B5", u"C7"), QStringLiteral("=LT(C7, 1000)"));
    EXPECT_EQ(ReplaceWholeReferences(u"=AND(GT(B5,AB5),LT(B5,B50))", u"B5", u"C7"),
              QStringLiteral("=AND(GT(C7,AB5),LT(C7,B50))"));
    EXPECT_EQ(ReplaceWholeReferences(u"=B5+B5", u"B5", u"AA100"), QStringLiteral("=AA100+AA100"));
    // Each B5 touches the other, so neither is whole and nothing is replaced.
    EXPECT_EQ(ReplaceWholeReferences(u"=B5B5", u"B5", u"C7"), QStringLiteral("=B5B5"));
}

TEST(ConditionalFormat, RulesTestTheCellsValueAsShown) {
    test::SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    // Cells are addressed as column then row, so this is B2 holding the formula whose result is
    // -6.
    g.SetCellEx(2, 2, QStringLiteral("=2*-3"));
    g.SetCellEx(3, 2, QStringLiteral("1000"));
    g.SetCellEx(4, 2, QStringLiteral("  7  "));
    g.SetCellEx(5, 2, QStringLiteral("=CONCAT(\"a\", \"b\")"));
    const TSavformatrec negative = valueRule(cdLessThan, QStringLiteral("0"));
    EXPECT_TRUE(RuleHolds(g, negative, 2, 2));  // the result, not the formula text
    EXPECT_FALSE(RuleHolds(g, negative, 3, 2));
    EXPECT_TRUE(RuleHolds(g, valueRule(cdEqualTo, QStringLiteral("1e3")), 3, 2));
    EXPECT_TRUE(RuleHolds(g, valueRule(cdEqualTo, QStringLiteral("7")), 4, 2));  // trimmed
    EXPECT_TRUE(RuleHolds(g, valueRule(cdEqualTo, QStringLiteral("ab")), 5, 2));
    // Empty cells take part as the empty text.
    EXPECT_TRUE(RuleHolds(g, valueRule(cdEqualTo, QString()), 6, 6));
    // Header cells never match.
    g.SetCells(0, 2, QStringLiteral("-5"));
    EXPECT_FALSE(RuleHolds(g, negative, 0, 2));
    EXPECT_FALSE(RuleHolds(g, negative, 2, 0));

    TConditionalFormats rules;
    rules[1] = negative;
    // Number 2 picks the rule stored at rules[1], and number 1 picks the disabled rules[0], so the
    // numbers count from one; 0 and 5 find no enabled rule.
    EXPECT_TRUE(ConditionalFormatHolds(g, rules, 2, 2, 2));
    EXPECT_FALSE(ConditionalFormatHolds(g, rules, 1, 2, 2));
    EXPECT_FALSE(ConditionalFormatHolds(g, rules, 5, 2, 2));
    EXPECT_FALSE(ConditionalFormatHolds(g, rules, 0, 2, 2));
}

TEST(ConditionalFormat, FormulaRulesShiftFromTheirStartCell) {
    test::SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    // The formula is written for B5 (column 2, row 5); its lowercase function name still
    // evaluates, as the next checks show.
    const TSavformatrec rule = formulaRule(QStringLiteral("=lt(B5, 1000)"), 2, 5);
    g.SetCellEx(2, 5, QStringLiteral("5"));
    g.SetCellEx(3, 7, QStringLiteral("999"));
    g.SetCellEx(4, 7, QStringLiteral("1000"));
    g.SetCellEx(1, 7, QStringLiteral("1"));
    g.SetCellEx(3, 4, QStringLiteral("1"));
    g.SetCellEx(5, 7, QStringLiteral("=3*400"));
    g.SetCellEx(6, 7, QStringLiteral("=3*300"));
    // At the start cell nothing moves: B5 holds 5, which is less than 1000.
    EXPECT_TRUE(RuleHolds(g, rule, 2, 5));
    // C7 is one column right and two rows down from B5, so B5 becomes C7, and 999 < 1000.
    EXPECT_TRUE(RuleHolds(g, rule, 3, 7));   // evaluated as =LT(C7, 1000)
    // D7 holds 1000, which is not less than 1000.
    EXPECT_FALSE(RuleHolds(g, rule, 4, 7));
    EXPECT_FALSE(RuleHolds(g, rule, 1, 7));  // left of the start column
    EXPECT_FALSE(RuleHolds(g, rule, 3, 4));  // above the start row
    EXPECT_FALSE(RuleHolds(g, rule, 7, 7));  // an empty cell
    // E7 calculates to 1200 and F7 to 900, so only F7 passes.
    EXPECT_FALSE(RuleHolds(g, rule, 5, 7));  // a calculated value is read
    EXPECT_TRUE(RuleHolds(g, rule, 6, 7));

    // The sheet is left as it was: no scratch cell keeps anything, nothing is recalculated.
    EXPECT_EQ(g.store().cellCount(), 7u);
    EXPECT_EQ(g.Cells(13, 99), QString());

    // Rules without a formula, with an error or with a value other than 1 do not hold.
    EXPECT_FALSE(RuleHolds(g, formulaRule(QString(), 2, 5), 3, 7));
    EXPECT_FALSE(RuleHolds(g, formulaRule(QStringLiteral("=1/0+B5"), 2, 5), 3, 7));
    // At C7 the formula gives 999*2 = 1998; only a result of exactly 1 counts.
    EXPECT_FALSE(RuleHolds(g, formulaRule(QStringLiteral("=B5*2"), 2, 5), 3, 7));
    // A formula that does not parse is treated like one giving an error.
    EXPECT_FALSE(RuleHolds(g, formulaRule(QStringLiteral("=LT(B5,"), 2, 5), 3, 7));
    // At C7 this is 999/999 = 1, so a plain number 1 holds just as a true comparison does.
    EXPECT_TRUE(RuleHolds(g, formulaRule(QStringLiteral("=B5/999"), 2, 5), 3, 7));
    // A reference that only looks like the start cell is not shifted (C70, empty, would hold).
    g.SetCellEx(2, 50, QStringLiteral("5"));
    // B50 holds 5, and 5 is not less than 1, so the rule fails only if B50 is read as written.
    EXPECT_FALSE(RuleHolds(g, formulaRule(QStringLiteral("=LT(B50,1)"), 2, 5), 3, 7));
}

TEST(ConditionalFormat, TheScratchCellIsTheLastEmptyCellOfTheLastRowOrColumn) {
    test::SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    // With four columns and five rows the last cell is column 3, row 4.
    g.SetColCount(4);
    g.SetRowCount(5);
    int col = 0;
    int row = 0;
    ASSERT_TRUE(FindScratchCell(g, col, row));
    EXPECT_EQ((GridCoord{col, row}), (GridCoord{3, 4}));
    g.SetCellEx(3, 4, QStringLiteral("x"));
    ASSERT_TRUE(FindScratchCell(g, col, row));
    // With the corner filled, the search moves left along the last row.
    EXPECT_EQ((GridCoord{col, row}), (GridCoord{2, 4}));
    g.SetCellEx(2, 4, QStringLiteral("x"));
    // Column 0 is a header, so filling columns 1 and 2 leaves the last row no free cell.
    g.SetCellEx(1, 4, QStringLiteral("x"));
    ASSERT_TRUE(FindScratchCell(g, col, row));  // the last row is full: up the last column
    EXPECT_EQ((GridCoord{col, row}), (GridCoord{3, 3}));

    // A full last row and a full last column leave no scratch cell: formula rules never hold.
    for (int r = 1; r <= 3; ++r) g.SetCellEx(3, r, QStringLiteral("5"));
    EXPECT_FALSE(FindScratchCell(g, col, row));
    EXPECT_FALSE(RuleHolds(g, formulaRule(QStringLiteral("=LT(C2, 1000)"), 3, 2), 3, 2));
    // Clearing C2 frees one cell in the last column, which becomes the scratch cell.
    g.SetCellEx(3, 2, QString());
    g.SetCellEx(2, 2, QStringLiteral("5"));
    EXPECT_TRUE(RuleHolds(g, formulaRule(QStringLiteral("=LT(B2, 1000)"), 2, 2), 2, 2));
}

TEST(SparkLines, AGridKeepsOneGraphPerCellFoundByItsCell) {
    test::SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    EXPECT_TRUE(g.SparkLines.empty());
    EXPECT_EQ(g.FindSparkLine(2, 3), -1);
    g.AddSparkLine(2, 3, TSparkLineGraphType::slline, {0, 50, 100});
    // kMissingSparkPoint marks a gap in the series, which IsMissingSparkPoint recognises when
    // reading it back.
    g.AddSparkLine(4, 5, TSparkLineGraphType::slbar, {10, kMissingSparkPoint});
    g.AddSparkLine(6, 7, TSparkLineGraphType::slprogress, {40, 1, 0x0000FF});
    ASSERT_EQ(g.SparkLines.size(), 3u);
    const int bars = g.FindSparkLine(4, 5);
    ASSERT_GE(bars, 0);
    EXPECT_EQ(g.SparkLines[std::size_t(bars)].graphtype, TSparkLineGraphType::slbar);
    EXPECT_TRUE(IsMissingSparkPoint(g.SparkLines[std::size_t(bars)].points[1]));
    // The bar graph carries progressposition 50 and showpercent true although its points hold no
    // such values.
    EXPECT_EQ(g.SparkLines[std::size_t(bars)].progressposition, 50);
    EXPECT_TRUE(g.SparkLines[std::size_t(bars)].showpercent);

    // A second graph of a cell replaces its first.
    g.AddSparkLine(4, 5, TSparkLineGraphType::slbinary, {1, -1});
    EXPECT_EQ(g.SparkLines.size(), 3u);
    // at(col, row) gives a pointer to the cell's graph, checked against null below.
    EXPECT_EQ(g.SparkLines.at(4, 5)->graphtype, TSparkLineGraphType::slbinary);

    // Removing one leaves the others found where they are.
    g.RemoveSparkLine(2, 3);
    // Removing from a cell with no graph leaves the list unchanged.
    g.RemoveSparkLine(9, 9);
    EXPECT_EQ(g.SparkLines.size(), 2u);
    EXPECT_EQ(g.FindSparkLine(2, 3), -1);
    ASSERT_NE(g.SparkLines.at(6, 7), nullptr);
    // The points come back exactly as they were given.
    EXPECT_EQ(g.SparkLines.at(6, 7)->points, (TSparkLinePointsArray{40, 1, 0x0000FF}));
    EXPECT_EQ(g.SparkLines.at(4, 5)->Col, 4);
    g.ClearSparkLines();
    EXPECT_TRUE(g.SparkLines.empty());
    // After clearing, no cell finds a graph, so FindSparkLine gives -1.
    EXPECT_EQ(g.FindSparkLine(6, 7), -1);
}

}  // namespace
}  // namespace tabulon
