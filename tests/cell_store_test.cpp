#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "platform/advstringgrid.h"
#include "platform/cell_store.h"
#include "platform/huge_pages.h"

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

TEST(CellStore, NegativeAndOutsidePlacesHoldNothing) {
    CellStore store;
    for (int r = 0; r < CellStore::kBlockRows; ++r) store.setText(1, r, r % 2 ? QStringLiteral("=A1") : QStringLiteral("x"));
    const std::pair<int, int> places[] = {{1, -1}, {1, -127}, {-1, 0}, {2, 0}, {1, CellStore::kBlockRows}, {1, -2147483647 - 1}};
    for (const auto& [c, r] : places) {
        SCOPED_TRACE(testing::Message() << c << "," << r);
        EXPECT_EQ(store.find(c, r), nullptr);
        EXPECT_EQ(store.formula(c, r), nullptr);
        EXPECT_EQ(store.text(c, r), QString());
        store.setText(c, r, QStringLiteral("ignored"));
        store.clearCell(c, r);
    }
    EXPECT_EQ(store.cellCount(), std::size_t(CellStore::kBlockRows));
    EXPECT_EQ(store.text(1, 0), "x");
    EXPECT_EQ(store.text(1, 127), "=A1");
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

// The store against a plain map under a long run of writes, overwrites and clears in a few
// columns, so that blocks fill up, turn dense, empty again and turn back into short lists.
TEST(CellStore, MatchesAPlainMapThroughDenseAndSparseBlocks) {
    CellStore store;
    std::map<std::pair<int, int>, QString> model;
    std::mt19937 random(7);
    const QString kinds[] = {QStringLiteral("12.5"), QStringLiteral("word"), QStringLiteral("=A1+%1"),
                             QStringLiteral("a longer text that is written over shorter ones %1"), QString()};
    const auto check = [&] {
        ASSERT_EQ(store.cellCount(), model.size());
        std::vector<std::pair<std::pair<int, int>, QString>> seen;
        store.forEachCell([&](int c, int r, const CellSlot&) { seen.push_back({{c, r}, store.text(c, r)}); });
        std::vector<std::pair<std::pair<int, int>, QString>> expected(model.begin(), model.end());
        std::sort(seen.begin(), seen.end());  // the store visits column by column, as the map orders
        ASSERT_EQ(seen, expected);
        for (int c = 0; c < 3; ++c) {
            const int top = int(random() % 700);
            const int bottom = top + int(random() % 300);
            std::vector<int> rows;
            store.forEachInRect(c, top, c, bottom, [&](int col, int r, const CellSlot& slot) {
                EXPECT_EQ(col, c);
                EXPECT_NE(slot.kind, CellKind::Empty);
                rows.push_back(r);
            });
            std::vector<int> expectedRows;
            int last = -1;
            for (auto it = model.lower_bound({c, top}); it != model.end() && it->first <= std::pair{c, bottom}; ++it) {
                expectedRows.push_back(it->first.second);
                last = it->first.second;
            }
            EXPECT_EQ(rows, expectedRows) << c << " " << top << ".." << bottom;
            EXPECT_EQ(store.lastRowIn(c, top, bottom), last) << c << " " << top << ".." << bottom;
        }
    };
    for (int round = 0; round < 40; ++round) {
        // Alternate filling rounds with emptying rounds so blocks pass every size.
        const bool filling = round % 4 != 3;
        for (int k = 0; k < 400; ++k) {
            const int c = int(random() % 3);
            const int r = int(random() % (c == 0 ? 128 : 900));
            QString text = kinds[filling ? random() % 4 : 4];
            if (text.contains(u'%')) text = text.arg(random() % 1000);
            store.setText(c, r, text);
            if (text.isEmpty()) model.erase({c, r});
            else model[{c, r}] = text;
        }
        check();
    }
    while (!model.empty()) {
        const auto [c, r] = model.begin()->first;
        store.clearCell(c, r);
        model.erase(model.begin());
    }
    check();
    EXPECT_EQ(store.memoryBytes(), 0u);  // nothing is kept once the last cell goes
}

// A column filled row after row makes more dense blocks than the heap gives; the others come from
// the store's pool and go back to it when blocks thin out, move or go, and are taken again.
TEST(CellStore, PooledDenseBlocksSurviveThinningMovingAndRefilling) {
    CellStore store;
    constexpr int kRows = 100 * CellStore::kBlockRows;
    std::map<int, double> model;
    auto fill = [&](int from, int to) {
        for (int r = from; r < to; ++r) {
            store.setText(1, r, QString::number(r * 3));
            model[r] = r * 3;
        }
    };
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(store.cellCount(), model.size());
        auto it = model.begin();
        bool same = true;
        store.forEachInColumn(1, [&](int r, const CellSlot& slot) {
            same = same && it != model.end() && it->first == r && it->second == slot.number;
            ++it;
        });
        EXPECT_TRUE(same);
    };
    fill(0, kRows);
    check("filled");
    // Thin every other block down to a few cells: they become lists and give their arrays back.
    for (int r = 0; r < kRows; ++r) {
        if ((r / CellStore::kBlockRows) % 2 == 0 && r % 16 != 0) {
            store.clearCell(1, r);
            model.erase(r);
        }
    }
    check("thinned");
    fill(0, kRows);  // dense again, from arrays given back
    check("refilled");
    store.shiftRows(1, 1000, 300);
    std::map<int, double> moved;
    for (const auto& [r, v] : model) moved[r >= 1000 ? r + 300 : r] = v;
    model.swap(moved);
    check("moved down");
    store.shiftRows(1, 1300, -300);
    moved.clear();
    for (const auto& [r, v] : model) moved[r >= 1300 ? r - 300 : r] = v;
    model.swap(moved);
    check("moved back");
    for (const auto& [r, v] : model) store.clearCell(1, r);
    model.clear();
    check("emptied");
    EXPECT_EQ(store.memoryBytes(), 0u);
    fill(0, kRows);
    store.clear();
    model.clear();
    fill(500, 500 + kRows);
    check("after clear");
}

TEST(CellStore, ABlockEmptiedDownToAFewCellsGivesItsArraysBack) {
    CellStore store;
    for (int r = 0; r < CellStore::kBlockRows; ++r) store.setText(1, 256 + r, QString::number(r));
    const std::size_t full = store.memoryBytes();
    EXPECT_GE(full, std::size_t(CellStore::kBlockRows) * 9);  // a double and a kind per row
    for (int r = 0; r < CellStore::kBlockRows; ++r) {
        if (r % 16 != 5) store.clearCell(1, 256 + r);
    }
    EXPECT_LT(store.memoryBytes(), full / 2);
    std::vector<int> rows;
    store.forEachInColumn(1, [&](int r, const CellSlot& slot) {
        EXPECT_EQ(slot.number, double(r - 256));
        rows.push_back(r);
    });
    EXPECT_EQ(rows, (std::vector<int>{261, 277, 293, 309, 325, 341, 357, 373}));
}

TEST(CellStore, OverwrittenTextsStayRightAndTheirOldCharactersAreReclaimed) {
    CellStore store;
    const int cells = 200;
    // Formulas that stay put while the texts around them are rewritten: their texts move too.
    for (int r = 0; r < 20; ++r) {
        store.setText(2, r * 7, QStringLiteral("=SUM(A1:A%1)").arg(r));
        store.formula(2, r * 7)->hasRecord = true;
    }
    for (int round = 0; round < 300; ++round) {
        for (int r = 0; r < cells; ++r) {
            // Lengths go up and down so some texts fit in their old place and some do not.
            store.setText(1, r, QString(1 + (round * 7 + r) % 40, QChar(u'a' + (round + r) % 26)) + QString::number(r));
        }
        if (round % 50 != 49) continue;
        for (int r = 0; r < cells; ++r) {
            ASSERT_EQ(store.text(1, r), QString(1 + (round * 7 + r) % 40, QChar(u'a' + (round + r) % 26)) + QString::number(r));
        }
    }
    for (int r = 0; r < 20; ++r) {
        EXPECT_EQ(store.text(2, r * 7), QStringLiteral("=SUM(A1:A%1)").arg(r));
        EXPECT_TRUE(store.formula(2, r * 7)->hasRecord);
    }
    // 200 texts of at most 43 characters: with the garbage kept under half, far less than
    // the 60,000 texts written.
    EXPECT_LT(store.memoryBytes(), 200u * 43u * 2u * 4u + 8192u * 2u * 2u);
}

TEST(CellStore, ScatteredCellsCostAboutWhatDenseOnesDo) {
    struct Case {
        const char* name;
        int rows;       // the cells go to random rows below this
        bool numbers;   // numbers, or short texts
    };
    const Case cases[] = {{"numbers over a full-height sheet", 1048576, true},
                          {"texts over a full-height sheet", 1048576, false},
                          {"numbers packed into few blocks", 2000, true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CellStore store;
        std::mt19937 random(3);
        for (int k = 0; k < 20000; ++k) {
            const int c = 1 + int(random() % 20);
            const int r = int(random() % unsigned(test.rows));
            store.setText(c, r, test.numbers ? QString::number(k) : QStringLiteral("t%1").arg(k % 1000));
        }
        // A cell, its block's place in its column's list and its share of the text buffer:
        // about 20 bytes, where a block allocated per cell alone would cost kilobytes.
        EXPECT_LT(double(store.memoryBytes()) / double(store.cellCount()), 48.0);
    }
}

TEST(CellStore, LastRowsOfASheet) {
    for (const int last : {kMaxRowIndex, kMaxRowIndex - 1}) {
        SCOPED_TRACE(last);
        CellStore store;
        store.setText(3, last, QStringLiteral("last"));
        store.setText(3, 0, QStringLiteral("1"));
        EXPECT_EQ(store.text(3, last), "last");
        EXPECT_GT(store.rowLimit(3), last);
        EXPECT_LE(store.rowLimit(3), last + CellStore::kBlockRows);
        EXPECT_EQ(store.lastRowIn(3, 0, kMaxRowIndex), last);
        EXPECT_EQ(store.lastRowIn(3, 0, last - 1), 0);
        EXPECT_EQ(store.lastRowIn(3, 1, last - 1), -1);
        std::vector<int> rows;
        store.forEachInRect(3, 0, 3, kMaxRowIndex, [&](int, int r, const CellSlot&) { rows.push_back(r); });
        EXPECT_EQ(rows, (std::vector<int>{0, last}));
        EXPECT_LT(store.memoryBytes(), 512u);  // two cells, not a table of every block above them
        store.clearCell(3, 0);
        EXPECT_GT(store.rowLimit(3), last);
        store.clearCell(3, last);
        EXPECT_EQ(store.rowLimit(3), 0);
        EXPECT_EQ(store.find(3, last), nullptr);
    }
}

TEST(CellStore, ClearEmptiesEverythingAndTheStoreIsUsableAfter) {
    CellStore store;
    for (int r = 0; r < 300; ++r) store.setText(r % 4, r, r % 3 == 0 ? QStringLiteral("=B%1").arg(r) : QStringLiteral("x%1").arg(r));
    store.clear();
    EXPECT_EQ(store.cellCount(), 0u);
    EXPECT_EQ(store.memoryBytes(), 0u);
    EXPECT_EQ(store.find(1, 1), nullptr);
    EXPECT_EQ(store.columnLimit(), 0);
    store.setText(2, 5, QStringLiteral("=A1"));
    store.setText(2, 6, QStringLiteral("back"));
    EXPECT_EQ(store.text(2, 5), "=A1");
    EXPECT_EQ(store.text(2, 6), "back");
    EXPECT_EQ(store.cellCount(), 2u);
}

TEST(CellStore, AFormulaCellReplacedByANumberOrTextIsGone) {
    CellStore store;
    for (const char* replacement : {"42", "plain", "=B1*2"}) {
        SCOPED_TRACE(replacement);
        store.setText(1, 1, QStringLiteral("=A1+1"));
        store.formula(1, 1)->hasRecord = true;
        store.setFormulaValue(*store.formula(1, 1), CellValue::text(QStringLiteral("kept")));
        store.setText(1, 1, QString::fromLatin1(replacement));
        EXPECT_EQ(store.text(1, 1), QString::fromLatin1(replacement));
        const FormulaCell* f = store.formula(1, 1);
        if (replacement[0] == '=') {
            ASSERT_NE(f, nullptr);
            EXPECT_FALSE(f->hasRecord);  // a new formula starts without the old one's result
            EXPECT_EQ(store.formulaText(1, 1).toString(), "=B1*2");
        } else {
            EXPECT_EQ(f, nullptr);
        }
        store.setText(1, 1, QStringLiteral("=A1+1"));
        EXPECT_FALSE(store.formula(1, 1)->hasRecord);
    }
    // Replacing formulas over and over reuses their places; only the character buffer's
    // garbage, compacted past 4096 characters, is left over.
    const std::size_t before = store.memoryBytes();
    for (int k = 0; k < 5000; ++k) {
        store.setText(1, 2, QStringLiteral("=A%1").arg(k));
        store.setText(1, 2, QString::number(k));
    }
    EXPECT_LE(store.memoryBytes(), before + 4 * 4096 + 256);
    EXPECT_EQ(store.text(1, 1), "=A1+1");
}

TEST(CellStore, ManyFormulasInHugePageRegionsKeepTheirTextsAndResults) {
    // Past the first chunks the formula cells come from 2 MB regions: tens of thousands of
    // them span several regions, and each keeps its own text and result through clear and reuse.
    CellStore store;
    constexpr int kRows = 40000;
    for (int round = 0; round < 2; ++round) {
        for (int r = 1; r <= kRows; ++r) {
            store.setText(1 + round, r, QStringLiteral("=A%1*%2").arg(r).arg(round));
            store.setFormulaValue(*store.formula(1 + round, r), CellValue::number(r * 10.0 + round));
        }
        for (int r = 1; r <= kRows; r += 997) {
            ASSERT_EQ(store.text(1 + round, r), QStringLiteral("=A%1*%2").arg(r).arg(round));
            ASSERT_EQ(store.formulaValue(*store.formula(1 + round, r)).toDouble(), r * 10.0 + round);
        }
        EXPECT_EQ(store.formulaCellCount(), std::size_t(kRows));
        store.clear();
        EXPECT_EQ(store.formulaCellCount(), 0u);
        EXPECT_EQ(store.text(1 + round, 5), QString());
    }
}

TEST(HugePages, LargeBlocksAreWholeAndPiecesNeverOverlap) {
    // Sizes around the threshold and off page and huge-page boundaries: every byte is writable,
    // and freeing gives back what was mapped (a wrong length would fault or leak here).
    for (std::size_t size : {kHugeThreshold - 1, kHugeThreshold, std::size_t(3 << 20) + 5, std::size_t(4 << 20)}) {
        auto* p = static_cast<unsigned char*>(AllocateLarge(size));
        std::fill(p, p + size, 0xA5);
        EXPECT_EQ(p[0], 0xA5);
        EXPECT_EQ(p[size - 1], 0xA5);
        FreeLarge(p, size);
    }
    std::vector<int, HugePageAllocator<int>> big(3'000'000, 7);
    big.push_back(8);
    EXPECT_EQ(big.front() + big.back(), 15);

    // Pieces of an odd size across three regions: each its own, aligned for any type.
    HugePieces pieces(1000);
    std::vector<unsigned char*> handed;
    for (int k = 0; k < 6000; ++k) {
        auto* piece = static_cast<unsigned char*>(pieces.allocate());
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(piece) % alignof(std::max_align_t), 0u);
        std::fill(piece, piece + 1000, static_cast<unsigned char>(k));
        handed.push_back(piece);
    }
    for (int k = 0; k < 6000; ++k) ASSERT_EQ(handed[k][999], static_cast<unsigned char>(k)) << k;
    EXPECT_GE(pieces.bytes(), std::size_t(3) << 21);
    pieces.release();
    EXPECT_EQ(pieces.bytes(), 0u);
}

TEST(StringGrid, ShrinkingDropsTheCellsOutsideOnly) {
    TAdvStringGrid g;
    g.SetColCount(6);
    g.SetRowCount(1000);
    for (int r = 1; r < 1000; ++r) {
        for (int c = 1; c < 6; ++c) {
            if ((r + c) % 3 != 0) g.SetCells(c, r, (r + c) % 3 == 1 ? QString::number(r * 10 + c) : QStringLiteral("=A%1").arg(r));
        }
    }
    g.SetRowCount(300);
    g.SetColCount(4);
    std::size_t expected = 0;
    for (int r = 1; r < 300; ++r) {
        for (int c = 1; c < 4; ++c) {
            if ((r + c) % 3 == 0) continue;
            ++expected;
            ASSERT_EQ(g.Cells(c, r), (r + c) % 3 == 1 ? QString::number(r * 10 + c) : QStringLiteral("=A%1").arg(r));
        }
    }
    EXPECT_EQ(g.store().cellCount(), expected);
    EXPECT_EQ(g.store().rowLimit(1), 384);  // blocks below the new last row are gone
    EXPECT_EQ(g.store().columnLimit(), 4);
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

namespace tabulon {
namespace {

// Rows moved by the store: dense and sparse blocks, a block cut in the middle, both directions;
// texts, numbers and formula texts come through, and the cell count stays right.
TEST(CellStoreShiftRows, EntriesMoveBetweenBlocksWithTheirContents) {
    struct Case {
        const char* what;
        int fromRow;
        int by;
    };
    const Case cases[] = {
        {"down by one inside a block", 5, 1},
        {"down by a whole block", 0, CellStore::kBlockRows},
        {"down across blocks", 100, 300},
        {"up by one", 6, -1},
        {"up across blocks", 400, -290},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CellStore store;
        std::vector<int> rows;
        for (int r = 0; r < 700; r += (r < 300 ? 1 : 37)) rows.push_back(r);  // dense, then sparse
        auto textOf = [](int r) {
            return r % 3 == 0 ? QStringLiteral("t%1").arg(r) : r % 3 == 1 ? QString::number(r) : QStringLiteral("=A%1").arg(r);
        };
        for (int r : rows) {
            // The rows a shift up moves onto are left empty.
            if (c.by < 0 && r >= c.fromRow + c.by && r < c.fromRow) continue;
            store.setText(1, r, textOf(r));
        }
        const std::size_t count = store.cellCount();
        store.shiftRows(1, c.fromRow, c.by);
        EXPECT_EQ(store.cellCount(), count);
        for (int r : rows) {
            if (c.by < 0 && r >= c.fromRow + c.by && r < c.fromRow) continue;
            const int now = r >= c.fromRow ? r + c.by : r;
            EXPECT_EQ(store.text(1, now), textOf(r)) << r;
        }
        if (c.by > 0) {
            for (int r = c.fromRow; r < c.fromRow + c.by; ++r) EXPECT_EQ(store.text(1, r), QString()) << r;
        }
    }
}

}  // namespace
}  // namespace tabulon

namespace tabulon {
namespace {

TEST(CellStoreShiftColumns, ColumnsMoveWholeBothWays) {
    for (int by : {2, -1}) {
        SCOPED_TRACE(by);
        CellStore store;
        for (int c = 0; c < 6; ++c) {
            if (by < 0 && c == 2) continue;  // the column a shift left moves onto is empty
            for (int r = 0; r < 300; r += 7) store.setText(c, r, r % 2 ? QStringLiteral("=A%1").arg(r) : QStringLiteral("c%1r%2").arg(c).arg(r));
        }
        const std::size_t count = store.cellCount();
        store.shiftColumns(3, by);
        EXPECT_EQ(store.cellCount(), count);
        for (int c = 0; c < 6; ++c) {
            if (by < 0 && c == 2) continue;
            const int now = c >= 3 ? c + by : c;
            EXPECT_EQ(store.text(now, 14), QStringLiteral("c%1r14").arg(c)) << c;
            EXPECT_EQ(store.text(now, 7), QStringLiteral("=A7")) << c;
        }
        if (by > 0) {
            EXPECT_EQ(store.text(3, 14), QString());
            EXPECT_EQ(store.text(4, 14), QString());
        } else {
            EXPECT_EQ(store.text(5, 14), QString());
        }
    }
}

// A formula cell shares the text of the one above only when that text, with the given row
// numbers one more, is its own; the store checks the numbers it is told against the texts.
TEST(CellStoreSharedTexts, OnlyATextMovedDownByOneIsShared) {
    using Spans = std::vector<CellStore::RowNumberSpan>;
    struct Case {
        const char* above;
        const char* own;
        Spans numbers;
        bool shared;
    };
    const Case cases[] = {
        {"=A9*2+B$1", "=A10*2+B$1", {{2, 1}}, true},
        {"=SUM(A1:A99)", "=SUM(A2:A100)", {{6, 1}, {9, 2}}, true},
        {"=A9*2", "=A10*3", {{2, 1}}, false},        // another formula
        {"=A9*2", "=A10*2", {{4, 1}}, false},        // the 2 is no row number
        {"=A9*2", "=A10*2", {{2, 5}}, false},        // past the digits
        {"=A9*2", "=A10*2", {{2, 1}, {2, 1}}, false},  // out of order
        {"=A9*2", "=A10*2", {{1, 40}}, false},       // past the text
        {"=A9*2", "=A9*2", {{2, 1}}, false},         // not the row number this row has
        {"=$A$1*2", "=$A$1*2", {}, true},            // nothing relative: the same text on every row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.own);
        CellStore store;
        store.setText(2, 4, QString::fromLatin1(c.above));
        store.setText(2, 5, QString::fromLatin1(c.own));
        EXPECT_EQ(store.shareFormulaText(2, 5, c.numbers), c.shared);
        EXPECT_EQ(store.sharesFormulaText(2, 5), c.shared);
        EXPECT_EQ(store.text(2, 4), QString::fromLatin1(c.above));
        EXPECT_EQ(store.text(2, 5), QString::fromLatin1(c.own));
    }
    CellStore store;
    store.setText(2, 5, QStringLiteral("=A5"));
    store.setText(3, 4, QStringLiteral("=A4"));
    EXPECT_FALSE(store.shareFormulaText(2, 5, Spans{{2, 1}}));  // nothing above
    store.setText(2, 4, QStringLiteral("plain"));
    EXPECT_FALSE(store.shareFormulaText(2, 5, Spans{{2, 1}}));  // no formula above
}

// Cells of a run keep their texts through compaction, rows moved in and out, and the run's
// cells replaced one by one until no cell uses its text.
TEST(CellStoreSharedTexts, RunsSurviveMovesCompactionAndRemoval) {
    CellStore store;
    const auto text = [](int r) { return QStringLiteral("=C%1+C$1").arg(r); };
    for (int r = 1; r <= 300; ++r) store.setText(2, r, text(r));
    for (int r = 2; r <= 300; ++r) ASSERT_TRUE(store.shareFormulaText(2, r, {{2, QString::number(r - 1).size()}}));
    store.setText(5, 1, QString(20000, u'x'));  // garbage enough to compact
    store.clearCell(5, 1);
    store.reclaimTexts();
    store.shiftRows(2, 100, 3);
    for (int r = 1; r <= 303; ++r) {
        SCOPED_TRACE(r);
        // Moved cells keep their texts as they were; those above still share theirs.
        EXPECT_EQ(store.text(2, r), r < 100 ? text(r) : r < 103 ? QString() : text(r - 3));
    }
    EXPECT_TRUE(store.sharesFormulaText(2, 50));
    EXPECT_FALSE(store.sharesFormulaText(2, 150));
    store.shiftRows(2, 103, -3);
    for (int r = 1; r <= 300; ++r) EXPECT_EQ(store.text(2, r), text(r)) << r;
    for (int r = 1; r <= 300; ++r) store.clearCell(2, r);
    EXPECT_EQ(store.cellCount(), 0u);
    EXPECT_EQ(store.memoryBytes(), 0u);
}

}  // namespace
}  // namespace tabulon
