// Rows and columns inserted and removed, blocks shifted and rectangles cleared on a sheet: cells,
// formats, names and formulas follow, and requests that do not fit leave the sheet as it was.
#include <gtest/gtest.h>

#include "test_support.h"

namespace tabulon {
namespace {

using test::SheetFixture;

// Each test starts from a sheet of 20 rows and 8 columns, counting the header row and column. at()
// reads a cell's text by column and then row, and shows formulas as they are written.
class GridStructure : public ::testing::Test {
protected:
    void SetUp() override {
        g.SetRowCount(20);
        g.SetColCount(8);
    }
    QString at(int col, int row) { return g.GetCellsEx(col, row); }
    SheetFixture fx;
    // Holds a reference into fx, which is declared first so that it is built before g is bound to
    // it.
    TAdvSpreadGrid& g = fx.sheet();
};

TEST_F(GridStructure, RowsInsertedAndRemovedCarryCellsFormatsNamesAndFormulas) {
    for (int r = 1; r <= 10; ++r) g.SetCellEx(1, r, QString::number(r));
    g.SetCellEx(2, 12, QStringLiteral("=SUM(A1:A10)"));
    CellProperties bold;
    bold.FontStyle = fsBold;
    g.SetCellProps(1, 6, bold);
    g.SetRowHeights(6, 40);
    g.CellNameArr.push_back({QStringLiteral("Six"), GridRect{1, 6, 1, 6}});
    g.CellNameArr.push_back({QStringLiteral("Top"), GridRect{1, 1, 1, 3}});

    // Two rows go in before row 5, so rows 5 and 6 are new and empty. Row 6 moves to 8 together
    // with its format, height and name, and the formula in B12 moves to B14 with its range widened
    // to A1:A12. "Top" lies above the insertion and does not change.
    ASSERT_TRUE(g.InsertRows(5, 2));
    EXPECT_EQ(g.RowCount(), 22);
    EXPECT_EQ(at(1, 5), QString());
    EXPECT_EQ(at(1, 8), QStringLiteral("6"));
    EXPECT_EQ(at(2, 14), QStringLiteral("=SUM(A1:A12)"));
    EXPECT_DOUBLE_EQ(g.GetCellValue(2, 14).toDouble(), 55.0);
    ASSERT_NE(g.CellProps(1, 8), nullptr);
    EXPECT_EQ(g.CellProps(1, 8)->FontStyle, fsBold);
    EXPECT_EQ(g.CellProps(1, 6), nullptr);
    EXPECT_EQ(g.RowHeights(8), 40);
    EXPECT_EQ(g.FindCellName(u"Six")->rect, (GridRect{1, 8, 1, 8}));
    EXPECT_EQ(g.FindCellName(u"Top")->rect, (GridRect{1, 1, 1, 3}));

    // Removing the rows with "Six" drops the name; a range across the cut shrinks.
    ASSERT_TRUE(g.RemoveRows(2, 7));
    EXPECT_EQ(g.RowCount(), 15);
    EXPECT_EQ(g.FindCellName(u"Six"), nullptr);
    EXPECT_EQ(g.FindCellName(u"Top")->rect, (GridRect{1, 1, 1, 1}));
    EXPECT_EQ(at(1, 2), QStringLiteral("7"));
    EXPECT_EQ(g.CellProps(1, 1), nullptr);
    EXPECT_EQ(at(2, 7), QStringLiteral("=SUM(A1:A5)"));
    EXPECT_DOUBLE_EQ(g.GetCellValue(2, 7).toDouble(), 1.0 + 7 + 8 + 9 + 10);
}

TEST_F(GridStructure, ColumnsInsertedAndRemoved) {
    g.SetCellEx(2, 1, QStringLiteral("b"));
    g.SetCellEx(1, 2, QStringLiteral("=B1+$B$1"));
    g.SetColWidths(2, 120);
    // Three columns go in before B, so B moves to E with its width. The relative B1 becomes E1,
    // while the absolute $B$1 stays as written.
    ASSERT_TRUE(g.InsertCols(2, 3));
    EXPECT_EQ(at(5, 1), QStringLiteral("b"));
    EXPECT_EQ(at(1, 2), QStringLiteral("=E1+$B$1"));
    EXPECT_EQ(g.ColWidths(5), 120);
    EXPECT_EQ(g.ColWidths(2), g.DefaultColWidth());
    ASSERT_TRUE(g.RemoveCols(2, 3));
    EXPECT_EQ(at(2, 1), QStringLiteral("b"));
    EXPECT_EQ(g.ColCount(), 8);
}

TEST_F(GridStructure, RequestsThatDoNotFitLeaveTheSheetAlone) {
    g.SetCellEx(1, 1, QStringLiteral("kept"));
    struct Case {
        const char* what;
        std::function<bool()> call;
    };
    // Each call must return false and change nothing. This includes inserting at header row 0,
    // inserting at row 20 past the last data row, and removing every data row or column.
    const Case cases[] = {
        {"rows past the row limit", [&] { return g.InsertRows(1, kMaxRowCount); }},
        {"columns past ZZ", [&] { return g.InsertCols(1, kMaxColCount - 7); }},
        {"a header row", [&] { return g.InsertRows(0, 1); }},
        {"below the sheet", [&] { return g.InsertRows(20, 1); }},
        {"negative count", [&] { return g.RemoveRows(1, -3); }},
        {"every data row", [&] { return g.RemoveRows(1, 19); }},
        {"every data column", [&] { return g.RemoveCols(1, 7); }},
        {"more rows than remain", [&] { return g.RemoveRows(15, 10); }},
        {"shift a block outside", [&] { return g.ShiftCells(CellShift{GridRect{30, 1, 30, 1}, true, true}); }},
        {"shift up from below", [&] { return g.ShiftCells(CellShift{GridRect{1, 40, 1, 40}, true, false}); }},
        {"shift right past ZZ",
         [&] { return g.ShiftCells(CellShift{GridRect{1, 1, kMaxColCount, 1}, false, true}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(g.RowCount(), 20);
        EXPECT_EQ(g.ColCount(), 8);
        EXPECT_EQ(at(1, 1), QStringLiteral("kept"));
    }
}

TEST_F(GridStructure, BlockShiftsMoveFormatButNotCommentsAndReferencesFollow) {
    g.SetCellEx(2, 2, QStringLiteral("b2"));
    CellProperties p;
    p.BrushColor = 0x00FFFF;
    p.Comment = QStringLiteral("stays");
    g.SetCellProps(2, 2, p);
    g.SetCellEx(2, 1, QStringLiteral("=B5+B2"));
    g.SetCellEx(4, 1, QStringLiteral("=B5"));
    // GridRect lists left, top, right and bottom, so this is B2:B3 shifted down by its own height
    // of 2. The text and colour move to B4, while the comment stays on B2. References to the moved
    // cells and to the cells pushed down follow, so B2 becomes B4 and B5 becomes B7.
    ASSERT_TRUE(g.ShiftCells(CellShift{GridRect{2, 2, 2, 3}, true, true}));
    EXPECT_EQ(at(2, 4), QStringLiteral("b2"));
    EXPECT_EQ(g.CellProps(2, 4)->BrushColor, 0x00FFFFu);
    EXPECT_TRUE(g.CellProps(2, 4)->Comment.isEmpty());
    EXPECT_EQ(g.CellProps(2, 2)->Comment, QStringLiteral("stays"));
    EXPECT_EQ(g.CellProps(2, 2)->BrushColor, clNone);
    EXPECT_EQ(at(2, 1), QStringLiteral("=B7+B4"));
    // A formula outside the moved column follows the cell it reads too.
    EXPECT_EQ(at(4, 1), QStringLiteral("=B7"));

    // The same block shifted back up puts the cells and formulas back to where they began.
    ASSERT_TRUE(g.ShiftCells(CellShift{GridRect{2, 2, 2, 3}, true, false}));
    EXPECT_EQ(at(2, 2), QStringLiteral("b2"));
    EXPECT_EQ(at(2, 1), QStringLiteral("=B5+B2"));

    g.SetCellEx(3, 6, QStringLiteral("c6"));
    g.SetCellEx(1, 6, QStringLiteral("=C6"));
    // B6:C6 shifted right by its width of 2 moves C6 to E6, and the formula reading it follows.
    ASSERT_TRUE(g.ShiftCells(CellShift{GridRect{2, 6, 3, 6}, false, true}));
    EXPECT_EQ(at(5, 6), QStringLiteral("c6"));
    EXPECT_EQ(at(1, 6), QStringLiteral("=E6"));
    ASSERT_TRUE(g.ShiftCells(CellShift{GridRect{2, 6, 3, 6}, false, false}));
    EXPECT_EQ(at(3, 6), QStringLiteral("c6"));
    EXPECT_EQ(at(1, 6), QStringLiteral("=C6"));
}

TEST_F(GridStructure, ClearRectKeepsPropertiesOnlyWithClearTextOnly) {
    CellProperties p;
    p.FontStyle = fsItalic;
    for (int c = 1; c <= 3; ++c) {
        g.SetCellEx(c, 3, QStringLiteral("x"));
        g.SetCellProps(c, 3, p);
    }
    g.ClearTextOnly = true;
    // With ClearTextOnly set, only the text is cleared and the cell keeps its properties.
    g.ClearRect(GridRect{1, 3, 1, 3});
    EXPECT_EQ(at(1, 3), QString());
    EXPECT_NE(g.CellProps(1, 3), nullptr);
    g.ClearTextOnly = false;
    // With the flag off, properties are cleared as well. The rectangle runs past the sheet and is
    // clipped, and column A, outside it, keeps its format.
    g.ClearRect(GridRect{2, 3, 100, 100});  // clipped to the sheet
    EXPECT_EQ(at(3, 3), QString());
    EXPECT_EQ(g.CellProps(3, 3), nullptr);
    EXPECT_NE(g.CellProps(1, 3), nullptr);
}

}  // namespace
}  // namespace tabulon
