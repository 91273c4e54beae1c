// Cut, copy and paste: in the formula bar, in the in-place editor, or of the selected cells. The
// system clipboard gets plain text (cells separated by tabs, rows by CR LF) that other programs
// read, and a private format that carries texts, formulas and formats between our windows.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QIODevice>
#include <QLineEdit>
#include <QMimeData>

#include "app/mainform.h"
#include "app/message_dialogs.h"
#include "app/structure_commands.h"
#include "app/undo_commands.h"
#include "formula/advspreadgrid.h"
#include "formula/cell_display.h"
#include "widgets/grid_view.h"

namespace tabulon {

// MIME type of the private format. Its contents begin with kCellsFormatVersion.
const QString kCellsMimeType = QStringLiteral("application/x-tabulon-cells");

namespace {

// FromPrivateData rejects any other version, and ClipboardCells then falls back to the plain text.
constexpr quint32 kCellsFormatVersion = 1;

// A block of copied cells: the cell it was copied from (for moving relative references) and the
// texts and formats by row.
struct CopiedCells {
    // Top-left source cell, used to shift pasted formulas. Plain text keeps the default (1, 1),
    // but its formulas are never shifted.
    GridCoord origin{1, 1};
    int width = 0;
    int height = 0;
    // width × height entries in row-major order: cell (c, r) is at r × width + c.
    std::vector<QString> texts;                        // row by row
    std::vector<std::optional<CellProperties>> formats;  // only the format parts are kept
    // True only for the private format. It decides whether formulas are shifted and formats
    // applied on paste.
    bool fromTabulon = false;
};

// The field order and widths here must match ReadFormat exactly: alignment, font name, size,
// colour, style, brush.
void WriteFormat(QDataStream& out, const CellProperties& p) {
    out << quint8(p.Alignment) << p.FontName << qint32(p.FontSize) << quint32(p.FontColor) << quint8(p.FontStyle)
        << quint32(p.BrushColor);
}

CellProperties ReadFormat(QDataStream& in) {
    CellProperties p;
    quint8 alignment = 0, style = 0;
    qint32 size = 0;
    quint32 fontColor = 0, brush = 0;
    in >> alignment >> p.FontName >> size >> fontColor >> style >> brush;
    // Alignment values above taCenter are read as taCenter.
    p.Alignment = TAlignment(std::min<int>(alignment, int(TAlignment::taCenter)));
    p.FontSize = size;
    p.FontColor = fontColor;
    p.FontStyle = style;
    p.BrushColor = brush;
    return p;
}

// Builds both clipboard forms in one pass. The private data holds a header (version, left, top,
// width, height) and then, for each cell, its text, a flag for whether it has properties, and the
// format when it does. setMimeData hands the returned object to the clipboard, which takes
// ownership.
QMimeData* MakeMimeData(const TAdvSpreadGrid& grid, const GridRect& rect) {
    QString plain;
    QByteArray cells;
    QDataStream out(&cells, QIODevice::WriteOnly);
    const int width = rect.right - rect.left + 1;
    const int height = rect.bottom - rect.top + 1;
    out << kCellsFormatVersion << qint32(rect.left) << qint32(rect.top) << qint32(width) << qint32(height);
    for (int row = rect.top; row <= rect.bottom; ++row) {
        if (row > rect.top) plain += QStringLiteral("\r\n");
        for (int col = rect.left; col <= rect.right; ++col) {
            const QString text = grid.GetCellsEx(col, row);
            if (col > rect.left) plain += u'\t';
            plain += text;
            out << text;
            const CellProperties* p = grid.CellProps(col, row);
            out << bool(p);
            if (p) WriteFormat(out, *p);
        }
    }
    auto* mime = new QMimeData;
    mime->setText(plain);
    mime->setData(kCellsMimeType, cells);
    return mime;
}

// Plain text as spreadsheets write it: rows by line breaks (a last empty line is no row), cells by tabs.
CopiedCells FromPlainText(const QString& text) {
    CopiedCells cells;
    // Splitting on LF and stripping a trailing CR reads both LF and CR LF text.
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r')) line.chop(1);
    }
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    cells.height = int(lines.size());
    std::vector<QStringList> rows;
    for (const QString& line : lines) {
        rows.push_back(line.split(u'\t'));
        cells.width = std::max(cells.width, int(rows.back().size()));
    }
    // Blocks of more than four times kMaxRowCount cells give an empty result, which ClipboardCells
    // treats as nothing to paste.
    if (qint64(cells.width) * cells.height > qint64(kMaxRowCount) * 4) return {};
    for (const QStringList& row : rows) {
        // Short rows are padded to the widest. Example: "1\t2\r\n3\r\n" gives height 2, width 2
        // and the texts "1", "2", "3", "".
        for (int c = 0; c < cells.width; ++c) cells.texts.push_back(c < row.size() ? row[c] : QString());
    }
    // Plain text carries no formats, so every entry stays empty.
    cells.formats.resize(cells.texts.size());
    return cells;
}

std::optional<CopiedCells> FromPrivateData(const QByteArray& bytes) {
    QDataStream in(bytes);
    quint32 version = 0;
    qint32 left = 0, top = 0, width = 0, height = 0;
    in >> version >> left >> top >> width >> height;
    // The header is checked before anything is reserved. Requiring no more cells than bytes of
    // data keeps a damaged header from reserving huge vectors.
    if (in.status() != QDataStream::Ok || version != kCellsFormatVersion || width < 1 || height < 1 ||
        width > kMaxColCount || height > kMaxRowCount || qint64(width) * height > bytes.size()) {
        return std::nullopt;
    }
    CopiedCells cells;
    cells.origin = GridCoord{left, top};
    cells.width = width;
    cells.height = height;
    cells.fromTabulon = true;
    const qint64 count = qint64(width) * height;
    cells.texts.reserve(std::size_t(count));
    cells.formats.reserve(std::size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        QString text;
        bool hasFormat = false;
        in >> text >> hasFormat;
        cells.texts.push_back(text);
        cells.formats.push_back(hasFormat ? std::optional(ReadFormat(in)) : std::nullopt);
        // Any short or damaged read rejects the whole block, and ClipboardCells then falls back to
        // the plain text.
        if (in.status() != QDataStream::Ok) return std::nullopt;
    }
    return cells;
}

// The private format is tried first. Plain text is used when it is missing or unreadable, and no
// text or an empty block yields nothing.
std::optional<CopiedCells> ClipboardCells() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime) return std::nullopt;
    if (mime->hasFormat(kCellsMimeType)) {
        if (auto cells = FromPrivateData(mime->data(kCellsMimeType))) return cells;
    }
    if (!mime->hasText()) return std::nullopt;
    CopiedCells cells = FromPlainText(mime->text());
    if (cells.width < 1 || cells.height < 1) return std::nullopt;
    return cells;
}

// Visits the properties of every cell in the grid, testing each against rect.
bool AnyPicture(const TAdvSpreadGrid& grid, const GridRect& rect) {
    bool found = false;
    grid.forEachCellProps([&](int col, int row, const CellProperties& p) {
        if (rect.contains(col, row) && p.Graphic() && p.Graphic()->CellType == TCellType::ctPicture) found = true;
    });
    return found;
}

// A name counts when its top-left or bottom-right corner lies in rect. Blank names are skipped.
bool AnyNamed(const TAdvSpreadGrid& grid, const GridRect& rect) {
    for (const CellName& n : grid.CellNameArr) {
        if (!n.name.trimmed().isEmpty() && (rect.contains(n.rect.left, n.rect.top) || rect.contains(n.rect.right, n.rect.bottom)))
            return true;
    }
    return false;
}

}  // namespace

void TForm1::connectClipboardCommands() {
    // Each command serves two object names that share one handler.
    for (const char* name : {"cutitem", "pcutitem"}) connectItem(QString::fromLatin1(name), [this] { CutCommand(); });
    for (const char* name : {"copyitem", "pcopyitem"}) connectItem(QString::fromLatin1(name), [this] { CopyCommand(); });
    for (const char* name : {"copyvaluesitem", "pcopyvaluesitem"}) connectItem(QString::fromLatin1(name), [this] { CopyValuesCommand(); });
    connectItem(QStringLiteral("pcopycommentitem"), [this] { CopyCommentCommand(); });
    for (const char* name : {"pasteitem", "ppasteitem"}) connectItem(QString::fromLatin1(name), [this] { PasteCommand(false); });
    for (const char* name : {"pasteinsertrowsitem", "ppasteinsertrowsitem"})
        connectItem(QString::fromLatin1(name), [this] { PasteCommand(true); });
}

void TForm1::CutCommand() {
    GridView* view = CurrentView();
    // Sets the remembered transpose rectangle to left -1 before any of the three cut paths runs.
    transposerect.left = -1;
    // The order is formula bar first, then the in-place editor, then the selected cells.
    if (formulaed->hasFocus()) {
        formulaed->cut();
        ShowTempStatus(QStringLiteral("- Cut text -"));
        return;
    }
    if (!view) return;
    if (view->EditorMode()) {
        view->InplaceEditor()->cut();
        ShowTempStatus(QStringLiteral("- Cut text -"));
        return;
    }
    if (!SelectionInSheet(*view)) return;
    TAdvSpreadGrid& grid = view->grid();
    const GridRect selection = view->Selection();
    // A read-only cell in the selection stops the cut before the clipboard is touched.
    if (RefuseReadOnly(selection)) return;
    if (AnyPicture(grid, selection)) {
        ShowMessageBox(QStringLiteral("Warning"),
                       QStringLiteral("The selection you are cutting contains at least one cell that contains an image.  "
                                      "This current version cannot cut and copy those images.\r\rAll normal data will be "
                                      "cut and copied without issue."));
    }
    if (AnyNamed(grid, selection)) {
        ShowMessageBox(QStringLiteral("Warning"),
                       QStringLiteral("The selection you are cutting contains at least one cell that is named.  This "
                                      "current version cannot cut those names, so they cannot be copied across.\r\rAll "
                                      "normal data will be cut and copied without issue."));
    }
    // The clipboard is filled before the cells are cleared, so the cut data still holds their
    // contents.
    QGuiApplication::clipboard()->setMimeData(MakeMimeData(grid, selection));
    {
        UndoStep step(*view);
        grid.ClearTextOnly = false;
        grid.ClearRect(selection);
    }
    if (grid.AutoRecalc) Recalculate();
    view->Invalidate();
    ShowTempStatus(QStringLiteral("- Cut cells -"));
    MarkModified();
    RefreshFormulaBar();
}

// Copying checks no read-only cells, since the sheet is not changed.
void TForm1::CopyCommand() {
    GridView* view = CurrentView();
    if (formulaed->hasFocus()) {
        formulaed->copy();
        ShowTempStatus(QStringLiteral("- Copied text-"));
        return;
    }
    if (!view) return;
    if (view->EditorMode()) {
        view->InplaceEditor()->copy();
        ShowTempStatus(QStringLiteral("- Copied text-"));
        return;
    }
    if (!SelectionInSheet(*view)) return;
    const GridRect selection = view->Selection();
    if (AnyPicture(view->grid(), selection)) {
        ShowMessageBox(QStringLiteral("Warning"),
                       QStringLiteral("The selection you are copying contains at least one cell that contains an image.  "
                                      "This current version cannot copy those images, so they cannot be copied "
                                      "across.\r\rAll normal data will be copied without issue."));
    }
    QGuiApplication::clipboard()->setMimeData(MakeMimeData(view->grid(), selection));
    ShowTempStatus(QStringLiteral("- Copied cells -"));
}

// Copies the displayed texts, formatted with the view's display settings. Each cell goes on its
// own line, so a 2 × 2 selection gives four lines. The clipboard is cleared first and stays empty
// when the joined text is empty, as for a single cell showing nothing.
void TForm1::CopyValuesCommand() {
    GridView* view = CurrentView();
    if (!view || !SelectionInSheet(*view)) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    TAdvSpreadGrid& grid = view->grid();
    const GridRect selection = view->Selection();
    QStringList lines;
    for (int row = selection.top; row <= selection.bottom; ++row) {
        for (int col = selection.left; col <= selection.right; ++col) lines << CellDisplayText(grid, col, row, view->Display);
    }
    const QString joined = lines.join(QStringLiteral("\r\n"));
    if (!joined.isEmpty()) clipboard->setText(joined);
}

void TForm1::CopyCommentCommand() {
    GridView* view = CurrentView();
    if (!view) return;
    const CellProperties* p = view->grid().CellProps(view->Col(), view->Row());
    // A cell without a comment leaves the clipboard as it was.
    if (p && !p->Comment.isEmpty()) QGuiApplication::clipboard()->setText(p->Comment);
}

void TForm1::PasteCommand(bool insertRows) {
    GridView* view = CurrentView();
    if (formulaed->hasFocus()) {
        formulaed->paste();
        return;
    }
    if (!view) return;
    if (view->EditorMode()) {
        view->InplaceEditor()->paste();
        // Only the in-place editor path marks the workbook modified; a paste into the formula bar
        // does not.
        MarkModified();
        if (!insertRows) transposerect.left = -1;
        return;
    }
    if (!SelectionInSheet(*view)) return;
    const std::optional<CopiedCells> cells = ClipboardCells();
    if (!cells) return;
    TAdvSpreadGrid& grid = view->grid();
    const GridRect selection = view->Selection();
    const GridCoord at{selection.left, selection.top};
    // A single cell pasted over a larger selection fills it (smart paste).
    const bool fill = !insertRows && Settings.SmartClipboard && cells->width == 1 && cells->height == 1 &&
                      (selection.right > selection.left || selection.bottom > selection.top);
    const int width = fill ? selection.right - selection.left + 1 : cells->width;
    const int height = fill ? selection.bottom - selection.top + 1 : cells->height;
    const qint64 needCols = qint64(at.col) + width;
    // With inserted rows, the rows from the paste row down move down by height. Example: at row
    // 10, height 3 and 100 rows give needRows 10 + 3 + 90 = 103.
    const qint64 needRows = qint64(at.row) + height + (insertRows ? grid.RowCount() - at.row : 0);
    if (needCols > kMaxColCount || needRows > kMaxRowCount) {
        ShowMessageBox(QStringLiteral("The cells cannot be pasted here."),
                       QStringLiteral("They would reach past the last row or column of the sheet."));
        return;
    }
    // Pasted over cells, not into rows of its own: none of them may be read-only.
    if (!insertRows && RefuseReadOnly(GridRect{at.col, at.row, at.col + width - 1, at.row + height - 1})) return;
    {
        // One undo step covers the row insertion, any growth of the grid and every cell written.
        UndoStep step(*view);
        if (insertRows) grid.InsertRows(at.row, height);
        if (needCols > grid.ColCount()) grid.SetColCount(int(needCols));
        if (at.row + height > grid.RowCount()) grid.SetRowCount(at.row + height);
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                const std::size_t index = fill ? 0 : std::size_t(r) * cells->width + c;
                const int col = at.col + c;
                const int row = at.row + r;
                QString text = cells->texts[index];
                const int sourceCol = cells->origin.col + (fill ? 0 : c);
                const int sourceRow = cells->origin.row + (fill ? 0 : r);
                // Formulas from the private format are shifted by the distance from source to
                // target. Example: from (2, 1) to (2, 3) gives dx 0 and dy 2. Plain text is
                // written unchanged.
                if (cells->fromTabulon && text.startsWith(u'=')) {
                    const int dx = col - sourceCol;
                    const int dy = row - sourceRow;
                    text = grid.ModifyFormula(text, 0, 0, dx, dy, dx, dy);
                }
                grid.SetCells(col, row, text);
                // Only the six format parts are replaced. The target's other properties are kept,
                // and a source cell without a format gives these parts their default values.
                if (cells->fromTabulon) {
                    CellProperties props;
                    if (const CellProperties* own = grid.CellProps(col, row)) props = *own;
                    const CellProperties format = cells->formats[index].value_or(CellProperties{});
                    props.Alignment = format.Alignment;
                    props.FontName = format.FontName;
                    props.FontSize = format.FontSize;
                    props.FontColor = format.FontColor;
                    props.FontStyle = format.FontStyle;
                    props.BrushColor = format.BrushColor;
                    grid.SetCellProps(col, row, props);
                }
            }
        }
    }
    // The grid may have gained rows or columns, so the view recomputes its size before redrawing.
    view->GridSizeChanged();
    if (grid.AutoRecalc) Recalculate();
    view->Invalidate();
    if (!IsCellReadOnly(view->Col(), view->Row())) showCellInBar(view->Col(), view->Row());
    MarkModified();
    // A normal paste sets the remembered transpose rectangle to left -1; a paste that inserted
    // rows keeps it.
    if (!insertRows) transposerect.left = -1;
}

}  // namespace tabulon
