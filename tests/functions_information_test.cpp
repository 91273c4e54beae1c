/*
 * Checks the information functions, the sparse cell colours and named palette that CELLCOLOR
 * reads, and the catalogue of built-in names. Before each test, the InformationFunctions fixture
 * fills column B and names C4 "Total". Cases then compare formulas evaluated in the scratch cell
 * with expected numbers, texts or errors. Some tests edit cells or colours and call Recalc to show
 * that dependent formulas follow. Others work on the colour store, the palette or the catalogue
 * directly.
 */
#include <gtest/gtest.h>

#include "formula/functions/function_table.h"
#include "function_cases.h"
#include "platform/color_palette.h"

namespace tabulon {
namespace {

using test::checkFunctionCases;
using test::err;
using test::num;
using test::SheetFixture;
using test::txt;

// B1 = 0, B2 blank, B3 = "abc", B4 = ="" (an empty text result), B5 = =1+1, B6 = "1,5" (a text here).
class InformationFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        TAdvSpreadGrid& g = fx.sheet();
        // SetCellEx takes column then row, so (2, 1) is B1.
        g.SetCellEx(2, 1, QStringLiteral("0"));
        g.SetCellEx(2, 3, QStringLiteral("abc"));
        g.SetCellEx(2, 4, QStringLiteral("=\"\""));
        g.SetCellEx(2, 5, QStringLiteral("=1+1"));
        // GridRect{3, 4, 3, 4} names the single cell C4, which ROW(Total) and COLUMN(Total) read
        // back as 4 and 3.
        g.CellNameArr.push_back(CellName{QStringLiteral("Total"), GridRect{3, 4, 3, 4}});
    }
    SheetFixture fx;
};

TEST_F(InformationFunctions, ValuesReadAsText) {
    // Zero reads as the empty text, so it is no number but is text and blank. An empty text result
    // such as B4, or a literal "", is text but not blank. A text that reads as a number counts as
    // one: "12" does, but "1,5" does not with this locale's decimal point. Likewise "7" is not
    // text.
    checkFunctionCases(fx, {
        // The number 0, a cell holding 0 and an empty cell read as the empty text.
        num("=ISNUMBER(0)", 0), num("=ISNUMBER(B1)", 0), num("=ISNUMBER(B2)", 0), num("=ISNUMBER(\"12\")", 1),
        num("=ISNUMBER(12)", 1), num("=ISNUMBER(-0.5)", 1), num("=ISNUMBER(1E20)", 1), num("=ISNUMBER(B3)", 0),
        num("=ISNUMBER(\"\")", 0), num("=ISNUMBER(B5)", 1), num("=ISNUMBER(\"1,5\")", 0),
        num("=ISTEXT(\"abc\")", 1), num("=ISTEXT(B3)", 1), num("=ISTEXT(12)", 0), num("=ISTEXT(\"\")", 1),
        num("=ISTEXT(0)", 1), num("=ISTEXT(B2)", 1), num("=ISTEXT(\"7\")", 0),
        num("=ISBLANK(B2)", 1), num("=ISBLANK(B1)", 1), num("=ISBLANK(0)", 1), num("=ISBLANK(\"\")", 0),
        num("=ISBLANK(B4)", 0), num("=ISBLANK(\"a\")", 0), num("=ISBLANK(5)", 0),
        err("=ISBLANK()", kErrPrematureEnd), err("=ISTEXT(1, 2)", kErrInvalidParameterCount),
    });
}

TEST_F(InformationFunctions, NumbersAndTexts) {
    fx.workbook().FileName = QStringLiteral("C:\\Data\\book.xls");
    // ISLOGICAL accepts only exactly 1 and 0. ISEVEN drops the fraction toward zero: -3.9 becomes
    // -3, which is odd, and 2.9 becomes 2, which is even. N gives 0 for both a number and a text,
    // so N("a note")+3 is 3. BOOLTEXT gives TRUE for any nonzero number. FILENAME works without
    // parentheses, and 16 is the length of C:\Data\book.xls.
    checkFunctionCases(fx, {
        num("=ISLOGICAL(1)", 1), num("=ISLOGICAL(0)", 1), num("=ISLOGICAL(2)", 0), num("=ISLOGICAL(0.5)", 0),
        num("=ISEVEN(4)", 1), num("=ISEVEN(5)", 0), num("=ISEVEN(-3.9)", 0), num("=ISEVEN(2.9)", 1),
        num("=ISEVEN(-4)", 1), num("=ISEVEN(1E300)", 1),
        num("=N(5)", 0), num("=N(\"a note\")+3", 3), txt("=T(\"abc\")", "abc"), txt("=T(5)", ""), txt("=T(B3)", "abc"),
        txt("=T(B2)", ""),
        txt("=BOOLTEXT(1)", "TRUE"), txt("=BOOLTEXT(0)", "FALSE"), txt("=BOOLTEXT(-2)", "TRUE"),
        err("=BOOLTEXT(\"a\")", kErrInvalidValue),
        txt("=FILENAME", "C:\\Data\\book.xls"), txt("=FILENAME()", "C:\\Data\\book.xls"), num("=LEN(FILENAME())", 16),
    });
    fx.workbook().FileName.clear();
    checkFunctionCases(fx, {txt("=FILENAME()", ""), num("=LEN(FILENAME)", 0)});
}

TEST_F(InformationFunctions, IsErrorTrapsTheError) {
    // An unknown function, the square root of -1 and the reference A500 all count as errors, but a
    // text cell does not. IF guards the division by B1, which holds 0.
    checkFunctionCases(fx, {
        num("=ISERROR(1/0)", 1), num("=ISERROR(1)", 0), num("=ISERROR(FOO(1))", 1), num("=ISERROR(SQRT(-1))", 1),
        num("=ISERROR(A500)", 1), num("=IF(ISERROR(1/B1), -1, 1/B1)", -1), num("=ISERROR(B3)", 0),
        err("=ISERROR()", kErrInvalidParameterCount), err("=ISERROR(1, 2)", kErrInvalidParameterCount),
    });
    // The trapped error is the formula's one error: a later one is not reported.
    const test::Evaluation e = fx.eval(QStringLiteral("=ISERROR(1/0)+1/0"));
    EXPECT_EQ(e.errorType, 0);
}

TEST_F(InformationFunctions, CellsAndPositions) {
    // Other!B2 holds a formula, so ISFORMULA and FORMULATEXT read across sheets. A sheet that does
    // not exist gives 0 rather than an error.
    TAdvSpreadGrid* other = fx.addSheet(QStringLiteral("Other"));
    other->SetCellEx(2, 2, QStringLiteral("=3*3"));
    // Without an argument, ROW and COLUMN give row 90 and column 12 of the scratch cell L90, which
    // add to 102. A range gives its first row and a name gives its cell. A plain number is not a
    // reference.
    checkFunctionCases(fx, {
        num("=ISFORMULA(B5)", 1), num("=ISFORMULA(B1)", 0), num("=ISFORMULA(B2)", 0), num("=ISFORMULA(5)", 0),
        num("=ISFORMULA(Other!B2)", 1), num("=ISFORMULA(Missing!B2)", 0),
        txt("=FORMULATEXT(B5)", "=1+1"), txt("=FORMULATEXT(B4)", "=\"\""), txt("=FORMULATEXT(B1)", ""),
        txt("=FORMULATEXT(Other!B2)", "=3*3"),
        err("=FORMULATEXT()", kErrInvalidParameterCount),
        // The scratch cell is L90.
        num("=ROW()", 90), num("=COLUMN()", 12), num("=ROW(C7)", 7), num("=COLUMN(C7)", 3), num("=ROW(B2:D9)", 2),
        num("=COLUMN($D$1)", 4), num("=ROW(Total)", 4), num("=COLUMN(Total)", 3), num("=ROW(Other!E5)", 5),
        num("=ROW()+COLUMN()", 102),
        err("=ROW(5)", kErrInvalidCellReference), err("=ROW(A1, A2)", kErrInvalidParameterCount),
    });
}

// Filled-down formulas share one parse; each cell still sees its own position.
TEST_F(InformationFunctions, PositionsOfFilledDownFormulas) {
    TAdvSpreadGrid& g = fx.sheet();
    // Row r gets ROW(Ar)*10 + ROW() + COLUMN(Br); in row 2 that is 20 + 2 + 2 = 24.
    for (int r = 1; r <= 3; ++r) g.SetCellEx(6, r, QStringLiteral("=ROW(A%1)*10+ROW()+COLUMN(B%1)").arg(r));
    // Equal parse ids show that rows 1 and 3 share one parse, yet the values checked below differ
    // by row.
    EXPECT_EQ(g.store().formula(6, 1)->parseId, g.store().formula(6, 3)->parseId);
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(g.GetCellValue(6, r).toDouble(), r * 10 + r + 2) << r;
}

TEST_F(InformationFunctions, CellColorNamesTheBackground) {
    TAdvSpreadGrid& g = fx.sheet();
    g.SetColors(3, 1, 0x0000FF);   // red, as 0x00BBGGRR
    g.SetColors(3, 2, 0xFFFF00);   // RRGGBB 00FFFF
    g.SetColors(3, 3, 0x123456);   // no name
    g.SetColors(3, 5, 0xFFFFCC);   // RRGGBB CCFFFF, listed twice
    checkFunctionCases(fx, {
        txt("=CELLCOLOR(C1)", "Red"), txt("=CELLCOLOR(C2)", "Turquoise"), txt("=CELLCOLOR(C5)", "Light Turquoise"),
        txt("=CELLCOLOR(C4)", "White"),  // no colour of its own: the grid's
        err("=CELLCOLOR(C3)", kErrInvalidValue, "In CELLCOLOR - color name not found"),
        err("=CELLCOLOR(5)", kErrInvalidCellReference), err("=CELLCOLOR(A500)", kErrInvalidCellReference),
        err("=CELLCOLOR()", kErrInvalidParameterCount),
    });
    // Only cells without a colour of their own follow the grid colour: C4 turns Yellow while C1
    // keeps Red.
    g.SetColor(0x00FFFF);  // a yellow grid
    checkFunctionCases(fx, {txt("=CELLCOLOR(C4)", "Yellow"), txt("=CELLCOLOR(C1)", "Red")});
}

// What these functions read of a cell is a dependency: a recalculation after an edit updates them.
TEST_F(InformationFunctions, CellInformationFollowsEdits) {
    TAdvSpreadGrid& g = fx.sheet();
    g.SetCellEx(3, 1, QStringLiteral("=FORMULATEXT(B5)"));
    g.SetCellEx(3, 2, QStringLiteral("=ISFORMULA(B5)"));
    g.SetCellEx(3, 3, QStringLiteral("=CELLCOLOR(B5)"));
    g.Recalc();
    EXPECT_EQ(g.GetCalculatedValue(3, 1).toText(), "=1+1");
    EXPECT_EQ(g.GetCalculatedValue(3, 2).toDouble(), 1);
    EXPECT_EQ(g.GetCalculatedValue(3, 3).toText(), "White");
    // Only B5 changes, so C1 to C3 update through what they read of B5.
    g.SetCellEx(2, 5, QStringLiteral("=2*3"));
    g.Recalc();
    EXPECT_EQ(g.GetCalculatedValue(3, 1).toText(), "=2*3");
    // A constant has no formula text and is not a formula, and the red set next is what CELLCOLOR
    // reports after Recalc.
    g.SetCellEx(2, 5, QStringLiteral("7"));
    g.SetColors(2, 5, 0x0000FF);
    g.Recalc();
    EXPECT_EQ(g.GetCalculatedValue(3, 1).toText(), "");
    EXPECT_EQ(g.GetCalculatedValue(3, 2).toDouble(), 0);
    EXPECT_EQ(g.GetCalculatedValue(3, 3).toText(), "Red");
}

TEST(CellColors, AreSparseAndStayInsideTheGrid) {
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    // A cell that was never coloured reports clNone.
    EXPECT_EQ(g.Colors(3, 3), clNone);
    g.SetColors(3, 3, 0x0000FF);
    // Column 13, row 99 lies inside the grid; column 50 lies outside, so its colour is dropped.
    g.SetColors(13, 99, 0x00FF00);
    g.SetColors(50, 3, 0x00FF00);  // outside: ignored
    EXPECT_EQ(g.Colors(3, 3), 0x0000FFu);
    EXPECT_EQ(g.Colors(50, 3), clNone);
    g.SetColors(3, 3, clNone);
    EXPECT_EQ(g.Colors(3, 3), clNone);
    // Shrinking to 50 rows drops row 99's colour, so growing back to 100 does not bring it back.
    g.SetRowCount(50);  // a smaller grid loses the colours beyond it
    g.SetRowCount(100);
    EXPECT_EQ(g.Colors(13, 99), clNone);
}

TEST(ColorPalette, NamesAndValues) {
    // A colour value with no name gives the empty text, and a lookup by a name that is not in the
    // palette returns false.
    EXPECT_EQ(NamedColors().size(), 47u);
    EXPECT_EQ(ColorName(0x000000), "Black");
    EXPECT_EQ(ColorName(0x800000), "Dark Blue");  // RRGGBB 000080
    EXPECT_EQ(ColorName(0x0066FF), "Orange");     // RRGGBB FF6600
    EXPECT_EQ(ColorName(0x000001), "");
    ColorValue value = 0;
    ASSERT_TRUE(FindNamedColor(u"sky blue", value));
    EXPECT_EQ(value, 0xFFCC00u);  // RRGGBB 00CCFF
    EXPECT_FALSE(FindNamedColor(u"Mauve", value));
}

// Every name of the family's catalogue is a built-in function.
TEST(BuiltinCatalogue, EveryNameOfTheFamilyIsThere) {
    const char* const names[] = {
        "ABS", "ACOS", "ACOT", "AND", "ARABIC", "ASIN", "ATAN", "BINTODEC", "BITAND", "BITLSHIFT", "BITOR",
        "BITRSHIFT", "BITXOR", "BOOLTEXT", "CEILING", "CEILING.MATH", "CEILING.PRECISE", "CELLCOLOR", "CHOOSE",
        "CHS", "COLUMN", "COS", "COSH", "COT", "COTH", "CSC", "CSCH", "CUBE", "DECTOBIN", "DEGREES", "DIV",
        "DOLLARDE", "DOLLARFR", "E", "EQ", "EXACT", "EXP", "FACT", "FALSE", "FILENAME", "FLOOR", "FLOOR.MATH",
        "FLOOR.PRECISE", "FORMULATEXT", "FRAC", "GT", "IF", "IFS", "INT", "ISBLANK", "ISERROR", "ISEVEN",
        "ISFORMULA", "ISLOGICAL", "ISNUMBER", "ISTEXT", "LN", "LOG", "LT", "MOD", "MROUND", "N", "NAND", "NOR",
        "NOT", "OR", "PI", "POWER", "PRODUCT", "RADIANS", "RAND", "RANDBETWEEN", "ROMAN", "ROUND", "ROUNDDOWN",
        "ROUNDUP", "ROW", "SEC", "SECH", "SIGN", "SIN", "SINH", "SQR", "SQRT", "SUM", "SWITCH", "T", "TAN", "TANH",
        "TRUE", "TRUNC", "XOR",
    };
    // Counting the names guards the list itself, so a name dropped from it is noticed.
    EXPECT_EQ(std::size(names), 92u);
    for (const char* name : names) EXPECT_NE(FindBuiltinFunction(QString::fromLatin1(name)), nullptr) << name;
}

TEST(InformationFunctionsLocale, NumbersReadWithTheDecimalComma) {
    // German settings read the decimal comma and separate arguments with semicolons. So
    // ISNUMBER(2,5) has the single argument 2.5, and "1.5" no longer reads as a number.
    SheetFixture fx(LocaleSettings::german());
    checkFunctionCases(fx, {
        num("=ISNUMBER(\"1,5\")", 1), num("=ISNUMBER(\"1.5\")", 0), num("=ISNUMBER(2,5)", 1), num("=ISTEXT(2,5)", 0),
    });
}

}  // namespace
}  // namespace tabulon
