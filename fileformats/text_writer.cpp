#include "fileformats/text_writer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fileformats/csv_shared.h"
#include "platform/advstringgrid.h"

namespace tabulon {

namespace {

QStringList cellLines(const QString& text) {
    if (!HasLineBreak(text)) return {text};
    return ReplaceLineBreaks(text, u"\n").split(u'\n');
}

QString aligned(const QString& text, qsizetype width, TAlignment alignment) {
    QString part = text;
    if (alignment == TAlignment::taRightJustify) {
        if (part.size() < width) part.prepend(QString(width - part.size(), u' '));
    } else if (alignment == TAlignment::taCenter) {
        // One space on each side per step until the width is reached.
        if (part.size() < width) {
            const QString pad((width - part.size() + 1) / 2, u' ');
            part = pad + part + pad;
        }
    }
    // One separating space after the column.
    if (part.size() < width + 1) part.append(QString(width + 1 - part.size(), u' '));
    return part;
}

}  // namespace

namespace {

// Appends a line in the file's encoding to a QByteArray or a vector of char.
template <typename Out>
void appendLine(Out& out, const QString& line, bool unicode) {
    const QByteArray bytes = unicode ? line.toUtf8() : line.toLocal8Bit();
    const std::size_t start = std::size_t(out.size());
    out.resize(qsizetype(start + std::size_t(bytes.size()) + 2));
    std::copy(bytes.begin(), bytes.end(), out.data() + start);
    out.data()[start + std::size_t(bytes.size())] = '\r';
    out.data()[start + std::size_t(bytes.size()) + 1] = '\n';
}

// Lines go into out; flush(out) is called after each row, to pass a full buffer on, so the
// padded text is never held whole.
template <typename Out, typename Flush>
void writeText(Out& out, const TAdvStringGrid& grid, bool unicode, bool multilineCells,
               const GridFileOptions& options, Flush&& flush) {
    const LocaleSettings& locale = GridLocale(grid);
    const GridRect rect = UsedTextExtent(grid, SaveRectangle(grid));
    const int cols = rect.right - rect.left + 1;
    ProgressReporter progress(options.OnFileProgress);

    // Column widths from the cells that hold a text, and from the header labels the grid draws.
    std::vector<qsizetype> widths(std::size_t(cols), 0);
    const auto measure = [&](int col, int row) {
        const QStringList lines = cellLines(WrittenCellText(grid, col, row, locale, options));
        qsizetype& width = widths[std::size_t(col - rect.left)];
        if (multilineCells) {
            for (const QString& line : lines) width = std::max(width, line.size());
        } else {
            width = std::max(width, lines.front().size());
        }
    };
    for (std::uint64_t key : UsedCellsByRows(grid, rect)) measure(KeyCol(key), KeyRow(key));
    for (int col = rect.left; col <= rect.right; ++col) {
        if (grid.ShowsHeaderLabel(col, rect.top)) measure(col, rect.top);
    }
    for (int row = rect.top; row <= rect.bottom; ++row) {
        if (grid.ShowsHeaderLabel(rect.left, row)) measure(rect.left, row);
    }

    if (unicode) {
        out.resize(3);
        std::copy_n("\xEF\xBB\xBF", 3, out.data());
    }
    QString line;
    for (int row = rect.top; row <= rect.bottom; ++row) {
        line.resize(0);  // the line's buffer is kept from row to row
        std::vector<QString> extra;  // later lines of multi-line cells
        for (int col = rect.left; col <= rect.right; ++col) {
            const QStringList lines = cellLines(WrittenCellText(grid, col, row, locale, options));
            const qsizetype width = widths[std::size_t(col - rect.left)];
            const CellProperties* props = grid.CellProps(col, row);
            const TAlignment alignment = props ? props->Alignment : TAlignment::taLeftJustify;
            const qsizetype start = line.size();
            line.append(aligned(lines.front(), width, alignment));
            if (!multilineCells) continue;
            for (qsizetype k = 1; k < lines.size(); ++k) {
                if (extra.size() < std::size_t(k)) extra.emplace_back();
                QString& under = extra[std::size_t(k - 1)];
                if (under.size() < start) under.append(QString(start - under.size(), u' '));
                under.append(aligned(lines[k], width, alignment));
            }
        }
        appendLine(out, line, unicode);
        for (const QString& under : extra) appendLine(out, under, unicode);
        flush(out);
        progress.report(row - rect.top, rect.bottom - rect.top);
    }
    progress.report(100);
}

}  // namespace

QByteArray TextBytes(const TAdvStringGrid& grid, bool unicode, bool multilineCells, const GridFileOptions& options) {
    QByteArray out;
    writeText(out, grid, unicode, multilineCells, options, [](QByteArray&) {});
    return out;
}

void SaveToASCII(const TAdvStringGrid& grid, const QString& fileName, bool unicode, bool multilineCells,
                 const GridFileOptions& options) {
    WriteFileInPieces(fileName, options.BeforeReplace, [&](std::vector<char>& out, const PieceFlush& flush) {
        writeText(out, grid, unicode, multilineCells, options, flush);
    });
}

}  // namespace tabulon
