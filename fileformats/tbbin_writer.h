#pragma once

#include <QByteArray>
#include <QString>

#include "fileformats/grid_file_shared.h"
#include "formula/cell_address.h"

namespace tabulon {

class TAdvStringGrid;

// The binary grid file (.TBBIN) of one sheet: a grid record, then a cell record for each
// cell that holds a text or properties, each followed by its property, graphic and picture
// records. The same bytes serve as an in-memory snapshot of the sheet.

// The grid's save rectangle (all of it, header row and column included, for a sheet).
QByteArray SaveToBinStream(const TAdvStringGrid& grid, const GridFileOptions& options = {});
// One rectangle of the grid. Unless it is the whole grid, every cell of the rectangle gets a
// record, empty ones included, so that loading it at a point also empties the cells it covers.
QByteArray SaveRectToBinStream(const TAdvStringGrid& grid, const GridRect& rect, const GridFileOptions& options = {});
// The cell names of a sheet as records to follow its cells in a file, one a name in table order;
// empty for a grid without names. Only files carry them: a snapshot keeps its names apart.
QByteArray SaveNamesToBinStream(const TAdvStringGrid& grid);
// Builds the whole file in memory, cell names last, then replaces the file in one step.
void SaveToBinFile(const TAdvStringGrid& grid, const QString& fileName, const GridFileOptions& options = {});

}  // namespace tabulon
