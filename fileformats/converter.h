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
// then holds what was read before the failure. `csv` applies to a CSV file. An .XLS file adds
// all its sheets (nothing when it fails) and gives the one it opens on; what of it could not be
// read is told in `notes`, sentences for the user, when given.
TAdvSpreadGrid* LoadSheetFile(Workbook& workbook, const QString& fileName, const GridFileOptions& options = {},
                              const CsvSettings& csv = {}, QStringList* notes = nullptr);

// Writes one sheet as .TBBIN, .CSV or .TXT, by the file's extension. Throws FormatError.
// (An .XLS file holds the whole workbook: SaveWorkbookFile.)
void SaveSheetFile(const TAdvSpreadGrid& sheet, const QString& fileName, const GridFileOptions& options = {},
                   const CsvSettings& csv = {});

// What the converter writes for a formula cell.
enum class ConvertMode {
    Formulas,  // the formula text, as the window saves it
    Values,    // the computed value: a number as formatRoundTrip writes it ("." as decimal
               // point), a text as it is, an error as ErrorValueText writes it (#DIV/0!,
               // #N/A ..., or "#ERR:" and its type number where no error value fits)
    Display,   // the text the cell shows (every cell, not formulas only)
};

// Writes every sheet of the workbook as an .XLS file. Throws FormatError; the file is then as it was.
void SaveWorkbookFile(Workbook& workbook, const QString& fileName, const GridFileOptions& options = {});

struct ConvertOptions {
    ConvertMode Mode = ConvertMode::Formulas;
    LocaleSettings Locale = LocaleSettings::englishUS();
    // CSV and TXT output with the header row and column, as the window writes them. Off, the
    // output holds the data cells only, so a CSV converts to itself.
    bool WithHeaders = false;
    // The field separator of CSV input and output; none: detected on reading, "," on writing.
    QChar Delimiter;
    FileProgress OnFileProgress;
    // The sheet written to a one-sheet file: its number from 1 or its name; empty, the sheet the
    // input opens on. An output name holding "%n" (sheet number from 1) or "%s" (sheet name, made
    // safe for a file name) writes one file per sheet instead.
    QString Sheet;
    // Write over the input file itself (it is refused otherwise, as the only copy).
    bool Force = false;
};

// Loads `inFile` by its extension, recalculates, and writes `outFile` by its extension, with no
// display and no dialogs: an .XLS output gets every sheet, as the window writes it (formulas it
// cannot hold as "//=" texts, which an .XLS input gives back as formulas). Throws FormatError with a message for
// the user (unknown extension, no such sheet, a missing or malformed input, an output that is the
// input without Force, or no regular file, a failed write); the output file is then left as it was.
// What a conversion that succeeded could not keep as it was.
struct ConvertReport {
    // Formulas an .XLS output cannot hold as formulas, written as texts beginning with "//="
    // (read back as formulas), and those written as their values.
    int FormulasAsTexts = 0;
    int FormulasAsValues = 0;
    // What the input held that could not be read (formulas, records, sheets that are no worksheets).
    QStringList ReadNotes;
};
ConvertReport ConvertFile(const QString& inFile, const QString& outFile, const ConvertOptions& options = {});

}  // namespace tabulon
