// References rewritten when a block of cells is inserted or deleted and its neighbours shift.
#include <gtest/gtest.h>

#include "formula/cell_address.h"

namespace tabulon {
namespace {

TEST(CellShift, ReferencesFollowTheCellsThatMoved) {
    const CellShift down{GridRect{2, 3, 2, 4}, true, true};     // B3:B4 inserted, column B moves down
    const CellShift up{GridRect{2, 3, 2, 4}, true, false};      // B3:B4 deleted, column B moves up
    const CellShift right{GridRect{2, 2, 3, 2}, false, true};   // B2:C2 inserted, row 2 moves right
    const CellShift left{GridRect{2, 2, 3, 2}, false, false};   // B2:C2 deleted, row 2 moves left
    struct Case {
        const CellShift* shift;
        bool ownSheet;
        const char* formula;
        const char* expected;
    };
    const Case cases[] = {
        {&down, true, "=B4", "=B6"},
        {&down, true, "=B2+A4+C4", "=B2+A4+C4"},
        {&down, true, "=$B$4+B$3+$B3", "=$B$6+B$5+$B5"},
        {&down, true, "=SUM(B1:B5)", "=SUM(B1:B7)"},
        {&down, true, "=SUM(B3:B9)", "=SUM(B5:B11)"},
        {&down, true, "=SUM(B1:B2)", "=SUM(B1:B2)"},
        // A range that spans the edge of the moved columns keeps its place.
        {&down, true, "=SUM(A1:B5)+SUM(B3:C4)", "=SUM(A1:B5)+SUM(B3:C4)"},
        {&down, true, "=Sheet1!B4+sheet1!B4+'Sheet1'!B4+Sheet2!B4", "=Sheet1!B6+sheet1!B6+'Sheet1'!B6+Sheet2!B4"},
        {&down, true, "=\"B4\"+B4+LOG10(B4)+1E4", "=\"B4\"+B6+LOG10(B6)+1E4"},
        {&down, true, "=Here+B 4", "=Here+B6"},
        // From another sheet only the references qualified with the shifted sheet move.
        {&down, false, "=B4+Sheet1!B4", "=B4+Sheet1!B6"},
        {&up, true, "=B5+B2", "=B3+B2"},
        {&up, true, "=B3+1", "=#REF!+1"},
        {&up, true, "=Sheet1!B4", "=#REF!"},
        {&up, true, "=SUM(B2:B5)", "=SUM(B2:B3)"},
        {&up, true, "=SUM(B4:B6)", "=SUM(B3:B4)"},
        {&up, true, "=SUM(B3:B4)", "=SUM(#REF!)"},
        {&up, true, "=SUM(A3:B4)", "=SUM(A3:B4)"},
        {&right, true, "=B2+C2+A2+B3", "=D2+E2+A2+B3"},
        {&right, true, "=SUM(A2:E2)+SUM(B2:B3)", "=SUM(A2:G2)+SUM(B2:B3)"},
        {&left, true, "=D2+C2+SUM(A2:E2)", "=B2+#REF!+SUM(A2:C2)"},
    };
    const auto isName = [](const QString& text) { return text.compare(u"Here", Qt::CaseInsensitive) == 0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(ShiftCellsInFormula(QString::fromLatin1(c.formula), *c.shift, QStringLiteral("Sheet1"), c.ownSheet, isName)
                      .toStdString(),
                  c.expected);
    }
}

TEST(CellShift, RectanglesOfNamesFollowAsReferencesDo) {
    const CellShift up{GridRect{2, 3, 3, 4}, true, false};  // B3:C4 deleted
    struct Case {
        GridRect before;
        bool kept;
        GridRect after;
    };
    const Case cases[] = {
        {{2, 6, 3, 6}, true, {2, 4, 3, 4}},
        {{2, 4, 2, 4}, false, {}},
        {{2, 2, 3, 8}, true, {2, 2, 3, 6}},
        {{1, 6, 2, 6}, true, {1, 6, 2, 6}},
        {{3, 1, 3, 2}, true, {3, 1, 3, 2}},
    };
    for (const Case& c : cases) {
        GridRect rect = c.before;
        EXPECT_EQ(ShiftRectByCells(rect, up), c.kept);
        if (c.kept) {
            EXPECT_EQ(rect, c.after);
        }
    }
}

}  // namespace
}  // namespace tabulon
