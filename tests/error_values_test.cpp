// Error values of other programs (#DIV/0!, #N/A ...): which of our error types each is written
// as, what a cell holding one stands for, and ERROR.TYPE and ISNA over them.
#include <gtest/gtest.h>

#include "formula/formula_errors.h"
#include "function_cases.h"

namespace tabulon {
namespace {

using test::checkFunctionCases;
using test::err;
using test::num;
using test::SheetFixture;

TEST(ErrorValues, EachTypeIsWrittenAsTheValueThatFitsItOrAsItsNumber) {
    struct Case {
        int type;
        const char* text;
        int number;  // ERROR.TYPE's
    };
    const Case cases[] = {
        {kErrNoFormula, "#ERR:1", 0},
        {kErrDivisionByZero, "#DIV/0!", 2},
        {kErrInvalidValue, "#VALUE!", 3},
        {kErrInvalidCellReference, "#REF!", 4},
        {kErrInvalidRangeReference, "#REF!", 4},
        {kErrInvalidGridReference, "#REF!", 4},
        {kErrInvalidParameterCount, "#ERR:7", 0},
        {kErrCircularReference, "#ERR:8", 0},
        {kErrNoOpeningParenthesis, "#ERR:9", 0},
        {kErrNoClosingParenthesis, "#ERR:10", 0},
        {kErrPrematureEnd, "#ERR:11", 0},
        {kErrUnknown, "#ERR:12", 0},
        {kErrInvalidQualifier, "#NAME?", 5},
        {kErrInvalidToken, "#ERR:14", 0},
        {kErrOverflow, "#NUM!", 6},
        {kErrUnderflow, "#NUM!", 6},
        {kErrCircularRange, "#ERR:17", 0},
        {kErrRangeSizes, "#VALUE!", 3},
        {kErrNotAvailable, "#N/A", 7},
        {kErrNullIntersection, "#NULL!", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_FALSE(ErrorToString(c.type).isEmpty());
        EXPECT_EQ(ErrorValueText(c.type), QLatin1String(c.text));
        EXPECT_EQ(ErrorValueNumber(c.type), c.number);
        // Read back, the text stands for a type that is written as the same text.
        const int back = ErrorValueType(QString::fromLatin1(c.text));
        ASSERT_NE(back, 0);
        EXPECT_EQ(ErrorValueText(back), QLatin1String(c.text));
        if (c.number == 0) {
            EXPECT_EQ(back, c.type);
        }
    }
}

TEST(ErrorValues, OnlyTheTextsWrittenReadAsErrors) {
    const char* const notErrors[] = {"#ERR:", "#ERR:2", "#ERR:02", "#ERR:18", "#ERR:0", "#ERR:+7", "#err:7",
                                     "#ERR:7 ", "#N/A ", "#n/a", "#DIV/0", "#ERR:4000"};
    for (const char* text : notErrors) EXPECT_EQ(ErrorValueType(QString::fromLatin1(text)), 0) << text;
    EXPECT_EQ(ErrorValueType(u"#N/A"), kErrNotAvailable);
    EXPECT_EQ(ErrorValueType(u"#ERR:40"), 0);  // range sizes are written as #VALUE!
    EXPECT_EQ(ErrorValueType(u"#ERR:17"), kErrCircularRange);
}

// B1 holds #N/A, B2 #DIV/0!, B3 #ERR:7, B4 #NULL!, B5 the number 4, B6 a text.
class ErrorValueFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        TAdvSpreadGrid& g = fx.sheet();
        g.SetCellEx(2, 1, QStringLiteral("#N/A"));
        g.SetCellEx(2, 2, QStringLiteral("#DIV/0!"));
        g.SetCellEx(2, 3, QStringLiteral("#ERR:7"));
        g.SetCellEx(2, 4, QStringLiteral("#NULL!"));
        g.SetCellEx(2, 5, QStringLiteral("4"));
        g.SetCellEx(2, 6, QStringLiteral("abc"));
    }
    SheetFixture fx;
};

TEST_F(ErrorValueFunctions, CellsHoldingErrorValuesFailWithTheirTypes) {
    checkFunctionCases(fx, {
        err("=B1", kErrNotAvailable), err("=B2+1", kErrDivisionByZero), err("=B3", kErrInvalidParameterCount),
        err("=B4", kErrNullIntersection), num("=B5", 4),
    });
}

TEST_F(ErrorValueFunctions, ErrorTypeNumbersTheErrorValues) {
    checkFunctionCases(fx, {
        num("=ERROR.TYPE(B4)", 1), num("=ERROR.TYPE(1/0)", 2), num("=ERROR.TYPE(B2)", 2),
        num("=ERROR.TYPE(SQRT(-1))", 3), num("=ERROR.TYPE(FOO(1))", 5), num("=ERROR.TYPE(B1)", 7),
        num("=ERROR.TYPE(B1)+ERROR.TYPE(B2)", 9),
        // No error, or one without an error value: #N/A, as for any value that is no error.
        err("=ERROR.TYPE(B5)", kErrNotAvailable), err("=ERROR.TYPE(B6)", kErrNotAvailable),
        err("=ERROR.TYPE(B3)", kErrNotAvailable), err("=ERROR.TYPE(1/0)+1/0", kErrDivisionByZero),
        err("=ERROR.TYPE()", kErrInvalidParameterCount), err("=ERROR.TYPE(1, 2)", kErrInvalidParameterCount),
    });
}

TEST_F(ErrorValueFunctions, IsNaIsTrueForNotAvailableOnly) {
    checkFunctionCases(fx, {
        num("=ISNA(B1)", 1), num("=ISNA(B2)", 0), num("=ISNA(B3)", 0), num("=ISNA(B4)", 0), num("=ISNA(B5)", 0),
        num("=ISNA(1/0)", 0), num("=ISNA(B6)", 0), num("=IF(ISNA(B1), 10, B1)", 10),
        // ISNA reports nothing, and leaves the formula's error to what follows it.
        err("=ISNA(B1)+1/0", kErrDivisionByZero), err("=ISNA()", kErrInvalidParameterCount),
    });
}

}  // namespace
}  // namespace tabulon
