/*
 * Shared helpers for the readers and writers of one-sheet files. They pick which grid cells a
 * writer covers and where a reader starts. They convert plain numbers between the sheet locale's
 * separators and the "." form a file holds: SavedCellText on writing, LoadedCellText on reading.
 * They list used cells in row order, so a writer's cost follows the data rather than the grid's
 * size. ReadWholeFile loads a file into one zero-terminated buffer, while AtomicFileWriter,
 * WriteFileInPieces and WriteFileAtomically write under a temporary name that replaces the target
 * only at commit. ProgressReporter turns counts into percentages and calls back only on a change.
 */
#include "fileformats/grid_file_shared.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "fileformats/format_error.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"
#include "platform/advstringgrid.h"
#include "platform/grid_limits.h"

namespace tabulon {

// Clamps first, then calls back only when the percent differs from the last one. last_ starts at
// -1, so the first report, even of 0, always reaches the callback. last_ is updated even when the
// callback is empty.
void ProgressReporter::report(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent == last_) return;
    last_ = percent;
    if (callback_) callback_(percent);
}

void ProgressReporter::report(std::int64_t done, std::int64_t total) {
    // In whole numbers, halves up: called for every row, so without a floating-point round.
    const std::int64_t whole = std::max<std::int64_t>(1, total);
    if (done <= 0) return report(0);
    if (done >= whole) return report(100);
    // (done * 200 + whole) / (2 * whole) is done / whole * 100 rounded half up in integers: 1 of
    // 200 gives 400 / 400 = 1, and 1 of 3 gives 203 / 6 = 33. The returns above keep negative
    // counts and overshoot out of the formula. A total of 0 or less counts as 1, so any positive
    // done then reports 100.
    report(int((done * 200 + whole) / (2 * whole)));
}

// The limits count the rows and columns that hold data, not the header row and column.
QString TooManyRowsMessage() {
    // The limit is passed as long long to match the pattern's %lld.
    return messageText("The file has more rows than a sheet can hold (%lld).", (long long)kMaxRowIndex);
}

QString TooManyColumnsMessage() {
    return messageText("The file has more columns than a sheet can hold (%lld).", (long long)kMaxColumnIndex);
}

GridRect SaveRectangle(const TAdvStringGrid& grid) {
    // Either SaveFixedCells or the row or column flag alone brings in the header.
    const bool cols = grid.SaveFixedCells || grid.SaveFixedCols;
    const bool rows = grid.SaveFixedCells || grid.SaveFixedRows;
    // Only the header row and column are left out: further fixed (frozen) rows and columns hold data.
    GridRect rect;
    // The min keeps left from passing right: a grid of one column gives left 0 and right 0 rather
    // than left 1.
    rect.left = cols ? 0 : std::min(kHeaderCount, grid.ColCount() - 1);
    rect.top = rows ? 0 : std::min(kHeaderCount, grid.RowCount() - 1);
    rect.right = grid.ColCount() - 1;
    rect.bottom = grid.RowCount() - 1;
    return rect;
}

// Unlike SaveRectangle, every fixed row and column is skipped here, not just kHeaderCount. With
// two fixed columns, loading starts at column 2 while saving starts at column 1; with one fixed
// row and one fixed column, both start at (1, 1).
GridCoord LoadOrigin(const TAdvStringGrid& grid) {
    const bool cols = grid.SaveFixedCells || grid.SaveFixedCols;
    const bool rows = grid.SaveFixedCells || grid.SaveFixedRows;
    return GridCoord{cols ? 0 : grid.FixedCols(), rows ? 0 : grid.FixedRows()};
}

// The en-US settings are built once, on first use, so the returned reference stays valid after the
// call. A grid that is not a TAdvSpreadGrid, or a sheet without a workbook, gets them.
const LocaleSettings& GridLocale(const TAdvStringGrid& grid) {
    static const LocaleSettings english = LocaleSettings::englishUS();
    if (const auto* sheet = dynamic_cast<const TAdvSpreadGrid*>(&grid); sheet && sheet->workbook()) {
        return sheet->workbook()->locale();
    }
    return english;
}

// Empty texts and formulas (a leading "=") are written as they are. Thousand separators go before
// the decimal one is replaced; otherwise, in a locale with "," as decimal and "." for thousands,
// the new "." would be removed with them. "1.234,5" becomes "1234,5" and then "1234.5".
QString SavedCellText(const TAdvStringGrid& grid, int col, int row, const LocaleSettings& locale) {
    QString text = grid.Cells(col, row);
    if (text.isEmpty() || text.front() == u'=') return text;
    const QChar decimal = locale.decimalSeparator;
    const QChar thousand = locale.thousandSeparator;
    if (decimal == u'.' && !text.contains(thousand)) return text;  // the common case: nothing to change
    if (!IsPlainNumber(text, decimal, thousand)) return text;
    text.remove(thousand);
    if (decimal != u'.') text.replace(decimal, u'.');
    return text;
}

QString WrittenCellText(const TAdvStringGrid& grid, int col, int row, const LocaleSettings& locale,
                        const GridFileOptions& options) {
    // The hook sees the text after the separator change, so it works on the "." form.
    QString text = SavedCellText(grid, col, row, locale);
    return options.SavedText ? options.SavedText(col, row, text) : text;
}

// With "," as decimal separator, "1,234.5" becomes "1234.5" and then "1234,5", and "1.5" becomes
// "1,5".
QString LoadedCellText(const QString& text, const LocaleSettings& locale) {
    // Without a "." the text means the same in the locale (a "1,500" may be the locale's own 1.5).
    if (locale.decimalSeparator == u'.' || !text.contains(u'.') || !IsPlainNumber(text, u'.', u',')) return text;
    QString out = text;
    out.remove(u',');
    out.replace(u'.', locale.decimalSeparator);
    return out;
}

void StoreLoadedText(TAdvStringGrid& grid, int col, int row, const QString& text) {
    // Returns quietly for such cells, so callers need not check for them first.
    if (grid.ShowsHeaderLabel(col, row)) return;
    grid.SetCells(col, row, text);
}

bool EnsureGridSize(TAdvStringGrid& grid, std::int64_t cols, std::int64_t rows) {
    // Limits are checked before any resize, so a failing call leaves the grid as it was. The grid
    // only grows, and the checks keep the int casts within the limits.
    if (cols > kMaxColCount || rows > kMaxRowCount) return false;
    if (cols > grid.ColCount()) grid.SetColCount(int(cols));
    if (rows > grid.RowCount()) grid.SetRowCount(int(rows));
    return true;
}

std::vector<std::uint64_t> UsedCellsByRows(const TAdvStringGrid& grid, const GridRect& rect) {
    const CellStore& store = grid.store();
    // Columns past the store's column limit are not scanned.
    const int lastCol = std::min(rect.right, store.columnLimit() - 1);
    constexpr int kRows = CellStore::kBlockRows;

    // The blocks of rows that hold a text in some column of the rectangle.
    std::vector<int> blocks;
    // First pass: a cell in row r marks block r / kRows. Repeats in a row of visits are skipped
    // here, and the sort and unique below remove any others, so each block comes out once and in
    // ascending order.
    store.forEachInRect(rect.left, rect.top, lastCol, rect.bottom, [&](int, int row, const CellSlot&) {
        if (blocks.empty() || blocks.back() != row / kRows) blocks.push_back(row / kRows);
    });
    std::sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());

    std::vector<std::uint64_t> texts;
    // Stores of 50 million cells or more get no reservation, so their full count is not allocated
    // up front.
    texts.reserve(store.cellCount() < 50'000'000 ? store.cellCount() : 0);
    // One list of columns for each row of a block, cleared and reused for every block. The second
    // pass therefore emits the rows top to bottom within a block, whatever order the store visits
    // cells in.
    std::vector<std::vector<int>> byRow(kRows);
    for (int b : blocks) {
        for (auto& cols : byRow) cols.clear();
        const int top = std::max(rect.top, b * kRows);
        const int bottom = std::min(rect.bottom, b * kRows + kRows - 1);
        store.forEachInRect(rect.left, top, lastCol, bottom,
                            [&](int c, int row, const CellSlot&) { byRow[row - b * kRows].push_back(c); });
        for (int i = 0; i < kRows; ++i) {
            const int row = b * kRows + i;
            // The row goes in the high 32 bits and the column in the low ones, so sorting keys
            // sorts by row and then by column: row 3, column 5 is (3 << 32) | 5.
            for (int c : byRow[i]) texts.push_back((std::uint64_t(row) << 32) | std::uint32_t(c));
        }
    }

    std::vector<std::uint64_t> props;
    // Cells with properties are collected separately. set_union needs both lists ascending, and it
    // writes a cell that has both a text and properties only once.
    grid.forEachCellProps([&](int col, int row, const CellProperties&) {
        if (rect.contains(col, row)) props.push_back((std::uint64_t(row) << 32) | std::uint32_t(col));
    });
    // Without properties, the text keys are returned as built.
    if (props.empty()) return texts;
    std::sort(props.begin(), props.end());
    std::vector<std::uint64_t> all;
    all.reserve(texts.size() + props.size());
    std::set_union(texts.begin(), texts.end(), props.begin(), props.end(), std::back_inserter(all));
    return all;
}

// Costs one lastRowIn lookup per column of the rectangle. Starting from the top-left cell, texts
// at column 3 row 10 and column 5 row 4 widen the result to right 5 and bottom 10.
GridRect UsedTextExtent(const TAdvStringGrid& grid, const GridRect& rect) {
    const CellStore& store = grid.store();
    GridRect used{rect.left, rect.top, rect.left, rect.top};
    const int lastCol = std::min(rect.right, store.columnLimit() - 1);
    // The max with 0 keeps a negative left out of the store lookups.
    for (int c = std::max(0, rect.left); c <= lastCol; ++c) {
        // The lowest text of the column within the rectangle.
        const int found = store.lastRowIn(c, rect.top, rect.bottom);
        if (found >= 0) {
            used.right = std::max(used.right, c);
            used.bottom = std::max(used.bottom, found);
        }
    }
    return used;
}

QString OutOfMemoryMessage(const QString& fileName, bool reading) {
    return QStringLiteral("Not enough memory to %1 file \"%2\": the memory ran out.")
        .arg(reading ? QStringLiteral("read") : QStringLiteral("write"), QDir::toNativeSeparators(fileName));
}

QString NotAFileMessage(const QString& fileName) {
    return QStringLiteral("\"%1\" is a folder, not a file.").arg(QDir::toNativeSeparators(fileName));
}

// The buffer always holds one byte more than the data read so far, for the final zero.
FileBytes ReadWholeFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FormatError(QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(fileName),
                                                                          file.errorString()));
    }
    const auto failRead = [&] {
        throw FormatError(QStringLiteral("Cannot read file \"%1\". %2").arg(QDir::toNativeSeparators(fileName),
                                                                          file.errorString()));
    };
    FileBytes result;
    std::vector<char, HugePageAllocator<char>>& data = result.data_;
    // The size is a first guess (a pipe or a growing file has another): read until the end.
    const qint64 expected = file.isSequential() ? 0 : file.size();
    // Sizes from half the largest qsizetype upward fail as a read error before any allocation.
    if (expected >= qint64(std::numeric_limits<qsizetype>::max() / 2)) failRead();
    // A sequential device gives expected 0, so the buffer starts at one byte and the first pass
    // goes straight to the probe.
    data.resize(std::size_t(expected) + 1);
    qint64 used = 0;
    for (;;) {
        const qint64 room = qint64(data.size()) - used - 1;
        // Example: a 10-byte file gets an 11-byte buffer. One read fills 10 bytes, room becomes 0,
        // and a probe that reads nothing ends the loop. If the file grew meanwhile, the probe byte
        // is kept and the buffer grows to 11 * 2 + 4096 = 4118 bytes.
        if (room == 0) {
            // Full: one more byte tells whether the file goes on.
            char probe = 0;
            const qint64 n = file.read(&probe, 1);
            if (n < 0) failRead();
            if (n == 0) break;
            data.resize(data.size() * 2 + 4096);
            data[std::size_t(used++)] = probe;
            continue;
        }
        const qint64 n = file.read(data.data() + used, room);
        if (n < 0) failRead();
        if (n == 0) break;
        used += n;
    }
    // A read error that ended the loop like an end of file is still reported here.
    if (file.error() != QFileDevice::NoError) failRead();
    // Shrinks to the bytes read plus the zero that bytes() leaves out of its view.
    data.resize(std::size_t(used) + 1);
    data[std::size_t(used)] = '\0';
    return result;
}

AtomicFileWriter::AtomicFileWriter(const QString& fileName)
    : fileName_(fileName), file_(std::make_unique<QSaveFile>(fileName)) {
    // No direct-write fallback: a save that cannot be atomic fails instead of risking the old file.
    file_->setDirectWriteFallback(false);
    // Unbuffered, so that a full disk fails the write that meets it, with the system's reason.
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) fail(file_->errorString());
}

// Runs on every path, including an exception between writes. A committed QSaveFile is closed, so
// only an unfinished one is cancelled.
AtomicFileWriter::~AtomicFileWriter() {
    if (file_->isOpen()) file_->cancelWriting();  // never committed: the temporary file goes
}

void AtomicFileWriter::fail(const QString& reason) {
    // Cancelling before the throw leaves the file closed, so the destructor does nothing more and
    // the temporary file is discarded only once.
    if (file_->isOpen()) file_->cancelWriting();
    throw FormatError(QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(fileName_), reason));
}

void AtomicFileWriter::write(const char* data, qint64 size) {
    // A short write is no error yet: the write of the rest says why (a full disk, a size limit).
    while (size > 0) {
        // errno is cleared so that a value left over from an earlier call is not reported as this
        // write's cause. Without an errno, the device's error text is used.
        errno = 0;
        const qint64 n = file_->write(data, size);
        if (n <= 0) {
            const int cause = errno;
            fail(cause != 0 ? QString::fromLocal8Bit(std::strerror(cause)) : file_->errorString());
        }
        // fail never returns, so the pointer and the count advance only by bytes actually written.
        data += n;
        size -= n;
    }
}

void AtomicFileWriter::commit(const BeforeReplaceHook& beforeReplace) {
    // The hook gets the native handle of the complete temporary file before commit replaces the
    // target. If the hook throws, nothing is committed and the destructor cancels.
    if (beforeReplace) beforeReplace(file_->handle());
    if (!file_->commit()) fail(file_->errorString());
}

void WriteFileInPieces(const QString& fileName, const BeforeReplaceHook& beforeReplace,
                       const std::function<void(std::vector<char>& buffer, const PieceFlush& flush)>& produce) {
    AtomicFileWriter file(fileName);
    // The buffer reaches 4 MiB plus what one line adds, and reserving a quarter more lets that
    // overshoot usually fit without a reallocation. flush writes and clears only at 4 MiB or more,
    // and what remains when produce returns is written before the commit. An exception from
    // produce leaves the writer uncommitted.
    constexpr std::size_t kPiece = std::size_t(4) << 20;
    std::vector<char> out;
    out.reserve(kPiece + (kPiece >> 2));
    produce(out, [&](std::vector<char>& buffer) {
        if (buffer.size() < kPiece) return;
        file.write(buffer.data(), qint64(buffer.size()));
        buffer.clear();
    });
    file.write(out.data(), qint64(out.size()));
    file.commit(beforeReplace);
}

void WriteFileAtomically(const QString& fileName, const QByteArray& bytes,
                         const std::function<void(qint64 written)>& afterChunk,
                         const BeforeReplaceHook& beforeReplace) {
    AtomicFileWriter file(fileName);
    // Writes 1 MiB chunks and reports the running total, so 2.5 MiB reports after 1, 2 and 2.5
    // MiB. Empty bytes write nothing and never call afterChunk, but still commit an empty file.
    constexpr qint64 kChunk = 1 << 20;
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = std::min(kChunk, bytes.size() - written);
        file.write(bytes.constData() + written, n);
        written += n;
        if (afterChunk) afterChunk(written);
    }
    file.commit(beforeReplace);
}

void AfterLoad(TAdvStringGrid& grid) {
    // Only a sheet with AutoRecalc set recalculates; other grids stay as loaded.
    if (auto* sheet = dynamic_cast<TAdvSpreadGrid*>(&grid); sheet && sheet->AutoRecalc) sheet->Recalc();
}

}  // namespace tabulon
