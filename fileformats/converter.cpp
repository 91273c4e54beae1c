/*
 * Loads a spreadsheet file by its extension into a workbook, recalculates it, and writes it out
 * again by the output's extension, either as one .XLS workbook or as one or several single-sheet
 * files. The public load and save functions dispatch on SheetFileKindOf. convert checks the
 * output's name and target before anything is read, loads through LoadSheetFile, and recalculates
 * every sheet while a callback records each failing cell's error type. Each single-sheet write
 * goes through a lambda that picks, by ConvertMode, what a formula cell becomes, and that sets the
 * grid's fixed-cell save flags for that write only. ConvertFile turns running out of memory after
 * the load into a FormatError that names the output.
 */
#include "fileformats/converter.h"

#include <limits>
#include <unordered_map>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "fileformats/csv_reader.h"
#include "fileformats/csv_writer.h"
#include "fileformats/format_error.h"
#include "fileformats/tbbin_reader.h"
#include "fileformats/tbbin_writer.h"
#include "fileformats/text_writer.h"
#include "fileformats/xls_adapter.h"
#include "fileformats/xls_cell_texts.h"
#include "fileformats/xml_reader.h"
#include "formula/advspreadgrid.h"
#include "formula/cell_display.h"
#include "formula/formula_errors.h"
#include "formula/functions/libraries/math_libraries.h"
#include "formula/value_reader.h"
#include "formula/workbook.h"
#include "platform/file_lock.h"
#include "platform/number_text.h"

namespace tabulon {

namespace {

const QString kLoadExtensions =
    QStringLiteral("File to load must be .XLS (Excel) or .CSV (Comma-separated file) or .TBBIN (Binary file)");
const QString kSaveExtensions = QStringLiteral(
    "File name to save must have an extension of either .CSV (comma-separated file) or .XLS (Excel) or .TBBIN (Binary).");
const QString kXlsOneSheet =
    QStringLiteral("An .XLS file holds the whole workbook: it is written with all sheets, not one sheet alone.");

// Sets the save flags for one write and puts them back afterwards.
class SaveFlags {
public:
    // The three flags are copied in the member initializers before the body overwrites them, so
    // the destructor has the old values to restore.
    SaveFlags(TAdvSpreadGrid& sheet, bool on)
        : sheet_(sheet), cells_(sheet.SaveFixedCells), rows_(sheet.SaveFixedRows), cols_(sheet.SaveFixedCols) {
        sheet.SaveFixedCells = sheet.SaveFixedRows = sheet.SaveFixedCols = on;
    }
    // Runs on unwinding too, so a save that throws still leaves the sheet's flags as they were.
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

// Only the part after the last dot counts, in any case: "data.Csv" is Csv, "data.csv.gz" is
// Unknown.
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
                              const CsvSettings& csv, QStringList* notes) {
    const SheetFileKind kind = SheetFileKindOf(fileName);
    // Txt can be saved but is refused here, so it never loads.
    if (kind != SheetFileKind::Xls && kind != SheetFileKind::Tbbin && kind != SheetFileKind::Csv && kind != SheetFileKind::Xml) {
        throw FormatError(kLoadExtensions);
    }
    // The folder test comes first so that a folder gets its own message rather than "File not
    // found".
    if (QFileInfo(fileName).isDir()) throw FormatError(NotAFileMessage(fileName));
    if (!QFileInfo(fileName).isFile()) {
        throw FormatError(QStringLiteral("File not found: %1").arg(QDir::toNativeSeparators(fileName)));
    }
    // An .XLS import fills the workbook itself with all its sheets, so no "Sheet1" is added on
    // this path.
    if (kind == SheetFileKind::Xls) {
        TAdvGridExcelIO io(&workbook);
        io.Options.ImportClearCells = false;
        io.OnFileProgress = options.OnFileProgress;
        io.XLSImport(fileName);
        if (notes) *notes = io.ImportNotes();
        DecodeXlsCellTexts(workbook);
        return workbook.ActiveSheet();
    }
    // Other kinds load into one new sheet with automatic recalculation off, so nothing is computed
    // while cells arrive.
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
    // All three save flags are on after loading, whatever the load set; convert changes them per
    // write through SaveFlags.
    sheet->SaveFixedCells = sheet->SaveFixedRows = sheet->SaveFixedCols = true;
    return sheet;
}

void SaveSheetFile(const TAdvSpreadGrid& sheet, const QString& fileName, const GridFileOptions& options,
                   const CsvSettings& csv) {
    // Xml can be loaded but has no case here, so saving it ends in the extension error.
    switch (SheetFileKindOf(fileName)) {
    case SheetFileKind::Tbbin: SaveToBinFile(sheet, fileName, options); break;
    case SheetFileKind::Csv: SaveToCSV(sheet, fileName, true, csv, options); break;
    case SheetFileKind::Txt: SaveToASCII(sheet, fileName, true, false, options); break;
    case SheetFileKind::Xls: throw FormatError(kXlsOneSheet);
    default: throw FormatError(kSaveExtensions);
    }
}

void SaveWorkbookFile(Workbook& workbook, const QString& fileName, const GridFileOptions& options) {
    TAdvGridExcelIO io(&workbook);
    io.OnFileProgress = options.OnFileProgress;
    io.BeforeReplace = options.BeforeReplace;
    io.XLSExport(fileName);
}

namespace {

// A sheet name as part of a file name: no "/" or NUL, and never "." or "..".
QString fileNamePart(const QString& name) {
    QString part = name;
    part.replace(u'/', u'_');
    part.replace(QChar(0), u'_');
    // An empty name becomes "_", "." becomes "__" and ".." becomes "___", so the result never
    // walks to the current or parent folder.
    if (part.isEmpty() || part == u"." || part == u"..") part.replace(u'.', u'_').prepend(u'_');
    return part;
}

// Replaces "%n" with the number and "%s" with the cleaned sheet name; any other "%" is kept. For
// example, "out_%n_%s.csv" with 2 and "Q1/Q2" gives "out_2_Q1_Q2.csv", and "%%n" gives "%2".
QString nameForSheet(const QString& pattern, int number, const QString& sheetName) {
    QString out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && (pattern[i + 1] == u'n' || pattern[i + 1] == u's')) {
            out += pattern[i + 1] == u'n' ? QString::number(number) : fileNamePart(sheetName);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// A file as the system knows it: the same device and inode is the same file, under any name.
struct FileIdentity {
    bool exists = false;
    mode_t type = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

FileIdentity identityOf(const QString& fileName) {
    struct stat st {};
    // A failed stat, for example for a missing file, gives exists = false. stat follows symbolic
    // links, so a link to the input reports the input's device and inode.
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0) return {};
    return FileIdentity{true, mode_t(st.st_mode & S_IFMT), st.st_dev, st.st_ino};
}

// An output is refused when writing it would replace the input (the only copy, unless `force`)
// or something that is no plain file: a FIFO or device would be replaced by a file, not written.
void checkOutput(const QString& outFile, const FileIdentity& input, bool force) {
    const FileIdentity out = identityOf(outFile);
    // A missing output is always accepted: there is nothing to replace.
    if (!out.exists) return;
    const QString name = QDir::toNativeSeparators(outFile);
    if (out.type == S_IFDIR) throw FormatError(QStringLiteral("Cannot write file \"%1\": it is a folder.").arg(name));
    if (out.type != S_IFREG) {
        throw FormatError(QStringLiteral("Cannot write file \"%1\": it is not a regular file (a FIFO, device or "
                                         "socket), and is left as it is.")
                              .arg(name));
    }
    // Sameness is tested only when the input could be stat'ed, by device and inode, so another
    // path or a hard link to the input is caught too.
    if (!force && input.exists && out.device == input.device && out.inode == input.inode) {
        throw FormatError(QStringLiteral("The output file \"%1\" is the input file: converting would replace it. Give "
                                         "--force to write over it.")
                              .arg(name));
    }
}

bool namesEachSheet(const QString& outFile) {
    // Only the file name is searched, so a "%n" in a folder part of the path is used literally.
    const QString name = QFileInfo(outFile).fileName();
    return name.contains(QStringLiteral("%n")) || name.contains(QStringLiteral("%s"));
}

// The sheet --sheet names: its number from 1, else its name.
int chosenSheet(const Workbook& workbook, const QString& choice) {
    // An empty choice means the sheet the input opens on.
    if (choice.isEmpty()) return workbook.ActiveSheetIndex();
    bool number = false;
    // A number is tried before a name, so a choice of "2" always means the second sheet, even when
    // another sheet is named "2".
    const int n = choice.toInt(&number);
    if (number) {
        if (n < 1 || n > workbook.SheetCount()) {
            throw FormatError(QStringLiteral("There is no sheet %1: the file has %2 sheet(s).").arg(n).arg(workbook.SheetCount()));
        }
        return n - 1;
    }
    if (TAdvSpreadGrid* s = workbook.FindSheet(choice)) return workbook.IndexOf(s);
    throw FormatError(QStringLiteral("Invalid sheet name: \"%1\"").arg(choice));
}

}  // namespace

namespace {

ConvertReport convert(const QString& inFile, const QString& outFile, const ConvertOptions& options) {
    // Both names are checked before anything is read.
    const SheetFileKind outKind = SheetFileKindOf(outFile);
    if (outKind != SheetFileKind::Tbbin && outKind != SheetFileKind::Csv && outKind != SheetFileKind::Txt &&
        outKind != SheetFileKind::Xls) {
        throw FormatError(kSaveExtensions);
    }

    const FileIdentity input = identityOf(inFile);
    // With a per-sheet pattern, the targets are known only after loading, so they are checked
    // there.
    if (!namesEachSheet(outFile)) checkOutput(outFile, input, options.Force);

    // The window's libraries, so that a conversion computes the values the window shows.
    StandardLibraries libraries;
    Workbook workbook(options.Locale);
    workbook.SetLibraries(&libraries.LibBinder1, &libraries.GridBinder1);
    ConvertReport report;
    GridFileOptions loadOptions;
    loadOptions.OnFileProgress = options.OnFileProgress;
    CsvSettings csv;
    csv.Delimiter = options.Delimiter;
    try {
        LoadSheetFile(workbook, inFile, loadOptions, csv, &report.ReadNotes);
    } catch (const std::bad_alloc&) {
        throw FormatError(OutOfMemoryMessage(inFile, true));
    }

    // Error types are announced, not kept in the calculation record: collect them while recalculating.
    std::unordered_map<const TAdvSpreadGrid*, std::unordered_map<std::uint64_t, int>> errorTypes;
    // Packs the column into the high 32 bits and the row into the low 32 bits: column 3, row 5
    // gives 0x0000000300000005.
    const auto key = [](int col, int row) { return (std::uint64_t(std::uint32_t(col)) << 32) | std::uint32_t(row); };
    for (int i = 0; i < workbook.SheetCount(); ++i) {
        // Handlers go on every sheet before any Recalc, so an error reported while any sheet is
        // recalculated is recorded under the grid it names.
        workbook.Sheet(i)->OnFormulaErrorInfo = [&](TAdvSpreadGrid* grid, int col, int row, const QString&, int, int,
                                                    int type) { errorTypes[grid][key(col, row)] = type; };
    }
    for (int i = 0; i < workbook.SheetCount(); ++i) {
        TAdvSpreadGrid* sheet = workbook.Sheet(i);
        // Loading left automatic recalculation off; it is switched on here before this sheet's
        // full recalculation.
        sheet->AutoRecalc = true;
        sheet->Recalc(false);  // no time bound: every value is written
    }
    // Cleared once recalculation is done, so the writes below add nothing to errorTypes.
    for (int i = 0; i < workbook.SheetCount(); ++i) workbook.Sheet(i)->OnFormulaErrorInfo = nullptr;
    // Gives 0 when no type was recorded for the sheet or for the cell.
    const auto errorType = [&](const TAdvSpreadGrid& grid, int col, int row) {
        const auto sheet = errorTypes.find(&grid);
        if (sheet == errorTypes.end()) return 0;
        const auto it = sheet->second.find(key(col, row));
        return it == sheet->second.end() ? 0 : it->second;
    };

    // A document open in a running window is not written over.
    const auto refuseHeld = [](const QString& file) {
        if (FileHeldByOther(file)) {
            throw FormatError(QStringLiteral("Cannot write file \"%1\". This file is in use. Close the file that is "
                                             "open in another program.")
                                  .arg(QDir::toNativeSeparators(file)));
        }
    };

    // An .XLS output takes the whole workbook: options.Sheet is not consulted on this path.
    if (outKind == SheetFileKind::Xls) {
        refuseHeld(outFile);
        TAdvGridExcelIO io(&workbook);
        io.OnFileProgress = options.OnFileProgress;
        io.Options.ExportFormulas = options.Mode == ConvertMode::Formulas;
        io.OnGetFormulaErrorType = errorType;
        if (io.Options.ExportFormulas) {
            // Lives only for the export, and its count is read before it goes out of scope.
            XlsCellTextsForExport marks(workbook);
            io.XLSExport(outFile);
            report.FormulasAsTexts = marks.FormulasAsTexts();
        } else {
            io.XLSExport(outFile);
        }
        report.FormulasAsValues = io.FormulasWrittenAsValues();
        return report;
    }

    const auto writeSheet = [&](TAdvSpreadGrid* sheet, const QString& file) {
        GridFileOptions saveOptions;
        saveOptions.OnFileProgress = options.OnFileProgress;
        if (options.Mode == ConvertMode::Values) {
            // Values mode: a plain cell keeps its saved text, less the leading mark of a marked
            // text. A formula cell writes its error text, its text, an empty field, or its number
            // in round-trip form.
            saveOptions.SavedText = [&, sheet](int col, int row, const QString& saved) -> QString {
                // A text kept as a text by its mark is written as the text it shows.
                if (!sheet->HasFormula(col, row)) return IsMarkedText(saved, workbook.locale()) ? saved.mid(1) : saved;
                if (sheet->CellCalcState(col, row) == CalcState::Error) {
                    return ErrorValueText(errorType(*sheet, col, row));
                }
                const CellValue value = sheet->GetCellValue(col, row);
                if (value.isText()) return value.toText();
                if (value.isEmpty()) return QString();
                return formatRoundTrip(value.toDouble());
            };
            saveOptions.SavedTextForFormulasOnly = true;
            // A number result goes onto a CSV line without a string made for it; the rest as above.
            saveOptions.AppendFormulaText = [sheet](int col, int row, QString& line) {
                if (sheet->CellCalcState(col, row) == CalcState::Error) return false;
                const CellValue value = sheet->GetCellValue(col, row);
                if (value.isText() || value.isEmpty()) return false;
                char buf[kRoundTripChars];
                line.append(QLatin1StringView(buf, qsizetype(writeRoundTrip(value.toDouble(), buf))));
                return true;
            };
        } else if (options.Mode == ConvertMode::Display) {
            // Display mode ignores the saved text and writes what the cell shows.
            saveOptions.SavedText = [&, sheet](int col, int row, const QString&) {
                return CellDisplayText(*sheet, col, row, CellDisplayOptions());
            };
        }
        // A .TBBIN file is always written with its fixed rows and columns, whatever WithHeaders
        // says.
        const bool headers = outKind == SheetFileKind::Tbbin || options.WithHeaders;
        SaveFlags flags(*sheet, headers);
        refuseHeld(file);
        try {
            SaveSheetFile(*sheet, file, saveOptions, csv);
        } catch (const GridError& e) {
            // A value the engine could not give: reported like any other failure of the write.
            throw FormatError(QString::fromStdString(e.what()));
        }
    };

    if (namesEachSheet(outFile)) {
        // Every name is made first, so that two sheets never write the same file.
        const QFileInfo out(outFile);
        QStringList files;
        for (int i = 0; i < workbook.SheetCount(); ++i) {
            const QString name = out.dir().filePath(nameForSheet(out.fileName(), i + 1, workbook.Sheet(i)->SheetName()));
            if (files.contains(name)) {
                throw FormatError(QStringLiteral("Two sheets would be written to the same file \"%1\": use %n in the "
                                                 "output name.")
                                      .arg(QDir::toNativeSeparators(name)));
            }
            checkOutput(name, input, options.Force);
            files << name;
        }
        for (int i = 0; i < workbook.SheetCount(); ++i) writeSheet(workbook.Sheet(i), files[i]);
        return report;
    }
    // Without a pattern, only the chosen sheet is written, to outFile as given.
    writeSheet(workbook.Sheet(chosenSheet(workbook, options.Sheet)), outFile);
    return report;
}

}  // namespace

ConvertReport ConvertFile(const QString& inFile, const QString& outFile, const ConvertOptions& options) {
    // A bad_alloc from loading is already a FormatError naming the input; one caught here comes
    // from recalculation or writing and names the output.
    try {
        return convert(inFile, outFile, options);
    } catch (const std::bad_alloc&) {
        // Reading has said so itself: what runs out here is the recalculation or the write.
        throw FormatError(OutOfMemoryMessage(outFile, false));
    }
}

}  // namespace tabulon
