/*
 * Checks the built-in math functions by evaluating formula texts on a fresh SheetFixture.
 * checkFunctionCases compares each outcome with the case built by num, txt or err: an expected
 * number, an expected text, or an error kind with an optional message text. Tests that need cells
 * fill the sheet first with SetCellEx, which takes the column before the row, so (1, 3) is A3. The
 * random-number test seeds the workbook before evaluating, and it reads the function table to
 * check that RAND and RANDBETWEEN are volatile.
 */
#include <cmath>
#include <numbers>
#include <set>

#include <gtest/gtest.h>

#include "formula/functions/function_table.h"
#include "function_cases.h"

namespace tabulon {
namespace {

using test::checkFunctionCases;
using test::err;
using test::num;
using test::SheetFixture;
using test::txt;

constexpr double kPi = std::numbers::pi;

// PI and E work without parentheses. FACT drops the fraction of its argument, so 4.4 gives 4! =
// 24. ROUND sends ties to the even neighbour: 2.5 gives 2 and 3.5 gives 4. MOD truncates both
// operands, so 7.9 mod 2.5 is 7 mod 2 = 1, and a divisor of 0.5 becomes 0, a division by zero.
TEST(MathFunctions, ConstantsAndDocumentedEdgeCases) {
    SheetFixture fx;
    checkFunctionCases(fx, {
        num("=PI()", kPi), num("=PI", kPi), num("=TRUE+TRUE", 2), num("=TRUE()+1", 1), num("=E", std::exp(1.0)),
        num("=LOG(100)", 2), num("=LOG(8, 2)", 3),
        err("=LOG(0)", kErrInvalidValue, "Param 1 must be greater than 0"),
        num("=ROUND(2.5)", 2), num("=ROUND(3.5)", 4), num("=ROUND(-2.5)", -2),
        num("=MOD(7.9, 2.5)", 1), err("=MOD(5, 0.5)", kErrDivisionByZero),
        num("=FACT(0)", 1), num("=FACT(4.4)", 24),
    });
}

// FACT maps negatives to 1, and 170 is the largest argument whose factorial stays finite. A second
// argument to a one-number function is reported as a missing closing parenthesis, while no
// argument at all is a count error.
TEST(MathFunctions, OneNumber) {
    SheetFixture fx;
    checkFunctionCases(fx, {
        num("=SIN(PI/2)", 1), num("=COS(0)", 1), num("=TAN(PI/4)", 1), num("=COT(PI/4)", 1), num("=SEC(0)", 1),
        num("=CSC(PI/2)", 1), num("=ASIN(1)", kPi / 2), num("=ACOS(1)", 0), num("=ATAN(1)", kPi / 4),
        num("=ACOT(1)", kPi / 4), num("=ACOT(0)", kPi / 2), num("=SINH(1)", std::sinh(1.0)), num("=COSH(0)", 1),
        num("=TANH(1)", std::tanh(1.0)), num("=COTH(1)", 1 / std::tanh(1.0)), num("=SECH(1)", 1 / std::cosh(1.0)),
        num("=CSCH(1)", 1 / std::sinh(1.0)),
        num("=DEGREES(PI)", 180), num("=RADIANS(90)", kPi / 2), num("=EXP(1)", std::exp(1.0)), num("=LN(EXP(2))", 2),
        num("=SQR(-3)", 9), num("=SQRT(16)", 4), num("=CUBE(-2)", -8), num("=ABS(-2.5)", 2.5), num("=CHS(3)", -3),
        num("=CHS(-3)", 3), num("=SIGN(-0.1)", -1), num("=SIGN(0)", 0), num("=SIGN(7)", 1), num("=INT(-2.5)", -3),
        num("=INT(2.9)", 2), num("=TRUNC(-2.5)", -2), num("=TRUNC(2.9)", 2), num("=FRAC(3.25)", 0.25),
        num("=FRAC(-2.75)", -0.75), num("=FACT(5)", 120), num("=FACT(-3)", 1), num("=FACT(2.5)", 2),
        num("=FACT(170)", 7.257415615307994e306), num("=SIN(1)+COS(1)", std::sin(1.0) + std::cos(1.0)),
        // Reciprocals of zero are divisions by zero.
        err("=COT(0)", kErrDivisionByZero), err("=CSC(0)", kErrDivisionByZero), err("=COTH(0)", kErrDivisionByZero),
        err("=CSCH(0)", kErrDivisionByZero),
        // Results that are not finite are errors, never values.
        err("=SQRT(-1)", kErrInvalidValue), err("=ASIN(2)", kErrInvalidValue), err("=ACOS(-1.5)", kErrInvalidValue),
        err("=LN(0)", kErrInvalidValue, "Param must be greater than 0"), err("=LN(-1)", kErrInvalidValue),
        err("=EXP(1000)", kErrOverflow), err("=SINH(1000)", kErrOverflow), err("=CUBE(1E200)", kErrOverflow),
        err("=SQR(1E200)", kErrOverflow), err("=FACT(171)", kErrOverflow), err("=FACT(200)", kErrOverflow),
        err("=FACT(1E300)", kErrOverflow),
        // Argument errors of the one-number shape.
        err("=SIN()", kErrInvalidParameterCount, "in SIN"), err("=SQR(\"a\")", kErrInvalidValue, "Param must be a number"),
        err("=ABS(1,2)", kErrNoClosingParenthesis, "in ABS"),
    });
}

TEST(MathFunctions, PowerModDivLog) {
    SheetFixture fx;
    checkFunctionCases(fx, {
        num("=POWER(2, 10)", 1024), num("=POWER(-8, 1/3)", -2), num("=POWER(-2, 2)", 4), num("=POWER(-2, 3)", -8),
        num("=POWER(-4, 0.5)", -2), num("=POWER(0, 0)", 1), num("=POWER(0, 5)", 0), num("=POWER(2, -1)", 0.5),
        err("=POWER(10, 400)", kErrOverflow), err("=POWER(2)", kErrPrematureEnd, "in POWER"),
        err("=POWER(1, 2, 3)", kErrInvalidParameterCount, "in POWER"),
        err("=POWER(\"a\", 2)", kErrInvalidValue, "First param must be a number"),
        err("=POWER(2, \"b\")", kErrInvalidValue, "Second param must be a number"),
        num("=MOD(-7, 3)", -1), num("=MOD(7, -3)", 1), num("=MOD(7.9, 2.9)", 1), num("=MOD(1E15, 7)", std::fmod(1e15, 7)),
        num("=DIV(7.9, 2.5)", 3), num("=DIV(-7, 2)", -3), num("=DIV(1E15, 1)", 1e15),
        err("=DIV(1, 0.4)", kErrDivisionByZero), err("=MOD(1, 0)", kErrDivisionByZero),
        num("=LOG(1000)", 3), num("=LOG(1E-3)", -3), num("=LOG(1024, 2)", 10), num("=LOG(81, 3)", 4),
        num("=LOG(100,)", 2), num("=LOG(1)", 0),
        err("=LOG(-1)", kErrInvalidValue, "Param 1 must be greater than 0"),
        err("=LOG(10, 0)", kErrInvalidValue, "Param 2 must be greater than 0"),
        err("=LOG(10, -2)", kErrInvalidValue, "Param 2 must be greater than 0"),
        err("=LOG(8, 1)", kErrInvalidValue), err("=LOG(1, 1)", kErrInvalidValue),
        err("=LOG(1, 2, 3)", kErrInvalidParameterCount),
    });
}

// The digit count counts tens when negative. ROUND(150, -2) is 1.5 hundreds, a tie that goes to
// the even 2, giving 200, and 250 also gives 200. A fractional count is truncated, so 0.4 acts as
// 0. A count of 400 leaves the value unchanged. A count of -400 gives 0 for ROUND and ROUNDDOWN
// but overflows for ROUNDUP. MROUND rounds the quotient the same way: 25 / 10 = 2.5 gives 2, hence
// 20.
TEST(MathFunctions, Rounding) {
    SheetFixture fx;
    checkFunctionCases(fx, {
        // Ties go to the even neighbour, also at decimals and at tens.
        num("=ROUND(120, -2)", 100), num("=ROUND(150, -2)", 200), num("=ROUND(250, -2)", 200), num("=ROUND(5, -1)", 0),
        num("=ROUND(15, -1)", 20), num("=ROUND(0.125, 2)", 0.12), num("=ROUND(2.675, 2)", 2.68),
        num("=ROUND(1.005, 2)", 1), num("=ROUND(-1.5)", -2), num("=ROUND(3.14159, 3)", 3.142), num("=ROUND(2.5, 0.4)", 2),
        num("=ROUND(1E300, 2)", 1e300), num("=ROUND(123.456, 400)", 123.456), num("=ROUND(123.456, -400)", 0),
        num("=ROUND(-0.4)", 0),
        // ROUNDUP and ROUNDDOWN: away from and towards zero; no 32-bit limit on the way.
        num("=ROUNDUP(3.001, 0)", 4), num("=ROUNDUP(120, -2)", 200), num("=ROUNDUP(-3.001)", -4),
        num("=ROUNDUP(3.2, 0)", 4), num("=ROUNDUP(1.1, 1)", 1.1), num("=ROUNDUP(0.1+0.2, 1)", 0.3),
        num("=ROUNDUP(2147483648.5)", 2147483649.0), num("=ROUNDUP(3000000000.25, 1)", 3000000000.3),
        num("=ROUNDUP(1E20, 2)", 1e20), num("=ROUNDUP(-5000000000.1)", -5000000001.0),
        num("=ROUNDDOWN(2.3, 1)", 2.3), num("=ROUNDDOWN(-2.39, 1)", -2.3), num("=ROUNDDOWN(1234, -2)", 1200),
        num("=ROUNDDOWN(-5000000000.7)", -5000000000.0), num("=ROUNDDOWN(9E15, -3)", 9e15),
        num("=ROUNDDOWN(1E300, -2)", 1e300), num("=ROUNDDOWN(5, -400)", 0),
        err("=ROUNDUP(5, -400)", kErrOverflow), err("=ROUND()", kErrPrematureEnd),
        err("=ROUND(1, 2, 3)", kErrInvalidParameterCount),
        // MROUND: the nearest multiple; a negative multiple still finds the nearest one.
        num("=MROUND(23, 5)", 25), num("=MROUND(-27, 10)", -30), num("=MROUND(7.3)", 7), num("=MROUND(25, 10)", 20),
        num("=MROUND(0.15, 0.1)", 0.2), num("=MROUND(5, -2)", 4), num("=MROUND(-27, -10)", -30),
        err("=MROUND(1, 0)", kErrInvalidValue, "in MROUND, param 2 cannot be 0"),
    });
}

TEST(MathFunctions, CeilingAndFloor) {
    SheetFixture fx;
    checkFunctionCases(fx, {
        num("=CEILING(2.5, 1)", 3), num("=CEILING(-2.5, -2)", -4), num("=CEILING(1.1, 0.1)", 1.1),
        num("=CEILING(6, 3)", 6), num("=CEILING(0, -1)", 0), num("=CEILING(4.42, 0.05)", 4.45),
        err("=CEILING(2.5, -1)", kErrInvalidValue), err("=CEILING(-2.5, 1)", kErrInvalidValue),
        err("=CEILING(2, 0)", kErrInvalidValue), err("=CEILING(2)", kErrPrematureEnd),
        num("=FLOOR(2.5, 1)", 2), num("=FLOOR(-2.5, -2)", -2), num("=FLOOR(7, 2)", 6), num("=FLOOR(2.3, 0.1)", 2.3),
        err("=FLOOR(-2.5, 2)", kErrInvalidValue), err("=FLOOR(1, 0)", kErrInvalidValue),
        num("=CEILING.PRECISE(-4.1, 1)", -4), num("=CEILING.PRECISE(4.1)", 5), num("=CEILING.PRECISE(4.1, -2)", 6),
        num("=FLOOR.PRECISE(-3.2, 1)", -4), num("=FLOOR.PRECISE(3.2)", 3), num("=FLOOR.PRECISE(3.2, -2)", 2),
        err("=CEILING.PRECISE(4.1, 0)", kErrInvalidValue, "in CEILING.PRECISE - param 2 cannot be 0"),
        err("=FLOOR.PRECISE(4.1, 0)", kErrInvalidValue, "in FLOOR.PRECISE - param 2 cannot be 0"),
        num("=CEILING.MATH(-5.5)", -5), num("=CEILING.MATH(-5.5, 2, 1)", -6), num("=CEILING.MATH(5.5, 2, 1)", 6),
        num("=CEILING.MATH(5.5, -2)", 6), num("=CEILING.MATH(-5.5,,1)", -6),
        num("=FLOOR.MATH(-5.5)", -6), num("=FLOOR.MATH(-5.5, 2, 1)", -4), num("=FLOOR.MATH(5.5, 2)", 4),
        num("=FLOOR.MATH(5.5, 2, 1)", 4),
        err("=CEILING.MATH(1, 0)", kErrInvalidValue, "in CEILING.MATH - param 2 cannot be 0"),
        err("=FLOOR.MATH(1, 0)", kErrInvalidValue, "in FLOOR.MATH - param 2 cannot be 0"),
        err("=FLOOR.MATH(1, 1, 1, 1)", kErrInvalidParameterCount),
    });
}

TEST(MathFunctions, DollarFractions) {
    SheetFixture fx;
    checkFunctionCases(fx, {
        num("=DOLLARDE(3.02, 16)", 3.125), num("=DOLLARFR(1.0625, 16)", 1.01), num("=DOLLARFR(3.125, 16)", 3.02),
        num("=DOLLARDE(DOLLARFR(7.5, 8), 8)", 7.5), num("=DOLLARDE(-3.02, 16)", -3.125),
        err("=DOLLARDE(1.5)", kErrInvalidParameterCount), err("=DOLLARDE(1, 2, 3)", kErrInvalidParameterCount),
        err("=DOLLARFR(1.5)", kErrInvalidParameterCount), err("=DOLLARDE(1.5, 0)", kErrInvalidValue),
        err("=DOLLARFR(1.5, -4)", kErrInvalidValue),
    });
}

// A range takes the place of both operands only when it holds exactly two cells. B1:B2 yields 5
// and the blank's 0, C1:C2 yields 0 and 3, and four cells or three cells are a count error.
// Operands are truncated, so 12.9 AND 10.2 is 8, and a negative shift reverses the direction.
// DECTOBIN writes its bits as decimal digits, so 5 becomes 101, and BINTODEC rejects any digit
// other than 0 or 1.
TEST(MathFunctions, BitsAndBinaryDigits) {
    SheetFixture fx;
    // These calls set A1 = 12, A2 = 10, B1 = 5 and C2 = 3.
    fx.sheet().SetCellEx(1, 1, QStringLiteral("12"));
    fx.sheet().SetCellEx(1, 2, QStringLiteral("10"));
    fx.sheet().SetCellEx(2, 1, QStringLiteral("5"));  // B2 and C1 are blank
    fx.sheet().SetCellEx(3, 2, QStringLiteral("3"));
    checkFunctionCases(fx, {
        // A blank cell of a range counts 0 in its place.
        num("=BITLSHIFT(B1:B2)", 5), num("=BITLSHIFT(C1:C2)", 0), num("=BITOR(C1:C2)", 3), num("=BITXOR(B1:B2)", 5),
        err("=BITAND(B1:C2)", kErrInvalidParameterCount), err("=BITAND(C1:C3)", kErrInvalidParameterCount),
        num("=BITAND(12, 10)", 8), num("=BITOR(12, 10)", 14), num("=BITXOR(12, 10)", 6), num("=BITAND(A1:A2)", 8),
        num("=BITAND(12.9, 10.2)", 8), num("=BITAND(5, -1)", 5), num("=BITOR(2^52, 1)", 4503599627370497.0),
        num("=BITLSHIFT(3, 2)", 12), num("=BITRSHIFT(13, 2)", 3), num("=BITLSHIFT(0, 5)", 0),
        num("=BITLSHIFT(4, -1)", 2), num("=BITRSHIFT(4, -1)", 8), num("=BITLSHIFT(1, 70)", std::ldexp(1.0, 70)),
        num("=BITRSHIFT(1, 70)", 0),
        err("=BITAND(-1, 3)", kErrInvalidValue), err("=BITLSHIFT(-1, 3)", kErrInvalidValue),
        err("=BITAND(1)", kErrInvalidParameterCount), err("=BITOR(1, 2, 3)", kErrInvalidParameterCount),
        err("=BITAND()", kErrInvalidParameterCount, "in BITAND operation"),
        // Operands beyond 64 bits, and shifts past every double, are clean errors.
        err("=BITAND(1E19, 1)", kErrOverflow), err("=BITXOR(1, -1E300)", kErrOverflow),
        err("=BITLSHIFT(1, 1E300)", kErrOverflow), err("=BITRSHIFT(5, 1E300)", kErrOverflow), err("=BITLSHIFT(1, 2000)", kErrOverflow),
        num("=DECTOBIN(5)", 101), num("=DECTOBIN(5.9)", 101), num("=DECTOBIN(0)", 0), num("=DECTOBIN(-5)", -101),
        num("=DECTOBIN(1023)", 1111111111), num("=DECTOBIN(2^60)", 1e60),
        err("=DECTOBIN(1E300)", kErrOverflow), err("=DECTOBIN(-1E300)", kErrOverflow),
        num("=BINTODEC(101)", 5), num("=BINTODEC(-101)", -5), num("=BINTODEC(0)", 0), num("=BINTODEC(1111111111)", 1023),
        num("=BINTODEC(DECTOBIN(77))", 77),
        err("=BINTODEC(102)", kErrInvalidValue), err("=BINTODEC(1E300)", kErrInvalidValue),
    });
}

// ROMAN truncates, so 4.5 gives IV. It returns the empty text for 0 and accepts only 0 to 3999.
// ARABIC ignores case, reads a leading minus and gives 0 for the empty text.
TEST(MathFunctions, RomanNumerals) {
    SheetFixture fx;
    checkFunctionCases(fx, {
        txt("=ROMAN(1999)", "MCMXCIX"), txt("=ROMAN(3999)", "MMMCMXCIX"), txt("=ROMAN(4.5)", "IV"), txt("=ROMAN(14)", "XIV"),
        txt("=ROMAN(0)", ""), err("=ROMAN(4000)", kErrInvalidValue), err("=ROMAN(-1)", kErrInvalidValue),
        err("=ROMAN(1E300)", kErrInvalidValue),
        num("=ARABIC(\"MCMXCIX\")", 1999), num("=ARABIC(\"mcmxcix\")", 1999), num("=ARABIC(\"\")", 0),
        num("=ARABIC(\"-XIV\")", -14), num("=ARABIC(ROMAN(2024))", 2024),
        err("=ARABIC(\"ABC\")", kErrInvalidValue), err("=ARABIC(5)", kErrInvalidValue),
    });
}

// A1 = 2, A3 = x and A4 = 5. Ranges skip the blank and the text, so SUM gives 7 and PRODUCT gives
// 2 × 5 = 10. A text given directly as an argument is an error instead.
TEST(MathFunctions, SumAndProductOverRanges) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    g.SetCellEx(1, 1, QStringLiteral("2"));
    g.SetCellEx(1, 3, QStringLiteral("x"));
    g.SetCellEx(1, 4, QStringLiteral("5"));
    checkFunctionCases(fx, {
        num("=PRODUCT(2, 3, 4)", 24), num("=SUM(A1:A4)", 7),
        num("=PRODUCT(A1:A4)", 10),  // the blank and the text are no factors
        num("=PRODUCT(A1:A4, 0.5)", 5),
        err("=PRODUCT()", kErrInvalidParameterCount, "in PRODUCT operation"), err("=PRODUCT(1E200, 1E200)", kErrOverflow),
        err("=PRODUCT(2, \"x\")", kErrInvalidValue, "in PRODUCT, string value : \"x\""),
    });
}

// RAND(n) draws whole numbers from 0 to n - 1. RANDBETWEEN accepts its bounds in either order and
// includes both ends.
TEST(MathFunctions, RandomNumbersStayInTheirRange) {
    SheetFixture fx;
    // A fixed seed makes the 400 draws repeatable, so the counts of distinct values below cannot
    // vary from run to run.
    fx.workbook().SetRandomSeed(42);
    std::set<double> rands, betweens;
    for (int i = 0; i < 400; ++i) {
        const double r = fx.eval(QStringLiteral("=RAND(10)")).value.toDouble();
        ASSERT_TRUE(r >= 0 && r < 10 && r == std::floor(r)) << r;
        rands.insert(r);
        const double b = fx.eval(QStringLiteral("=RANDBETWEEN(5, 1)")).value.toDouble();
        ASSERT_TRUE(b >= 1 && b <= 5 && b == std::floor(b)) << b;
        betweens.insert(b);
    }
    EXPECT_EQ(rands.size(), 10u);  // every value can come up
    EXPECT_EQ(betweens.size(), 5u);
    // A bound of 0, a negative bound or a bound below 1 gives 0. Bounds of 2.4 and 1.6 are
    // reported as equal.
    checkFunctionCases(fx, {
        num("=RAND(0)", 0), num("=RAND(-5)", 0), num("=RAND(0.4)", 0),
        err("=RANDBETWEEN(2.4, 1.6)", kErrInvalidValue, "bottom and top cannot be equal"),
        err("=RAND()", kErrInvalidParameterCount), err("=RANDBETWEEN(1)", kErrPrematureEnd),
    });
    // Bounds this far apart must still give a finite value within them.
    const double huge = fx.eval(QStringLiteral("=RANDBETWEEN(-1E300, 1E300)")).value.toDouble();
    EXPECT_TRUE(std::isfinite(huge) && std::fabs(huge) <= 1e300);
    // The same seed gives the same numbers.
    fx.workbook().SetRandomSeed(7);
    const double first = fx.eval(QStringLiteral("=RAND(1000000)")).value.toDouble();
    // Reseeding with the same value restarts the sequence, so the next draw repeats the first one.
    fx.workbook().SetRandomSeed(7);
    EXPECT_EQ(fx.eval(QStringLiteral("=RAND(1000000)")).value.toDouble(), first);
    // Recalculation re-evaluates them every time.
    for (const char* name : {"RAND", "RANDBETWEEN"}) {
        const FunctionDef* def = FindBuiltinFunction(QString::fromLatin1(name));
        // ASSERT_NE ends the test before def is dereferenced if the lookup gives null.
        ASSERT_NE(def, nullptr);
        EXPECT_TRUE(def->isVolatile) << name;
    }
}

}  // namespace
}  // namespace tabulon
