// Deleting the cells formulas read, from the menus of the shown window: the formulas say so with
// #REF! and an invalid-reference error, and Ctrl+Z brings them back as they were.
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include "app_test_support.h"
#include "formula/advspreadgrid.h"
#include "widgets/advgridworkbook.h"
#include "widgets/grid_view.h"

namespace tabulon::test {
namespace {

// Fixture over the shown window. grid() is the sheet on display and sheet(i) is a fixed sheet, so
// a test can check formulas on a sheet that is not shown.
class DeletedReferencesWindow : public FormTest {
protected:
    TAdvSpreadGrid& sheet(int index) { return *form().advgridWorkbook1->Grid(index); }
    QString at(int col, int row) { return grid().GetCellsEx(col, row); }
    // A header click, as the user selects a whole column or row.
    void clickHeader(int col, int row) {
        // Row 0 is the column header and column 0 the row header, so (1, 0) selects column A and
        // (0, 3) selects row 3.
        QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, view().CellRect(col, row).center());
    }
    void ctrlZ() { QTest::keyClick(form().windowHandle(), Qt::Key_Z, Qt::ControlModifier); }
    struct Expect {
        int col, row;
        const char* text;
        double value;  // -1: the cell is in error
    };
    // Any negative expected value counts as "in error", so no case here can expect a calculated
    // negative number.
    void expectCells(TAdvSpreadGrid& g, std::initializer_list<Expect> cells) {
        for (const Expect& e : cells) {
            SCOPED_TRACE(CellToName(e.col, e.row).toStdString());
            EXPECT_EQ(g.GetCellsEx(e.col, e.row), QString::fromLatin1(e.text));
            // The value is read once and thrown away before the state is taken, so the state
            // checked is the one after the cell has been asked for its value.
            g.GetCellValue(e.col, e.row);
            if (e.value < 0) {
                EXPECT_EQ(g.CellCalcState(e.col, e.row), CalcState::Error);
            } else {
                EXPECT_EQ(g.CellCalcState(e.col, e.row), CalcState::Calculated);
                EXPECT_DOUBLE_EQ(g.GetCellValue(e.col, e.row).toDouble(), e.value);
            }
        }
    }
};

// Worked numbers: A1..A6 hold 1..6, so SUM(A1:A6) is 21. B3 is 4 * 10 = 40. D1 adds A1 1, B1 21
// and C1 100 to 122. Sheet2!A1 is 4 + 100 = 104.
TEST_F(DeletedReferencesWindow, DeletingColumnAInvalidatesWhatReadItAndUndoBringsItBack) {
    chooseMenu({QStringLiteral("&Edit"), QStringLiteral("Add sheet")});
    ASSERT_EQ(form().advgridWorkbook1->SheetCount(), 2);
    ASSERT_EQ(&grid(), &sheet(1));
    enterInFormulaBar(1, 1, QStringLiteral("=Sheet1!A4+Sheet1!C1"));
    QTabBar* tabs = form().advgridWorkbook1->TabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    ASSERT_EQ(&grid(), &sheet(0));
    for (int r = 1; r <= 6; ++r) enterInFormulaBar(1, r, QString::number(r));
    enterInFormulaBar(3, 1, QStringLiteral("100"));
    enterInFormulaBar(2, 1, QStringLiteral("=SUM(A1:A6)"));
    enterInFormulaBar(2, 3, QStringLiteral("=A4*10"));
    enterInFormulaBar(4, 1, QStringLiteral("=SUM(A1:C1)"));
    expectCells(grid(), {{2, 1, "=SUM(A1:A6)", 21}, {2, 3, "=A4*10", 40}, {4, 1, "=SUM(A1:C1)", 122}});

    clickHeader(1, 0);
    // A whole-column selection spans rows 1 to RowCount - 1, given in GridRect's order: left, top,
    // right, bottom.
    ASSERT_EQ(view().Selection(), (GridRect{1, 1, 1, grid().RowCount() - 1}));
    chooseMenu({QStringLiteral("&Edit"), QStringLiteral("Delete columns")});
    // Columns shift left by one. B1 and B3 become A1 and A3, with #REF! for the lost A. D1's range
    // shrinks to A1:B1, and its expected 100 is only the old C1.
    expectCells(grid(), {{1, 1, "=SUM(#REF!)", -1}, {1, 3, "=#REF!*10", -1}, {3, 1, "=SUM(A1:B1)", 100}});
    // A formula in error shows its text.
    EXPECT_EQ(shown(1, 3), QStringLiteral("=#REF!*10"));
    // A reference from another sheet is rewritten too: Sheet1!A4 becomes #REF! and Sheet1!C1 moves
    // to Sheet1!B1.
    expectCells(sheet(1), {{1, 1, "=#REF!+Sheet1!B1", -1}});

    // One undo restores both sheets, including the other sheet's formula.
    ctrlZ();
    expectCells(grid(), {{2, 1, "=SUM(A1:A6)", 21}, {2, 3, "=A4*10", 40}, {4, 1, "=SUM(A1:C1)", 122}});
    expectCells(sheet(1), {{1, 1, "=Sheet1!A4+Sheet1!C1", 104}});
}

TEST_F(DeletedReferencesWindow, DeletingRowsCutsRangesAndInvalidatesTheRest) {
    for (int r = 1; r <= 6; ++r) enterInFormulaBar(1, r, QString::number(r));
    enterInFormulaBar(2, 1, QStringLiteral("=SUM(A1:A6)"));
    enterInFormulaBar(2, 8, QStringLiteral("=A3+$A$5"));
    enterInFormulaBar(3, 8, QStringLiteral("=SUM(A3:A4)"));
    clickHeader(0, 3);
    // Shift-clicking row 4's header extends the row-3 selection to rows 3 to 4.
    QTest::mouseClick(view().viewport(), Qt::LeftButton, Qt::ShiftModifier, view().CellRect(0, 4).center());
    ASSERT_EQ(view().Selection().top, 3);
    ASSERT_EQ(view().Selection().bottom, 4);
    chooseMenu({QStringLiteral("&Edit"), QStringLiteral("Delete rows")});
    // With rows 3 and 4 gone, A1:A6 keeps 1, 2, 5 and 6 as A1:A4. B8 moves up to B6, loses A3, and
    // its $A$5 moves to $A$3 despite the dollars. C8's range lay wholly in the deleted rows.
    expectCells(grid(), {{2, 1, "=SUM(A1:A4)", 1 + 2 + 5 + 6}, {2, 6, "=#REF!+$A$3", -1}, {3, 6, "=SUM(#REF!)", -1}});
    ctrlZ();
    // After undo, B8 is 3 + 5 = 8 and C8 is 3 + 4 = 7.
    expectCells(grid(), {{2, 1, "=SUM(A1:A6)", 21}, {2, 8, "=A3+$A$5", 8}, {3, 8, "=SUM(A3:A4)", 7}});
}

}  // namespace
}  // namespace tabulon::test
