/*
 * Tests how formulas read cells of other sheets in one workbook, along with defined names and the
 * cell value getters. The fixture adds "Sheet2" and "My sheet" beside the fixture's own Sheet1 and
 * fills a few cells with known numbers. Each test evaluates one formula through
 * SheetFixture::eval, which puts it in cell (12, 90) of Sheet1, and checks the value or the first
 * error reported.
 */
#include <gtest/gtest.h>

#include "formula/formula_errors.h"
#include "test_support.h"

namespace tabulon {
namespace {

using test::SheetFixture;

class SheetReferences : public ::testing::Test {
protected:
    // SetCellEx takes column then row, so Sheet2 holds A1=42 and A2=8, "My sheet" holds A1=7 and
    // Sheet1 holds A1=1.
    SheetReferences() {
        sheet2 = fx.addSheet(QStringLiteral("Sheet2"));
        mySheet = fx.addSheet(QStringLiteral("My sheet"));
        sheet2->SetCellEx(1, 1, QStringLiteral("42"));
        sheet2->SetCellEx(1, 2, QStringLiteral("8"));
        mySheet->SetCellEx(1, 1, QStringLiteral("7"));
        fx.sheet().SetCellEx(1, 1, QStringLiteral("1"));
    }
    SheetFixture fx;
    TAdvSpreadGrid* sheet2;
    TAdvSpreadGrid* mySheet;
};

TEST_F(SheetReferences, QualifiersResolveBySheetName) {
    struct Case { const char* formula; double value; };
    // Qualifiers match sheet names without regard to case, and a quoted name may hold a space. For
    // example, 'My sheet'!A1*Sheet2!A2 is 7*8=56 and SUM(Sheet2!A1:A2) is 42+8=50. An unknown
    // sheet reads as 0 with no error.
    const Case cases[] = {
        {"=Sheet2!A1", 42}, {"=sheet2!a1+1", 43}, {"='My sheet'!A1", 7}, {"='My sheet'!A1*Sheet2!A2", 56},
        {"=SUM(Sheet2!A1:A2)", 50}, {"=Sheet1!A1", 1}, {"=Nowhere!A1", 0}, {"=SUM(Nowhere!A1:A2)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        const test::Evaluation e = fx.eval(QString::fromLatin1(c.formula));
        EXPECT_EQ(e.errorType, 0);
        EXPECT_EQ(e.value.toDouble(), c.value);
    }
    EXPECT_EQ(fx.workbook().SheetsFollowed, 0);  // every read of another sheet is over
    // The total is not brought back down after each read, so after the reads above it stays above
    // zero.
    EXPECT_GT(fx.workbook().TotSheetsFollowed, 0);
}

TEST_F(SheetReferences, SafeModeRefusesOtherSheets) {
    // In safe mode, a qualifier naming another sheet fails with the sheet's name in the extra
    // information, even when that sheet does not exist. A qualifier naming the formula's own sheet
    // is still read.
    fx.workbook().SafeMode = true;
    test::Evaluation e = fx.eval(QStringLiteral("=Sheet2!A1"));
    EXPECT_EQ(e.errorType, kErrInvalidGridReference);
    EXPECT_EQ(e.extra, "Sheet2");
    // 6 is the length of "Sheet2", the part of the formula that the error covers.
    EXPECT_EQ(fx.sheet().CalcRecordOf(12, 90)->errorLength, 6);
    EXPECT_EQ(fx.eval(QStringLiteral("=Nowhere!A1")).errorType, kErrInvalidGridReference);
    EXPECT_EQ(fx.eval(QStringLiteral("=SUM(Sheet2!A1:A2)")).errorType, kErrInvalidGridReference);
    e = fx.eval(QStringLiteral("=Sheet1!A1+1"));
    EXPECT_EQ(e.errorType, 0);
    EXPECT_EQ(e.value.toDouble(), 2);
}

TEST_F(SheetReferences, FollowDepthIsBounded) {
    fx.workbook().SheetsFollowed = 5;  // as if five sheet reads were already nested
    const test::Evaluation e = fx.eval(QStringLiteral("=Sheet2!A1"));
    // With the counter already at 5, one more read of another sheet is refused as an overflow.
    EXPECT_EQ(e.errorType, kErrOverflow);
    EXPECT_EQ(e.extra, "Max Follow Depth Reached");
}

TEST_F(SheetReferences, FollowSheetsRecalcOffReadsZero) {
    // With following turned off, Sheet2!A1 reads as 0, so 0+1 gives 1.
    fx.sheet().FollowSheetsRecalc = false;
    EXPECT_EQ(fx.eval(QStringLiteral("=Sheet2!A1+1")).value.toDouble(), 1);
}

TEST_F(SheetReferences, OutOfGridOnAnotherSheetNamesTheSheet) {
    // addSheet gives every sheet 100 rows, so row 500 lies outside Sheet2's grid.
    const test::Evaluation e = fx.eval(QStringLiteral("=Sheet2!B500"));
    EXPECT_EQ(e.errorType, kErrInvalidCellReference);
    EXPECT_EQ(e.extra, "Sheet: Sheet2 ,Col: 2 ,Row: 500");
}

TEST_F(SheetReferences, DefinedNames) {
    TAdvSpreadGrid& g = fx.sheet();
    g.SetCellEx(2, 1, QStringLiteral("10"));
    g.SetCellEx(2, 2, QStringLiteral("20"));
    // Rate names B1 (10) and Values names B1:B2 (10, 20). Names match without regard to case.
    // AVERAGE(values,60) is (10+20+60)/3=30, and =Values on its own yields the range as the text
    // "B1:B2".
    g.CellNameArr.push_back(CellName{QStringLiteral("Rate"), GridRect{2, 1, 2, 1}});
    g.CellNameArr.push_back(CellName{QStringLiteral("Values"), GridRect{2, 1, 2, 2}});
    EXPECT_EQ(fx.eval(QStringLiteral("=rate*2")).value.toDouble(), 20);
    EXPECT_EQ(fx.eval(QStringLiteral("=SUM(Values)")).value.toDouble(), 30);
    EXPECT_EQ(fx.eval(QStringLiteral("=AVERAGE(values,60)")).value.toDouble(), 30);
    const test::Evaluation whole = fx.eval(QStringLiteral("=Values"));
    EXPECT_EQ(whole.value.toText(), "B1:B2");
    // A name is never shifted when rows move.
    EXPECT_EQ(g.ModifyFormula(QStringLiteral("=Rate+B1"), 0, 1, 0, 1, 0, 1), "=Rate+B2");
}

TEST_F(SheetReferences, CellValueGetters) {
    TAdvSpreadGrid& g = fx.sheet();
    // "2,500.5" is read as the number 2500.5. With AutoRecalc off, the formula in C3 gets no
    // calculated record until GetCellValue works it out as A1*3=3. The empty C4 gives 0. The text
    // cell makes GetCalculatedValue throw, while GetCellValue returns the text. Column 300 lies
    // outside the grid, so HasFormula is false there.
    g.SetCellEx(3, 1, QStringLiteral("abc"));
    g.SetCellEx(3, 2, QStringLiteral("2,500.5"));
    g.AutoRecalc = false;
    g.SetCellEx(3, 3, QStringLiteral("=A1*3"));
    EXPECT_EQ(g.GetCalculatedValue(3, 3).toDouble(), 0);  // no record yet
    EXPECT_EQ(g.GetCellValue(3, 3).toDouble(), 3);       // calculated on demand
    EXPECT_EQ(g.GetCalculatedValue(3, 2).toDouble(), 2500.5);
    EXPECT_EQ(g.GetCalculatedValue(3, 4).toDouble(), 0);
    EXPECT_THROW(g.GetCalculatedValue(3, 1), GridError);
    EXPECT_EQ(g.GetCellValue(3, 1).toText(), "abc");
    EXPECT_TRUE(g.HasFormula(3, 3));
    EXPECT_FALSE(g.HasFormula(3, 1));
    EXPECT_FALSE(g.HasFormula(300, 3));
}

}  // namespace
}  // namespace tabulon
