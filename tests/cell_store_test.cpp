#include <gtest/gtest.h>

#include "platform/advstringgrid.h"
#include "platform/cell_store.h"

namespace tabulon {
namespace {

TEST(CellStore, KeepsEveryTextExactly) {
    // Number-like texts that are not in their shortest form must come back as typed.
    const char* texts[] = {"12", "-3.5", "0.1", "007", "1e5", "+4", "4.0", "1,234.5", " 12", "-0",
                           "abc", "=A1+1", "=", "3.14159265358979", "123456789012345678901"};
    CellStore store;
    int row = 1;
    for (const char* t : texts) store.setText(1, row++, QString::fromLatin1(t));
    row = 1;
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        EXPECT_EQ(store.text(1, row++), QString::fromLatin1(t));
    }
    EXPECT_EQ(store.cellCount(), std::size(texts));
    EXPECT_EQ(store.find(1, 1)->kind, CellKind::Number);
    EXPECT_EQ(store.find(1, 4)->kind, CellKind::Text);   // "007"
    EXPECT_EQ(store.find(1, 12)->kind, CellKind::Formula);
}

TEST(CellStore, EmptyTextClearsAndReleasesBlocks) {
    CellStore store;
    store.setText(5, 1000, QStringLiteral("x"));
    store.setText(5, 1001, QStringLiteral("y"));
    EXPECT_EQ(store.cellCount(), 2u);
    store.setText(5, 1000, QString());
    store.clearCell(5, 1001);
    EXPECT_EQ(store.cellCount(), 0u);
    EXPECT_EQ(store.find(5, 1000), nullptr);
    EXPECT_EQ(store.columnLimit(), 0);  // nothing left allocated
}

TEST(CellStore, OneFarCellIsCheap) {
    CellStore store;
    store.setText(255, 65535, QStringLiteral("far"));
    EXPECT_EQ(store.text(255, 65535), "far");
    // A handful of vectors and one block, not 16 million cells.
    EXPECT_LT(store.memoryBytes(), 64u * 1024u);
    int visited = 0;
    store.forEachCell([&](int c, int r, const CellSlot&) {
        EXPECT_EQ(c, 255);
        EXPECT_EQ(r, 65535);
        ++visited;
    });
    EXPECT_EQ(visited, 1);
}

TEST(CellStore, DenseNumbersStayUnderHundredBytesPerCell) {
    CellStore store;
    const int rows = 65536;
    const int cols = 20;
    for (int c = 1; c <= cols; ++c) {
        for (int r = 1; r <= rows; ++r) store.setText(c, r, QString::number(r * 7 + c) + QStringLiteral(".25"));
    }
    const double perCell = double(store.memoryBytes()) / (double(rows) * cols);
    EXPECT_LT(perCell, 100.0);
    EXPECT_EQ(store.text(20, 65536), QString::number(65536 * 7 + 20) + ".25");
}

TEST(CellStore, VisitsColumnByColumnTopToBottom) {
    CellStore store;
    store.setText(2, 500, QStringLiteral("c"));
    store.setText(1, 7, QStringLiteral("b"));
    store.setText(1, 3, QStringLiteral("a"));
    QString order;
    store.forEachCell([&](int, int, const CellSlot& s) { order += s.text; });
    EXPECT_EQ(order, "abc");
}

TEST(StringGrid, HeadersAndSize) {
    TAdvStringGrid g;
    g.SetColCount(30);
    g.SetRowCount(10);
    EXPECT_EQ(g.Cells(27, 0), "AA");
    EXPECT_EQ(g.Cells(0, 9), "9");
    g.SetCells(3, 3, QStringLiteral("x"));
    g.SetCells(40, 3, QStringLiteral("outside"));  // ignored: not in the grid
    EXPECT_EQ(g.store().cellCount(), 1u);
    g.SetRowCount(3);  // shrinking drops what no longer fits
    EXPECT_EQ(g.store().cellCount(), 0u);
    g.SetAutoHeaders(false);
    EXPECT_EQ(g.Cells(1, 0), QString());
    g.SetRowCount(kMaxRowCount + 100);
    g.SetColCount(100000);
    EXPECT_EQ(g.RowCount(), kMaxRowCount);
    EXPECT_EQ(g.ColCount(), kMaxColCount);
}

}  // namespace
}  // namespace tabulon
