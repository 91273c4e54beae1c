// Deleting the cells a formula reads: the reference becomes #REF! (an invalid cell reference), a
// range keeps what is left of it, and every sheet and name follows.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "formula/formula_errors.h"
#include "test_support.h"

namespace tabulon {
namespace {

using test::SheetFixture;

TEST(DeletedReferences, InvalidReferenceReadsAsErrorFour) {
    SheetFixture fx;
    struct Case {
        const char* formula;
        int errorType;
        double value;
    };
    const Case cases[] = {
        {"=#REF!", kErrInvalidCellReference, 0},
        {"=2+#ref!*10", kErrInvalidCellReference, 0},
        {"=SUM(#REF!)", kErrInvalidCellReference, 0},
        {"=SUM(A1, #REF!)", kErrInvalidCellReference, 0},
        {"=ISERROR(#REF!)", 0, 1},
        {"=#REFX", kErrInvalidToken, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        const test::Evaluation e = fx.eval(QString::fromLatin1(c.formula));
        EXPECT_EQ(e.errorType, c.errorType);
        if (c.errorType == 0) {
            EXPECT_DOUBLE_EQ(e.value.toDouble(), c.value);
        }
    }
}

// Sheet1 with A1:D10 holding column * 100 + row and three names, and an empty Sheet2.
struct Book {
    Book() {
        for (int r = 1; r <= 10; ++r) {
            for (int c = 1; c <= 4; ++c) g.SetCells(c, r, QString::number(c * 100 + r));
        }
        g.CellNameArr.push_back({QStringLiteral("ColA"), GridRect{1, 1, 1, 3}});
        g.CellNameArr.push_back({QStringLiteral("Across"), GridRect{1, 2, 3, 2}});
        g.CellNameArr.push_back({QStringLiteral("Rows"), GridRect{2, 2, 2, 8}});
    }
    SheetFixture fx;
    TAdvSpreadGrid& g = fx.sheet();
    TAdvSpreadGrid& other = *fx.addSheet(QStringLiteral("Sheet2"));
};

// Each formula is put in H1 of Sheet1 (or of Sheet2), the cells are deleted, and the formula is
// read where it is then.
TEST(DeletedReferences, EveryReferenceFollowsOrBecomesInvalid) {
    const std::function<bool(TAdvSpreadGrid&)> columnA = [](TAdvSpreadGrid& s) { return s.RemoveCols(1, 1); };
    const std::function<bool(TAdvSpreadGrid&)> rows2to4 = [](TAdvSpreadGrid& s) { return s.RemoveRows(2, 3); };
    const std::function<bool(TAdvSpreadGrid&)> cellsA2A3Up = [](TAdvSpreadGrid& s) {
        return s.ShiftCells(CellShift{GridRect{1, 2, 1, 3}, true, false});
    };
    struct Case {
        const std::function<bool(TAdvSpreadGrid&)>* deletion;
        bool inOtherSheet;
        const char* formula;
        const char* after;
        double value;  // when valid
    };
    const Case cases[] = {
        // Column A deleted: what read it reads nothing, a range across it keeps the rest.
        {&columnA, false, "=SUM(A1:A6)", "=SUM(#REF!)", 0},
        {&columnA, false, "=A4*10", "=#REF!*10", 0},
        {&columnA, false, "=SUM(A1:C1)", "=SUM(A1:B1)", 201 + 301},
        {&columnA, false, "=$C$2+B$2+$A$1", "=$B$2+A$2+#REF!", 0},
        {&columnA, false, "=SUM($A$1:$C$1)+D1", "=SUM($A$1:$B$1)+C1", 201 + 301 + 401},
        {&columnA, false, "=SUM(ColA)", "=SUM(#REF!)", 0},
        // A name whose first cell went goes, and its uses read nothing.
        {&columnA, false, "=SUM(Across)+SUM(Rows)", "=SUM(#REF!)+SUM(Rows)", 0},
        {&columnA, false, "=SUM(Rows)", "=SUM(Rows)", 7 * 205},
        {&columnA, false, "=LEN(\"A1\")+LOG(B1)", "=LEN(\"A1\")+LOG(A1)", 2 + std::log10(201.0)},
        {&columnA, true, "=Sheet1!A1+Sheet1!C1+A1", "=#REF!+Sheet1!B1+A1", 0},
        {&columnA, true, "=SUM('Sheet1'!B1:C1)", "=SUM('Sheet1'!A1:B1)", 201 + 301},
        {&columnA, true, "=Sheet1!ColA+Sheet1!Rows", "=#REF!+Sheet1!Rows", 0},
        // Rows 2 to 4 deleted.
        {&rows2to4, false, "=A3+1", "=#REF!+1", 0},
        {&rows2to4, false, "=A1+A6", "=A1+A3", 101 + 106},
        {&rows2to4, false, "=SUM(A2:A4)", "=SUM(#REF!)", 0},
        {&rows2to4, false, "=SUM(A1:A10)", "=SUM(A1:A7)", 101 + 105 + 106 + 107 + 108 + 109 + 110},
        {&rows2to4, false, "=SUM(A3:A6)", "=SUM(A2:A3)", 105 + 106},
        {&rows2to4, false, "=$A$3+$A$5", "=#REF!+$A$2", 0},
        {&rows2to4, false, "=SUM(Rows)", "=SUM(#REF!)", 0},
        {&rows2to4, false, "=SUM(ColA)", "=SUM(ColA)", 101},
        {&rows2to4, false, "=Across", "=#REF!", 0},
        {&rows2to4, true, "=Sheet1!A6-Sheet2!A6", "=Sheet1!A3-Sheet2!A6", 106},
        // Cells A2:A3 deleted, column A shifting up; other columns stay.
        {&cellsA2A3Up, false, "=A2+B2", "=#REF!+B2", 0},
        {&cellsA2A3Up, false, "=A4+B4", "=A2+B4", 104 + 204},
        {&cellsA2A3Up, false, "=SUM(A1:A5)", "=SUM(A1:A3)", 101 + 104 + 105},
        {&cellsA2A3Up, false, "=SUM(ColA)", "=SUM(ColA)", 101},
        {&cellsA2A3Up, true, "=Sheet1!A3", "=#REF!", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        Book book;
        TAdvSpreadGrid& sheet = c.inOtherSheet ? book.other : book.g;
        sheet.SetCells(8, 1, QString::fromLatin1(c.formula));
        ASSERT_TRUE((*c.deletion)(book.g));
        // Column A went: H1 of Sheet1 is now G1.
        const int col = !c.inOtherSheet && c.deletion == &columnA ? 7 : 8;
        const QString after = sheet.GetCellsEx(col, 1);
        EXPECT_EQ(after.toStdString(), c.after);
        const test::Evaluation e = book.fx.evalIn(sheet, after, col, 1);
        if (after.contains(QStringLiteral("#REF!"))) {
            EXPECT_EQ(e.errorType, kErrInvalidCellReference);
        } else if (c.value != 0) {
            EXPECT_EQ(e.errorType, 0);
            EXPECT_DOUBLE_EQ(e.value.toDouble(), c.value);
        }
    }
}

// A name goes with its first cell; a range that loses its last lines keeps the rest.
TEST(DeletedReferences, NamesFollowTheirFirstCell) {
    Book book;
    TAdvSpreadGrid& g = book.g;
    ASSERT_TRUE(g.RemoveRows(2, 2));
    EXPECT_EQ(g.FindCellName(u"Across"), nullptr);
    EXPECT_EQ(g.FindCellName(u"Rows"), nullptr);
    ASSERT_NE(g.FindCellName(u"ColA"), nullptr);
    EXPECT_EQ(g.FindCellName(u"ColA")->rect, (GridRect{1, 1, 1, 1}));
}

}  // namespace
}  // namespace tabulon
