#pragma once

#include <QByteArray>
#include <QString>

#include "fileformats/grid_file_shared.h"
#include "formula/cell_address.h"

namespace tabulon {

class TAdvStringGrid;

// Readers of the binary grid file (.TBBIN). They throw FormatError with the user's message
// ("Invalid stream format", "Stream read error", ...); the cells read before the failing
// record stay in the grid.

// A whole-grid stream replaces the grid's cells, properties, counts and sizes; a rectangle
// goes to `point`, its first cell record fixing the origin.
void LoadAtPointFromBinStream(TAdvStringGrid& grid, GridCoord point, const QByteArray& bytes,
                              const GridFileOptions& options = {});
void LoadFromBinStream(TAdvStringGrid& grid, const QByteArray& bytes, const GridFileOptions& options = {});
// Reads the file in one piece, loads it, then runs the grid's after-load step (a sheet with
// automatic recalculation recalculates).
void LoadFromBinFile(TAdvStringGrid& grid, const QString& fileName, const GridFileOptions& options = {});

}  // namespace tabulon
