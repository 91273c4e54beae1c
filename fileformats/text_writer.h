#pragma once

#include <QByteArray>
#include <QString>

#include "fileformats/grid_file_shared.h"

namespace tabulon {

class TAdvStringGrid;

// Fixed-width text of the grid's save rectangle, down to the last row and column that hold a
// text: each column as wide as its longest line plus one space, aligned as its cells are.
// Lines end with CR LF. UTF-8 with a byte-order mark; with unicode false the system's 8-bit
// encoding without one. With multilineCells the later lines of a cell go on extra lines under
// its column; otherwise only the first line is written.
QByteArray TextBytes(const TAdvStringGrid& grid, bool unicode = true, bool multilineCells = false,
                     const GridFileOptions& options = {});
void SaveToASCII(const TAdvStringGrid& grid, const QString& fileName, bool unicode = true,
                 bool multilineCells = false, const GridFileOptions& options = {});

}  // namespace tabulon
