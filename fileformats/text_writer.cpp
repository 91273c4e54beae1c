#include "fileformats/text_writer.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "fileformats/csv_shared.h"
#include "platform/advstringgrid.h"

namespace tabulon {

namespace {

// The lines of a cell's text; a text without a line break is its one line, not copied.
QList<QStringView> cellLines(const QString& text, QString& joined) {
    if (!HasLineBreak(text)) return {QStringView(text)};
    joined = ReplaceLineBreaks(text, u"\n");
    return QStringView(joined).split(u'\n');
}

// The spaces before and after a part of `size` characters aligned within `width`, with one
// separating space after the column: right-aligned text gets spaces in front until it reaches
// the width, centred text one space on each side per step.
std::pair<qsizetype, qsizetype> padding(qsizetype size, qsizetype width, TAlignment alignment) {
    qsizetype before = 0;
    if (size < width && alignment == TAlignment::taRightJustify) before = width - size;
    if (size < width && alignment == TAlignment::taCenter) before = (width - size + 1) / 2;
    const qsizetype shown = size + (alignment == TAlignment::taCenter ? 2 * before : before);
    return {before, std::max<qsizetype>(0, width + 1 - shown) + (alignment == TAlignment::taCenter ? before : 0)};
}

// Puts out one line, built from parts; a long part goes from where it is into the file's bytes
// in pieces, not onto the line.
template <typename Out, typename Flush>
class LineOut {
public:
    LineOut(Out& out, TextEncoding encoding, Flush& flush) : out_(out), encoding_(encoding), flush_(flush) {}
    qsizetype size() const { return size_; }
    void spaces(qsizetype n) {
        size_ += n;
        while (n > 0) {
            const qsizetype k = std::min(n, kEncodePiece);
            line_.append(QString(k, u' '));
            n -= k;
            if (line_.size() >= kEncodePiece) pass();
        }
    }
    void text(QStringView part) {
        size_ += part.size();
        if (part.size() < kEncodePiece) {
            line_.append(part);
            if (line_.size() >= kEncodePiece) pass();
            return;
        }
        pass();
        AppendEncoded(out_, part, encoding_, flush_);
    }
    // Ends the line with CR LF and starts the next.
    void end() {
        line_.append(u"\r\n");
        AppendEncoded(out_, line_, encoding_, flush_);
        line_.resize(0);
        size_ = 0;
    }

private:
    void pass() {
        AppendEncoded(out_, line_, encoding_, flush_);
        line_.resize(0);
        flush_(out_);
    }
    Out& out_;
    TextEncoding encoding_;
    Flush& flush_;
    QString line_;  // kept from line to line
    qsizetype size_ = 0;
};

// Appends aligned parts to a string: the later lines of multi-line cells.
struct StringOut {
    QString& to;
    void spaces(qsizetype n) { to.append(QString(n, u' ')); }
    void text(QStringView part) { to.append(part); }
};

// Lines go into out; flush(out) is called after each row, to pass a full buffer on, so the
// padded text is never held whole.
template <typename Out, typename Flush>
void writeText(Out& out, const TAdvStringGrid& grid, bool unicode, bool multilineCells,
               const GridFileOptions& options, Flush&& flush) {
    const LocaleSettings& locale = GridLocale(grid);
    const GridRect rect = UsedTextExtent(grid, SaveRectangle(grid));
    const int cols = rect.right - rect.left + 1;
    ProgressReporter progress(options.OnFileProgress);
    QString joined;  // a multi-line cell's text with its breaks made one kind

    // Column widths from the cells that hold a text, and from the header labels the grid draws.
    std::vector<qsizetype> widths(std::size_t(cols), 0);
    const auto measure = [&](int col, int row) {
        const QString text = WrittenCellTextInPlace(grid, col, row, locale, options);
        const QList<QStringView> lines = cellLines(text, joined);
        qsizetype& width = widths[std::size_t(col - rect.left)];
        if (multilineCells) {
            for (QStringView line : lines) width = std::max(width, line.size());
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

    const TextEncoding encoding = unicode ? TextEncoding::Utf8 : TextEncoding::Local8Bit;
    if (unicode) AppendUtf8Bom(out);
    LineOut<Out, std::remove_reference_t<Flush>> line(out, encoding, flush);
    const auto aligned = [](auto& to, QStringView part, qsizetype width, TAlignment alignment) {
        const auto [before, after] = padding(part.size(), width, alignment);
        to.spaces(before);
        to.text(part);
        to.spaces(after);
    };
    for (int row = rect.top; row <= rect.bottom; ++row) {
        std::vector<QString> extra;  // later lines of multi-line cells
        for (int col = rect.left; col <= rect.right; ++col) {
            const QString text = WrittenCellTextInPlace(grid, col, row, locale, options);
            const QList<QStringView> lines = cellLines(text, joined);
            const qsizetype width = widths[std::size_t(col - rect.left)];
            const CellProperties* props = grid.CellProps(col, row);
            const TAlignment alignment = props ? props->Alignment : TAlignment::taLeftJustify;
            const qsizetype start = line.size();
            aligned(line, lines.front(), width, alignment);
            if (!multilineCells) continue;
            for (qsizetype k = 1; k < lines.size(); ++k) {
                if (extra.size() < std::size_t(k)) extra.emplace_back();
                QString& under = extra[std::size_t(k - 1)];
                if (under.size() < start) under.append(QString(start - under.size(), u' '));
                StringOut to{under};
                aligned(to, lines[k], width, alignment);
            }
        }
        line.end();
        for (const QString& under : extra) {
            line.text(under);
            line.end();
        }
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
