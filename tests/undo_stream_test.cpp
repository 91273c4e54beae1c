#include <gtest/gtest.h>

#include <QDataStream>
#include <QIODevice>

#include <stdexcept>

#include "platform/mystreamcompress.h"
#include "platform/ustreamundoredo.h"

namespace tabulon {
namespace {

// A stand-in grid: a list of texts and a current cell; snapshots are its texts in a data stream.
struct TextGrid {
    QStringList cells;
    GridCoord current{1, 1};
    bool failSaving = false;

    TStreamUndoRedo::Grid hooks() {
        TStreamUndoRedo::Grid g;
        g.save = [this] {
            if (failSaving) throw std::bad_alloc();
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << cells;
            return bytes;
        };
        g.load = [this](const QByteArray& bytes) {
            QDataStream in(bytes);
            in >> cells;
        };
        g.currentCell = [this] { return current; };
        g.setCurrentCell = [this](GridCoord c) { current = c; };
        g.warn = [this](const QString& text) { warnings << text; };
        return g;
    }
    QStringList warnings;
};

// Runs one command: snapshot, change, snapshot.
void command(TStreamUndoRedo& undo, TextGrid& grid, const QString& text, GridCoord at = {1, 1}) {
    grid.current = at;
    undo.StartSequence();
    grid.cells << text;
    undo.StopSequence();
}

TEST(UndoStream, UndoAndRedoWalkThePairs) {
    TextGrid grid;
    TStreamUndoRedo undo(grid.hooks());
    command(undo, grid, "a", {2, 3});
    command(undo, grid, "b", {4, 5});
    EXPECT_EQ(undo.Count(), 4);
    EXPECT_EQ(undo.Level, 4);
    grid.current = {9, 9};
    undo.Undo();  // loads B2
    EXPECT_EQ(grid.cells, QStringList{"a"});
    EXPECT_EQ(undo.Level, 2);
    EXPECT_EQ(grid.current, (GridCoord{4, 5}));  // back where the command was made
    undo.Undo();  // loads B1
    EXPECT_EQ(grid.cells, QStringList{});
    EXPECT_EQ(undo.Level, 0);
    undo.Undo();  // nothing left
    EXPECT_EQ(undo.Level, 0);
    grid.current = {7, 7};
    undo.Redo();  // A1
    EXPECT_EQ(grid.cells, QStringList{"a"});
    EXPECT_EQ(undo.Level, 2);
    EXPECT_EQ(grid.current, (GridCoord{7, 7}));  // redo does not move the current cell
    undo.Redo();  // A2
    EXPECT_EQ(grid.cells, (QStringList{"a", "b"}));
    undo.Redo();
    EXPECT_EQ(undo.Level, 4);
}

TEST(UndoStream, ACommandAfterUndosGoesAfterTheOldSnapshots) {
    TextGrid grid;
    TStreamUndoRedo undo(grid.hooks());
    command(undo, grid, "a");
    command(undo, grid, "b");
    undo.Undo();
    undo.Undo();
    command(undo, grid, "c");
    EXPECT_EQ(undo.Count(), 6);
    undo.Undo();  // the state before the third command
    EXPECT_EQ(grid.cells, QStringList{});
    undo.Undo();  // the "before" snapshot of the second command: the state after the first
    EXPECT_EQ(grid.cells, QStringList{"a"});
}

TEST(UndoStream, MaxSizeDropsTheOldestPair) {
    TextGrid grid;
    TStreamUndoRedo undo(grid.hooks());
    undo.SetMaxSize(2);
    command(undo, grid, "a");
    command(undo, grid, "b");
    command(undo, grid, "c");
    EXPECT_EQ(undo.Count(), 4);
    undo.Undo();
    undo.Undo();
    EXPECT_EQ(grid.cells, QStringList{"a"});  // the first command can no longer be undone
    undo.Undo();
    EXPECT_EQ(grid.cells, QStringList{"a"});
}

TEST(UndoStream, SnapshotsAreStoredCompressed) {
    TextGrid grid;
    for (int i = 0; i < 2000; ++i) grid.cells << QStringLiteral("the same text again");
    TStreamUndoRedo undo(grid.hooks());
    command(undo, grid, "x");
    QByteArray raw;
    QDataStream rawOut(&raw, QIODevice::WriteOnly);
    rawOut << grid.cells;
    EXPECT_LT(undo.TotalSize(), raw.size() / 10);
    undo.Undo();
    EXPECT_EQ(grid.cells.size(), 2000);
    undo.Compression = false;
    undo.Reset();
    command(undo, grid, "y");
    EXPECT_GT(undo.TotalSize(), raw.size());
}

// The "after" of one command and the "before" of the next hold the same bytes once; undo and
// redo still load the right states.
TEST(UndoStream, EqualNeighbouringSnapshotsShareTheirBytes) {
    TextGrid grid;
    for (int i = 0; i < 500; ++i) grid.cells << QStringLiteral("row %1").arg(i);
    TStreamUndoRedo undo(grid.hooks());
    command(undo, grid, "a");
    command(undo, grid, "b");
    command(undo, grid, "c");
    EXPECT_EQ(undo.Count(), 6);
    const qint64 onePair = undo.TotalSize() / 3;
    EXPECT_LT(undo.StoredBytes(), 3 * onePair * 3 / 4);  // 4 distinct states of 6 snapshots
    undo.Undo();
    EXPECT_EQ(grid.cells.size(), 502);
    EXPECT_EQ(grid.cells.last(), QStringLiteral("b"));
    undo.Undo();
    EXPECT_EQ(grid.cells.last(), QStringLiteral("a"));
    undo.Redo();
    EXPECT_EQ(grid.cells.last(), QStringLiteral("b"));
    undo.Redo();
    EXPECT_EQ(grid.cells.last(), QStringLiteral("c"));
}

TEST(UndoStream, AFailedSnapshotClearsTheHistoryAndWarns) {
    TextGrid grid;
    TStreamUndoRedo undo(grid.hooks());
    command(undo, grid, "a");
    grid.failSaving = true;
    undo.StartSequence();
    EXPECT_TRUE(undo.Empty());
    EXPECT_EQ(undo.Level, 0);
    ASSERT_EQ(grid.warnings.size(), 1);
    EXPECT_EQ(grid.warnings[0], "Warning: Cannot save undo information.\r\rNot enough memory.");
}

TEST(UndoStream, OnlyOneUndoKeepsOneSnapshot) {
    TextGrid grid;
    TStreamUndoRedo undo(grid.hooks());
    undo.OnlyOneUndo = true;
    command(undo, grid, "a");
    command(undo, grid, "b");
    EXPECT_EQ(undo.Count(), 1);
    undo.Undo();
    EXPECT_EQ(grid.cells, QStringList{"a"});
}

TEST(StreamCompress, RoundTripAndDamage) {
    QByteArray data;
    for (int i = 0; i < 300000; ++i) data.append(char(i % 251));
    const QByteArray packed = CompressStream(data);
    ASSERT_GE(packed.size(), 2);
    EXPECT_EQ(quint8(packed[0]), 0x78);  // zlib header, 15-bit window
    QByteArray back;
    ASSERT_TRUE(DecompressStream(packed, back));
    EXPECT_EQ(back, data);
    QByteArray untouched("keep");
    EXPECT_FALSE(DecompressStream(packed.left(packed.size() / 2), untouched));
    EXPECT_EQ(untouched, "keep");
    EXPECT_FALSE(DecompressStream(QByteArray("not zlib at all"), untouched));
    ASSERT_TRUE(DecompressStream(CompressStream(QByteArray()), back));
    EXPECT_TRUE(back.isEmpty());
}

}  // namespace
}  // namespace tabulon

namespace tabulon {
namespace {

// A long history of a large sheet whose commands each change a little: the snapshots share
// their unchanged pieces, and every snapshot still loads back exactly.
TEST(UndoStream, SnapshotsShareTheirUnchangedPieces) {
    QByteArray state;
    for (int i = 0; i < 40000; ++i) state += "TPF0" + QByteArray::number(i * 7919 % 100003) + " some cell text;";
    TStreamUndoRedo::Grid g;
    g.save = [&] { return state; };
    g.load = [&](const QByteArray& bytes) { state = bytes; };
    TStreamUndoRedo undo(g);
    std::vector<QByteArray> states{state};
    for (int command = 0; command < 50; ++command) {
        undo.StartSequence();
        // Lengthen one record somewhere in the middle: the pieces after it must still be shared.
        const qsizetype at = state.indexOf("TPF0", qsizetype(command) * 20000 + 1000);
        state.insert(at, "TPF0inserted " + QByteArray::number(command));
        undo.StopSequence();
        states.push_back(state);
    }
    const qint64 one = CompressStream(states.front()).size();
    EXPECT_LT(undo.StoredBytes(), 4 * one);        // 100 snapshots, not 100 times one
    EXPECT_GT(undo.TotalSize(), 50 * one);         // what they would take without sharing
    for (int command = 49; command >= 0; --command) {
        undo.Undo();
        ASSERT_EQ(state, states[std::size_t(command)]) << command;
    }
    undo.Redo();
    EXPECT_EQ(state, states[1]);
}

}  // namespace
}  // namespace tabulon
