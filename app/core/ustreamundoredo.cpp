/*
 * Keeps an undo history as whole-grid snapshots taken through the callbacks in Grid. StartSequence
 * and StopSequence store a before and an after snapshot around each command, so items come in
 * pairs. Level counts the snapshots up to the present state. Undo loads the before of the latest
 * command, and Redo loads the after of the next one. Snapshots may be compressed, and a before
 * equal to the previous after shares that item's bytes.
 */
#include "app/core/ustreamundoredo.h"

#include <exception>

#include "app/core/mystreamcompress.h"

namespace tabulon {

TStreamUndoRedo::TStreamUndoRedo(Grid grid) : grid_(std::move(grid)) {}

QString TStreamUndoRedo::WarningText() {
    return QStringLiteral("Warning: Cannot save undo information.\r\rNot enough memory.");
}

qint64 TStreamUndoRedo::TotalSize() const {
    qint64 total = 0;
    for (const Item& item : items_) total += item.stream.size();
    return total;
}

// Each stored buffer is counted once here: an item whose stream shares the previous item's data
// adds only its names.
qint64 TStreamUndoRedo::StoredBytes() const {
    qint64 total = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        // Only the previous item is compared, because takeSnapshot shares a stream only with the
        // item just before it.
        const bool shared = i > 0 && items_[i - 1].stream.constData() == item.stream.constData();
        if (!shared) total += item.stream.size();
        total += item.namesStream.size();
    }
    return total;
}

void TStreamUndoRedo::Reset() {
    items_.clear();
    Level = 0;
}

void TStreamUndoRedo::takeSnapshot() {
    Q_ASSERT_X(HasGrid(), "TStreamUndoRedo", "Grid not assigned");
    if (!HasGrid()) return;
    try {
        // With a limit set, a full history drops its two oldest items, a command's before and
        // after, and lowers Level once for each.
        if (maxLevel_ > 0 && Count() >= 2 * maxLevel_) {
            // Drop the oldest command's pair.
            items_.erase(items_.begin());
            --Level;
            if (!items_.empty()) {
                items_.erase(items_.begin());
                --Level;
            }
        }
        // In one-undo mode the single item is overwritten, so the history stays at one snapshot.
        if (!(OnlyOneUndo && Count() == 1)) items_.emplace_back();
        Item& item = items_.back();
        // A grid without a current-cell callback records default coordinates.
        const GridCoord current = grid_.currentCell ? grid_.currentCell() : GridCoord{};
        item.col = current.col;
        item.row = current.row;
        Level = Count();
        item.stream = grid_.save();
        item.namesStream = grid_.saveNames ? grid_.saveNames() : QByteArray();
        item.compressed = Compression;
        if (Compression) {
            item.stream = CompressStream(item.stream);
            item.namesStream = CompressStream(item.namesStream);
        }
        // The "after" of one command is usually the "before" of the next: the same bytes are
        // kept once, which halves the memory of a long history.
        if (Count() > 1) {
            const Item& previous = items_[items_.size() - 2];
            // Assigning the previous QByteArray makes both items share one buffer through Qt's
            // implicit sharing. Bytes are compared in their stored form, so the compression flags
            // must match.
            if (previous.compressed == item.compressed && previous.stream == item.stream) item.stream = previous.stream;
        }
    } catch (const std::exception&) {
        Reset();
        if (grid_.warn) grid_.warn(WarningText());
    }
}

void TStreamUndoRedo::StartSequence() { takeSnapshot(); }

void TStreamUndoRedo::StopSequence() {
    // An empty history (nothing started, or cleared after a failure) gets nothing added. In
    // one-undo mode only the before is ever kept.
    if (!OnlyOneUndo && !items_.empty()) takeSnapshot();
}

void TStreamUndoRedo::load(const Item& item, bool moveCurrentCell) {
    QByteArray stream = item.stream;
    QByteArray names = item.namesStream;
    // Only the snapshot being loaded is expanded; what is stored stays compressed.
    if (item.compressed && (!DecompressStream(item.stream, stream) || !DecompressStream(item.namesStream, names))) return;
    grid_.load(stream);
    if (grid_.loadNames) grid_.loadNames(names);
    // Only Undo asks for this, returning the cursor to the cell recorded with the snapshot. Redo
    // leaves the cursor where it is.
    if (moveCurrentCell && grid_.setCurrentCell) grid_.setCurrentCell(GridCoord{item.col, item.row});
}

void TStreamUndoRedo::Undo() {
    Q_ASSERT_X(HasGrid(), "TStreamUndoRedo", "Grid not assigned");
    if (!HasGrid() || Level <= 0 || Level > Count()) return;
    // Trace with four items and Level 4: Level drops to 3 and items_[2], the second command's
    // before, is loaded, then Level ends at 2. A second Undo loads items_[0] and leaves Level at
    // 0.
    if (Count() > 1) --Level;
    if (Level >= 1 && Level <= Count()) load(items_[std::size_t(Level - 1)], true);
    if (Count() > 1) --Level;
}

void TStreamUndoRedo::Redo() {
    Q_ASSERT_X(HasGrid(), "TStreamUndoRedo", "Grid not assigned");
    if (!HasGrid() || Level >= Count()) return;
    // A pair is stepped over. From Level 0, Level becomes 2 and items_[1], the first command's
    // after, is loaded. From Level 2 it becomes 4 and items_[3] is loaded.
    Level += OnlyOneUndo ? 1 : 2;
    if (Level > Count()) return;
    load(items_[std::size_t(Level - 1)], false);
}

}  // namespace tabulon
