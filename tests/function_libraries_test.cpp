/*
 * Tests the function libraries a grid can be given: the program's StandardLibraries bound through
 * a workbook, and a test library whose names overlap the built-in functions. Most cases go through
 * checkFunctionCases, which evaluates each formula in the fixture's scratch cell and compares the
 * value, error type and extra text. The binder tests show how a binder's contents decide which
 * library answers a name. The order libraries were added decides it, and an already parsed formula
 * follows the binder's current contents on Recalc. Destroying a library, binder or sheet drops the
 * links to it. The last test checks that edit hints come from the libraries before the built-in
 * table.
 */
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "formula/function_hints.h"
#include "formula/functions/libraries/math_libraries.h"
#include "function_cases.h"

namespace tabulon {
namespace {

using test::checkFunctionCases;
using test::err;
using test::num;
using test::SheetFixture;
using test::txt;

// Used for the expected values of the trigonometric, gamma and constant cases.
constexpr double kPi = std::numbers::pi;

// A sheet whose grid has the program's libraries, as the window and the converter give them.
struct LibrarySheet {
    // Declared before fx, so it is built first and destroyed last. The grid is therefore gone
    // before the libraries it points to.
    StandardLibraries libraries;
    SheetFixture fx;
    // Binds LibBinder1 and GridBinder1 through the workbook, so every formula the fixture
    // evaluates can reach the ESB, finance and conversion functions.
    LibrarySheet() { fx.workbook().SetLibraries(&libraries.LibBinder1, &libraries.GridBinder1); }
};

TEST(FunctionLibraries, MiscAndConversion) {
    LibrarySheet s;
    // A1 holds 1, A3 holds 4 and A4 holds "x", while A2 stays blank. HARMEAN(A1:A4) then uses only
    // 1 and 4: 2 / (1 + 0.25) = 1.6.
    s.fx.sheet().SetCellEx(1, 1, QStringLiteral("1"));
    s.fx.sheet().SetCellEx(1, 3, QStringLiteral("4"));
    s.fx.sheet().SetCellEx(1, 4, QStringLiteral("x"));
    // The cases expect different extra texts for the same zero: "Param 1" when it is the second
    // argument and empty when it is the first. GEOMEAN accepts all-negative values, (-2)(-8)
    // giving 4, but rejects mixed signs and zero.
    checkFunctionCases(s.fx, {
        num("=HARMEAN(1, 2, 4)", 12.0 / 7), num("=GEOMEAN(2, 8)", 4), num("=GEOMEAN(-2, -8)", 4),
        err("=HARMEAN(1, 0)", kErrDivisionByZero, "Param 1"), err("=HARMEAN(0, 1)", kErrDivisionByZero, ""),
        err("=GEOMEAN(-2, 8)", kErrInvalidValue), err("=GEOMEAN(0, 8)", kErrInvalidValue),
        num("=GEOMEAN(1E300, 1E300)", 1e300),  // the product is never formed, so it cannot overflow
        // Blank cells and texts of ranges are left out.
        num("=HARMEAN(A1:A4)", 2 / 1.25), err("=HARMEAN()", kErrInvalidParameterCount, "in HARMEAN operation"),
        err("=HARMEAN(\"a\")", kErrInvalidValue, "in HARMEAN, string value : \"a\""),
        num("=CELSTOFAHR(100)", 212), num("=FAHRTOCELS(212)", 100), num("=GALTOL(1)", 3.785411784),
        num("=LTOGAL(3.785411784)", 1), num("=INCHTOCM(1)", 2.54), num("=CMTOINCH(2.54)", 1),
        num("=LBTOKG(1)", 0.45359237), num("=KGTOLB(1)", 2.2046226218487757), num("=kgtolb(2)", 4.409245243697551),
        err("=KGTOLB(1, 2)", kErrInvalidParameterCount),
    });
}

// Periods are expected to be rounded: 11.6 gives the same PV as 12, and 0.4 fails on Param 2 as 0
// would. FV(0.1, 2, -100) is 100 × 1.1 + 100 = 210, or 231 with payments at the start. NPER at a
// rate of 0.00005 is expected to equal the rate-0 result, -1000 / 100 = -10. CUMINT(1000, 5, 2) is
// 1000 × 1.05² = 1102.5.
TEST(FunctionLibraries, Finance) {
    LibrarySheet s;
    // Values as LibreOffice computes the functions of the same meaning (PMT takes the principal
    // first here and is positive; DB is sum-of-years' digits, LibreOffice's SYD).
    checkFunctionCases(s.fx, {
        num("=PV(0.1, 12, -100)", 681.369182289643), num("=PV(0.1, 11.6, -100)", 681.369182289643),
        // At a rate of 0 the payments add up as they are.
        num("=PV(0, 12, -100)", 1200),
        err("=PV(-0.1, 12, -100)", kErrInvalidValue, "Param 1"), err("=PV(0.1, 0.4, -100)", kErrInvalidValue, "Param 2"),
        err("=PV(0.1, 12)", kErrInvalidParameterCount), err("=PV(0.1, 12, 1, 2)", kErrInvalidParameterCount),
        num("=PMT(1000, 0.1, 2)", 576.190476190476), err("=PMT(1000, 0, 2)", kErrInvalidValue, "Param 2"),
        err("=PMT(1000, 0.1, 0)", kErrInvalidValue, "Param 3"),
        num("=FV(0.1, 2, -100)", 210), num("=FV(0.1, 2, -100, 0, 1)", 231), num("=FV(0, 5, -100)", 500),
        num("=FV(0.1, 2, 0, -1000)", 1210), err("=FV(0.1, 2)", kErrInvalidParameterCount),
        num("=NPER(0.01, 100, 1000)", -9.57859403981317), num("=NPER(0.01, 100, 1000, 0.5, 1)", std::log((101 - 0.005) / 111.0) / std::log(1.01)),
        num("=NPER(0.00005, 100, 1000)", -10), err("=NPER(0.01, -100, 1000)", kErrInvalidValue, "Param 2"),
        err("=NPER(0.01, 100, 1000, 0)", kErrInvalidValue, "Param 4"),
        num("=RATE(12, -100, 1000)", 0.0292285407691583), num("=RATE(12, -100, 1000, 0, 1)", 0.035031530362283),
        num("=RATE(24, -50, 1000, -200)", 0.0253882687946285),
        err("=RATE(12, 100, 1000)", kErrInvalidValue, "Param 2"),
        // No rate settles it: the search gives up after its steps.
        err("=RATE(12, 0, 1000)", kErrInvalidValue),
        num("=CUMIPMT(0.09/12, 360, 125000, 13, 24, 0)", -11135.2321307508),
        num("=CUMPRINC(0.09/12, 360, 125000, 13, 24, 0)", -934.107123420898),
        num("=CUMIPMT(0.09/12, 360, 125000, 13, 24, 1)", -11052.3395838718),
        num("=CUMPRINC(0.09/12, 360, 125000, 13, 24, 1)", -927.153472378064),
        num("=CUMIPMT(0.09/12, 360, 125000, 1, 1, 1)", 0),
        num("=CUMIPMT(0.09/12, 360, 125000, 1, 12, 1)", -10201.3328844946),
        // The first payment made at the start is all principal.
        num("=CUMPRINC(0.09/12, 360, 125000, 1, 12, 1)", -1778.16017175526),
        num("=CUMPRINC(0.09/12, 360, 125000, 1, 1, 1) + CUMIPMT(0.09/12, 360, 125000, 1, 1, 1)",
            -125000 * 0.0075 / (1 - std::pow(1.0075, -360)) / 1.0075),
        err("=CUMIPMT(0.09/12, 360, 125000, 13, 361, 0)", kErrInvalidValue, "Param 5"),
        err("=CUMPRINC(0.09/12, 360, 125000, 13, 12, 0)", kErrInvalidValue, "Param 5"),
        err("=CUMIPMT(0.09/12, 360, 125000, 13, 24)", kErrInvalidParameterCount),
        num("=PDURATION(0.025, 2000, 2200)", 3.85986616262265), err("=PDURATION(0.025, 0, 2200)", kErrInvalidValue, "Param 2"),
        num("=TERM(100, 0.05, 2000)", std::log(2.0) / std::log(1.05)), err("=TERM(0, 0.05, 2000)", kErrDivisionByZero, "Param 1"),
        err("=TERM(-100, 0.05, 4000)", kErrInvalidValue),
        num("=SLN(10000, 1000, 5)", 1800), err("=SLN(10000, 1000, 0.4)", kErrInvalidValue, "Param 3"),
        num("=DB(10000, 1000, 5, 3)", 1800), num("=DB(10000, 1000, 5, 1)", 3000), num("=DB(10000, 1000, 5, 6)", 0),
        num("=DB(1000, 1000, 5, 1)", 0), err("=DB(10000, 1000, 5)", kErrInvalidParameterCount),
        num("=CUMINT(1000, 5, 2)", 1102.5), num("=CUMINT(1000, 5, 0)", 1000),
        // A huge number of periods is not stepped through one by one.
        num("=CUMINT(1, 0, 1E15)", 1), err("=CUMINT(1, 5, 1E15)", kErrOverflow),
    });
}

// Each constant is read as a bare name with no argument list. Its value is checked against the
// same quantity computed with the standard library.
TEST(FunctionLibraries, EsbConstants) {
    LibrarySheet s;
    const double e = std::numbers::e;
    checkFunctionCases(s.fx, {
        num("=SQRT2", std::sqrt(2.0)), num("=SQRT3", std::sqrt(3.0)), num("=SQRT5", std::sqrt(5.0)),
        num("=SQRT10", std::sqrt(10.0)), num("=SQRTPI", std::sqrt(kPi)), num("=CBRT2", std::cbrt(2.0)),
        num("=CBRT3", std::cbrt(3.0)), num("=CBRT10", std::cbrt(10.0)), num("=CBRT100", std::cbrt(100.0)),
        num("=CBRTPI", std::cbrt(kPi)), num("=INVSQRT2", 1 / std::sqrt(2.0)), num("=INVSQRT3", 1 / std::sqrt(3.0)),
        num("=INVSQRT5", 1 / std::sqrt(5.0)), num("=INVSQRTPI", 1 / std::sqrt(kPi)), num("=INVCBRTPI", 1 / std::cbrt(kPi)),
        num("=ESBE", e), num("=ESBE2", e * e), num("=ESBEPI", std::exp(kPi)), num("=ESBEPION2", std::exp(kPi / 2)),
        num("=ESBEPION4", std::exp(kPi / 4)), num("=LNPI", std::log(kPi)), num("=LOG10BASE2", std::log2(10.0)),
        num("=LOG2BASE10", std::log10(2.0)), num("=LOG3BASE10", std::log10(3.0)), num("=LOGPIBASE10", std::log10(kPi)),
        num("=LOGEBASE10", std::log10(e)), num("=ESBPI", kPi), num("=INVPI", 1 / kPi), num("=TWOPI", 2 * kPi),
        num("=THREEPI", 3 * kPi), num("=PITOE", std::pow(kPi, e)), num("=PION2", kPi / 2), num("=PION3", kPi / 3),
        num("=PION4", kPi / 4), num("=THREEPION2", 3 * kPi / 2), num("=FOURPION3", 4 * kPi / 3),
        num("=TWOTO63", std::ldexp(1.0, 63)), num("=ONERADIAN", 57.29577951308232), num("=ONEDEGREE", kPi / 180),
        num("=ONEMINUTE", kPi / (180 * 60)), num("=ONESECOND", kPi / (180 * 3600)),
        num("=ESBGAMMA", 0.5772156649015329), num("=LNRT2PI", 0.9189385332046727), num("=2*sqrt2", 2 * std::sqrt(2.0)),
        // A constant takes no arguments: what follows it ends the formula, as after E.
        num("=SQRT2()", std::sqrt(2.0)),
    });
}

// Up to three letters and digits name a cell, before any library is asked.
TEST(FunctionLibraries, ShortConstantNamesAreCellReferences) {
    // Columns are named as in other spreadsheets, so LN is column 12 × 26 + 14 = 326 and PI is 16
    // × 26 + 9 = 425. The grid needs at least 426 columns, and 430 covers both.
    LibrarySheet s;
    TAdvSpreadGrid& grid = s.fx.sheet();
    grid.SetColCount(430);
    // Row 2 of column LN, the cell the formula =LN2 names.
    grid.SetCellEx(grid.NameToCell(u"LN2").col, 2, QStringLiteral("7"));
    grid.SetCellEx(grid.NameToCell(u"PI2").col, 2, QStringLiteral("8"));
    // LN10 names row 10 of column LN, which is blank, so it reads 0 rather than the library's
    // natural log of 10.
    checkFunctionCases(s.fx, {num("=LN2", 7), num("=PI2", 8), num("=LN10", 0)});
}

// GCD accepts 4294967295 but rejects 4294967296, so its arguments are expected to fit 32 unsigned
// bits. ESBCOMB(171, 2) is expected to overflow even though the combination itself is 14535, since
// 171! does not fit a double.
TEST(FunctionLibraries, EsbFunctions) {
    LibrarySheet s;
    checkFunctionCases(s.fx, {
        num("=GCD(12, 18)", 6), num("=GCD(12.4, 18)", 6), num("=GCD(0, 5)", 5), num("=GCD(4294967295, 5)", 5),
        err("=GCD(-1, 5)", kErrInvalidValue, ""), err("=GCD(5, 4294967296)", kErrInvalidValue, "Param 1"),
        err("=GCD(12)", kErrInvalidParameterCount),
        num("=LCM(4, 6)", 12), num("=LCM(0, 6)", 0), num("=LCM(4294967295, 4294967294)", 4294967295.0 * 4294967294.0),
        num("=RELPRIME(8, 15)", 1), num("=RELPRIME(6, 9)", 0),
        num("=DISTANCE(0, 0, 3, 4)", 5), err("=DISTANCE(0, 0, 3)", kErrInvalidParameterCount),
        num("=EXTMOD(-7, 3)", 2), num("=EXTMOD(7, -3)", -2), num("=EXTMOD(7.5, 2)", 1.5), num("=EXTREM(-7, 3)", -1),
        num("=EXTREM(7, -3)", 1), err("=EXTMOD(1, 0)", kErrDivisionByZero, "Param 1"),
        num("=ESBFACT(0)", 1), num("=ESBFACT(5)", 120), num("=ESBFACT(170)", 7.257415615307994e306),
        err("=ESBFACT(171)", kErrOverflow), err("=ESBFACT(4294967295)", kErrOverflow), err("=ESBFACT(-1)", kErrInvalidValue),
        num("=ESBPERM(5, 2)", 20), num("=ESBCOMB(5, 2)", 10), num("=ESBCOMB(170, 2)", 14365), num("=ESBCOMB(5, 0)", 1),
        err("=ESBCOMB(171, 2)", kErrOverflow), err("=ESBPERM(2, 3)", kErrInvalidValue, "Param 1"),
        num("=ESBTAN(PI/4)", 1), num("=ESBCOT(PI/4)", 1), err("=ESBTAN(1E16)", kErrInvalidValue),
        err("=ESBCOT(0)", kErrDivisionByZero), num("=ESBARCTAN(1, -1)", 3 * kPi / 4), num("=ESBARCTAN(0, 0)", 0),
        num("=ESBARCSIN(1)", kPi / 2), num("=ESBARCCOS(-1)", kPi), err("=ESBARCCOS(2)", kErrInvalidValue),
        num("=GAMMA(5)", 24), num("=GAMMA(0.5)", std::sqrt(kPi)), num("=GAMMA(-0.5)", -2 * std::sqrt(kPi)),
        // The poles of the gamma function have no value; beyond 171.6 it overflows.
        err("=GAMMA(0)", kErrInvalidValue), err("=GAMMA(-2)", kErrInvalidValue), err("=GAMMA(200)", kErrOverflow),
        num("=INVGAMMA(5)", 1.0 / 24), num("=INVGAMMA(0)", 0), num("=INVGAMMA(-3)", 0), num("=INVGAMMA(200)", 0),
        num("=LNGAMMA(10)", 12.8018274800815), err("=LNGAMMA(0)", kErrInvalidValue),
        num("=BETA(2, 3)", 1.0 / 12), err("=BETA(2, 0)", kErrInvalidValue, "Param 1"),
        num("=INCOMPBETA(0.3, 2, 5)", 0.579825), num("=INCOMPBETA(0.5, 2, 2)", 0.5), num("=INCOMPBETA(0.2, 1, 1)", 0.2),
        num("=INCOMPBETA(0.9, 2, 5)", 1 - 6 * std::pow(0.1, 5) * 0.9 - std::pow(0.1, 6)),
        num("=INCOMPBETA(1, 2, 5)", 1), err("=INCOMPBETA(1.5, 2, 2)", kErrInvalidValue, ""),
        err("=INCOMPBETA(0.5, 0, 2)", kErrInvalidValue, "Param 1"),
    });
}

// A library of the test's own: names it shares with the built-in functions, and results that
// are not numbers.
class TestLibrary final : public TMathLib {
public:
    // The base for every result, so each library's answers can be told apart (100 against 200
    // below).
    explicit TestLibrary(double value) : value_(value) {}
    // SUM and ODD are also built-in names, which lets the tests see whether the library or the
    // built-in function answers.
    bool HandlesFunction(const QString& name) const override {
        return name == u"SUM" || name == u"ODD" || name == u"NOTANUMBER" || name == u"INFINITE" || name == u"OWNERROR";
    }
    // TRUE is also a built-in constant, which here gives value_ + 1 instead.
    bool HandlesConstant(const QString& name) const override { return name == u"TRUE"; }
    double GetConstant(const QString&) const override { return value_ + 1; }
    // Ordinary names give value_ plus the argument count, so SUM(1, 2) from the library at 100
    // gives 102. NaN and infinity are returned plainly, and the cases expect the grid to report
    // them as an invalid value and an overflow. OWNERROR sets error type 101, which the cases
    // expect with the extra text "No error".
    double CalcFunction(const QString& name, const TParamList& params, int& errParam, int& errType) const override {
        errParam = 0;
        errType = 0;
        if (name == u"NOTANUMBER") return std::numeric_limits<double>::quiet_NaN();
        if (name == u"INFINITE") return std::numeric_limits<double>::infinity();
        if (name == u"OWNERROR") {
            errType = 101;
            return 0;
        }
        return value_ + params.Count();
    }

private:
    double value_;
};

TEST(FunctionLibraries, BinderOrderShadowsBuiltins) {
    SheetFixture fx;
    auto first = std::make_unique<TestLibrary>(100);
    TestLibrary second(200);
    TLibBinder binder;
    // Added first, so it answers before second for every shared name.
    binder.Add(first.get());
    binder.Add(&second);
    // No grid binder is given; only the function library binder is set.
    fx.workbook().SetLibraries(&binder, nullptr);
    checkFunctionCases(fx, {
        num("=SUM(1, 2)", 102), num("=TRUE", 101), num("=ODD(1)", 101),
        err("=NOTANUMBER(1)", kErrInvalidValue), err("=INFINITE(1)", kErrOverflow), err("=OWNERROR(1)", 101, "No error"),
        // A function name without its argument list.
        err("=ODD", kErrNoOpeningParenthesis),
    });
    // A formula parsed while the first library was listed follows the list as it is now.
    TAdvSpreadGrid& grid = fx.sheet();
    // Parsed while first is listed, so the library at 100 answers: 100 + 2 = 102.
    grid.SetCellEx(2, 2, QStringLiteral("=SUM(1, 2)"));
    EXPECT_EQ(grid.GetCellValue(2, 2).toDouble(), 102);
    // Destroying the library takes it out of the binder, leaving only second.
    first.reset();
    ASSERT_EQ(binder.Count(), 1);
    grid.Recalc();
    // The same parsed formula now reaches second: 200 + 2 = 202.
    EXPECT_EQ(grid.GetCellValue(2, 2).toDouble(), 202);
    binder.Clear();
    grid.Recalc();
    // With the binder empty, the built-in SUM answers: 1 + 2 = 3.
    EXPECT_EQ(grid.GetCellValue(2, 2).toDouble(), 3);
    // The built-in TRUE is 1, and ODD with one argument is then an unknown name, reported as an
    // invalid qualifier.
    checkFunctionCases(fx, {num("=SUM(1, 2)", 3), num("=TRUE", 1), err("=ODD(1)", kErrInvalidQualifier, "\"ODD\"")});
}

TEST(FunctionLibraries, ADestroyedBinderLeavesItsGrids) {
    SheetFixture fx;
    TestLibrary library(10);
    auto binder = std::make_unique<TLibBinder>();
    binder->Add(&library);
    fx.workbook().SetLibraries(binder.get(), nullptr);
    checkFunctionCases(fx, {num("=SUM(1)", 11)});
    // Destroying the binder clears it from the workbook and the sheet, as the next two checks
    // show. The built-in SUM then answers again, giving 1.
    binder.reset();
    EXPECT_EQ(fx.sheet().LibBinder(), nullptr);
    EXPECT_EQ(fx.workbook().LibBinder(), nullptr);
    checkFunctionCases(fx, {num("=SUM(1)", 1)});
}

TEST(FunctionLibraries, GridBinderFindsGridsByNameAndForgetsDestroyedOnes) {
    SheetFixture fx;
    TGridBinder binder;
    TAdvSpreadGrid* other = fx.addSheet(QStringLiteral("Other"));
    binder.Add(&fx.sheet(), QStringLiteral("Main"));
    binder.Add(other, QStringLiteral("Second"));
    // Names are found regardless of case: "main" finds "Main" and "SECOND" finds "Second".
    EXPECT_EQ(binder.GetGridByName(QStringLiteral("main")), &fx.sheet());
    EXPECT_EQ(binder.GetGridByName(QStringLiteral("SECOND")), other);
    EXPECT_EQ(binder.GetGridByName(QStringLiteral("Third")), nullptr);
    // Removing the sheet also removes its entry from the binder.
    ASSERT_TRUE(fx.workbook().RemoveSheet(fx.workbook().IndexOf(other)));
    ASSERT_EQ(binder.Count(), 1);
    EXPECT_EQ(binder.GetGridByName(QStringLiteral("Second")), nullptr);
}

// The program's second binder, with the string library, is given to no grid.
TEST(FunctionLibraries, StringLibraryOnlyWhereBound) {
    LibrarySheet s;
    // The string library is not reached through LibBinder1, so REVERSE is an unknown name.
    checkFunctionCases(s.fx, {err("=REVERSE(\"abc\")", kErrInvalidQualifier, "\"REVERSE\"")});
    // Replaces the function binder with LibBinder2 and no grid binder.
    s.fx.workbook().SetLibraries(&s.libraries.LibBinder2, nullptr);
    s.fx.sheet().SetCellEx(1, 1, QStringLiteral("xy"));
    // A1 holds "xy" and A2 is blank, so REVERSE(A1:A2) gives "yx". REVERSE("21") gives the text
    // "12", which the + turns into 13.
    checkFunctionCases(s.fx, {
        txt("=REVERSE(\"abc\")", "cba"), txt("=CAPITALIZE(\"hello world\")", "Hello world"),
        txt("=REVERSE(A1:A2)", "yx"), num("=REVERSE(\"21\")+1", 13), txt("=REVERSE(\"\")", ""),
        err("=REVERSE()", kErrInvalidParameterCount, "in REVERSE"),
    });
}

TEST(FunctionLibraries, HintsAskTheLibrariesFirst) {
    StandardLibraries libraries;
    const TLibBinder* binder = &libraries.LibBinder1;
    // The first 20 characters run exactly to the end of "<HR>", so only the signature is compared
    // and the description after it is not. The bold marks the argument at the given index, here 0.
    EXPECT_EQ(FunctionEditHint(binder, u"GCD", 0).left(20), QStringLiteral("GCD(<b>x</b>, y)<HR>"));
    EXPECT_EQ(FunctionEditHint(binder, u"LCM", 1).left(20), QStringLiteral("LCM(x, <b>y</b>)<HR>"));
    EXPECT_TRUE(FunctionEditHint(binder, u"RELPRIME", 0).startsWith(QStringLiteral("RELPRIME(<b>x</b>, y)")));
    // LCM has two arguments, so index 2 has no hint.
    EXPECT_TRUE(FunctionEditHint(binder, u"LCM", 2).isEmpty());
    // A library without a hint for the argument leaves it to the table.
    EXPECT_EQ(FunctionEditHint(binder, u"GCD", 2), FunctionEditHint(nullptr, u"GCD", 2));
    // Without the libraries the table's own hint for GCD shows.
    EXPECT_NE(FunctionEditHint(nullptr, u"GCD", 0), FunctionEditHint(binder, u"GCD", 0));
    // The ESB library gives hints for GCD, LCM and RELPRIME only.
    EXPECT_TRUE(FunctionEditHint(binder, u"GAMMA", 0).isEmpty());
    // The argument index is 3 but the hint is still given, with the whole parameter list in bold,
    // because HARMEAN takes any number of arguments.
    EXPECT_EQ(FunctionEditHint(binder, u"HARMEAN", 3),
              QStringLiteral("HarMean(<b>Param1,..ParamN</b>)<HR>Calculates the harmonic mean of parameters"));
    EXPECT_TRUE(FunctionEditHint(binder, u"PV", 0).startsWith(QStringLiteral("PV(<b>rate</b>, periods, payment)")));
    for (const char* name : {"CUMINT", "PV", "PMT", "FV", "NPER", "RATE", "CUMIPMT", "CUMPRINC", "PDURATION", "TERM",
                             "SLN", "DB", "CELSTOFAHR", "FAHRTOCELS", "GALTOL", "LTOGAL", "INCHTOCM", "CMTOINCH",
                             "LBTOKG", "KGTOLB", "GEOMEAN"}) {
        // Each of these functions must have a hint for its first argument.
        EXPECT_FALSE(FunctionEditHint(binder, QString::fromLatin1(name), 0).isEmpty()) << name;
    }
}

}  // namespace
}  // namespace tabulon
