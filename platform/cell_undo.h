#pragma once

#include <functional>
#include <vector>

#include <QString>

namespace tabulon {

// One write into a cell as the cell-level history keeps it.
struct CellEdit {
    int col = 0;
    int row = 0;
    QString newText;
    QString oldText;
};

// The grid's per-cell history: every in-place edit (and every other single-cell write the
// program routes here) with its old and new text. Edits made between StartSequence and
// StopSequence are undone and redone as one step. MaxLevel 0 keeps every step.
class CellUndoHistory {
public:
    using Writer = std::function<void(int col, int row, const QString& text)>;

    void Add(int col, int row, const QString& newText, const QString& oldText);
    void StartSequence();
    void StopSequence();
    // Writes the old texts of the last step back, newest first; false when there is none.
    // The cell of the step's first edit is returned in col and row.
    bool Undo(const Writer& write, int* col = nullptr, int* row = nullptr);
    // Writes the new texts of the step undone last again, oldest first.
    bool Redo(const Writer& write, int* col = nullptr, int* row = nullptr);
    void Clear();

    bool CanUndo() const { return level_ > 0; }
    bool CanRedo() const { return level_ < int(steps_.size()); }
    int StepCount() const { return int(steps_.size()); }
    int MaxLevel = 0;

private:
    std::vector<std::vector<CellEdit>> steps_;
    int level_ = 0;     // steps_[0 .. level_-1] are done, the rest undone
    int sequence_ = 0;  // nesting of StartSequence
    bool sequenceOpen_ = false;  // the current sequence already has its step
};

}  // namespace tabulon
