#pragma once

#include "platform/ustreamundoredo.h"

namespace tabulon {

class GridView;

// The snapshot history of a sheet grid, created on first use and owned by its view.
TStreamUndoRedo& SnapshotHistory(GridView& view);

// Brackets a command that changes more than single cells: the "before" snapshot now, the
// "after" snapshot when the step ends. The cell-level history is cleared at the start: its
// cells may no longer be where the command leaves them.
class UndoStep {
public:
    explicit UndoStep(GridView& view);
    ~UndoStep();
    UndoStep(const UndoStep&) = delete;
    UndoStep& operator=(const UndoStep&) = delete;

private:
    GridView& view_;
};

}  // namespace tabulon
