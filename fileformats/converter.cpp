#include "fileformats/converter.h"

#include <limits>
#include <unordered_map>

#include <QDir>
#include <QFileInfo>

#include "fileformats/csv_reader.h"
#include "fileformats/csv_writer.h"
#include "fileformats/format_error.h"
#include "fileformats/tbbin_reader.h"
#include "fileformats/tbbin_writer.h"
#include "fileformats/text_writer.h"
#include "fileformats/xml_reader.h"
#include "formula/advspreadgrid.h"
#include "formula/cell_display.h"
#include "formula/workbook.h"
#include "platform/file_lock.h"
#include "platform/number_text.h"

namespace tabulon {

namespace {

const QString kLoadExtensions =
    QStringLiteral("File to load must be .XLS (Excel) or .CSV (Comma-separated file) or .TBBIN (Binary file)");
const QString kSaveExtensions = QStringLiteral(
    "File name to save must have an extension of either .CSV (comma-separated file) or .XLS (Excel) or .TBBIN (Binary).");
const QString kNoXls = QStringLiteral("XLS files cannot be converted yet: the XLS reader and writer are not available.");

// Sets the save flags for one write and puts them back afterwards.
class SaveFlags {
public:
    SaveFlags(TAdvSpreadGrid& sheet, bool on)
        : sheet_(sheet), cells_(sheet.SaveFixedCells), rows_(sheet.SaveFixedRows), cols_(sheet.SaveFixedCols) {
        sheet.SaveFixedCells = sheet.SaveFixedRows = sheet.SaveFixedCols = on;
    }
    ~SaveFlags() {
        sheet_.SaveFixedCells = cells_;
        sheet_.SaveFixedRows = rows_;
        sheet_.SaveFixedCols = cols_;
    }

private:
    TAdvSpreadGrid& sheet_;
    bool cells_, rows_, cols_;
};

}  // namespace

SheetFileKind SheetFileKindOf(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toUpper();
    if (ext == u"TBBIN") return SheetFileKind::Tbbin;
    if (ext == u"CSV") return SheetFileKind::Csv;
    if (ext == u"TXT") return SheetFileKind::Txt;
    if (ext == u"XML") return SheetFileKind::Xml;
    if (ext == u"XLS") return SheetFileKind::Xls;
    return SheetFileKind::Unknown;
}

TAdvSpreadGrid* LoadSheetFile(Workbook& workbook, const QString& fileName, const GridFileOptions& options,
                              const CsvSettings& csv) {
    const SheetFileKind kind = SheetFileKindOf(fileName);
    if (kind == SheetFileKind::Xls) throw FormatError(kNoXls);
    if (kind != SheetFileKind::Tbbin && kind != SheetFileKind::Csv && kind != SheetFileKind::Xml) {
        throw FormatError(kLoadExtensions);
    }
    if (!QFileInfo(fileName).isFile()) {
        throw FormatError(QStringLiteral("File not found: %1").arg(QDir::toNativeSeparators(fileName)));
    }
    TAdvSpreadGrid* sheet = workbook.AddSheet(QStringLiteral("Sheet1"));
    sheet->AutoRecalc = false;
    switch (kind) {
    case SheetFileKind::Tbbin: LoadFromBinFile(*sheet, fileName, options); break;
    case SheetFileKind::Csv:
        // Read from the first data cell: the fixed cells are not part of what is read.
        sheet->SaveFixedCells = false;
        LoadFromCSV(*sheet, fileName, -1, -1, csv, options);
        break;
    default:
        sheet->SaveFixedCells = false;
        LoadFromXML(*sheet, fileName, true, options);
        break;
    }
    sheet->SaveFixedCells = sheet->SaveFixedRows = sheet->SaveFixedCols = true;
    return sheet;
}

void SaveSheetFile(const TAdvSpreadGrid& sheet, const QString& fileName, const GridFileOptions& options,
                   const CsvSettings& csv) {
    switch (SheetFileKindOf(fileName)) {
    case SheetFileKind::Tbbin: SaveToBinFile(sheet, fileName, options); break;
    case SheetFileKind::Csv: SaveToCSV(sheet, fileName, true, csv, options); break;
    case SheetFileKind::Txt: SaveToASCII(sheet, fileName, true, false, options); break;
    case SheetFileKind::Xls: throw FormatError(kNoXls);
    default: throw FormatError(kSaveExtensions);
    }
}

void ConvertFile(const QString& inFile, const QString& outFile, const ConvertOptions& options) {
    // Both names are checked before anything is read.
    const SheetFileKind outKind = SheetFileKindOf(outFile);
    if (outKind == SheetFileKind::Xls || SheetFileKindOf(inFile) == SheetFileKind::Xls) throw FormatError(kNoXls);
    if (outKind != SheetFileKind::Tbbin && outKind != SheetFileKind::Csv && outKind != SheetFileKind::Txt) {
        throw FormatError(kSaveExtensions);
    }

    Workbook workbook(options.Locale);
    GridFileOptions loadOptions;
    loadOptions.OnFileProgress = options.OnFileProgress;
    CsvSettings csv;
    csv.Delimiter = options.Delimiter;
    TAdvSpreadGrid* sheet = LoadSheetFile(workbook, inFile, loadOptions, csv);

    // Error types are announced, not kept in the calculation record: collect them while recalculating.
    std::unordered_map<std::uint64_t, int> errorTypes;
    const auto key = [](int col, int row) { return (std::uint64_t(std::uint32_t(col)) << 32) | std::uint32_t(row); };
    sheet->OnFormulaErrorInfo = [&](TAdvSpreadGrid*, int col, int row, const QString&, int, int, int type) {
        errorTypes[key(col, row)] = type;
    };
    sheet->AutoRecalc = true;
    sheet->Recalc(false);  // no time bound: every value is written
    sheet->OnFormulaErrorInfo = nullptr;

    GridFileOptions saveOptions;
    saveOptions.OnFileProgress = options.OnFileProgress;
    if (options.Mode == ConvertMode::Values) {
        saveOptions.SavedText = [&](int col, int row, const QString& saved) -> QString {
            if (!sheet->HasFormula(col, row)) return saved;
            if (sheet->CellCalcState(col, row) == CalcState::Error) {
                const auto it = errorTypes.find(key(col, row));
                return QStringLiteral("#ERR:%1").arg(it == errorTypes.end() ? 0 : it->second);
            }
            const CellValue value = sheet->GetCellValue(col, row);
            if (value.isText()) return value.toText();
            if (value.isEmpty()) return QString();
            return formatRoundTrip(value.toDouble());
        };
        saveOptions.SavedTextForFormulasOnly = true;
    } else if (options.Mode == ConvertMode::Display) {
        saveOptions.SavedText = [&](int col, int row, const QString&) {
            return CellDisplayText(*sheet, col, row, CellDisplayOptions());
        };
    }
    const bool headers = outKind == SheetFileKind::Tbbin || options.WithHeaders;
    SaveFlags flags(*sheet, headers);
    // A document open in a running window is not written over.
    if (FileHeldByOther(outFile)) {
        throw FormatError(QStringLiteral("Cannot write file \"%1\". This file is in use. Close the file that is "
                                         "open in another program.")
                              .arg(QDir::toNativeSeparators(outFile)));
    }
    try {
        SaveSheetFile(*sheet, outFile, saveOptions, csv);
    } catch (const GridError& e) {
        // A value the engine could not give: reported like any other failure of the write.
        throw FormatError(QString::fromStdString(e.what()));
    }
}

}  // namespace tabulon
