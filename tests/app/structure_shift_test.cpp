// Shifting blocks of cells from the menus: where the block goes, which references follow it,
// and what one Undo takes back. Driven as a user does: mouse and keys on the shown window, the
// commands chosen from the menu bar.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

#include "app_test_support.h"
#include "fileformats/tbbin_writer.h"
#include "formula/advspreadgrid.h"
#include "widgets/advgridworkbook.h"
#include "widgets/grid_view.h"

namespace tabulon::test {
namespace {

class Shift : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        view().setFocus();
    }
    void TearDown() override {
        DialogSeam::instance().reset();
        FormTest::TearDown();
    }
    TAdvSpreadGrid& sheet(int index) { return *form().advgridWorkbook1->Grid(index); }
    QString at(int col, int row) { return grid().GetCellsEx(col, row); }
    void set(int col, int row, const QString& text) { grid().SetCellEx(col, row, text); }
    QByteArray saved(int index = 0) { return SaveToBinStream(sheet(index)); }

    // The option dialogs answer with the button of that caption.
    void answer(const QString& choice) {
        DialogSeam::instance().setResponder([choice](const DialogRequest& request) {
            if (request.dialog) {
                for (auto* radio : request.dialog->findChildren<QRadioButton*>()) {
                    if (radio->text() == choice) radio->setChecked(true);
                }
            }
            return DialogReply{ModalResult::Ok, {}};
        });
    }
    void insertCells(const QString& choice) {
        answer(choice);
        chooseMenu({QStringLiteral("&Insert"), QStringLiteral("Cells...")});
    }
    void deleteCells(const QString& choice) {
        answer(choice);
        chooseMenu({QStringLiteral("&Edit"), QStringLiteral("Delete cells...")});
    }
    // Selects from one cell to another as a drag with the left button held.
    void drag(GridCoord from, GridCoord to) {
        QWidget* port = view().viewport();
        const QPoint end = view().CellRect(to.col, to.row).center();
        QTest::mousePress(port, Qt::LeftButton, {}, view().CellRect(from.col, from.row).center());
        QMouseEvent move(QEvent::MouseMove, end, port->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &move);
        QTest::mouseRelease(port, Qt::LeftButton, {}, end);
    }
    // Selects from one cell to another with a click and Shift+arrows.
    void selectByKeys(GridCoord from, GridCoord to) {
        clickCell(from.col, from.row);
        for (int c = from.col; c < to.col; ++c) QTest::keyClick(&view(), Qt::Key_Right, Qt::ShiftModifier);
        for (int r = from.row; r < to.row; ++r) QTest::keyClick(&view(), Qt::Key_Down, Qt::ShiftModifier);
    }
    void undo() { QTest::keyClick(&view(), Qt::Key_Z, Qt::ControlModifier); }
    void redo() { QTest::keyClick(&view(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }
};

// The block the user selected moves, wherever in it the current cell ended up.
TEST_F(Shift, InsertAndDeleteCellsActOnTheSelectedBlock) {
    struct Case {
        const char* what;
        bool byDrag;
        GridCoord from, to;
        bool insert;
        const char* choice;
        // The texts of B2:B6 (or B2:F2 for the sideways shifts) afterwards.
        QStringList expected;
    };
    const QStringList down{"", "", "x2", "x3", "x4"};
    const QStringList up{"x4", "x5", "x6", "x7", "x8"};
    const Case cases[] = {
        {"drag B2 to B3, shift down", true, {2, 2}, {2, 3}, true, "Shift cells down", down},
        {"B2, Shift+Down, shift down", false, {2, 2}, {2, 3}, true, "Shift cells down", down},
        {"drag B2 to B3, shift up", true, {2, 2}, {2, 3}, false, "Shift cells up", up},
        {"B2, Shift+Down, shift up", false, {2, 2}, {2, 3}, false, "Shift cells up", up},
        {"drag B2 to C2, shift right", true, {2, 2}, {3, 2}, true, "Shift cells right", down},
        {"B2, Shift+Right, shift left", false, {2, 2}, {3, 2}, false, "Shift cells left", up},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool vertical = c.from.col == c.to.col;
        auto cell = [&](int i) { return vertical ? GridCoord{2, i} : GridCoord{i, 2}; };
        for (int i = 2; i <= 8; ++i) set(cell(i).col, cell(i).row, u'x' + QString::number(i));
        if (c.byDrag) drag(c.from, c.to);
        else selectByKeys(c.from, c.to);
        ASSERT_EQ(view().Selection(), (GridRect{c.from.col, c.from.row, c.to.col, c.to.row}));
        if (c.insert) insertCells(QString::fromLatin1(c.choice));
        else deleteCells(QString::fromLatin1(c.choice));
        QStringList texts;
        for (int i = 2; i <= 6; ++i) texts << at(cell(i).col, cell(i).row);
        EXPECT_EQ(texts, c.expected);
        EXPECT_EQ(view().Selection(), (GridRect{c.from.col, c.from.row, c.to.col, c.to.row}));
        undo();
        EXPECT_EQ(at(cell(2).col, cell(2).row), QStringLiteral("x2"));
        EXPECT_EQ(at(cell(4).col, cell(4).row), QStringLiteral("x4"));
    }
}

// Each insertion of whole rows or columns is one step of Undo: the command before it stays done.
TEST_F(Shift, InsertingWholeLinesIsOneUndoStep) {
    struct Case {
        const char* what;
        std::function<void()> command;
    };
    const Case cases[] = {
        {"Insert cells, entire row", [this] { insertCells(QStringLiteral("Entire row")); }},
        {"Insert cells, entire column", [this] { insertCells(QStringLiteral("Entire column")); }},
        {"F4 after Insert rows", [this] { QTest::keyClick(&view(), Qt::Key_F4); }},
        {"Delete cells, entire row", [this] { deleteCells(QStringLiteral("Entire row")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form().ResetUndoHistories();
        set(1, 1, QStringLiteral("a1"));
        set(2, 3, QStringLiteral("b3"));
        clickCell(2, 2);
        chooseMenu({QStringLiteral("&Insert"), QStringLiteral("Rows")});
        ASSERT_EQ(at(2, 4), QStringLiteral("b3"));
        const QByteArray first = saved();
        clickCell(2, 3);
        c.command();
        const QByteArray second = saved();
        ASSERT_NE(second, first);
        undo();
        EXPECT_EQ(saved(), first);
        redo();
        EXPECT_EQ(saved(), second);
    }
}

// References to the cells that moved follow them, in every formula and name of the workbook;
// references to cells that stayed keep pointing at them.
TEST_F(Shift, ReferencesFollowTheCellsThatMoved) {
    chooseMenu({QStringLiteral("&Edit"), QStringLiteral("Add sheet")});
    ASSERT_EQ(form().advgridWorkbook1->SheetCount(), 2);
    sheet(1).SetCellEx(1, 1, QStringLiteral("=Sheet1!B4+1"));
    sheet(1).SetCellEx(1, 2, QStringLiteral("=SUM(Sheet1!B1:B5)"));
    sheet(1).SetCellEx(1, 3, QStringLiteral("=B4"));
    QTabBar* tabs = form().advgridWorkbook1->TabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    ASSERT_EQ(&grid(), &sheet(0));
    view().setFocus();
    for (int r = 1; r <= 5; ++r) {
        set(1, r, QString::number(r));
        set(2, r, QStringLiteral("=A%1*10").arg(r));
    }
    set(4, 1, QStringLiteral("=B4"));
    set(5, 1, QStringLiteral("=SUM(B1:B5)"));
    set(6, 1, QStringLiteral("=SUM(A1:B5)"));
    set(7, 1, QStringLiteral("=$B$4+B$2"));
    set(8, 1, QStringLiteral("=Four*2"));
    set(9, 1, QStringLiteral("=SUM(B3:B4)"));
    ASSERT_GE(grid().SetCellNameSimple(2, 4, QStringLiteral("Four")), 0);
    const QByteArray before = saved();
    const QByteArray otherBefore = saved(1);

    drag({2, 3}, {2, 4});
    insertCells(QStringLiteral("Shift cells down"));
    struct Expect {
        int col, row;
        const char* text;
        const char* value;
    };
    const Expect after[] = {
        {2, 2, "=A2*10", "20"},
        {2, 3, "", ""},
        {2, 4, "", ""},
        // The moved formulas still read A3..A5: their references did not move.
        {2, 5, "=A3*10", "30"},
        {2, 6, "=A4*10", "40"},
        {2, 7, "=A5*10", "50"},
        {4, 1, "=B6", "40"},
        // A range in the moved column grows with it; one that spans the band's edge stays.
        {5, 1, "=SUM(B1:B7)", "150"},
        {6, 1, "=SUM(A1:B5)", "75"},
        {7, 1, "=$B$6+B$2", "60"},
        {8, 1, "=Four*2", "80"},
        {9, 1, "=SUM(B5:B6)", "70"},
    };
    for (const Expect& e : after) {
        SCOPED_TRACE(CellToName(e.col, e.row).toStdString());
        EXPECT_EQ(at(e.col, e.row), QString::fromLatin1(e.text));
        if (*e.value) {
            EXPECT_DOUBLE_EQ(grid().GetCellValue(e.col, e.row).toDouble(), QString::fromLatin1(e.value).toDouble());
        }
    }
    EXPECT_EQ(grid().FindCellName(u"Four")->rect, (GridRect{2, 6, 2, 6}));
    EXPECT_EQ(sheet(1).GetCellsEx(1, 1), QStringLiteral("=Sheet1!B6+1"));
    EXPECT_EQ(sheet(1).GetCellsEx(1, 2), QStringLiteral("=SUM(Sheet1!B1:B7)"));
    EXPECT_EQ(sheet(1).GetCellsEx(1, 3), QStringLiteral("=B4"));
    EXPECT_DOUBLE_EQ(sheet(1).GetCellValue(1, 1).toDouble(), 41.0);

    // Undo puts back every sheet; Redo does the shift again.
    const QByteArray shifted = saved();
    const QByteArray otherShifted = saved(1);
    undo();
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(saved(1), otherBefore);
    redo();
    EXPECT_EQ(saved(), shifted);
    EXPECT_EQ(saved(1), otherShifted);

    // Deleting the inserted cells again gives back the cells as they were (the sheet keeps its rows).
    const auto texts = [this](int index) {
        QStringList list;
        for (int r = 1; r <= 10; ++r) {
            for (int c = 1; c <= 9; ++c) list << sheet(index).GetCellsEx(c, r);
        }
        return list;
    };
    undo();
    const QStringList original = texts(0);
    const QStringList otherOriginal = texts(1);
    redo();
    drag({2, 3}, {2, 4});
    deleteCells(QStringLiteral("Shift cells up"));
    EXPECT_EQ(texts(0), original);
    EXPECT_EQ(texts(1), otherOriginal);

    // A reference to a deleted cell has nothing left to read.
    drag({2, 4}, {2, 4});
    deleteCells(QStringLiteral("Shift cells up"));
    EXPECT_EQ(at(4, 1), QStringLiteral("=#REF!"));
    EXPECT_EQ(at(9, 1), QStringLiteral("=SUM(B3:B3)"));
    EXPECT_EQ(at(2, 4), QStringLiteral("=A5*10"));
    EXPECT_EQ(sheet(1).GetCellsEx(1, 1), QStringLiteral("=#REF!+1"));
    EXPECT_EQ(grid().FindCellName(u"Four"), nullptr);
}

}  // namespace
}  // namespace tabulon::test
