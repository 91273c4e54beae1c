/*
 * Evaluates formulas through SheetFixture and checks the results: operators, texts, errors and
 * where they point, IF, ranges, recalculation, constants, dates, a decimal-comma locale, nesting
 * limits and shared parses. Most tests are tables of num, txt and err cases run through the shared
 * checker against one fixture, so cells a test sets beforehand are seen by all of its cases. Tests
 * that need a calculation record, a sheet size or the recalculation state read the fixture's sheet
 * directly.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "formula/formula_errors.h"
#include "formula/grid_formula.h"
#include "formula/value_reader.h"
#include "platform/grid_limits.h"
#include "function_cases.h"
#include "test_support.h"

namespace tabulon {
namespace {

using test::Evaluation;
using test::SheetFixture;

using test::err;
using test::num;
using test::txt;

// Every table below goes through here with the fixture its test prepared.
void checkCases(SheetFixture& fx, std::initializer_list<test::FunctionCase> cases) { test::checkFunctionCases(fx, cases); }

// "^" groups to the right, so 2^3^2 is 2^9 = 512 and not 8^2 = 64. Unary minus binds looser than
// "^", so -2^2 is -4. "%" truncates its operands: 7.9%2.5 is 7%2 = 1, and the result takes the
// dividend's sign, so -7%3 is -1. A negative base with a fractional exponent gives minus the root
// of its absolute value: (-4)^0.5 is -2.
TEST(Evaluator, OperatorsAndPrecedence) {
    SheetFixture fx;
    checkCases(fx, {
        num("=2+3*4", 14), num("=(2+3)*4", 20), num("=2^3^2", 512), num("=-2^2", -4),
        num("=7%3", 1), num("=-7%3", -1), num("=7.9%2.5", 1), num("=10-4-3", 3), num("=2*3/4", 1.5),
        num("=+5", 5), num("=1.5E+3", 1500), num("=2.5e-1*4", 1), num("=.5", 0.5), num("= 1 + 2 ", 3),
        num("=(-2)^2", 4), num("=(-2)^3", -8), num("=(-2)^0", 1), num("=(-2)^-2", 0.25),
        num("=(-8)^(1/3)", -2), num("=(-4)^0.5", -2), num("=0^0", 1), num("=0^5", 0),
        num("=5)", 5),                      // characters after the expression are ignored
        num("=1E15%7", std::fmod(1e15, 7)), // no 32-bit conversion on the way
        num("=12abc", 0),                   // a number token that is not a number reads as 0
    });
}

// "+" with a text on its right gives that text: 1+"abc" is "abc" and "x"+"y" is "y". A doubled
// quote inside a text is one quote character, so a"b has length 3. LEN of a number measures its
// digits.
TEST(Evaluator, TextsInExpressions) {
    SheetFixture fx;
    checkCases(fx, {
        txt("=1+\"abc\"", "abc"), txt("=\"a\"\"b\"", "a\"b"), txt("=\"x\"+\"y\"", "y"),
        txt("=\"\"", ""), txt("=\"a b\"", "a b"), num("=LEN(\"\")", 0), num("=LEN(\"a\"\"b\")", 3),
        num("=LEN(\"abc\")+1", 4), num("=LEN(12345)", 5),
    });
}

// Where an err case has a third argument, it is a piece of the message expected for that error. A
// range past the sheet's last row (B200) or written backwards (B5:A1) is an invalid range. AVERAGE
// over only blank cells is a parameter count error.
TEST(Evaluator, Errors) {
    SheetFixture fx;
    checkCases(fx, {
        err("=1/0", kErrDivisionByZero), err("=5%0.4", kErrDivisionByZero),
        err("=(5", kErrNoClosingParenthesis), err("=FOO(1)", kErrInvalidQualifier, "\"FOO\""),
        err("=SUM 1", kErrNoOpeningParenthesis), err("=TAX", kErrInvalidQualifier, "\"TAX\""), err("=", kErrNoFormula), err("=1+", kErrPrematureEnd),
        err("=*2", kErrInvalidToken, "\"*\""), err("=SUM()", kErrInvalidParameterCount, "in SUM operation"),
        err("=SUM(1,\"x\")", kErrInvalidValue, "in SUM, string value : \"x\""),
        err("=SUM(A1:B200)", kErrInvalidRangeReference, "in SUM: \"A1:B200\""),
        err("=SUM(B5:A1)", kErrInvalidRangeReference), err("=SUM(A1:)", kErrInvalidRangeReference),
        err("=AAA1", kErrInvalidQualifier, "\"AAA1\""), err("=LEN(\"a\"", kErrNoClosingParenthesis, " - LEN(\"a\""),
        err("=SUM(1", kErrNoClosingParenthesis), err("=IF(1,2)", kErrPrematureEnd),
        err("=AVERAGE(A95:A96)", kErrInvalidParameterCount), err("=10^400", kErrOverflow),
        err("=1E300*1E300", kErrOverflow), err("=A200", kErrInvalidCellReference, "Sheet:  ,Col: 1 ,Row: 200"),
        err("=!A1", kErrInvalidToken),
    });
}

// Positions count from 0 at "=" and stop after the token that failed and any blanks behind it. In
// "=1 / 0 + 1", "0" ends at 6 and the following blank moves the position to 7. In "=FOO(1)" the
// position is 4, at the "(".
TEST(Evaluator, ErrorPositionsPointIntoTheTextAsTyped) {
    SheetFixture fx;
    Evaluation e = fx.eval(QStringLiteral("=1/0"));
    EXPECT_EQ(e.errorPos, 4);  // just after the divisor
    e = fx.eval(QStringLiteral("=1 / 0 + 1"));
    EXPECT_EQ(e.errorPos, 7);
    e = fx.eval(QStringLiteral("=FOO(1)"));
    EXPECT_EQ(e.errorPos, 4);
    // The record read is the one at column 12, row 90, the cell these evaluations are checked in.
    EXPECT_EQ(fx.sheet().CalcRecordOf(12, 90)->errorLength, 5);  // the length of "FOO" with its quotes
    e = fx.eval(QStringLiteral("="));
    EXPECT_EQ(e.errorPos, 1);
    EXPECT_EQ(fx.sheet().CalcRecordOf(12, 90)->errorLength, 1);
}

// The formula holds three faults, yet the handler runs once and the type kept is that of the first
// fault.
TEST(Evaluator, OnlyTheFirstErrorIsReported) {
    SheetFixture fx;
    int reports = 0;
    fx.sheet().OnFormulaError = [&](TAdvSpreadGrid*, int, int, const QString&) { ++reports; };
    const Evaluation e = fx.eval(QStringLiteral("=1/0+FOO(2)+(3"));
    EXPECT_EQ(e.errorType, kErrDivisionByZero);
    EXPECT_EQ(reports, 1);
}

// Only the chosen branch is evaluated: B1 is 0, so 1/B1 never runs. With B2 (4) as the condition
// it does run, and fails.
TEST(Evaluator, IfChoosesAndGuards) {
    SheetFixture fx;
    fx.sheet().SetCellEx(2, 1, QStringLiteral("0"));
    fx.sheet().SetCellEx(2, 2, QStringLiteral("4"));
    checkCases(fx, {
        num("=IF(1,2,3)", 2), num("=IF(0,2,3)", 3), txt("=IF(1,\"yes\",\"no\")", "yes"), num("=IF(B2-4,1,2)", 2),
        num("=IF(B1,1/B1,0)", 0),   // the division by zero is in the value not chosen
        err("=IF(B2,1/B1,0)", kErrDivisionByZero), err("=IF(1,2,3,4)", kErrInvalidParameterCount),
    });
}

// B1 reads as 1000 despite its grouping comma, and B2 as 5 despite its currency sign. B3 is 2,
// calculated from A1. So SUM(A1:B3) is 1 + 1000 + 5 + 2, with blank A2 and text A3 adding nothing.
// The empty argument in "A1:A3,10,,2" adds nothing either, giving 1 + 10 + 2 = 13.
TEST(Evaluator, ListsOverRanges) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    g.SetCellEx(1, 1, QStringLiteral("1"));
    g.SetCellEx(1, 3, QStringLiteral("x"));
    g.SetCellEx(2, 1, QStringLiteral("1,000"));
    g.SetCellEx(2, 2, QStringLiteral("$5"));
    g.SetCellEx(2, 3, QStringLiteral("=A1+1"));
    checkCases(fx, {
        num("=SUM(A1:A3)", 1),
        num("=AVERAGE(A1:A3)", 0.5),        // the blank is skipped, the text counts 0
        num("=SUM(A1:B3)", 1 + 1000 + 5 + 2),
        num("=SUM(A1:A3,10,,2)", 13),
        num("=SUM($A$1:A1)", 1),
        num("=B2*2", 10),                   // a currency text reads as its number
        num("=SUM(A0:A1)", 1),              // the header "A" counts 0
    });
}

TEST(Evaluator, RangesOverAWholeSheetCostOnlyTheirFilledCells) {
    // Three numbers and a text on a sheet of the largest size, and formulas over all the rest of it:
    // a range read lists its filled cells and counts its blanks.
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    g.SetColCount(kMaxColCount);
    g.SetRowCount(kMaxRowCount);
    // With automatic recalculation off, setting each formula computes nothing; the single Recalc
    // call computes them all.
    g.AutoRecalc = false;
    g.SetCells(1, 2, QStringLiteral("1"));
    g.SetCells(2, 7, QStringLiteral("2"));
    g.SetCells(3, 9, QStringLiteral("x"));
    g.SetCells(kMaxColumnIndex, kMaxRowIndex, QStringLiteral("4"));
    const char* const formulas[] = {"=SUM(A2:ZZ1048576)", "=AVERAGE(A2:ZZ1048576)", "=PRODUCT(A2:ZZ1048576)",
                                    "=AND(A2:ZZ1048576)", "=SUM(A2:ZZ1048576,A2:ZZ1048576)", "=BITOR(A2:ZZ1048576)"};
    for (int c = 1; c <= 6; ++c) g.SetCells(c, 1, QString::fromLatin1(formulas[c - 1]));
    g.Recalc();
    // 1 + 2 + 4, with the text counting 0. PRODUCT gives 1 * 2 * 4 = 8, so it leaves the text out,
    // and the doubled SUM gives 14.
    EXPECT_EQ(g.GetCalculatedValue(1, 1).toDouble(), 7);
    EXPECT_EQ(g.GetCalculatedValue(2, 1).toDouble(), 7.0 / 4);  // blanks skipped, the text counts 0
    EXPECT_EQ(g.GetCalculatedValue(3, 1).toDouble(), 8);
    EXPECT_EQ(g.GetCalculatedValue(4, 1).toDouble(), 1);
    EXPECT_EQ(g.GetCalculatedValue(5, 1).toDouble(), 14);
    EXPECT_EQ(g.CellCalcState(6, 1), CalcState::Error);  // far more than two items, blanks included
    // What the formula read is one rectangle, and an edit far down the range reaches it.
    const Evaluation e = fx.eval(QStringLiteral("=SUM(A2:ZZ1048576)"), 12, 1);
    EXPECT_EQ(e.value.toDouble(), 7);
    ASSERT_EQ(g.Formula().Reads().size(), 1u);
    EXPECT_EQ(g.Formula().Reads()[0].rect, (GridRect{1, 2, kMaxColumnIndex, kMaxRowIndex}));
    // Changing 4 to 10 in the last cell must reach both the grid formula in A1 and the one
    // evaluated in L1: 1 + 2 + 10 = 13.
    g.SetCells(kMaxColumnIndex, kMaxRowIndex, QStringLiteral("10"));
    g.Recalc();
    EXPECT_EQ(g.GetCalculatedValue(1, 1).toDouble(), 13);
    EXPECT_EQ(g.GetCalculatedValue(12, 1).toDouble(), 13);
}

TEST(Evaluator, UncalculatedFormulaCellsAreCalculatedBeforeTheyAreRead) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    // Without automatic recalculation B1 stays NotCalculated, so reading it must calculate it, and
    // C1 with it, on demand: 2 * 3 = 6.
    g.AutoRecalc = false;
    g.SetCellEx(2, 1, QStringLiteral("=2*C1"));
    g.SetCellEx(3, 1, QStringLiteral("=3"));
    ASSERT_EQ(g.CellCalcState(2, 1), CalcState::NotCalculated);
    const Evaluation before = fx.eval(QStringLiteral("=B1"));
    // Stops the test if B1 came back as its formula text instead of a number.
    ASSERT_FALSE(before.value.isText()) << before.value.toText().toStdString();
    EXPECT_EQ(before.value.toDouble(), 6);
    EXPECT_EQ(g.CellCalcState(2, 1), CalcState::Calculated);
    EXPECT_EQ(fx.eval(QStringLiteral("=B1+1")).value.toDouble(), 7);
}

TEST(Evaluator, ConstantsAndDates) {
    SheetFixture fx;
    // The fixture's clock is fixed, so TODAY has a known serial and NOW is that serial plus 10.5
    // hours.
    const double today = DateToSerial(SheetFixture::fixedNow().date());
    checkCases(fx, {
        num("=PI", M_PI), num("=PI()", M_PI), num("=TRUE+TRUE", 2), num("=TRUE()+1", 1), num("=FALSE", 0),
        num("=E", std::exp(1.0)), num("=pi*2", 2 * M_PI),
    });
    // The result is a date only when the date is the right-hand operand: 1+TODAY() is a date,
    // TODAY()+1 is not.
    struct DateCase { const char* formula; bool isDate; double value; };
    const DateCase dates[] = {
        {"=TODAY()", true, today}, {"=TODAY", true, today}, {"=TODAY()+1", false, today + 1},
        {"=1+TODAY()", true, today + 1}, {"=NOW()", true, today + 10.5 / 24},
        {"=(TODAY())", true, today},
    };
    for (const DateCase& d : dates) {
        SCOPED_TRACE(d.formula);
        const Evaluation e = fx.eval(QString::fromLatin1(d.formula));
        EXPECT_EQ(e.errorType, 0);
        EXPECT_EQ(e.value.isDateTime(), d.isDate);
        EXPECT_NEAR(e.value.toDouble(), d.value, 1e-9);
    }
}

TEST(Evaluator, DecimalCommaLocale) {
    // Under this locale "," is the decimal mark and ";" separates arguments. So "1.234,5" is
    // 1234.5 and doubles to 2469.
    SheetFixture fx(LocaleSettings::german());
    fx.sheet().SetCellEx(1, 1, QStringLiteral("1.234,5"));
    // "." groups thousands here, only between groups of three digits as in files: "3.5" is a text.
    fx.sheet().SetCellEx(1, 2, QStringLiteral("3.5"));
    fx.sheet().SetCellEx(1, 3, QStringLiteral("3.500"));
    checkCases(fx, {
        num("=SUM(1,5;2)", 3.5), num("=1,5*2", 3), num("=A1*2", 2469), txt("=A2", "3.5"), num("=A3", 3500),
        num("=,5+1", 1.5),
        num("=SUM(1,5,2)", 0),  // "," is no separator here: "1,5,2" is one token that is not a number
    });
}

// At depth 5000, nested parentheses, a chain of "^" (which groups to the right and so nests) and
// nested calls are all refused with kErrInvalidToken, not evaluated by recursion.
TEST(Evaluator, DeepNestingNeverOverflowsTheStack) {
    SheetFixture fx;
    const int depth = 5000;
    const QString nested = QStringLiteral("=") + QString(depth, u'(') + u'1' + QString(depth, u')');
    EXPECT_EQ(fx.eval(nested).errorType, kErrInvalidToken);
    QString powers = QStringLiteral("=2");
    for (int i = 0; i < depth; ++i) powers += QStringLiteral("^1");
    EXPECT_EQ(fx.eval(powers).errorType, kErrInvalidToken);
    QString calls = QStringLiteral("=");
    for (int i = 0; i < depth; ++i) calls += QStringLiteral("SUM(");
    EXPECT_EQ(fx.eval(calls + u'1').errorType, kErrInvalidToken);
    // Long flat chains are loops, not recursion.
    QString sum = QStringLiteral("=1");
    for (int i = 0; i < 100000; ++i) sum += QStringLiteral("+1");
    const Evaluation e = fx.eval(sum);
    EXPECT_EQ(e.errorType, 0);
    EXPECT_EQ(e.value.toDouble(), 100001);
    // Just inside the limit still works.
    const QString ok = QStringLiteral("=") + QString(150, u'(') + u'7' + QString(150, u')');
    EXPECT_EQ(fx.eval(ok).value.toDouble(), 7);
}

// Two cells with the same formula text carry the same parseId. The second still evaluates on its
// own to 3.
TEST(Evaluator, EqualTextsShareOneParse) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    g.SetCellEx(1, 1, QStringLiteral("=1+2"));
    g.SetCellEx(1, 2, QStringLiteral("=1+2"));
    EXPECT_EQ(g.store().formula(1, 1)->parseId, g.store().formula(1, 2)->parseId);
    EXPECT_EQ(g.GetCellValue(1, 2).toDouble(), 3);
}

}  // namespace
}  // namespace tabulon
