#pragma once

#include <QByteArray>

#include "platform/ustreamundoredo.h"

namespace tabulon {

class TAdvSpreadGrid;

// The in-memory snapshots the undo history takes of a sheet: the grid in the binary grid
// stream form, and its cell names.

// Only the names that exist are written (count, then name and rectangle of each), so the
// cost follows the names, never the size of the grid.
QByteArray SaveNamesToStream(const TAdvSpreadGrid& grid);
// Replaces the grid's names; a malformed stream throws FormatError and leaves them as they were.
void LoadNamesFromStream(TAdvSpreadGrid& grid, const QByteArray& bytes);

// Save and load of the grid and its names for a TStreamUndoRedo; the shell adds the current
// cell and the warning. A loaded grid forgets what its formulas read (the next Recalc is full).
TStreamUndoRedo::Grid SheetSnapshotAccess(TAdvSpreadGrid& grid);

}  // namespace tabulon
