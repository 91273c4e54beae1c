#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include "fileformats/grid_file_shared.h"
#include "formula/cell_display.h"
#include "platform/cell_properties.h"

namespace tabulon {

class TAdvSpreadGrid;
class TAdvStringGrid;
class Workbook;

// What the adapter moves between the sheets and an .XLS file. The defaults are the
// program's own choices.
struct TASGIOOptions {
    bool ImportFormulas = true;        // formula cells come in as formulas, else as their cached values
    bool ImportImages = true;
    bool ImportCellFormats = false;    // every cell as the text its number format shows
    bool ImportCellProperties = true;  // fonts, colours, alignment, rotation
    bool ImportCellSizes = true;
    bool ImportClearCells = true;      // the file's sheets replace the workbook's
    bool ImportLockedCellsAsReadonly = true;
    bool ImportActiveSheet = true;

    bool ExportFormulas = true;
    bool ExportCellFormats = true;
    bool ExportCellProperties = true;
    bool ExportCellSizes = true;
    bool ExportImages = true;
    bool ExportReadonlyCellsAsLocked = true;
    bool ExportShowGridLines = true;
    bool ExportPrintOptions = true;
    bool ExportSummaryRowsBelowDetail = false;
};

// Moves a whole workbook between the sheets of a Workbook and an Excel 97-2003 file.
// GUI-free: the window sets the display hooks so that what it shows as currency is
// written with a currency number format.
class TAdvGridExcelIO {
public:
    explicit TAdvGridExcelIO(Workbook* workbook = nullptr) : AdvGridWorkbook(workbook) {}

    // Reads every worksheet of the file into the workbook: with ImportClearCells its
    // sheets replace the workbook's, only once the whole file has been read, so a failure
    // (FormatError with the workbook layer's message) leaves the workbook as it was.
    // The new sheets have automatic recalculation off and nothing calculated yet.
    void XLSImport(const QString& fileName);

    // Writes every sheet of the workbook to a new file. Everything that can make the export
    // fail is checked before the file is touched, and the file is replaced only when the new
    // one is complete. Throws FormatError; returns true when the file was written.
    bool XLSExport(const QString& fileName);

    // Formula cells of the last import whose formula could not be decoded (an unknown
    // function, a damaged expression): they hold the value the file had cached instead.
    int ReplacedFormulaCount() const { return replacedFormulas_; }
    // Formula cells of the last import calling a function the program does not compute: they keep
    // their formulas and the values the file stored, and are not recalculated.
    int StoredFormulaCount() const { return storedFormulas_; }
    // Records of the last file imported that could not be read and were left out.
    int SkippedRecordCount() const { return skippedRecords_; }
    // Formula cells of the last export that could not be written as formulas (a function
    // the file format has no number for, a reference past column IV): written as their values.
    int FormulasWrittenAsValues() const { return formulasAsValues_; }
    // The chart, macro and dialog sheets of the last import: the grids cannot show them, so the
    // workbook keeps them as records (Workbook::Kept) and an export writes them back in their places.
    const QStringList& SheetsKept() const { return sheetsNotRead_; }
    // What the last import could not bring in, as sentences for the user (the window shows
    // them after opening the file, the converter writes them to standard error); empty when
    // everything was read.
    QStringList ImportNotes() const;

    Workbook* AdvGridWorkbook = nullptr;
    TASGIOOptions Options;
    QString DateFormat = QStringLiteral("yyyy-mm-dd");  // number format of exported dates
    QString TimeFormat;                                  // of exported times; empty: "h:mm:ss"
    double scalefactor = 1.0;   // the display scale the window divides imported row heights by
    int VerticalCellMargin = 2;  // pixels of a row that are not part of its height in the file
    int HorizontalCellMargin = 2;
    // How the window shows numbers: a cell shown with a currency conversion ("%m") is written
    // as its full value with a currency number format.
    CellDisplayOptions DisplayOptions;
    FloatFormatHook OnGetFloatFormat;
    // The error type of a formula cell in the error state (the grid announces types, it does
    // not keep them); unset, errors are written as #VALUE!.
    std::function<int(const TAdvSpreadGrid& sheet, int col, int row)> OnGetFormulaErrorType;
    // Percent of the rows read or written.
    FileProgress OnFileProgress;
    // Called with the new file's descriptor just before it replaces the old one.
    BeforeReplaceHook BeforeReplace;

private:
    int replacedFormulas_ = 0;
    int storedFormulas_ = 0;
    int skippedRecords_ = 0;
    int formulasAsValues_ = 0;
    QStringList sheetsNotRead_;
};

// Outline nodes of a grid: a node row carries, in its header column, a node graphic whose
// CellIndex is the number of rows the node spans (itself and its detail rows) and whose
// properties' NodeLevel is its level.
void SetOutlineNode(TAdvStringGrid& grid, int row, int span, int level);
// The rows a node spans, 0 when the row is no node row.
int OutlineNodeSpan(const TAdvStringGrid& grid, int row);

class TGridFormula;
// A formula text with the "_xlfn." prefix taken off the names of functions newer files mark so:
// _xlfn.IFERROR is IFERROR.
QString WithoutFunctionPrefixes(const QString& formula);
// Whether a formula calls a function the evaluator does not know.
bool CallsUnknownFunction(const QString& formula, const TGridFormula& evaluator);

// Formula texts between the grid's locale and the file's conventions ("." decimal point, ","
// between arguments); strings and quoted sheet names are left alone.
QString FormulaToFileSyntax(const QString& formula, const LocaleSettings& locale);
QString FormulaFromFileSyntax(const QString& formula, const LocaleSettings& locale);

// Grid pixels and file units (a 1/256 character width, a twips height), with the cell margins.
int ColumnWidthToFile(int pixels, int margin);
int RowHeightToFile(int pixels, int margin);
// A sheet's zoom is how it was viewed: the sizes in the file are at 100 % whatever it is.
int ColumnWidthFromFile(int width, int margin);
int RowHeightFromFile(int twips, int margin, double scalefactor);

}  // namespace tabulon
