// Frozen rows in the shown window: their cells show their computed values and the display rules as the other data cells do.

#include <QImage>
#include <QTest>

#include "app_test_support.h"
#include "formula/advspreadgrid.h"
#include "widgets/grid_view.h"
#include "widgets/spin_edit.h"

namespace tabulon::test {
namespace {

class FrozenRowsWindow : public FormTest {
protected:
    // Where a cell's text is inked, from the cell's left edge.
    std::pair<int, int> ink(const QImage& image, int col, int row) {
        const QRect cell = view().CellRect(col, row);
        const auto [first, last] = InkColumns(image, cell);
        return {first - cell.left(), last - cell.left()};
    }

    bool anyRed(const QImage& image, int col, int row) {
        const QRect cell = view().CellRect(col, row);
        for (int y = cell.top(); y < cell.bottom(); ++y) {
            for (int x = cell.left(); x < cell.right(); ++x) {
                if (IsRed(image.pixelColor(x, y))) return true;
            }
        }
        return false;
    }

    QColor background(const QImage& image, int col, int row) {
        return image.pixelColor(view().CellRect(col, row).topLeft() + QPoint(2, 2));
    }
};

TEST_F(FrozenRowsWindow, FrozenCellsShowTheirValuesAndTheDisplayRules) {
    view().SetColWidths(2, 120);
    view().SetColWidths(3, 120);
    enterInFormulaBar(1, 1, QStringLiteral("=2-5"));
    enterInFormulaBar(2, 1, QStringLiteral("=A2*2"));
    enterInFormulaBar(3, 2, QStringLiteral("=A2*2"));  // the same formula in a row that stays a data row
    form().fixedrowsse->stepUp();            // row 1 is frozen now
    ASSERT_EQ(grid().FixedRows(), 2);
    enterInFormulaBar(1, 2, QStringLiteral("8"));
    ASSERT_EQ(grid().GetCellsEx(1, 2), QStringLiteral("8"));

    TSavformatrec yellow;
    yellow.enabled = true;
    yellow.condition = cdGreaterThan;
    yellow.conditval1 = QStringLiteral("10");
    yellow.cfbackcol = 0x00FFFF;
    yellow.cfalign = TAlignment::taRightJustify;
    form().ConditionalFormatsArray[0] = yellow;
    form().ConditionalFormattingActive = true;

    view().SetCurrentCell(4, 20);  // the current cell's frame out of the way, column A still on screen
    const QImage image = view().viewport()->grab().toImage();
    // B1 shows 16 exactly as C2 does: the same ink in the same place, on the rule's yellow.
    EXPECT_EQ(shown(2, 1), shown(3, 2));
    const auto frozenInk = ink(image, 2, 1);
    ASSERT_GE(frozenInk.first, 0);
    EXPECT_EQ(frozenInk, ink(image, 3, 2));
    EXPECT_EQ(background(image, 2, 1), QColor(Qt::yellow));
    EXPECT_EQ(background(image, 3, 2), QColor(Qt::yellow));
    // A negative result in a frozen row is red, and holds no rule.
    EXPECT_EQ(grid().GetCellsEx(1, 1), QStringLiteral("=2-5"));
    EXPECT_TRUE(anyRed(image, 1, 1));
    EXPECT_EQ(background(image, 1, 1), QColor(Qt::white));
}

}  // namespace
}  // namespace tabulon::test
