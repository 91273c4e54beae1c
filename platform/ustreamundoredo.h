#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QHash>

#include <QByteArray>
#include <QString>

#include "platform/grid_coord.h"

namespace tabulon {

// The snapshot history of one sheet grid: a command that changes more than single cells takes a
// snapshot of the whole grid (and its cell names) before and after its change; Undo and Redo load
// them back. Snapshots come in pairs, "before" at odd and "after" at even positions, and are kept
// compressed.
class TStreamUndoRedo {
public:
    // How the owning grid is written into a snapshot and read back, and where its current cell is.
    struct Grid {
        std::function<QByteArray()> save;
        std::function<void(const QByteArray&)> load;
        std::function<QByteArray()> saveNames;
        std::function<void(const QByteArray&)> loadNames;
        std::function<GridCoord()> currentCell;
        std::function<void(GridCoord)> setCurrentCell;
        // Shows the warning when a snapshot cannot be taken (the command itself goes on).
        std::function<void(const QString&)> warn;
    };

    explicit TStreamUndoRedo(Grid grid = {});

    void SetGrid(Grid grid) { grid_ = std::move(grid); }
    bool HasGrid() const { return bool(grid_.save) && bool(grid_.load); }

    void StartSequence();  // the "before" snapshot of a command
    void StopSequence();   // its "after" snapshot
    void Undo();
    void Redo();
    void Reset();
    // What the last command changed outside the grid goes back with its snapshots: before runs
    // when its "before" snapshot is loaded (Undo), after with its "after" snapshot (Redo).
    void AttachToLastStep(std::function<void()> before, std::function<void()> after);

    bool Empty() const { return items_.empty(); }
    int Count() const { return int(items_.size()); }
    int MaxSize() const { return maxLevel_; }
    void SetMaxSize(int commands) { maxLevel_ = commands; }
    // Bytes of all snapshots as stored.
    qint64 TotalSize() const;
    // Bytes held in memory: a piece shared by several snapshots counts once.
    qint64 StoredBytes() const;

    // Position in the history: after a completed command, the number of snapshots.
    int Level = 0;
    bool Compression = true;
    bool OnlyOneUndo = false;

    static QString WarningText();

private:
    // A snapshot is kept in pieces cut at record starts chosen by their content, each stored
    // (compressed) once however many snapshots hold it: consecutive snapshots of a sheet differ
    // in a few pieces only.
    struct Piece {
        QByteArray bytes;  // compressed when the item is
    };
    using PieceRef = std::shared_ptr<const Piece>;
    struct Item {
        int col = -1;
        int row = -1;
        std::vector<PieceRef> stream;
        QByteArray namesStream;
        bool compressed = false;
        std::function<void()> alongside;
    };
    void takeSnapshot();
    void load(const Item& item, bool moveCurrentCell);
    std::vector<PieceRef> store(const QByteArray& raw, bool compress);

    Grid grid_;
    int maxLevel_ = 0;
    std::vector<Item> items_;
    QHash<QByteArray, std::weak_ptr<const Piece>> pieces_;  // by the digest of the raw bytes
};

}  // namespace tabulon
