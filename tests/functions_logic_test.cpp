/*
 * Checks the logical functions with a LogicFunctions fixture that fills columns A to D before each
 * test. Cases compare evaluated formulas with expected values or errors. They cover IFS, SWITCH
 * and CHOOSE, including which arguments get evaluated, along with the list functions and the
 * comparisons. manyArguments builds long argument lists to reach the IFS and SWITCH item limits.
 */
#include <gtest/gtest.h>

#include "function_cases.h"

namespace tabulon {
namespace {

using test::checkFunctionCases;
using test::err;
using test::errText;
using test::num;
using test::SheetFixture;
using test::txt;

// A1:A3 = 1, 2, 3; B1 = 0; B2 = 4; C1:C3 = 10, 20, 30; D1 = 1, D2 blank, D3 = "x".
class LogicFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        TAdvSpreadGrid& g = fx.sheet();
        for (int r = 1; r <= 3; ++r) {
            g.SetCellEx(1, r, QString::number(r));
            g.SetCellEx(3, r, QString::number(10 * r));
        }
        g.SetCellEx(2, 1, QStringLiteral("0"));
        g.SetCellEx(2, 2, QStringLiteral("4"));
        g.SetCellEx(4, 1, QStringLiteral("1"));
        g.SetCellEx(4, 3, QStringLiteral("x"));
    }
    SheetFixture fx;
};

// A formula with n arguments: "=NAME(first,1,1,...)".
QString manyArguments(const char* name, const char* first, int n) {
    // For n = 3 and first "1" this gives "=IFS(1,1,1)": the first argument and then n - 1 ones.
    QString f = QStringLiteral("=") + QLatin1String(name) + u'(' + QLatin1String(first);
    for (int k = 1; k < n; ++k) f += QStringLiteral(",1");
    return f + u')';
}

TEST_F(LogicFunctions, DocumentedEdgeCases) {
    checkFunctionCases(fx, {
        errText("=IFS(0, \"a\")", kErrInvalidValue, "in IFS - no item evaluates to TRUE", "#N/A"),
        txt("=SWITCH(2, 1, \"one\", 2, \"two\")", "two"), txt("=SWITCH(3, 1, \"one\", \"none\")", "none"),
        num("=EQ(\"abc\", \"ABC\")", 1), num("=EXACT(\"abc\", \"ABC\")", 0),
    });
}

TEST_F(LogicFunctions, Ifs) {
    // A test must be exactly 1 or 0, so 2 and "yes" are errors, and every test is checked even
    // after a true one. IFS needs pairs, so 1 or 3 arguments fail the count.
    checkFunctionCases(fx, {
        txt("=IFS(0, \"a\", 1, \"b\")", "b"), txt("=IFS(1, \"a\", 1, \"b\")", "a"), num("=IFS(1, 12)+1", 13),
        num("=IFS(1, \"12\")", 12),  // a value that reads as a number is one
        txt("=IFS(0, \"a\", 1, \"\")", ""), num("=IFS(B1, 5, EQ(B2, 4), 6)", 6), num("=IFS(TRUE, 2.5)", 2.5),
        err("=IFS(2, \"a\")", kErrInvalidValue, "in IFS - Param must evaluate to TRUE (1) or FALSE (0)"),
        err("=IFS(\"yes\", \"a\")", kErrInvalidValue, "in IFS - Param must evaluate to TRUE (1) or FALSE (0)"),
        err("=IFS(1, \"a\", 5, \"b\")", kErrInvalidValue),  // every test is checked
        err("=IFS(1)", kErrInvalidParameterCount, "in IFS"), err("=IFS(1, 2, 0)", kErrInvalidParameterCount, "in IFS"),
        // The value chosen reports its error; a value not chosen does not.
        num("=IFS(EQ(B1, 0), 0, 1, 1/B1)", 0), err("=IFS(0, 0, 1, 1/B1)", kErrDivisionByZero),
        err("=IFS(1/B1, 1, 1, 2)", kErrDivisionByZero),  // tests report their errors
    });
    // 130 arguments are refused with the item limit message, while 128 (64 pairs of 1, 1) evaluate
    // without error.
    const test::Evaluation e = fx.eval(manyArguments("IFS", "1", 130));
    EXPECT_EQ(e.errorType, kErrInvalidParameterCount);
    EXPECT_EQ(e.extra, "Too many IFS items");
    EXPECT_EQ(fx.eval(manyArguments("IFS", "1", 128)).errorType, 0);
}

TEST_F(LogicFunctions, Switch) {
    // A value that is not chosen is not evaluated, so 1/B1 with B1 = 0 fails only when its case
    // matches. A value left over after the pairs is the default.
    checkFunctionCases(fx, {
        num("=SWITCH(\"a\", \"A\", 1, \"a\", 2)", 2),  // texts compare case-sensitively
        num("=SWITCH(1, 1, 10)+1", 11), txt("=SWITCH(A2, 1, \"one\", 2, \"two\", \"other\")", "two"),
        txt("=SWITCH(\"x\", 1, \"one\", \"\")", ""), num("=SWITCH(2.5, 2.5, 7)", 7),
        errText("=SWITCH(3, 1, \"one\", 2, \"two\")", kErrInvalidValue,
                "in SWITCH - no match, and no default value supplied", "#N/A"),
        err("=SWITCH(1, 1)", kErrInvalidParameterCount, "in SWITCH"),
        num("=SWITCH(B1, 0, 0, 1/B1)", 0), num("=SWITCH(B1, 1, 1/B1, 9)", 9), err("=SWITCH(B1, 0, 1/B1)", kErrDivisionByZero),
    });
    const test::Evaluation e = fx.eval(manyArguments("SWITCH", "1", 129));
    EXPECT_EQ(e.errorType, kErrInvalidParameterCount);
    EXPECT_EQ(e.extra, "Too many switch items");
}

TEST_F(LogicFunctions, Choose) {
    // The index is rounded, half to even by these cases: 2.5 picks the second item and 3.5 the
    // fourth. A range that is chosen stays a range for SUM. A1 is 1, so the first option A1:A3 is
    // chosen, and it sums to 6.
    checkFunctionCases(fx, {
        txt("=CHOOSE(2, \"a\", \"b\", \"c\")", "b"), txt("=CHOOSE(2.5, \"a\", \"b\", \"c\")", "b"),
        txt("=CHOOSE(3.5, \"a\", \"b\", \"c\", \"d\")", "d"), num("=CHOOSE(1, 5, 6)*2", 10),
        num("=SUM(CHOOSE(2, A1:A3, C1:C3))", 60), num("=SUM(CHOOSE(A1, A1:A3, C1:C3))", 6),
        num("=CHOOSE(1, 5, 1/0)", 5),  // only the chosen value is evaluated
        err("=CHOOSE(4, \"a\", \"b\", \"c\")", kErrInvalidValue, "Invalid index number \"4\" in CHOOSE"),
        err("=CHOOSE(0, \"a\")", kErrInvalidValue, "Invalid index number \"0\" in CHOOSE"),
        err("=CHOOSE(1)", kErrInvalidValue, "No options parameters in CHOOSE"),
        err("=CHOOSE()", kErrInvalidValue, "No options parameters in CHOOSE"),
        err("=CHOOSE(2, 1/0, 1/0)", kErrDivisionByZero),
    });
}

TEST_F(LogicFunctions, Lists) {
    // By these cases XOR counts only arguments equal to 1: (1, 2) has one, (2) has none, and A1:A3
    // has only A1. AND(A1:B1) meets B1 = 0. A text given directly to OR is an error, while a text
    // cell inside a range is skipped.
    checkFunctionCases(fx, {
        num("=AND(1, 1, 0)", 0), num("=AND(1, 2)", 1), num("=AND(A1:A3)", 1), num("=AND(A1:B1)", 0),
        num("=OR(0, 0)", 0), num("=OR(0, 3)", 1), num("=OR(B1, B1)", 0),
        num("=XOR(1, 0, 0)", 1), num("=XOR(1, 1)", 0), num("=XOR(1, 2)", 1), num("=XOR(2)", 0), num("=XOR(A1:A3)", 1),
        num("=NAND(1, 1)", 0), num("=NAND(1, 0)", 1), num("=NOR(0, 0)", 1), num("=NOR(0, 1)", 0),
        // Blank and text cells of a range are no truth values.
        num("=AND(D1:D3)", 1), num("=NAND(D1:D3)", 0), num("=NOR(D2:D3)", 1),
        err("=AND()", kErrInvalidParameterCount, "in AND operation"),
        err("=OR(1, \"x\")", kErrInvalidValue, "in OR, string value : \"x\""),
        num("=NOT(0)", 1), num("=NOT(5)", 0), num("=NOT(B1)", 1), err("=NOT(\"a\")", kErrInvalidValue),
    });
}

TEST_F(LogicFunctions, Comparisons) {
    // EQ and GT compare texts without regard to case, so "abc" is not greater than "ABC", while
    // EXACT does regard case. EQ takes exactly two arguments: with one the formula ends early, and
    // three are too many.
    checkFunctionCases(fx, {
        num("=EQ(1, 1)", 1), num("=EQ(1, 2)", 0), num("=EQ(A2, 2)", 1), num("=EQ(\"\", \"\")", 1),
        num("=EXACT(\"a\", \"a\")", 1), num("=EXACT(2, 2)", 1),
        num("=GT(2, 1)", 1), num("=GT(1, 2)", 0), num("=GT(\"b\", \"A\")", 1), num("=GT(\"abc\", \"ABC\")", 0),
        num("=LT(\"a\", \"B\")", 1), num("=LT(2, 1)", 0), num("=LT(-1, 0)", 1), num("=IF(GT(B2, 3), 1, 2)", 1),
        err("=EQ(1)", kErrPrematureEnd), err("=EQ(1, 2, 3)", kErrInvalidParameterCount),
    });
}

TEST(LogicFunctionsLocale, DecimalCommaArguments) {
    // German settings use ';' between arguments and ',' for decimals, so CHOOSE(1,5;...) has the
    // index 1.5.
    SheetFixture fx(LocaleSettings::german());
    checkFunctionCases(fx, {
        txt("=CHOOSE(1,5;\"a\";\"b\")", "b"),  // 1,5 rounds to 2
        err("=CHOOSE(2,5;\"a\")", kErrInvalidValue, "Invalid index number \"2\" in CHOOSE"),
        num("=IFS(0;1;1;2)", 2),
    });
}

}  // namespace
}  // namespace tabulon
