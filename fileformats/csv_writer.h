#pragma once

#include <QByteArray>
#include <QString>

#include "fileformats/csv_shared.h"
#include "fileformats/grid_file_shared.h"

namespace tabulon {

class TAdvStringGrid;

// Comma-separated values of the grid's save rectangle, down to the last row and column that
// hold a text. UTF-8 with a byte-order mark; with unicode false 7-bit ASCII without one.
QByteArray CsvBytes(const TAdvStringGrid& grid, bool unicode = true, const CsvSettings& settings = {},
                    const GridFileOptions& options = {});
// Writes CsvBytes through a temporary file that replaces the target when complete.
void SaveToCSV(const TAdvStringGrid& grid, const QString& fileName, bool unicode = true,
               const CsvSettings& settings = {}, const GridFileOptions& options = {});

// One field as the writer puts it out, without the delimiter.
QString CsvField(const QString& text, QChar delimiter, const CsvSettings& settings);

}  // namespace tabulon
