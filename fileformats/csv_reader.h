#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include "fileformats/csv_shared.h"
#include "fileformats/grid_file_shared.h"

namespace tabulon {

class TAdvStringGrid;

// Reads comma-separated values into the grid from its load origin (the first non-fixed cell
// unless the grid saves its fixed cells). A byte-order mark selects UTF-8 or UTF-16; without
// one the text is UTF-8 when it is valid UTF-8, else Latin-1. maxRows > 0 limits the records;
// ignoreRows n with 0 < n < line count drops the first n lines. A file of 0 bytes changes
// nothing; one without a line fails with "File is empty". Runs the grid's after-load step.
void LoadFromCSV(TAdvStringGrid& grid, const QString& fileName, int maxRows = -1, int ignoreRows = -1,
                 const CsvSettings& settings = {}, const GridFileOptions& options = {});
void LoadFromCSVBytes(TAdvStringGrid& grid, const QByteArray& bytes, int maxRows = -1, int ignoreRows = -1,
                      const CsvSettings& settings = {}, const GridFileOptions& options = {});

// The delimiter a file with these first two lines uses; a null QChar when none of the
// candidates occurs. A "-" or "+" before a digit, an "@" or "&" between letters and the "#" that
// begins an error value (#N/A, #DIV/0! ...) are never counted, and a candidate found in one line only must be ",", ";", tab or "|".
QChar DetectCsvDelimiter(QStringView firstLine, QStringView secondLine);

}  // namespace tabulon
