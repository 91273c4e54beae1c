/*
 * Tests for the grid's size axis and the grid view, driven through QTest key and mouse events. The
 * GridAxis test checks summed positions, hit-testing from an offset and the bookkeeping of sizes
 * that differ from the default. The GridViewTest fixture adds a 14 by 100 sheet to a workbook,
 * configures and shows a view over it, and waits until it is exposed, so cell rectangles and
 * painting are real. Each test then checks the current cell, the selection, the stored texts and
 * which callbacks ran. MainWindowPaint uses the shared main-window fixture to check that painting
 * reads values without calculating them.
 */
#include <algorithm>

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "app_test_support.h"
#include "formula/advspreadgrid.h"
#include "formula/cell_display.h"
#include "formula/workbook.h"
#include "platform/grid_limits.h"
#include "widgets/grid_axis.h"
#include "widgets/grid_view.h"
#include "widgets/status_panels.h"

namespace tabulon {
namespace {

TEST(GridAxis, PositionsFollowTheSizesSetOneByOne) {
    // Default size 20 over 1000 entries; index 1000 is one past the end, so setting it is ignored
    // like -1.
    GridAxis axis(20, 1000);
    axis.setSize(3, 50);
    axis.setSize(10, 0);
    axis.setSize(999, 5);
    axis.setSize(1000, 70);  // outside: ignored
    axis.setSize(-1, 70);
    struct Case {
        int index;
        std::int64_t position;
    };
    // Positions add up the sizes before an index. For example, 3 entries of 20 give 60, and adding
    // the 50 at index 3 gives 110. Index 10 is 0 wide, so 10 and 11 share 230. The end position is
    // 1000*20 + 30 - 20 - 15 = 19995.
    const Case positions[] = {{0, 0}, {3, 60}, {4, 110}, {10, 230}, {11, 230}, {12, 250}, {999, 19990}, {1000, 19995}};
    for (const Case& c : positions) EXPECT_EQ(axis.position(c.index), c.position) << c.index;
    EXPECT_EQ(axis.size(3), 50);
    EXPECT_EQ(axis.size(4), 20);
    // Only indices 3, 10 and 999 count; the two out-of-range calls stored nothing.
    EXPECT_EQ(axis.customSizeCount(), 3);

    struct Hit {
        int from;
        std::int64_t offset;
        int index;
    };
    // The offset is measured from position(from). For example, from 4 the base is 110, so 119
    // reaches 229, which is inside index 9. An offset of 230 skips the zero-sized index 10 and
    // lands on 11. An offset at the end gives the count, and a negative offset stays on from.
    const Hit hits[] = {{0, 0, 0},   {0, 19, 0},  {0, 20, 1},   {0, 60, 3},    {0, 109, 3},
                        {0, 110, 4}, {0, 229, 9}, {0, 230, 11}, {4, 0, 4},     {4, 119, 9},
                        {4, 120, 11}, {0, 19994, 999}, {0, 19995, 1000}, {0, -5, 0}};
    for (const Hit& h : hits) EXPECT_EQ(axis.indexAt(h.from, h.offset), h.index) << h.from << "+" << h.offset;

    // Back to the default forgets the size; a smaller axis forgets sizes beyond it.
    axis.setSize(3, 20);
    // Index 3 is back at the default of 20, so only 10 and 999 remain.
    EXPECT_EQ(axis.customSizeCount(), 2);
    // Index 999 is beyond the new count of 500, so only the zero size at 10 is left.
    axis.setCount(500);
    EXPECT_EQ(axis.customSizeCount(), 1);
    // All 500 entries are 20 wide except index 10, which is 0.
    EXPECT_EQ(axis.position(500), 500 * 20 - 20);
    axis.setDefaultSize(0);  // the hidden row equals the new default and is dropped
    EXPECT_EQ(axis.customSizeCount(), 0);
    axis.setDefaultSize(1 << 30);
    // Oversized defaults are clamped rather than stored as given.
    EXPECT_EQ(axis.defaultSize(), GridAxis::kMaxSize);
}

// A sheet of its own with a view, as the program configures it.
class GridViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        grid = workbook.AddSheet(QStringLiteral("Sheet1"));
        grid->SetColCount(14);
        grid->SetRowCount(100);
        view = std::make_unique<GridView>(grid);
        view->Options = 19711;
        view->MouseActions = {true, true, true, false, true};
        view->Navigation.AdvanceOnEnter = true;
        view->Navigation.AdvanceInsert = true;
        view->SelectionRectangle = true;
        view->resize(800, 600);
        view->show();
        // Stops the test in SetUp if the window never appears, because every cell rectangle used
        // later would be meaningless.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // Points are in viewport coordinates, the widget all mouse events below are sent to.
    QPoint centre(int col, int row) const { return view->CellRect(col, row).center(); }
    // The last pixel column of a cell, where a header border can be grabbed for sizing.
    QPoint rightBorder(int col, int row) const {
        const QRect r = view->CellRect(col, row);
        return {r.right(), r.center().y()};
    }

    Workbook workbook;
    // Pointer returned by AddSheet; the view is built over it.
    TAdvSpreadGrid* grid = nullptr;
    std::unique_ptr<GridView> view;
};

TEST_F(GridViewTest, KeysMoveAndExtendWithinTheDataCells) {
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int col, row;
    };
    // Column 0 and row 0 are headers, so Up and Left from (1,1) stay put. End goes to column 13,
    // the last of 14, and Ctrl+End to row 99, the last of 100. The page size is read once, before
    // any key is sent.
    const Step steps[] = {
        {Qt::Key_Up, {}, 1, 1},               // the header row is not a cell to stand on
        {Qt::Key_Left, {}, 1, 1},
        {Qt::Key_Right, {}, 2, 1},
        {Qt::Key_Down, {}, 2, 2},
        {Qt::Key_End, {}, 13, 2},
        {Qt::Key_Home, {}, 1, 2},
        {Qt::Key_End, Qt::ControlModifier, 13, 99},
        {Qt::Key_Down, {}, 13, 99},
        {Qt::Key_Home, Qt::ControlModifier, 1, 1},
        {Qt::Key_PageDown, {}, 1, 1 + view->VisibleRowCount()},
    };
    for (const Step& s : steps) {
        QTest::keyClick(view.get(), s.key, s.modifiers);
        EXPECT_EQ(view->Col(), s.col) << QKeySequence(s.key).toString().toStdString();
        EXPECT_EQ(view->Row(), s.row) << QKeySequence(s.key).toString().toStdString();
    }
    // Shift extends from the anchor (2,2) while the current cell moves. GridRect reads left, top,
    // right, bottom.
    view->SetCurrentCell(2, 2);
    QTest::keyClick(view.get(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view->Selection(), (GridRect{2, 2, 3, 4}));
    // A plain arrow moves from the extended end (3,4) to (2,4) and collapses the selection onto
    // it.
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_EQ(view->Selection(), (GridRect{2, 4, 2, 4}));
}

TEST_F(GridViewTest, EnterAndTabAdvanceAndWrap) {
    // Tab past the last column wraps to column 1 of the next row, and Shift+Tab wraps back.
    view->SetCurrentCell(13, 5);
    QTest::keyClick(view.get(), Qt::Key_Tab);
    EXPECT_EQ(view->Col(), 1);
    EXPECT_EQ(view->Row(), 6);
    QTest::keyClick(view.get(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(view->Col(), 13);
    EXPECT_EQ(view->Row(), 5);
    view->SetCurrentCell(13, 99);
    // With AdvanceInsert, Enter on the very last cell appends a row (100 to 101) and moves into
    // it.
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(grid->RowCount(), 101);
    EXPECT_EQ(view->Col(), 1);
    EXPECT_EQ(view->Row(), 100);

    view->Navigation.AdvanceInsert = false;
    view->SetCurrentCell(13, 100);
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(grid->RowCount(), 101);  // the last cell stays where it is
    EXPECT_EQ(view->Row(), 100);
}

TEST_F(GridViewTest, TypingEditsAndEnterStoresTheText) {
    int done = 0;
    GridCoord doneAt;
    view->OnEditCellDone = [&](int col, int row) {
        ++done;
        doneAt = {col, row};
    };
    QString changed;
    view->OnEditChange = [&](int, int, const QString& text) { changed = text; };
    // Typing on the view opens the in-place editor on the current cell (1,1). OnEditChange
    // receives the whole text, not each key.
    QTest::keyClicks(view.get(), QStringLiteral("=6*7"));
    EXPECT_EQ(changed, QStringLiteral("=6*7"));
    EXPECT_EQ(view->InplaceEditor()->geometry().center(), view->CellRect(1, 1).center());
    QTest::keyClick(view.get(), Qt::Key_Enter);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(doneAt, (GridCoord{1, 1}));
    EXPECT_EQ(grid->GetCellsEx(1, 1), QStringLiteral("=6*7"));
    // Guards the dereference below: the value exists only once the cell is calculated.
    ASSERT_EQ(grid->CellCalcState(1, 1), CalcState::Calculated);
    EXPECT_EQ(grid->CalcRecordOf(1, 1)->value.toDouble(), 42);

    // Up and Down finish the edit and move.
    view->SetCurrentCell(3, 3);
    QTest::keyClicks(view.get(), QStringLiteral("up"));
    // The editor holds the focus now, so the key goes to it directly.
    QTest::keyClick(view->InplaceEditor(), Qt::Key_Up);
    EXPECT_EQ(grid->GetCellsEx(3, 3), QStringLiteral("up"));
    EXPECT_EQ(view->Row(), 2);
    EXPECT_FALSE(view->EditorMode());
}

TEST_F(GridViewTest, CellsThatMayNotBeEditedStayClosed) {
    // Column 2 refuses editing; a typed character must neither open the editor nor reach the cell.
    view->OnCanEditCell = [](int col, int) { return col != 2; };
    view->SetCurrentCell(2, 1);
    QTest::keyClicks(view.get(), QStringLiteral("x"));
    EXPECT_FALSE(view->EditorMode());
    EXPECT_EQ(grid->GetCellsEx(2, 1), QString());
    // Without goEditing, F2 opens nothing even in column 3, which the callback allows.
    view->Options &= ~unsigned(goEditing);
    view->SetCurrentCell(3, 1);
    QTest::keyClick(view.get(), Qt::Key_F2);
    EXPECT_FALSE(view->EditorMode());
}

TEST_F(GridViewTest, AMillionRowsScrollAndPaintOnlyWhatIsVisible) {
    grid->SetRowCount(kMaxRowCount);
    // The view re-reads the row count only when told. No per-row sizes are stored for a million
    // uniform rows.
    view->GridSizeChanged();
    EXPECT_EQ(view->rowAxis().customSizeCount(), 0);
    QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view->Row(), kMaxRowIndex);
    EXPECT_EQ(view->Col(), 13);
    // The vertical scroll bar counts rows, so at the last row its value is the top row and its
    // maximum.
    EXPECT_EQ(view->verticalScrollBar()->value(), view->TopRow());
    EXPECT_EQ(view->verticalScrollBar()->maximum(), view->TopRow());
    EXPECT_FALSE(view->CellRect(13, kMaxRowIndex).isEmpty());
    EXPECT_LE(view->CellRect(13, kMaxRowIndex).bottom(), view->viewport()->height());

    grid->SetCellEx(13, kMaxRowIndex, QStringLiteral("=1+1"));
    int asked = 0;
    // Called once per painted cell, so the count bounds how many cells a repaint touches.
    view->OnGetAlignment = [&](int, int, Qt::Alignment&) { ++asked; };
    view->viewport()->repaint();
    // One question per cell on screen: 13 columns of 80 pixels in 800, 24 rows of 24 in 600.
    EXPECT_GT(asked, 0);
    EXPECT_LE(asked, 10 * 25);

    view->SetTopRow(500000);
    view->SetLeftCol(1);
    EXPECT_EQ(view->TopRow(), 500000);
    // Just below the header row, at x 100 inside column 1, the first data row shown is the new top
    // row.
    EXPECT_EQ(view->CellAt(QPoint(100, view->rowAxis().size(0) + 1)), (GridCoord{1, 500000}));
}

TEST_F(GridViewTest, MouseSelectsCellsColumnsAndRows) {
    // The drag ends on (4,5), so the current cell follows the release point.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, centre(2, 2));
    QTest::mouseMove(view->viewport(), centre(4, 5));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, centre(4, 5));
    EXPECT_EQ(view->Selection(), (GridRect{2, 2, 4, 5}));
    EXPECT_EQ(view->Col(), 4);

    // Shift-click spans from the drag's anchor (2,2) to (1,1), normalised to left-top first.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(1, 1));
    EXPECT_EQ(view->Selection(), (GridRect{1, 1, 2, 2}));  // from the anchor to the click

    // Dragging across column headers selects whole columns over all data rows, 1 to 99.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, centre(2, 0));
    QTest::mouseMove(view->viewport(), centre(3, 0));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, centre(3, 0));
    EXPECT_EQ(view->Selection(), (GridRect{2, 1, 3, 99}));

    // A row-header click selects the whole row and puts the current cell in column 1, as the later
    // checks show.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(0, 7));
    EXPECT_EQ(view->Selection(), (GridRect{1, 7, 13, 7}));

    // A refused selection leaves the current cell.
    view->OnSelectCell = [](int, int, bool& can) { can = false; };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(5, 5));
    EXPECT_EQ(view->Col(), 1);
    EXPECT_EQ(view->Row(), 7);
}

TEST_F(GridViewTest, BordersInTheHeadersSizeColumnsAndRows) {
    // Dragging column 2's border by 30 turns 80 into 110 and leaves column 3 at its default.
    const QPoint border = rightBorder(2, 0);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, border);
    QTest::mouseMove(view->viewport(), border + QPoint(30, 0));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, border + QPoint(30, 0));
    EXPECT_EQ(view->ColWidths(2), 110);
    EXPECT_EQ(view->ColWidths(3), 80);
    EXPECT_EQ(view->Selection(), (GridRect{1, 1, 1, 1}));  // sizing selects nothing

    const QRect rowHeader = view->CellRect(0, 3);
    const QPoint rowBorder(rowHeader.center().x(), rowHeader.bottom());
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, rowBorder);
    QTest::mouseMove(view->viewport(), rowBorder + QPoint(0, -10));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, rowBorder + QPoint(0, -10));
    // Row 3 goes from the default 24 to 14.
    EXPECT_EQ(view->RowHeights(3), 14);

    // A double-click on a border fits the column to its widest text.
    grid->SetCellEx(4, 9, QStringLiteral("a rather long text that needs room"));
    // Auto-fit is measured against the font's advance of the text, allowing up to 20 pixels of
    // margin.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rightBorder(4, 0));
    const int textWidth = QFontMetrics(view->font()).horizontalAdvance(grid->Cells(4, 9));
    EXPECT_GE(view->ColWidths(4), textWidth);
    EXPECT_LE(view->ColWidths(4), textWidth + 20);
}

TEST_F(GridViewTest, DoubleClickEditsTheCell) {
    grid->SetCellEx(3, 4, QStringLiteral("=1+2"));
    // The first click makes (3,4) current, so the double-click edits it. The editor shows the
    // stored formula, not its value.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(3, 4));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre(3, 4));
    ASSERT_TRUE(view->EditorMode());
    EXPECT_EQ(view->InplaceEditor()->text(), QStringLiteral("=1+2"));
    // A click elsewhere finishes the edit first.
    view->InplaceEditor()->setText(QStringLiteral("=2+2"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(5, 5));
    EXPECT_FALSE(view->EditorMode());
    EXPECT_EQ(grid->GetCellsEx(3, 4), QStringLiteral("=2+2"));
}

TEST_F(GridViewTest, RightClickSelectsTheCellAndAsksBeforeTheMenu) {
    QMenu menu;
    menu.addAction(QStringLiteral("item"));
    view->SetPopupMenu(&menu);
    GridCoord seen;
    view->OnBeforeContextMenu = [&] { seen = {view->Col(), view->Row()}; };
    const QPoint at = centre(6, 8);
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
    // The context menu is raised by an explicit event after the click has moved the current cell.
    // The callback therefore sees (6,8).
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    EXPECT_EQ(seen, (GridCoord{6, 8}));
    EXPECT_TRUE(menu.isVisible());
    // Closes the menu so later checks do not run with it still open.
    menu.close();

    // Inside a selection the right click keeps it.
    view->SetSelection({2, 2, 4, 4});
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, centre(3, 3));
    EXPECT_EQ(view->Selection(), (GridRect{2, 2, 4, 4}));
}

TEST_F(GridViewTest, TheProgramColoursAndDrawsOverVisibleCells) {
    view->OnGetCellColor = [](int col, int row, CellStyle& style) {
        if (col == 2 && row == 2) style.background = Qt::red;
    };
    std::vector<GridCoord> drawn;
    view->OnDrawCell = [&](QPainter& painter, int col, int row, const QRect& rect) {
        drawn.push_back({col, row});
        if (col == 3 && row == 3) painter.fillRect(rect, Qt::blue);
    };
    // grab() renders the viewport, so both callbacks run during it.
    const QImage image = view->viewport()->grab().toImage();
    const QRect red = view->CellRect(2, 2);
    const QRect blue = view->CellRect(3, 3);
    // Sampled 2 pixels inside the corner to stay off grid lines. Blue at the centre shows
    // OnDrawCell paints after the cell's own background.
    EXPECT_EQ(image.pixelColor(red.topLeft() + QPoint(2, 2)), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(blue.center()), QColor(Qt::blue));
    EXPECT_NE(image.pixelColor(view->CellRect(4, 4).topLeft() + QPoint(2, 2)), QColor(Qt::red));
    // Only data cells on screen are drawn over, each once.
    EXPECT_FALSE(drawn.empty());
    for (const GridCoord& cell : drawn) {
        EXPECT_GE(cell.col, 1);
        EXPECT_GE(cell.row, 1);
        EXPECT_FALSE(view->CellRect(cell.col, cell.row).isEmpty());
    }
    // Each visible cell reaches OnDrawCell exactly once per paint.
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), GridCoord{3, 3}), 1);
}

using MainWindowPaint = test::FormTest;

TEST_F(MainWindowPaint, PaintingOnlyReadsValuesAndStaleCellsAreCalculatedAfterIt) {
    TAdvSpreadGrid& g = grid();
    // Texts stored without calculation: the formula cells are stale until something calculates them.
    g.SetCells(1, 1, QStringLiteral("=2*3"));
    g.SetCells(2, 1, QStringLiteral("=A1*10"));
    g.SetCells(3, 1, QStringLiteral("=1/0"));
    ASSERT_EQ(g.CellCalcState(2, 1), CalcState::NotCalculated);
    form().StatusBar1->SetPanelText(1, QStringLiteral("before"));
    bool painting = false;
    int eventsWhilePainting = 0;
    // The previous handlers are captured by value, so the wrappers still forward to them.
    const auto errorInfo = g.OnFormulaErrorInfo;
    g.OnFormulaErrorInfo = [&, errorInfo](TAdvSpreadGrid* sender, int col, int row, const QString& text, int param,
                                          int pos, int type) {
        if (painting) ++eventsWhilePainting;
        if (errorInfo) errorInfo(sender, col, row, text, param, pos, type);
    };
    const auto beforeRecalc = g.OnBeforeRecalc;
    g.OnBeforeRecalc = [&, beforeRecalc](TAdvSpreadGrid* sender) {
        if (painting) ++eventsWhilePainting;
        if (beforeRecalc) beforeRecalc(sender);
    };

    // The flag brackets only the synchronous grab, so any recalculation or error event counted
    // must have come from inside the paint.
    painting = true;
    const int paints = view().PaintCount();
    const QPixmap picture = form().grab();
    painting = false;
    ASSERT_GT(view().PaintCount(), paints);
    EXPECT_EQ(eventsWhilePainting, 0);
    EXPECT_EQ(g.CellCalcState(2, 1), CalcState::NotCalculated);  // the paint calculated nothing
    EXPECT_EQ(g.CellCalcState(3, 1), CalcState::NotCalculated);
    // The error handler writes this panel, so an unchanged text shows it did not run.
    EXPECT_EQ(form().StatusBar1->PanelText(1), QStringLiteral("before"));

    // The calculation the paint asked for runs after it, and the cells then show their values.
    ASSERT_TRUE(test::WaitUntil([&] { return g.CellCalcState(2, 1) == CalcState::Calculated; }));
    bool stale = true;
    // Shown text passes through the view's display settings and float format callback; stale
    // reports whether the value was outdated.
    EXPECT_EQ(CellShownText(g, 2, 1, view().Display, view().OnGetFloatFormat, stale), QStringLiteral("$60.00"));
    EXPECT_FALSE(stale);
    EXPECT_EQ(g.CellCalcState(3, 1), CalcState::Error);
    EXPECT_TRUE(form().StatusBar1->PanelText(1).startsWith(QStringLiteral(" - Division by zero at cell: C1")))
        << form().StatusBar1->PanelText(1).toStdString();
}

bool WaitFor(const std::function<bool()>& condition) {
    // Polls for up to about 2000 ms in 10 ms waits that process events. The final call gives the
    // result after a timeout.
    for (int waited = 0; waited < 2000 && !condition(); waited += 10) QTest::qWait(10);
    return condition();
}

TEST_F(GridViewTest, CellPickModeNamesClickedCellsInsteadOfSelectingThem) {
    std::vector<GridCoord> picked;
    view->OnHandleCellSelect = [&](int col, int row) { picked.push_back({col, row}); };
    view->SetCurrentCell(2, 2);
    // In pick mode a data-cell click reports the cell through OnHandleCellSelect instead of moving
    // the current cell.
    view->SetCellSelectMode(true);
    ASSERT_TRUE(view->CellSelectMode());
    // A control of the same window holds the focus, as the formula bar does.
    QLineEdit other(view.get());
    other.setGeometry(0, 0, 10, 10);
    other.show();
    view->activateWindow();
    other.setFocus();
    // Focus changes arrive through the event loop, so the test waits until the line edit really
    // has it.
    ASSERT_TRUE(WaitFor([&] { return other.hasFocus(); }));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(4, 6));
    EXPECT_EQ(picked, (std::vector<GridCoord>{{4, 6}}));
    EXPECT_EQ(view->Col(), 2);
    EXPECT_EQ(view->Row(), 2);
    EXPECT_TRUE(other.hasFocus());  // the control the formula is typed in keeps the focus
    // A double click (the press, then the double click itself) picks once and edits nothing.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(5, 7));
    // The click already picked (5,7); the double-click adds nothing and opens no editor.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre(5, 7));
    EXPECT_EQ(picked, (std::vector<GridCoord>{{4, 6}, {5, 7}}));
    EXPECT_FALSE(view->EditorMode());
    // Headers still select.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->CellRect(5, 0).center());
    EXPECT_EQ(view->Selection(), (GridRect{5, 1, 5, 99}));
    EXPECT_EQ(picked.size(), 2u);

    // With the editor open the name goes into it; after a digit behind a "(" as a range end.
    view->SetCurrentCell(2, 2);
    view->SetCellSelectMode(false);
    // ShowInplaceEdit opens the editor with a starting text, so clicks now insert names there.
    ASSERT_TRUE(view->ShowInplaceEdit(QStringLiteral("=SUM(A1")));
    QString changed;
    view->OnEditChange = [&](int, int, const QString& text) { changed = text; };
    view->SetCellSelectMode(true);
    // The text ends in a digit after "(", so the click adds ":B5" as a range end.
    // OnHandleCellSelect is not called while the editor is open.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(2, 5));
    EXPECT_TRUE(view->EditorMode());
    EXPECT_EQ(view->InplaceEditor()->text(), QStringLiteral("=SUM(A1:B5"));
    EXPECT_EQ(changed, QStringLiteral("=SUM(A1:B5"));
    view->InplaceEditor()->insert(QStringLiteral(")+"));
    // After ")+" the click appends a plain name.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(3, 3));
    EXPECT_EQ(view->InplaceEditor()->text(), QStringLiteral("=SUM(A1:B5)+C3"));
    EXPECT_EQ(picked.size(), 2u);

    // Off again (or never on without FormulaCellClick), a click selects.
    view->CommitEdit();
    view->SetCellSelectMode(false);
    view->FormulaCellClick = false;
    // Without FormulaCellClick, turning the mode on has no effect, and the click selects and takes
    // the focus.
    view->SetCellSelectMode(true);
    EXPECT_FALSE(view->CellSelectMode());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre(4, 6));
    EXPECT_EQ(view->Col(), 4);
    EXPECT_TRUE(view->hasFocus());
}

TEST_F(GridViewTest, HintsFollowTheArgumentUnderTheCaret) {
    const QPoint point = view->mapToGlobal(QPoint(20, 30));
    struct Case {
        const char* text;
        int caret;  // -1: the whole text
        const char* bold;  // empty: no hint
    };
    const Case cases[] = {
        {"=ROUND(2.5,", -1, "num_digits"},
        {"=ROUND(2.5,", 7, "number"},
        {"=round(2.5, 1)", -1, "num_digits"},  // the nearest "(" names it, closed or not
        {"=SUM(A1,MAX(B1,B2),C", -1, "param1, param2, . . ."},
        {"=CHOOSE(1,2,3,4", -1, "Value 2, . . ."},
        {"=IF(1,2,3,", -1, ""},
        {"=UNKNOWN(", -1, ""},
        {"=1+2", -1, ""},
        {"SUM(1", -1, ""},
        {"=(1+2", -1, ""},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        // The caret is passed with kBarCaretOffset added.
        const int caret = c.caret < 0 ? int(text.size()) : c.caret;
        view->EditProgress(text, point, caret + GridView::kBarCaretOffset);
        if (*c.bold) {
            ASSERT_TRUE(view->ScrollHintShowing()) << c.text;
            const QString bold = QStringLiteral("<b>") + QString::fromLatin1(c.bold) + QStringLiteral("</b>");
            EXPECT_TRUE(view->ShowingHint().contains(bold)) << c.text;
            // From the bar: 5 to the right, 34 down, and the top 4 above that.
            EXPECT_EQ(view->HintWindow()->pos(), point + QPoint(5, 34 - 4)) << c.text;
        } else {
            EXPECT_FALSE(view->ScrollHintShowing()) << c.text;
        }
    }
    view->EditProgress(QStringLiteral("=SUM("), point, 5 + GridView::kBarCaretOffset);
    ASSERT_TRUE(view->ScrollHintShowing());
    // A caret of -1 hides a showing hint.
    view->EditProgress(QStringLiteral("=SUM("), point, -1);
    EXPECT_FALSE(view->ScrollHintShowing());
    // With EditHint off, no hint appears even for a known function.
    view->EditHint = false;
    view->EditProgress(QStringLiteral("=SUM("), point, 5 + GridView::kBarCaretOffset);
    EXPECT_FALSE(view->ScrollHintShowing());
    // Shown above a point, the hint ends there.
    view->ShowScrollHints(point, QStringLiteral("<b>x</b>"), true);
    EXPECT_EQ(view->HintWindow()->geometry().bottom() + 1, point.y());
    view->TurnOffScrollHints();
    EXPECT_FALSE(view->ScrollHintShowing());
}

TEST_F(GridViewTest, FewerRowsKeepTheCurrentCellInside) {
    view->SetCurrentCell(5, 90);
    view->SetSelection({5, 80, 6, 95});
    // Rows 80 to 95 no longer exist; the view must clamp the current cell and the selection to row
    // 49.
    grid->SetRowCount(50);
    view->GridSizeChanged();
    EXPECT_LE(view->Row(), 49);
    EXPECT_LE(view->Selection().bottom, 49);
    view->viewport()->repaint();  // paints without touching rows that are gone
}

}  // namespace
}  // namespace tabulon
