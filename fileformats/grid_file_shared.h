#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringView>

#include "formula/cell_address.h"
#include "platform/huge_pages.h"
#include "platform/locale_settings.h"
#include "platform/number_text.h"

// What the readers and writers of one-sheet files (binary grid, CSV, text, XML) share.
class QSaveFile;

namespace tabulon {

class TAdvStringGrid;

// Progress of a load or save in percent, 0 .. 100, reported when the value changes.
using FileProgress = std::function<void(int percent)>;

// Gives the text a writer puts out for a cell, from the text it would write (`saved`);
// lets the converter write values or shown texts instead of formulas.
using SavedTextHook = std::function<QString(int col, int row, const QString& saved)>;

// Called with the descriptor of a complete file written under a temporary name, just before
// it replaces the target (the window locks the new file there).
using BeforeReplaceHook = std::function<void(int handle)>;

struct GridFileOptions {
    FileProgress OnFileProgress;
    SavedTextHook SavedText;  // writers only; empty: the saved text as it is
    bool SavedTextForFormulasOnly = false;  // SavedText gives other cells their saved text unchanged
    // CSV writer: appends what a formula cell writes straight onto the line (a text that never
    // needs quotes), or returns false to leave the cell to SavedText.
    std::function<bool(int col, int row, QString& line)> AppendFormulaText;
    BeforeReplaceHook BeforeReplace;  // writers only
};

// Fires a progress callback only when the percentage changes.
class ProgressReporter {
public:
    explicit ProgressReporter(const FileProgress& callback) : callback_(callback) {}
    void report(int percent);
    // round(done / max(1, total) * 100), clamped to 0 .. 100.
    void report(std::int64_t done, std::int64_t total);

private:
    const FileProgress& callback_;
    int last_ = -1;
};

// Messages for files that do not fit a sheet (the formats themselves have no limit).
QString TooManyRowsMessage();
QString TooManyColumnsMessage();

// Row 0 and column 0 are the headers, whatever number of rows and columns the grid keeps fixed.
inline constexpr int kHeaderCount = 1;
// The cells a writer covers: all columns and rows, or without the header row and column
// unless SaveFixedCells (or SaveFixedRows / SaveFixedCols) asks for them. Other fixed rows and
// columns (frozen panes) are always written.
GridRect SaveRectangle(const TAdvStringGrid& grid);
// The first column and row a CSV file is read into: the first one not fixed, unless the save
// flags ask for the fixed ones (a new sheet has the header row and column fixed only).
GridCoord LoadOrigin(const TAdvStringGrid& grid);

// The locale of a sheet's workbook; en-US for a grid outside a workbook.
const LocaleSettings& GridLocale(const TAdvStringGrid& grid);

// IsPlainNumber (platform/number_text.h) says which texts are numbers of the locale.

// The text written for a cell: its raw text (formula text for formulas); a plain number of
// the locale loses its thousand separators and gets "." as decimal separator.
QString SavedCellText(const TAdvStringGrid& grid, int col, int row, const LocaleSettings& locale);
// The saved text through the options' hook.
QString WrittenCellText(const TAdvStringGrid& grid, int col, int row, const LocaleSettings& locale,
                        const GridFileOptions& options);
// The reverse on reading: a plain number under "." and "," with a "." loses its "," groups and
// gets the locale's decimal separator; every other text is kept as it is.
QString LoadedCellText(const QString& text, const LocaleSettings& locale);

// Stores a loaded text; nothing is stored under a header label the grid draws itself.
void StoreLoadedText(TAdvStringGrid& grid, int col, int row, const QString& text);

// Makes the grid at least `cols` x `rows` large; false beyond the program's limits.
bool EnsureGridSize(TAdvStringGrid& grid, std::int64_t cols, std::int64_t rows);

// Every cell of `rect` that holds a text or properties, as (row << 32 | col), rows top to
// bottom and each row left to right. Costs what the used cells cost, not the rectangle's size.
std::vector<std::uint64_t> UsedCellsByRows(const TAdvStringGrid& grid, const GridRect& rect);
inline int KeyRow(std::uint64_t key) { return int(key >> 32); }
inline int KeyCol(std::uint64_t key) { return int(std::uint32_t(key)); }

// The smallest rectangle from rect's top-left corner that holds every text of rect
// (at least that one cell): text writers stop after the last line and column with data.
GridRect UsedTextExtent(const TAdvStringGrid& grid, const GridRect& rect);

// What the user is told when memory runs out reading or writing a file, and when a folder is
// given where a file is read.
QString OutOfMemoryMessage(const QString& fileName, bool reading);
QString NotAFileMessage(const QString& fileName);

// A whole file's bytes, held in huge pages when it is large; bytes() is a view of them, valid
// while this lives, with a zero byte after the end.
class FileBytes {
public:
    QByteArray bytes() const { return QByteArray::fromRawData(data_.data(), qsizetype(data_.size()) - 1); }

private:
    friend FileBytes ReadWholeFile(const QString& fileName);
    std::vector<char, HugePageAllocator<char>> data_;
};
// Reads a whole file; fails with the system's reason.
FileBytes ReadWholeFile(const QString& fileName);
// A file written piece by piece into a temporary file in the target's folder, which replaces
// the target only at commit(): a failed or interrupted save (an exception before commit, this
// destroyed without it) leaves the old file as it was. Failures throw FormatError.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const QString& fileName);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    void write(const char* data, qint64 size);
    void commit(const BeforeReplaceHook& beforeReplace = {});

private:
    [[noreturn]] void fail(const QString& reason);
    QString fileName_;
    std::unique_ptr<QSaveFile> file_;
};
// A file's text made into one buffer, which `produce` hands to `flush` after each line: the
// buffer goes to a temporary file whenever it holds 4 MB, so memory for the text is the same for
// any size, and the file replaces the target when complete.
using PieceFlush = std::function<void(std::vector<char>& buffer)>;
void WriteFileInPieces(const QString& fileName, const BeforeReplaceHook& beforeReplace,
                       const std::function<void(std::vector<char>& buffer, const PieceFlush& flush)>& produce);
// Writes through a temporary file in the target's folder that replaces the target only
// when it is complete, so a failed or interrupted save leaves the old file as it was.
// afterChunk (tests) is called after each chunk written to the temporary file.
void WriteFileAtomically(const QString& fileName, const QByteArray& bytes,
                         const std::function<void(qint64 written)>& afterChunk = {},
                         const BeforeReplaceHook& beforeReplace = {});

// What a grid does after a file was read into it: a sheet with automatic recalculation
// recalculates.
void AfterLoad(TAdvStringGrid& grid);

}  // namespace tabulon
