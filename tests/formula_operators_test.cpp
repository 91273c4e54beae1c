// The comparison operators (= <> < <= > >=) and the joining of texts (&): their values, their
// place among the arithmetic operators, their use inside function arguments, the conditions of
// the counting functions that keep their own reading, and text that the grammar cannot read.
#include <gtest/gtest.h>

#include "formula/advspreadgrid.h"
#include "formula/cell_address.h"
#include "formula/conditional_format.h"
#include "formula/formula_errors.h"
#include "formula/formula_parser.h"
#include "function_cases.h"
#include "test_support.h"

namespace tabulon {
namespace {

using test::err;
using test::num;
using test::SheetFixture;
using test::txt;

// B1:D1 hold 1, 2, 3; A1 the text abc, A2 ABC; A3 is blank; A4 holds 0; A5 the error value #N/A;
// A6 a text that looks like a number ('12).
class Operators : public ::testing::Test {
protected:
    // Every test starts from these cells, so changing one changes many expected results:
    // =SUM(B1:D1)>5 depends on 1+2+3 being 6. The column comes first, so (2,1) is B1 and (1,2) is
    // A2.
    void SetUp() override {
        TAdvSpreadGrid& g = fx.sheet();
        g.SetCellEx(2, 1, QStringLiteral("1"));
        g.SetCellEx(3, 1, QStringLiteral("2"));
        g.SetCellEx(4, 1, QStringLiteral("3"));
        g.SetCellEx(1, 1, QStringLiteral("abc"));
        g.SetCellEx(1, 2, QStringLiteral("ABC"));
        g.SetCellEx(1, 4, QStringLiteral("0"));
        // Written as cell text, #N/A becomes the error value in A5, which =A5=1 and =A5&"x" must
        // pass on as kErrNotAvailable.
        g.SetCellEx(1, 5, QStringLiteral("#N/A"));
        // The leading apostrophe keeps 12 as text, so =A6=12 gives 0 while =A6="12" gives 1 and
        // =A6&"" gives "12".
        g.SetCellEx(1, 6, QStringLiteral("'12"));
    }
    // The cases are checked against this fixture's sheet, so they can read the cells filled in
    // SetUp.
    void check(std::initializer_list<test::FunctionCase> cases) { test::checkFunctionCases(fx, cases); }
    // gtest builds a new fixture for each test, so cells one test writes, such as B10:C19 or the
    // name Total, never reach another.
    SheetFixture fx;
};

// Each case puts a comparison or & after another part, so reading only the first part would change
// the result: =1+2&3 must give "33", not 3.
TEST_F(Operators, FormulasThatUsedToReadOnlyTheirFirstPart) {
    check({
        txt("=IF(5>2,\"yes\",\"no\")", "yes"), num("=2>1", 1), num("=2*3>5", 1), num("=SUM(B1:D1)>5", 1),
        txt("=\"a\"&\"b\"", "ab"), txt("=1+2&3", "33"), txt("=IF(1=1,\"a\",\"b\")", "a"), num("=(1=1)", 1),
    });
}

TEST_F(Operators, ComparisonsOfNumbers) {
    check({
        num("=1=1", 1), num("=1=2", 0), num("=1<>2", 1), num("=1<>1", 0), num("=1<2", 1), num("=2<1", 0),
        num("=2<=2", 1), num("=3<=2", 0), num("=3>2", 1), num("=2>3", 0), num("=2>=2", 1), num("=1>=2", 0),
        num("=-1<0", 1), num("=0.1+0.2=0.3", 1), num("=0.1+0.2>0.3", 0), num("=1+1E-14>1", 1), num("=1E300>1E299", 1), num("=B1<C1", 1), num("=D1=3", 1),
        num("=TODAY()>DATE(2024,1,1)", 1), num("= 1 < = 2", 1),  // spaces go before reading, as everywhere
    });
    // A comparison gives a number, never a date.
    EXPECT_TRUE(fx.eval(QStringLiteral("=TODAY()=TODAY()")).value.isNumeric());
    // A second evaluation checks the type: TODAY() gives a date, but comparing two dates gives a
    // plain number.
    EXPECT_FALSE(fx.eval(QStringLiteral("=TODAY()=TODAY()")).value.isDateTime());
}

// Texts are ordered after numbers by type before any value is looked at, so =1E300<"0" holds even
// though "0" reads as a smaller number.
TEST_F(Operators, TextsCompareWithoutRegardToCaseAndAfterEveryNumber) {
    check({
        num("=\"a\"=\"A\"", 1), num("=A1=A2", 1), num("=A1<>A2", 0), num("=\"abc\"<\"abd\"", 1),
        num("=\"B\">\"a\"", 1), num("=\"a\"<\"B\"", 1), num("=\"ab\">\"a\"", 1), num("=\"\"<\"a\"", 1),
        num("=\"\"=\"\"", 1),
        // Any number is below any text, a text of digits included.
        num("=1<\"a\"", 1), num("=1E300<\"0\"", 1), num("=\"1\"=1", 0), num("=\"10\">9", 1), num("=A6=12", 0),
        num("=A6=\"12\"", 1), num("=B1<A1", 1),
    });
}

// A7 is never written, so =A3=A7 compares two blanks. IF passes A3 on untouched, so that blank
// still equals "", while +0, the sign and ^ all turn it into the number 0.
TEST_F(Operators, ABlankIsZeroOrTheEmptyTextAsTheOtherSideNeeds) {
    check({
        num("=A3=0", 1), num("=A3=\"\"", 1), num("=\"\"=A3", 1), num("=A3<1", 1), num("=A3>-1", 1),
        num("=A3<\"a\"", 1), num("=A3=A3", 1), num("=A3=A7", 1), num("=A3=\"0\"", 0),
        // A 0 that is written is a number, and anything computed from a blank is one too.
        num("=A4=\"\"", 0), num("=A3+0=\"\"", 0), num("=-A3=\"\"", 0), num("=A3^1=\"\"", 0),
        num("=IF(1,A3,0)=\"\"", 1), txt("=A3&\"x\"", "x"), txt("=\"x\"&A3&\"y\"", "xy"),
    });
}

TEST_F(Operators, JoiningTexts) {
    check({
        txt("=1&2", "12"), txt("=1.5&\"x\"", "1.5x"), txt("=\"x\"&-1", "x-1"), txt("=0.1+0.2&\"\"", "0.3"),
        txt("=1/3&\"\"", "0.333333333333333"), txt("=1E20&\"\"", "1e+20"), txt("=A1&A2", "abcABC"),
        txt("=B1&C1&D1", "123"), txt("=\"\"&\"\"", ""), txt("=\"a\"\"\"&\"b\"", "a\"b"), txt("=A6&\"\"", "12"),
        num("=LEN(\"ab\"&\"cd\")", 4), num("=LEN(\"\"&\"\")", 0),
    });
}

// Worked: =1-3&4 computes 1-3 = -2 first, then joins 4 to give "-24". =-2^2 is -(2^2) = -4 because
// ^ binds tighter than the sign. =2=2=2 reads as (2=2)=2, which is 1=2, giving 0.
TEST_F(Operators, PrecedenceAmongTheArithmeticOperators) {
    check({
        // Comparison binds loosest, then &, then + and -, then * / %, then the sign, then ^.
        num("=1+1=2", 1), num("=2=1+1", 1), num("=2*3=6", 1), num("=10/4>2", 1), num("=7%3=1", 1),
        num("=2^3=8", 1), num("=-2^2=-4", 1), num("=-2^2<-3", 1), num("=1&2=\"12\"", 1), num("=1&2=12", 0),
        txt("=\"x\"&2*3", "x6"), txt("=2^3&\"\"", "8"), txt("=-1&\"\"", "-1"), txt("=1-3&4", "-24"),
        txt("=\"a\"&1+1", "a2"), num("=(1<2)+(2<3)", 2), num("=(1<2)*5", 5), num("=-(1<2)", -1),
        // Chains go left to right.
        num("=1<2<3", 1), num("=3>2>1", 0), num("=1=1=1", 1), num("=2=2=2", 0), num("=1<2=1", 1),
        txt("=\"a\"&\"b\"&\"c\"", "abc"),
    });
}

TEST_F(Operators, InsideFunctionArgumentsAndIf) {
    check({
        num("=IF(A1=\"ABC\",1,2)", 1), num("=IF(B1+C1=D1,1,2)", 1), txt("=IF(A3=\"\",\"empty\",\"full\")", "empty"),
        num("=SUM(1=1,2>1,3<1)", 2), num("=MAX(1<2,0)", 1), txt("=IF(AND(1<2,3>2),\"both\",\"no\")", "both"),
        txt("=IF(OR(B1>5,C1>5),\"big\",\"small\")", "small"), num("=IF(LEN(A1&A2)=6,7,8)", 7),
        txt("=UPPER(A1&\"x\")", "ABCX"), txt("=IF(B1<>1,\"a\",\"b\"&\"c\")", "bc"), num("=NOT(1>2)", 1),
        num("=ROUND(10/3,2)>=3.33", 1), num("=ISERROR(1/0=1)", 1),
    });
}

// =1=<2 fails at the "<": =< is not an operator, and the error names the text it could not read.
TEST_F(Operators, AnErrorOperandGivesItsError) {
    check({
        err("=1/0=0", kErrDivisionByZero), err("=\"a\"&1/0", kErrDivisionByZero), err("=A5=1", kErrNotAvailable),
        err("=A5&\"x\"", kErrNotAvailable), err("=1<FOO(1)", kErrInvalidQualifier), err("=1<", kErrPrematureEnd),
        err("=1<>", kErrPrematureEnd), err("=\"a\"&", kErrPrematureEnd), err("=1=<2", kErrInvalidToken, "\"<\""),
    });
}

// 20000+20000 = 40000 characters goes past the limit, while 20000+12767 = 32767 exactly is still
// accepted, so a text of exactly the limit is allowed.
TEST_F(Operators, ATooLongJoinedTextIsRefused) {
    check({
        err("=REPT(\"a\",20000)&REPT(\"b\",20000)", kErrInvalidValue,
            "in & - the text would be longer than 32767 characters"),
        num("=LEN(REPT(\"a\",20000)&REPT(\"b\",12767))", 32767),
    });
}

// The counting functions read unquoted conditions such as >1 and !=2 themselves, not as operators.
// ="AB*" counts abc and ABC regardless of case, but not the blank A3, giving 2.
TEST_F(Operators, ConditionsOfTheCountingFunctionsReadAsBefore) {
    check({
        num("=COUNTIF(B1:D1,>1)", 2), num("=COUNTIF(B1:D1,\">1\")", 2), num("=COUNTIF(B1:D1,>=2)", 2),
        num("=COUNTIF(B1:D1,<>2)", 2), num("=COUNTIF(B1:D1,!=2)", 2), num("=COUNTIF(B1:D1,=2)", 1),
        num("=COUNTIF(B1:D1,2)", 1), num("=COUNTIF(A1:A2,abc)", 2), num("=COUNTIF(A1:A3,=\"AB*\")", 2),
        num("=COUNTIF(A1:A3,!=\"\")", 2), num("=SUMIF(B1:D1,>=2)", 5), num("=SUMIFS(B1:D1,B1:D1,>1,B1:D1,<3)", 2),
        num("=COUNTIFS(B1:D1,>1,B1:D1,<=3)", 2),
        // A condition built with the joining operator is a text like any other.
        num("=COUNTIF(B1:D1,\">\"&B1)", 2), num("=COUNTIF(B1:D1,\"<\"&C1+1)", 2), num("=COUNTIF(A1:A2,A1&\"\")", 2),
    });
}

// The error's extra text holds what is left unread after a complete expression: for =(1)(2), that
// is "(2)".
TEST_F(Operators, TextTheGrammarCannotReadIsAnError) {
    check({
        err("=\"a\"b", kErrInvalidToken, "\"b\""), err("=SUM(B1:D1)2", kErrInvalidToken, "\"2\""),
        err("=(1)(2)", kErrInvalidToken, "\"(2)\""), err("=5)+1", kErrInvalidToken, "\")+1\""),
        err("=TRUE(1)", kErrInvalidToken, "\"(1)\""), err("=\"x\" 1", kErrInvalidToken, "\"1\""),
        err("=\"x\" \"y\"", kErrInvalidToken, "\"\"y\"\""),
        err("=\"a\" [2]", kErrInvalidToken, "\"[2]\""),
        // What was always read stays: closing parentheses at the end, and the pair after TRUE.
        num("=5)", 5), num("=5))", 5), num("=TRUE()", 1), num("=TRUE()+1", 1),
    });
    // The error points at the unread text as typed.
    EXPECT_EQ(fx.eval(QStringLiteral("=\"x\"  1")).errorPos, 6);
    // Positions count from zero on the text as typed, spaces included: in ="x"  1 the 1 sits at
    // index 6, and in =SUM(B1:D1)2 the 2 follows the 11 characters before it.
    EXPECT_EQ(fx.eval(QStringLiteral("=SUM(B1:D1)2")).errorPos, 11);
}

// Each row compares its own B cell, so the result switches from lo to hi between B14 and B15, on
// either side of >14. A shared parse that kept the first row's reference would give lo everywhere.
TEST_F(Operators, AFormulaFilledDownComparesItsOwnRow) {
    TAdvSpreadGrid& g = fx.sheet();
    for (int r = 10; r < 20; ++r) g.SetCells(2, r, QString::number(r));
    for (int r = 10; r < 20; ++r) g.SetCells(3, r, QStringLiteral("=IF(B%1>14,\"hi\",\"lo\")&B%1").arg(r));
    g.Recalc();
    EXPECT_EQ(g.GetCalculatedValue(3, 10), CellValue::text(QStringLiteral("lo10")));
    EXPECT_EQ(g.GetCalculatedValue(3, 14), CellValue::text(QStringLiteral("lo14")));
    EXPECT_EQ(g.GetCalculatedValue(3, 15), CellValue::text(QStringLiteral("hi15")));
    EXPECT_EQ(g.GetCalculatedValue(3, 19), CellValue::text(QStringLiteral("hi19")));
}

// GridRect{4,1,4,1} names the single cell D1, which holds 3, so Total>2 gives 1 and Total&"x"
// gives "3x".
TEST_F(Operators, ANamedCellBesideAnOperator) {
    TAdvSpreadGrid& g = fx.sheet();
    g.CellNameArr.push_back(CellName{QStringLiteral("Total"), GridRect{4, 1, 4, 1}});
    check({num("=Total>2", 1), num("=Total<=2", 0), txt("=Total&\"x\"", "3x"), txt("=\"x\"&Total", "x3")});
}

TEST(OperatorReferences, ShiftingMovesTheReferencesBesideTheNewOperators) {
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"=A1&B1", "=A2&B2"},       {"=A1<B1", "=A2<B2"},         {"=A1<>B1", "=A2<>B2"},
        {"=A1>=$B$1", "=A2>=$B$1"}, {"=A1&\"A1\"", "=A2&\"A1\""}, {"=IF(A1>0,B1&C1,\"\")", "=IF(A2>0,B2&C2,\"\")"},
        {"=SUM(A1:B2)>C3", "=SUM(A2:B3)>C4"},
    };
    // Each case moves relative rows down by one while $B$1 and the quoted "A1" stay, which shows
    // that references next to the new operators are still found and text inside quotes is left
    // alone.
    for (const Case& c : cases) {
        EXPECT_EQ(ModifyFormula(QString::fromLatin1(c.before), ShiftParams{0, 0, 0, 1, 0, 1}, QStringLiteral("Sheet1"),
                                {}, u'.'),
                  QString::fromLatin1(c.after))
            << c.before;
    }
    // Formulas that read the same cells relative to their place share a key, and so one parse.
    const LocaleSettings locale = LocaleSettings::englishUS();
    // The text at row 1 and the one-row-lower text at row 2 read cells at the same offsets, so
    // they share a key. The same text at row 2 reads cells one row up, so its key differs.
    EXPECT_EQ(RelativeFormulaKey(QStringLiteral("A1&B1>C1"), 4, 1, locale),
              RelativeFormulaKey(QStringLiteral("A2&B2>C2"), 4, 2, locale));
    EXPECT_NE(RelativeFormulaKey(QStringLiteral("A1&B1>C1"), 4, 1, locale),
              RelativeFormulaKey(QStringLiteral("A1&B1>C1"), 4, 2, locale));
}

// Only a whole reference counts: AB5 and B50 contain the letters B5 but name other cells, so B50
// survives the replacement below.
TEST(OperatorReferences, FormulaRulesNameTheirCellBesideAComparison) {
    EXPECT_TRUE(ContainsWholeReference(u"=B5<1000", u"B5"));
    EXPECT_TRUE(ContainsWholeReference(u"=\"X\"&B5=\"XA\"", u"B5"));
    EXPECT_FALSE(ContainsWholeReference(u"=AB5<1000", u"B5"));
    EXPECT_FALSE(ContainsWholeReference(u"=B50>1", u"B5"));
    EXPECT_EQ(ReplaceWholeReferences(u"=B5<1000", u"B5", u"C7"), QStringLiteral("=C7<1000"));
    EXPECT_EQ(ReplaceWholeReferences(u"=B5>=B50&B5", u"B5", u"C7"), QStringLiteral("=C7>=B50&C7"));

    // Such a rule holds where its shifted comparison does.
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    TSavformatrec rule;
    rule.enabled = true;
    rule.dovaluecondition = false;
    rule.formula = QStringLiteral("=B5<1000");
    rule.formulastartcellcol = 2;
    rule.formulastartcellrow = 5;
    g.SetCellEx(2, 5, QStringLiteral("5"));
    g.SetCellEx(3, 7, QStringLiteral("999"));
    g.SetCellEx(4, 7, QStringLiteral("1000"));
    // The rule is anchored at B5, so at C7 it shifts one column and two rows to =C7<1000, which
    // holds for 999. At D7 it becomes =D7<1000, which fails for 1000.
    EXPECT_TRUE(RuleHolds(g, rule, 2, 5));
    EXPECT_TRUE(RuleHolds(g, rule, 3, 7));  // evaluated as =C7<1000
    EXPECT_FALSE(RuleHolds(g, rule, 4, 7));
}

}  // namespace
}  // namespace tabulon
