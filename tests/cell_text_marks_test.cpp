// Cells marked as texts with an apostrophe, and cells holding an error value: what formulas read
// from them and what the grid shows.
#include <gtest/gtest.h>

#include "formula/cell_display.h"
#include "formula/value_reader.h"
#include "function_cases.h"

namespace tabulon {
namespace {

using test::checkFunctionCases;
using test::err;
using test::num;
using test::SheetFixture;
using test::txt;

// Column B holds the cells, row by row.
const struct {
    const char* text;
    const char* shown;
} kCells[] = {
    {"'00123", "00123"},    // B1: a text that reads as a number
    {"00123", "00123"},     // B2: the same characters unmarked: the number 123
    {"'=1+1", "=1+1"},      // B3
    {"'TRUE", "TRUE"},      // B4
    {"#DIV/0!", "#DIV/0!"}, // B5: an error value
    {"'#N/A", "#N/A"},      // B6: a text
    {"'quoted", "'quoted"}, // B7: an apostrophe of the text's own
    {"''5", "'5"},          // B8: a marked text that begins with an apostrophe
    {"'5", "5"},            // B9
    {"#N/A", "#N/A"},       // B10: an error value
};

class CellTextMarks : public ::testing::Test {
protected:
    void SetUp() override {
        int row = 1;
        for (const auto& c : kCells) fx.sheet().SetCellEx(2, row++, QString::fromUtf8(c.text));
    }
    SheetFixture fx;
};

TEST_F(CellTextMarks, AMarkedTextIsShownWithoutItsMark) {
    int row = 1;
    for (const auto& c : kCells) {
        EXPECT_EQ(CellDisplayText(fx.sheet(), 2, row, CellDisplayOptions{}), QString::fromUtf8(c.shown)) << c.text;
        EXPECT_EQ(fx.sheet().Cells(2, row++), QString::fromUtf8(c.text)) << "the cell keeps its text as typed";
    }
}

TEST_F(CellTextMarks, FormulasReadAMarkedTextAsATextAndAnErrorValueAsAnError) {
    checkFunctionCases(fx, {
        num("=ISTEXT(B1)", 1), num("=ISNUMBER(B1)", 0), num("=ISTEXT(B2)", 0), num("=ISNUMBER(B2)", 1),
        num("=ISTEXT(B3)", 1), num("=ISTEXT(B4)", 1), num("=ISTEXT(B6)", 1), num("=ISTEXT(B9)", 1),
        num("=ISNUMBER(B9)", 0),
        txt("=B1", "00123"), txt("=B3", "=1+1"), num("=LEN(B3)", 4), txt("=B8", "'5"), txt("=B7", "'quoted"), num("=LEN(B1)", 5),
        num("=ISERROR(B5)", 1), num("=ISERROR(B10)", 1), num("=ISERROR(B6)", 0), num("=ISERROR(B1)", 0),
        err("=B5", kErrDivisionByZero), err("=B5+1", kErrDivisionByZero), err("=B10", kErrNotAvailable),
        // Lists and conditions count a marked text as a text.
        num("=SUM(B1:B2)", 123), num("=SUM(B8:B9)", 0), num("=COUNTIF(B1:B2,\"123\")", 1),
        err("=SUM(B4:B5)", kErrDivisionByZero),
    });
}

TEST(TextCellText, TheMarkIsAddedWhereACellWouldReadTheTextAsSomethingElse) {
    const LocaleSettings locale = LocaleSettings::englishUS();
    const struct {
        const char* text;
        const char* cell;
    } cases[] = {
        {"00123", "'00123"}, {"+4773597287", "'+4773597287"}, {" 24", "' 24"}, {"1,234", "'1,234"},
        {"=1+1", "'=1+1"},   {"true", "'true"},               {"FALSE", "'FALSE"}, {"#N/A", "'#N/A"},
        {"$5", "'$5"},       {"1/15/2024", "'1/15/2024"},     {"12:30", "'12:30"}, {"'5", "''5"},
        {"abc", "abc"},      {"'abc", "'abc"},                {"", ""},          {"#1", "#1"},
        {"//=SUM(1)", "//=SUM(1)"},
    };
    for (const auto& c : cases) {
        const QString cell = TextCellText(QString::fromUtf8(c.text), locale);
        EXPECT_EQ(cell, QString::fromUtf8(c.cell)) << c.text;
        // Read back, the cell holds the text.
        const QString held = IsMarkedText(cell, locale) ? cell.mid(1) : cell;
        EXPECT_EQ(held, QString::fromUtf8(c.text)) << c.text;
    }
}

}  // namespace
}  // namespace tabulon
