/*
 * Records cell writes as steps, each a list of edits, with a level counting how many steps are
 * done. Undo and Redo move that level and replay old or new texts through a writer the caller
 * gives. Nested StartSequence and StopSequence calls merge every Add made inside the outermost
 * pair into one step, which the first such Add opens.
 */
#include "platform/cell_undo.h"

namespace tabulon {

void CellUndoHistory::Add(int col, int row, const QString& newText, const QString& oldText) {
    // A new write makes the undone steps unreachable.
    steps_.resize(std::size_t(level_));
    // Inside a sequence whose step is already open, the edit joins the newest step instead of
    // making a new one.
    if (sequence_ > 0 && sequenceOpen_ && !steps_.empty()) {
        steps_.back().push_back({col, row, newText, oldText});
        return;
    }
    steps_.push_back({{col, row, newText, oldText}});
    if (sequence_ > 0) sequenceOpen_ = true;
    // With MaxLevel 3, a fourth step drops the oldest, leaving 3 steps and level 3.
    if (MaxLevel > 0 && int(steps_.size()) > MaxLevel) steps_.erase(steps_.begin());
    level_ = int(steps_.size());
}

void CellUndoHistory::StartSequence() {
    // Only the outermost start clears the flag, so its first Add makes a fresh step.
    if (sequence_++ == 0) sequenceOpen_ = false;
}

void CellUndoHistory::StopSequence() {
    // An unmatched stop is ignored.
    if (sequence_ > 0 && --sequence_ == 0) sequenceOpen_ = false;
}

bool CellUndoHistory::Undo(const Writer& write, int* col, int* row) {
    if (!CanUndo()) return false;
    const std::vector<CellEdit>& step = steps_[std::size_t(--level_)];
    // Newest first, so a cell written twice ends with its earliest text: A1 "" to "x" to "y"
    // writes "x", then "".
    for (auto it = step.rbegin(); it != step.rend(); ++it) write(it->col, it->row, it->oldText);
    if (col) *col = step.front().col;
    if (row) *row = step.front().row;
    return true;
}

bool CellUndoHistory::Redo(const Writer& write, int* col, int* row) {
    if (!CanRedo()) return false;
    const std::vector<CellEdit>& step = steps_[std::size_t(level_++)];
    // Oldest first, so the last new text of a cell wins.
    for (const CellEdit& edit : step) write(edit.col, edit.row, edit.newText);
    if (col) *col = step.front().col;
    if (row) *row = step.front().row;
    return true;
}

void CellUndoHistory::Clear() {
    steps_.clear();
    level_ = 0;
    sequenceOpen_ = false;
}

}  // namespace tabulon
