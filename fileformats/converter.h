#pragma once

#include <QString>

#include "fileformats/csv_shared.h"
#include "fileformats/grid_file_shared.h"
#include "platform/locale_settings.h"

namespace tabulon {

class TAdvSpreadGrid;
class Workbook;

// The one-sheet file kinds, by extension (any letter case).
enum class SheetFileKind { Unknown, Tbbin, Csv, Txt, Xml, Xls };
SheetFileKind SheetFileKindOf(const QString& fileName);

// Reads a .TBBIN, .CSV or .XML file into a new sheet "Sheet1" of the workbook, prepared as
// the window prepares it (CSV and XML from the first data cell), with automatic recalculation
// off and nothing recalculated yet. Throws FormatError with the user's message; the sheet
// then holds what was read before the failure. `csv` applies to a CSV file.
TAdvSpreadGrid* LoadSheetFile(Workbook& workbook, const QString& fileName, const GridFileOptions& options = {},
                              const CsvSettings& csv = {});

// Writes one sheet as .TBBIN, .CSV or .TXT, by the file's extension. Throws FormatError.
void SaveSheetFile(const TAdvSpreadGrid& sheet, const QString& fileName, const GridFileOptions& options = {},
                   const CsvSettings& csv = {});

// What the converter writes for a formula cell.
enum class ConvertMode {
    Formulas,  // the formula text, as the window saves it
    Values,    // the computed value: a number as formatRoundTrip writes it ("." as decimal
               // point), a text as it is, an error as "#ERR:" and its type number
    Display,   // the text the cell shows (every cell, not formulas only)
};

struct ConvertOptions {
    ConvertMode Mode = ConvertMode::Formulas;
    LocaleSettings Locale = LocaleSettings::englishUS();
    // CSV and TXT output with the header row and column, as the window writes them. Off, the
    // output holds the data cells only, so a CSV converts to itself.
    bool WithHeaders = false;
    // The field separator of CSV input and output; none: detected on reading, "," on writing.
    QChar Delimiter;
    FileProgress OnFileProgress;
};

// Loads `inFile` by its extension, recalculates, and writes `outFile` by its extension, with no
// display and no dialogs. Throws FormatError with a message for the user (unknown extension,
// XLS not available yet, a missing or malformed input, a failed write); the output file is
// then left as it was.
void ConvertFile(const QString& inFile, const QString& outFile, const ConvertOptions& options = {});

}  // namespace tabulon
