/*
 * Tests of the cell-address helpers: column letters and indexes, cell and range names, the dollar
 * forms of a reference, and ModifyFormula. ModifyFormula shifts the references in a formula's text
 * for inserted or removed rows and columns. Texts, numbers, defined names, other sheets and cells
 * past the sheet stay as written. The last two tests run the same shifting through a sheet's
 * MoveFormula and its ModifyFormula overload, as moves and fills use it.
 */
#include <gtest/gtest.h>

#include "formula/cell_address.h"
#include "test_support.h"

namespace tabulon {
namespace {

TEST(Addressing, ColumnLettersBothWays) {
    struct Case { int col; const char* letters; };
    // Each pair is checked both ways, and the letters in lower case too; 702 is the last lettered
    // column, so 0 and 703 give an empty text.
    const Case cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letters);
        EXPECT_EQ(ColumnLetters(c.col), QString::fromLatin1(c.letters));
        EXPECT_EQ(ColumnIndex(QString::fromLatin1(c.letters)), c.col);
        EXPECT_EQ(ColumnIndex(QString::fromLatin1(c.letters).toLower()), c.col);
    }
    EXPECT_EQ(ColumnLetters(0), QString());
    EXPECT_EQ(ColumnLetters(703), QString());
    EXPECT_EQ(ColumnIndex(u"AAA"), -1);
    EXPECT_EQ(ColumnIndex(u""), -1);
    EXPECT_EQ(ColumnIndex(u"A1"), -1);
}

TEST(Addressing, CellNamesAndRanges) {
    EXPECT_EQ(CellToName(27, 3), "AA3");
    EXPECT_EQ(CellToName(702, 1), "ZZ1");
    EXPECT_EQ(NameToCell(u"zz1", 100), (GridCoord{702, 1}));
    EXPECT_EQ(NameToCell(u"A0", 100), (GridCoord{1, 0}));  // the header cell of column A
    // Invalid parts are -1: three letters, a row at or past the row count, no digits, a "$".
    EXPECT_EQ(NameToCell(u"AAA1", 100).col, -1);
    // With a row count of 100, row 100 is past the last row and alone becomes -1, while the column
    // B still reads as 2.
    EXPECT_EQ(NameToCell(u"B100", 100), (GridCoord{2, -1}));
    EXPECT_EQ(NameToCell(u"B", 100).row, -1);
    EXPECT_EQ(NameToCell(u"$B$2", 100).col, -1);
    // A row too large for any int gives -1, not a wrapped number.
    EXPECT_EQ(NameToCell(u"B99999999999999999999", 100).row, -1);

    // The rectangle is left, top, right, bottom: B2:D5 is columns 2 to 4 and rows 2 to 5.
    EXPECT_EQ(NameToRange(u"B2:D5", 100), (GridRect{2, 2, 4, 5}));
    const GridRect keep{7, 7, 8, 8};
    // A text naming a single cell, not a range, returns the fallback rectangle unchanged.
    EXPECT_EQ(NameToRange(u"B2", 100, keep), keep);
    EXPECT_EQ(RangeToName(GridRect{1, 1, 2, 5}), "A1:B5");
}

TEST(Addressing, DollarFormsReadTheSameCell) {
    for (const char* text : {"A1", "$A$1", "A$1", "$A1", "a1"}) {
        SCOPED_TRACE(text);
        CellReference ref;
        ASSERT_TRUE(ParseCellReference(QString::fromLatin1(text), ref));
        EXPECT_EQ(ref.col, 1);
        EXPECT_EQ(ref.row, 1);
    }
    CellReference ref;
    EXPECT_FALSE(ParseCellReference(u"AAA1", ref));
    EXPECT_FALSE(ParseCellReference(u"A1B", ref));
    EXPECT_FALSE(ParseCellReference(u"1A", ref));
}

TEST(Addressing, ModifyFormulaShiftsReferences) {
    struct Case {
        const char* before;
        ShiftParams params;
        const char* after;
    };
    const ShiftParams insertTwoRowsAt5{0, 5, 0, 2, 0, 2};
    // Removing three rows at 2 is expected to turn A3 into A1 and to leave A1, above row 2, as it
    // is.
    const ShiftParams removeThreeRowsAt2{0, 2, 0, -3, 0, -3};
    const ShiftParams insertColumnAt2{2, 0, 1, 0, 1, 0};
    const ShiftParams removeTwoColumnsAt1{1, 0, -2, 0, -2, 0};
    // Only references to the formula's own sheet move: unqualified ones and those naming Sheet1,
    // quoted or in another case. A "$" pins its own part: with two rows inserted at 5, $A$6 and
    // A$5 stay while $A5 becomes $A7; with a column inserted at 2, $C1 stays while C$1 becomes
    // D$1.
    const Case cases[] = {
        {"=A4+A5+$A$6", insertTwoRowsAt5, "=A4+A7+$A$6"},
        {"=SUM(A1:A10)", insertTwoRowsAt5, "=SUM(A1:A12)"},
        {"=SUM(A6:A9)", insertTwoRowsAt5, "=SUM(A8:A11)"},
        {"=A3", removeThreeRowsAt2, "=A1"},
        {"=A1", removeThreeRowsAt2, "=A1"},
        {"=A1+B1+$C1+C$1", insertColumnAt2, "=A1+C1+$C1+D$1"},
        {"=C5", removeTwoColumnsAt1, "=A5"},
        // Texts, function names with digits, identifiers and other sheets stay as written.
        {"=\"A5\"&A5", insertTwoRowsAt5, "=\"A5\"&A7"},
        {"=LOG10(A5)+A5B", insertTwoRowsAt5, "=LOG10(A7)+A5B"},
        {"=Sheet2!A5+A5", insertTwoRowsAt5, "=Sheet2!A5+A7"},
        {"='My sheet'!A5+Sheet1!A5", insertTwoRowsAt5, "='My sheet'!A5+Sheet1!A7"},
        {"=S5!A5", insertTwoRowsAt5, "=S5!A5"},
        {"=CEILING.MATH(A5)", insertTwoRowsAt5, "=CEILING.MATH(A7)"},
        {"=AAA5", insertTwoRowsAt5, "=AAA5"},
        // Numbers are never references, whatever letters follow their digits.
        {"=1E5+A5", insertTwoRowsAt5, "=1E5+A7"},
        {"=1e+5+A5-2E-3*A6", insertTwoRowsAt5, "=1e+5+A7-2E-3*A8"},
        {"=2.5E1+A1", insertColumnAt2, "=2.5E1+A1"},
        {"=2.5E1+B1", insertColumnAt2, "=2.5E1+C1"},
        {"=SUM(A5,1E5,B5)", insertTwoRowsAt5, "=SUM(A7,1E5,B7)"},
        // Texts stay as written, doubled quotes included; a reference written with a space is one.
        {"=\"A5 and \"\"B5\"\"\"&A5", insertTwoRowsAt5, "=\"A5 and \"\"B5\"\"\"&A7"},
        {"=A 5+A5", insertTwoRowsAt5, "=A7+A7"},
        // "$" parts are written back exactly as they stood.
        {"=$A$5+A$5+$A5+$a5:b$6", insertTwoRowsAt5, "=$A$5+A$5+$A7+$a7:B$6"},
        {"=Sheet1!A5:B6+'Sheet1'!A5+sheet1!$B$5", insertTwoRowsAt5, "=Sheet1!A7:B8+'Sheet1'!A7+sheet1!$B$5"},
        {"=Other!A5:B6+'My sheet'!A5:A6", insertTwoRowsAt5, "=Other!A5:B6+'My sheet'!A5:A6"},
        // A cell beyond the sheet, or that the shift would carry beyond it, stays as written.
        {"=A2147483647+A5", insertTwoRowsAt5, "=A2147483647+A7"},
        {"=A99999999999+A5", insertTwoRowsAt5, "=A99999999999+A7"},
        {"=A99999999999", removeThreeRowsAt2, "=A99999999999"},
        {"=A1048577+A1048576", insertTwoRowsAt5, "=A1048577+A1048576"},
        {"=A1048576", removeThreeRowsAt2, "=A1048573"},
        {"=SUM(A6:A1048576)", insertTwoRowsAt5, "=SUM(A8:A1048576)"},
        {"=ZZ1+ZY1+C1", insertColumnAt2, "=ZZ1+ZZ1+D1"},
        {"=A5", ShiftParams{0, 0, 0, -2147483647, 0, -2147483647}, "=A1"},
        {"=A5", ShiftParams{0, 0, 2147483647, 2147483647, 2147483647, 2147483647}, "=A5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // The last cases mark the limits. A row past 1048576 never moves, and one at 1048576 is
        // not carried beyond it, so a range ending there keeps its end. ZY1 moved right lands on
        // ZZ1 while ZZ1 stays. A shift of minus 2147483647 rows brings A5 to A1, and a shift that
        // would overflow leaves A5 unchanged.
        EXPECT_EQ(ModifyFormula(QString::fromLatin1(c.before), c.params, QStringLiteral("Sheet1")),
                  QString::fromLatin1(c.after));
    }
}

TEST(Addressing, ModifyFormulaReadsNumbersInTheLocalesForm) {
    const ShiftParams right{0, 0, 1, 0, 1, 0};
    // With ',' as the decimal separator, 2,5E1 is read as one number and ';' separates the
    // arguments, so only A1 and B1 move. With the default separator, 2.5E1 is the number and ','
    // separates the arguments.
    EXPECT_EQ(ModifyFormula(QStringLiteral("=2,5E1+A1;B1"), right, QStringLiteral("Sheet1"), {}, u','),
              "=2,5E1+B1;C1");
    EXPECT_EQ(ModifyFormula(QStringLiteral("=SUM(2.5E1,A1)"), right, QStringLiteral("Sheet1")), "=SUM(2.5E1,B1)");
}

TEST(Addressing, ModifyFormulaLeavesDefinedNamesAlone) {
    const ShiftParams down{0, 1, 0, 1, 0, 1};
    // The callback says which words are defined names: AB12 exactly, and R2D5 in any case. AB12 is
    // left alone while AC12 moves down one row.
    auto isName = [](const QString& n) { return n.compare(QStringLiteral("R2D5"), Qt::CaseInsensitive) == 0 || n == "AB12"; };
    EXPECT_EQ(ModifyFormula(QStringLiteral("=AB12+AC12"), down, QStringLiteral("Sheet1"), isName), "=AB12+AC13");
}

TEST(Addressing, MoveFormulaShiftsRelativeParts) {
    test::SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    g.SetCellEx(3, 1, QStringLiteral("=A1+$B$1"));
    g.MoveFormula(GridCoord{3, 1}, GridCoord{3, 3});
    // C1 to C3 is two rows down: the relative A1 becomes A3 and the absolute $B$1 stays.
    EXPECT_EQ(g.GetCellsEx(3, 3), "=A3+$B$1");
    // Moving up past row 1 clamps at 1.
    g.MoveFormula(GridCoord{3, 3}, GridCoord{4, 1});
    // C3 to D1 is one column right and two rows up, so A3 becomes B1.
    EXPECT_EQ(g.GetCellsEx(4, 1), "=B1+$B$1");
}

TEST(Addressing, MovesAndFillsKeepNumbers) {
    test::SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    g.SetCellEx(3, 1, QStringLiteral("=A1*1E3"));
    g.MoveFormula(GridCoord{3, 1}, GridCoord{3, 2});
    // The "E" after digits is part of the number, not a column, so 1E3 survives the move.
    EXPECT_EQ(g.GetCellsEx(3, 2), "=A2*1E3");
    g.SetCellEx(3, 5, QStringLiteral("=2.5E1+A1"));
    g.MoveFormula(GridCoord{3, 5}, GridCoord{4, 5});
    EXPECT_EQ(g.GetCellsEx(4, 5), "=2.5E1+B1");
    // Filling down, as the fill command does it: each row from the one above.
    QString text = QStringLiteral("=1E5+A1");
    // Each call shifts every row reference down one; three calls, for rows 2 to 4, take A1 to A4
    // while 1E5 stays.
    for (int row = 2; row <= 4; ++row) text = g.ModifyFormula(text, 0, 0, 0, 1, 0, 1);
    EXPECT_EQ(text, "=1E5+A4");
}

}  // namespace
}  // namespace tabulon
