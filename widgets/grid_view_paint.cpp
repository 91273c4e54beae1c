// Painting of the grid: the cells on screen only, row by row; a text runs on over the empty cells
// beside it, as far as the cells on screen allow.

#include <algorithm>
#include <optional>
#include <vector>

#include <QPainter>

#include "formula/advspreadgrid.h"
#include "formula/value_reader.h"
#include "formula/workbook.h"
#include "widgets/grid_view.h"
#include "widgets/windows_colors.h"

namespace tabulon {

namespace {

// Pixel offsets taken from 64-bit column and row positions are clamped to ±1,000,000 before
// narrowing to int. A block or frame lying far off screen then still gives a finite rectangle,
// which the clip cuts away.
int clampToInt(std::int64_t v) {
    return int(std::clamp<std::int64_t>(v, -1000000, 1000000));
}

// A cell counts as merged when another cell's block covers it (it is not a base cell) or when it
// spans further columns or rows itself. A null props pointer means a plain cell.
bool isMerged(const CellProperties* props) {
    return props && (!props->IsBaseCell || props->CellSpanX > 0 || props->CellSpanY > 0);
}

// One scrolled cell of a row being painted.
struct RowCell {
    int col = 0;
    QRect rect;
    bool merged = false;  // part of a merged block, drawn apart and never run over
    bool free = false;    // holds nothing: a neighbour's text may run over it
    bool taken = false;   // a neighbour's text runs over it
    // Cleared on every cell of a run except its last, so no vertical grid line cuts through a text
    // that runs over several cells.
    bool rightLine = true;
    int first = 0;        // the cells the text is drawn over, its own when it keeps to it
    int last = 0;
};

}  // namespace

// Left justify, like any value not listed in the switch, falls through to Qt::AlignLeft.
Qt::Alignment HorizontalAlignment(TAlignment alignment) {
    switch (alignment) {
    case TAlignment::taRightJustify: return Qt::AlignRight;
    case TAlignment::taCenter: return Qt::AlignHCenter;
    case TAlignment::taLeftJustify: break;
    }
    return Qt::AlignLeft;
}

void GridView::Invalidate() { viewport()->update(); }

// The scroll bar ranges depend on the viewport size, so they are updated before the in-place
// editor is placed again.
void GridView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    placeEditor();
}

// Paints in layers, each over the one before: fixed rows and data rows cell by cell, then merged
// blocks, then the selection frame on top.
void GridView::paintEvent(QPaintEvent*) {
    syncAxes();
    ++paintCount_;
    // The handler is told the range that may show, one column and one row past the visible counts
    // and capped at the last ones, before any cell is read.
    if (OnBeforePaint) {
        OnBeforePaint(GridRect{leftCol_, topRow_, std::min(lastCol(), leftCol_ + VisibleColCount() + 1),
                               std::min(lastRow(), topRow_ + VisibleRowCount() + 1)});
    }
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    painter.fillRect(area, palette().base());

    // The columns and rows on screen: the fixed ones, then the scrolled ones up to the edge.
    std::vector<ScreenSpan> columns;
    std::vector<ScreenSpan> rows;
    int x = 0;
    // Fixed columns start at x 0 and the scrolled ones follow from leftCol_. Both loops stop at
    // the first column that would start past the right edge, so the last column listed may be cut
    // off.
    for (int c = 0; c < grid().FixedCols() && x < area.width(); ++c) {
        columns.push_back({c, x, cols_.size(c)});
        x += cols_.size(c);
    }
    for (int c = leftCol_; c <= lastCol() && x < area.width(); ++c) {
        columns.push_back({c, x, cols_.size(c)});
        x += cols_.size(c);
    }
    int y = 0;
    for (int r = 0; r < grid().FixedRows() && y < area.height(); ++r) {
        rows.push_back({r, y, rows_.size(r)});
        y += rows_.size(r);
    }
    for (int r = topRow_; r <= lastRow() && y < area.height(); ++r) {
        rows.push_back({r, y, rows_.size(r)});
        y += rows_.size(r);
    }

    // A merged block is drawn by its first cell over the whole block, after the other cells; the
    // cells it covers keep their texts hidden.
    std::vector<GridCoord> mergeOrigins;
    for (const ScreenSpan& row : rows) {
        // Hidden rows (size zero or less) paint nothing.
        if (row.size <= 0) continue;
        // Fixed rows are painted one cell at a time with fixed set and take no part in text
        // running on or in merging.
        if (row.index < grid().FixedRows()) {
            for (const ScreenSpan& col : columns) {
                if (col.size > 0) paintCell(painter, QRect(col.start, row.start, col.size, row.size), col.index, row.index, true);
            }
            continue;
        }
        paintDataRow(painter, columns, row, mergeOrigins);
    }

    const int fw = fixedWidth();
    const int fh = fixedHeight();
    if (!mergeOrigins.empty()) {
        painter.save();
        // Merged blocks are clipped to the scrolled area, so a block scrolled partly under the
        // fixed rows or columns does not paint over them.
        painter.setClipRect(QRect(fw, fh, area.width() - fw, area.height() - fh));
        for (const GridCoord& origin : mergeOrigins) {
            const CellProperties* props = grid().CellProps(origin.col, origin.row);
            // A negative span counts as zero, and the block is cut at the grid's last column and
            // row. For example, origin column 5 with span 2 covers columns 5 to 7, and bx2 is the
            // position of column 8.
            const int right = std::min(origin.col + std::max(props->CellSpanX, 0), grid().ColCount() - 1);
            const int bottom = std::min(origin.row + std::max(props->CellSpanY, 0), grid().RowCount() - 1);
            const int bx1 = fw + clampToInt(cols_.position(origin.col) - cols_.position(leftCol_));
            const int bx2 = fw + clampToInt(cols_.position(right + 1) - cols_.position(leftCol_));
            const int by1 = fh + clampToInt(rows_.position(origin.row) - rows_.position(topRow_));
            const int by2 = fh + clampToInt(rows_.position(bottom + 1) - rows_.position(topRow_));
            // The base colour goes down first, so the grid lines and texts already drawn for the
            // covered cells vanish beneath the block.
            painter.fillRect(QRect(QPoint(bx1, by1), QPoint(bx2 - 1, by2 - 1)), palette().base());
            paintCell(painter, QRect(QPoint(bx1, by1), QPoint(bx2 - 1, by2 - 1)), origin.col, origin.row, false);
        }
        painter.restore();
    }

    // The frame of the selection (or of the current cell), drawn over the cells it covers.
    const GridRect frame = SelectionRectangle ? selection_ : GridRect{col_, row_, col_, row_};
    const int x1 = fw + clampToInt(cols_.position(frame.left) - cols_.position(leftCol_));
    const int x2 = fw + clampToInt(cols_.position(frame.right + 1) - cols_.position(leftCol_));
    const int y1 = fh + clampToInt(rows_.position(frame.top) - rows_.position(topRow_));
    const int y2 = fh + clampToInt(rows_.position(frame.bottom + 1) - rows_.position(topRow_));
    painter.save();
    painter.setClipRect(QRect(fw, fh, area.width() - fw, area.height() - fh));
    painter.setPen(QPen(SelectionFrameColor, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)).adjusted(1, 1, 0, 0));
    // The resizer is a filled square of kResizerSize in the frame's bottom-right corner, shown
    // only for a selection rectangle.
    if (SelectionRectangle && SelectionResizer) {
        painter.fillRect(QRect(x2 - kResizerSize, y2 - kResizerSize, kResizerSize, kResizerSize), SelectionFrameColor);
    }
    painter.restore();
}

// Paints one data row in three passes: it gathers each scrolled cell's look and whether it is
// free, decides which free neighbours each wide text runs over, then paints every background and
// grid line before any text. This order keeps a neighbour's background from covering a text that
// runs over it.
void GridView::paintDataRow(QPainter& painter, const std::vector<ScreenSpan>& columns, const ScreenSpan& row,
                            std::vector<GridCoord>& mergeOrigins) {
    std::vector<RowCell> cells;
    std::vector<CellLook> looks;
    cells.reserve(columns.size());
    looks.reserve(columns.size());
    for (const ScreenSpan& col : columns) {
        const QRect rect(col.start, row.start, col.size, row.size);
        // Fixed columns are painted at once and left out of cells, so indices into cells count
        // scrolled columns only.
        if (col.index < grid().FixedCols()) {
            if (col.size > 0) paintCell(painter, rect, col.index, row.index, true);
            continue;
        }
        RowCell cell;
        cell.col = col.index;
        cell.rect = rect;
        // first and last are indices into cells, not column numbers; both start at the cell
        // itself.
        cell.first = cell.last = int(cells.size());
        const CellProperties* props = grid().CellProps(col.index, row.index);
        cell.merged = isMerged(props);
        if (cell.merged) {
            // Only the block's base cell is recorded. Every cell of the block gets an empty look,
            // so it takes part in no running on and paints nothing in this row.
            if (props->IsBaseCell) mergeOrigins.push_back({col.index, row.index});
            looks.emplace_back();
        } else {
            looks.push_back(dataCellLook(col.index, row.index));
            // A cell is free only when it shows no text and freeCell finds it empty, unmerged and
            // without a graphic.
            cell.free = looks.back().text.isEmpty() && freeCell(col.index, row.index);
        }
        cells.push_back(cell);
    }

    // A text wider than its cell runs on over the free cells beside it: to the right when it is
    // aligned left, to the left when aligned right, to both sides when centred. Numbers, dates and
    // times keep to their cells; a cell another text already runs over stops the next one.
    const int n = int(cells.size());
    for (int i = 0; i < n; ++i) {
        RowCell& cell = cells[std::size_t(i)];
        const CellLook& look = looks[std::size_t(i)];
        if (cell.merged || look.text.isEmpty() || cell.rect.width() <= 0) continue;
        const Qt::Alignment horizontal = look.alignment & Qt::AlignHorizontal_Mask;
        // Left alignment sets neither flag's bits, so it runs right only. Right alignment runs
        // left only, and centred runs both ways.
        const bool toLeft = horizontal & (Qt::AlignRight | Qt::AlignHCenter);
        const bool toRight = !(horizontal & Qt::AlignRight);
        // Cells are walked left to right, so a text on the left claims any free cells it shares
        // with a later text first.
        const auto freeAt = [&](int j) { return j >= 0 && j < n && cells[std::size_t(j)].free && !cells[std::size_t(j)].taken; };
        // The text is measured only when a free neighbour lies on a side it may run to.
        if (!(toLeft && freeAt(i - 1)) && !(toRight && freeAt(i + 1))) continue;
        const int need = QFontMetrics(look.style.font).horizontalAdvance(look.text) + 2 * kTextMargin;
        const int extra = need - cell.rect.width();
        // Numbers, dates and times stay in their cell even when too wide. Checking showsValue
        // after the width test means it is only asked about texts that would run on.
        if (extra <= 0 || showsValue(cell.col, row.index)) continue;
        // For example, a centred text 31 pixels too wide gives leftExtra 16 and rightExtra 15,
        // while a right-aligned text puts all 31 on the left.
        const int leftExtra = toLeft ? (toRight ? (extra + 1) / 2 : extra) : 0;
        const int rightExtra = toRight ? extra - leftExtra : 0;
        // Whole cells are taken until their widths reach the extra needed or a cell that is not
        // free stops the run. If the free cells run out first, drawText clips or elides what still
        // does not fit.
        for (int covered = 0; covered < rightExtra && freeAt(cell.last + 1);) {
            ++cell.last;
            cells[std::size_t(cell.last)].taken = true;
            covered += cells[std::size_t(cell.last)].rect.width();
        }
        for (int covered = 0; covered < leftExtra && freeAt(cell.first - 1);) {
            --cell.first;
            cells[std::size_t(cell.first)].taken = true;
            covered += cells[std::size_t(cell.first)].rect.width();
        }
        for (int j = cell.first; j < cell.last; ++j) cells[std::size_t(j)].rightLine = false;
    }

    // All backgrounds are drawn before any text, so a text running over a neighbour stays visible.
    for (int i = 0; i < n; ++i) {
        const RowCell& cell = cells[std::size_t(i)];
        if (!cell.merged && cell.rect.width() > 0) {
            paintCellBackground(painter, cell.rect, cell.col, row.index, looks[std::size_t(i)], cell.rightLine);
        }
    }
    for (int i = 0; i < n; ++i) {
        const RowCell& cell = cells[std::size_t(i)];
        const CellLook& look = looks[std::size_t(i)];
        if (cell.merged || cell.rect.width() <= 0) continue;
        // The span runs from the left edge of the first cell taken to the right edge of the last
        // one.
        const QRect span(QPoint(cells[std::size_t(cell.first)].rect.left(), cell.rect.top()),
                         QPoint(cells[std::size_t(cell.last)].rect.right(), cell.rect.bottom()));
        // A centred text stays centred on its own cell, whichever side it may run on over.
        QRect layout = span;
        if (look.alignment & Qt::AlignHCenter) {
            // For example, if the own cell's centre is at x 100 and the span runs from 60 to 180,
            // half is 80. The layout runs from 20 to 180, so the text stays centred at 100 and the
            // span clips it left of 60.
            const int half = std::max(cell.rect.center().x() - span.left(), span.right() - cell.rect.center().x());
            layout = QRect(QPoint(cell.rect.center().x() - half, span.top()), QPoint(cell.rect.center().x() + half, span.bottom()));
        }
        painter.setFont(look.style.font);
        drawText(painter, layout, look.text, look.alignment, look.style.textColor, span);
        // The handler is clipped to the cell itself, not the span, so its drawing stays off the
        // cells the text runs over.
        if (OnDrawCell) {
            painter.save();
            painter.setClipRect(cell.rect);
            OnDrawCell(painter, cell.col, row.index, cell.rect);
            painter.restore();
        }
    }
}

// Builds a cell's look in layers, each able to override the last. The defaults are the palette
// text colour, the widget font and left, vertically centred alignment. The cell's stored
// properties come next, then OnGetCellColor, and OnGetAlignment last.
GridView::CellLook GridView::dataCellLook(int col, int row) {
    CellLook look{CellStyle{QColor(), palette().color(QPalette::Text), font()}, Qt::AlignLeft | Qt::AlignVCenter, {}};
    ProposeCellLook(col, row, look.style, look.alignment);
    if (OnGetCellColor) OnGetCellColor(col, row, look.style);
    bool stale = false;
    look.text = CellShownText(grid(), col, row, Display, OnGetFloatFormat, stale);
    // A stale text queues its cell, and only one queued call is posted per batch. Painting
    // therefore never calculates formulas itself, and the whole batch is calculated after the
    // paint returns.
    if (stale) {
        staleCells_.push_back(GridCoord{col, row});
        if (!staleQueued_) {
            staleQueued_ = true;
            QMetaObject::invokeMethod(this, &GridView::calculateStaleCells, Qt::QueuedConnection);
        }
    }
    if (OnGetAlignment) OnGetAlignment(col, row, look.alignment);
    return look;
}

void GridView::paintCellBackground(QPainter& painter, const QRect& rect, int col, int row, const CellLook& look,
                                   bool rightLine) {
    if (look.style.background.isValid()) painter.fillRect(rect, look.style.background);
    // The current cell gets the selection colour only with goDrawFocusSelected; every other
    // selected cell always gets it.
    if (IsSelected(col, row) && ((Options & goDrawFocusSelected) || col != col_ || row != row_)) {
        painter.fillRect(rect, SelectionColor);
    }
    painter.setPen(GridLineColor);
    if ((Options & goVertLine) && rightLine) painter.drawLine(rect.topRight(), rect.bottomRight());
    if (Options & goHorzLine) painter.drawLine(rect.bottomLeft(), rect.bottomRight());
}

// A handler decides when set; otherwise a stored calculation result does, and failing that the raw
// cell text is read with the workbook's locale.
bool GridView::showsValue(int col, int row) const {
    if (OnShowsValue) return OnShowsValue(col, row);
    if (const std::optional<CalcRecord> record = grid().CalcRecordOf(col, row)) {
        return record->value.type() != CellValue::Type::Text;
    }
    return ReadPlainCellValue(grid().Cells(col, row), grid().workbook()->locale()).type() != CellValue::Type::Text;
}

bool GridView::freeCell(int col, int row) const {
    if (!grid().Cells(col, row).isEmpty()) return false;
    const CellProperties* props = grid().CellProps(col, row);
    return !props || (!isMerged(props) && !props->Graphic());
}

// The flag is cleared and the list swapped out first, so cells queued from now on start a fresh
// batch with a call of their own.
void GridView::calculateStaleCells() {
    staleQueued_ = false;
    std::vector<GridCoord> cells;
    cells.swap(staleCells_);
    bool calculated = false;
    for (const GridCoord& cell : cells) {
        // Cells that no longer hold a formula, or were calculated since being queued, are skipped.
        if (!grid().HasFormula(cell.col, cell.row) || grid().CellCalcState(cell.col, cell.row) != CalcState::NotCalculated) continue;
        // A failing calculation is swallowed; the cell counts only if its state changed all the
        // same.
        try {
            grid().GetCellValue(cell.col, cell.row);  // brings what it reads up to date first
        } catch (const std::exception&) {
        }
        calculated = calculated || grid().CellCalcState(cell.col, cell.row) != CalcState::NotCalculated;
    }
    // Cells that stay uncalculated cause no repaint, so a cell that keeps failing does not queue
    // itself again through this path.
    if (calculated) viewport()->update();
}

void GridView::paintCell(QPainter& painter, const QRect& rect, int col, int row, bool fixed) {
    // Past the header row and column, fixed (frozen) cells are data cells and are drawn as such.
    if (fixed && grid().IsHeaderCell(col, row)) {
        // With ActiveCellShow, the header above the current cell's column and the header beside
        // its row are highlighted.
        const bool header = (row < grid().FixedRows() && col == col_ && col >= grid().FixedCols()) ||
                            (col < grid().FixedCols() && row == row_ && row >= grid().FixedRows());
        const bool active = ActiveCellShow && header;
        painter.fillRect(rect, active ? ActiveCellColor : FixedColor);
        painter.setFont(active ? ActiveCellFont : FixedFont);
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        // With AutoHeaders, the headers in row 0 and column 0 are centred.
        if (grid().AutoHeaders() && (row == 0 || col == 0)) alignment = Qt::AlignCenter;
        painter.setPen(FixedLineColor);
        if (Options & goFixedVertLine) painter.drawLine(rect.topRight(), rect.bottomRight());
        if (Options & goFixedHorzLine) painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        drawText(painter, rect, grid().Cells(col, row), alignment, palette().color(QPalette::Text));
        return;
    }
    const CellLook look = dataCellLook(col, row);
    paintCellBackground(painter, rect, col, row, look, true);
    painter.setFont(look.style.font);
    drawText(painter, rect, look.text, look.alignment, look.style.textColor);
    if (OnDrawCell) {
        painter.save();
        painter.setClipRect(rect);
        OnDrawCell(painter, col, row, rect);
        painter.restore();
    }
}

// Only properties that are set override what is passed in. An invalid colour, an empty font name,
// a size of zero or a zero style leave the value as it was, while a nonzero style sets all four
// font flags at once. The vertical alignment bits are kept.
void GridView::ProposeCellLook(int col, int row, CellStyle& style, Qt::Alignment& alignment) const {
    const CellProperties* props = grid().CellProps(col, row);
    if (!props) return;
    const QColor background = WindowsColorToQColor(props->BrushColor, palette());
    if (background.isValid()) style.background = background;
    const QColor text = WindowsColorToQColor(props->FontColor, palette());
    if (text.isValid()) style.textColor = text;
    if (!props->FontName.isEmpty()) style.font.setFamily(props->FontName);
    if (props->FontSize > 0) style.font.setPointSize(props->FontSize);
    if (props->FontStyle != 0) {
        style.font.setBold(props->FontStyle & fsBold);
        style.font.setItalic(props->FontStyle & fsItalic);
        style.font.setUnderline(props->FontStyle & fsUnderline);
        style.font.setStrikeOut(props->FontStyle & fsStrikeOut);
    }
    alignment = (alignment & ~Qt::AlignHorizontal_Mask) | HorizontalAlignment(props->Alignment);
}

// The text is laid out in rect less kTextMargin on each side but clipped to clip, or to rect when
// clip is empty. With EnhTextSize it is elided to the narrower of the two widths, so a text run on
// over neighbours is cut where the free cells end.
void GridView::drawText(QPainter& painter, const QRect& rect, QString text, Qt::Alignment alignment,
                        const QColor& color, const QRect& clip) {
    if (text.isEmpty()) return;
    const QRect within = clip.isEmpty() ? rect : clip;
    const QRect textRect = rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
    const int room = within.width() - 2 * kTextMargin;
    if (textRect.width() <= 0 || room <= 0) return;
    if (EnhTextSize) text = painter.fontMetrics().elidedText(text, Qt::ElideRight, std::min(room, textRect.width()));
    painter.setPen(color);
    painter.save();
    painter.setClipRect(within);
    painter.drawText(textRect, int(alignment) | Qt::TextSingleLine, text);
    painter.restore();
}

}  // namespace tabulon
