// Cell formatting: the Format Cells dialog, the bold, highlight and alignment buttons, the format
// painter, merging and the number format of numeric cells.
#include "app/format_commands.h"

#include <cmath>
#include <unordered_map>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QToolButton>

#include "app/mainform.h"
#include "app/message_dialogs.h"
#include "app/undo_commands.h"
#include "formula/advspreadgrid.h"
#include "widgets/advgridworkbook.h"
#include "widgets/dialog_seam.h"
#include "widgets/format_cells_dialog.h"
#include "widgets/grid_view.h"
#include "widgets/spin_edit.h"

namespace tabulon {

namespace {

// "\r\r" breaks the text into paragraphs; MergeCommand shows it before a merge would hide data.
const QString kMergeQuestion = QStringLiteral(
    "The selection contains multiple data values.\r\rMerging into one cell will disable and hide all but the "
    "upper-left-most data only.\r\rContinue?");

// Shows the wait cursor for the object's lifetime and restores it on every exit from the scope,
// including an early return or an exception.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// The cell's own properties, or the defaults when it has none.
CellProperties propsOf(const TAdvSpreadGrid& grid, int col, int row) {
    const CellProperties* own = grid.CellProps(col, row);
    return own ? *own : CellProperties{};
}

// Calls edit on a copy of each cell's properties of the rectangle, row by row, and stores the
// copy when edit says it changed. A rectangle that is not ordered or leaves the grid is refused.
template <typename Edit>
bool editCells(TAdvSpreadGrid& grid, const GridRect& rect, Edit&& edit) {
    if (rect.left > rect.right || rect.top > rect.bottom || !grid.InGrid(rect.left, rect.top) ||
        !grid.InGrid(rect.right, rect.bottom)) {
        return false;
    }
    for (int row = rect.top; row <= rect.bottom; ++row) {
        for (int col = rect.left; col <= rect.right; ++col) {
            CellProperties props = propsOf(grid, col, row);
            // When edit returns false, nothing is stored, so a cell without properties of its own
            // does not get any.
            if (edit(col, row, props)) grid.SetCellProps(col, row, props);
        }
    }
    return true;
}

long long cellCount(const GridRect& rect) {
    // The product is taken in long long, because two large int extents can exceed int (100000 by
    // 100000 is 10^10).
    return (long long)(rect.right - rect.left + 1) * (long long)(rect.bottom - rect.top + 1);
}

// Infinities and NaN are never whole; without the isfinite test, floor(inf) == inf would pass.
bool wholeNumber(double value) { return std::isfinite(value) && value == std::floor(value); }

// The painter's cursor: a small brush.
QCursor painterCursor() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(0xF0, 0xC0, 0x40));
    painter.drawRect(QRect(2, 2, 16, 7));
    painter.setBrush(Qt::white);
    painter.drawRect(QRect(18, 4, 3, 3));
    painter.drawLine(20, 7, 20, 13);
    painter.drawLine(20, 13, 9, 13);
    painter.setBrush(QColor(0x80, 0x50, 0x20));
    painter.drawRect(QRect(8, 13, 3, 12));
    // The hot spot (9, 26) lies just below the end of the handle drawn from y 13 to 25, so the
    // click lands at the brush's tip.
    return QCursor(pixmap, 9, 26);
}

// Watches a sheet's view while the format painter is active: a released mouse button applies it,
// the right button or Esc cancels it.
class PainterWatcher : public QObject {
public:
    // Parented to the view, the watcher is destroyed with it. Filters go on both the view, for
    // keys, and its viewport, which receives the mouse events.
    PainterWatcher(TForm1* form, GridView* view) : QObject(view), form_(form), view_(view), viewport_(view->viewport()) {
        setObjectName(QStringLiteral("formatpainterwatcher"));
        view->installEventFilter(this);
        viewport_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The view is not asked for anything here: its viewport sends events while the view goes.
        if (watched == viewport_) {
            // The menu of the right button that cancelled painting does not open.
            if (event->type() == QEvent::ContextMenu && eatContextMenu_) {
                eatContextMenu_ = false;
                return true;
            }
            if (event->type() == QEvent::MouseButtonPress) eatContextMenu_ = false;
        }
        if (!form_->FormatPainting()) return false;
        if (watched == viewport_) {
            // The right press cancels and is swallowed. A left press passes through so the view
            // still selects, and the release then paints the selection just made.
            if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
                form_->CancelFormatPainter();
                eatContextMenu_ = true;
                return true;
            }
            // The release is not swallowed; the view still finishes its own handling.
            if (event->type() == QEvent::MouseButtonRelease) form_->ApplyFormatPainter(*view_);
        } else if (watched == view_ && event->type() == QEvent::KeyPress &&
                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Esc cancels but is passed on, so the view still sees the key.
            form_->CancelFormatPainter();
        }
        return false;
    }

private:
    TForm1* form_;
    GridView* view_;
    QWidget* viewport_;
    bool eatContextMenu_ = false;
};

}  // namespace

// ---- the rules -----------------------------------------------------------------------------------

int ScaledFontSize(int points, double scale) { return int(std::round(double(points) * scale)); }

int UnscaledFontSize(int size, double scale) {
    // A scale of zero or less returns the size unchanged instead of dividing by it.
    if (scale <= 0) return size;
    // Halves go to the even neighbour, whatever rounding mode the program runs in.
    const double exact = double(size) / scale;
    const double down = std::floor(exact);
    const double fraction = exact - down;
    // Examples: 15 at scale 1.5 is exactly 10; 15 at scale 2 is 7.5, whose lower neighbour 7 is
    // odd, giving 8; 13 at scale 2 is 6.5, giving 6.
    if (fraction > 0.5) return int(down) + 1;
    if (fraction < 0.5) return int(down);
    return std::fmod(down, 2.0) == 0 ? int(down) : int(down) + 1;
}

QString NumberDisplayFormat(const TAdvSpreadGrid& grid, int col, int row, const NumberDisplaySettings& s) {
    const QString integerFormat = s.thousandsSeparators ? QStringLiteral("%.0n") : QStringLiteral("%.0f");
    // Column 0 always shows whole numbers, whatever the settings.
    if (col == 0) return QStringLiteral("%.0f");
    if (s.convertToInt) {
        const bool formula = grid.HasFormula(col, row);
        // Formula cells get the integer format only with convertCalculatedToInt; plain numbers
        // need only convertToInt. A value of 3.0 then shows as "%.0n" with thousands separators
        // on, or "%.0f" with them off.
        if (s.convertCalculatedToInt || !formula) {
            try {
                const CellValue value = grid.GetCalculatedValue(col, row);
                if (value.type() == CellValue::Type::Number && wholeNumber(value.toDouble())) return integerFormat;
            } catch (const GridError&) {
                // Not a number: the general rules below.
            }
        }
    }
    // Currency applies only at precision 2; otherwise precision 3 with separators gives "%.3n",
    // and without them "%.3f".
    if (s.displayAsCurrency && s.precision == 2) return QStringLiteral("%.2m");
    return QStringLiteral("%.") + QString::number(s.precision) + (s.thousandsSeparators ? u'n' : u'f');
}

std::optional<GridRect> MergedBlockAt(const TAdvSpreadGrid& grid, int col, int row) {
    if (!grid.InGrid(col, row)) return std::nullopt;
    const CellProperties* own = grid.CellProps(col, row);
    if (!own) return std::nullopt;
    // Negative spans count as 0: an origin at (3, 4) with CellSpanX 2 and CellSpanY 1 gives {3, 4,
    // 5, 5}, and spans of 0 and 0 mean no block.
    if (own->IsBaseCell) {
        if (own->CellSpanX <= 0 && own->CellSpanY <= 0) return std::nullopt;
        return GridRect{col, row, col + std::max(own->CellSpanX, 0), row + std::max(own->CellSpanY, 0)};
    }
    // A covered cell: the origin whose block holds it. Only cells with properties are looked at.
    std::optional<GridRect> found;
    // MergeCells gives each covered cell properties with IsBaseCell false, so covered cells always
    // reach this search. The first block found that holds the cell wins.
    grid.forEachCellProps([&](int c, int r, const CellProperties& p) {
        if (found || !p.IsBaseCell || (p.CellSpanX <= 0 && p.CellSpanY <= 0)) return;
        const GridRect block{c, r, c + std::max(p.CellSpanX, 0), r + std::max(p.CellSpanY, 0)};
        if (block.contains(col, row)) found = block;
    });
    return found;
}

// Works from any cell of the block. Every cell in the clipped block becomes a base cell again, and
// only the origin's spans are reset; all other properties stay.
bool SplitCells(TAdvSpreadGrid& grid, int col, int row) {
    const std::optional<GridRect> block = MergedBlockAt(grid, col, row);
    if (!block) return false;
    // A block from a file may reach past the sheet; only its cells in the grid are freed.
    const GridRect inGrid{block->left, block->top, std::min(block->right, grid.ColCount() - 1),
                          std::min(block->bottom, grid.RowCount() - 1)};
    editCells(grid, inGrid, [&](int c, int r, CellProperties& p) {
        if (c == block->left && r == block->top) {
            p.CellSpanX = 0;
            p.CellSpanY = 0;
        }
        p.IsBaseCell = true;
        return true;
    });
    return true;
}

bool MergeCells(TAdvSpreadGrid& grid, int col, int row, int cols, int rows) {
    // Spans of zero or less are refused, as is a rectangle outside the sheet or larger than
    // kMaxFormattedCells.
    if (cols < 1 || rows < 1) return false;
    const GridRect rect{col, row, col + cols - 1, row + rows - 1};
    if (!grid.RectInSheet(rect) || cellCount(rect) > kMaxFormattedCells) return false;
    // Blocks that overlap the new one are split first, so that no cell belongs to two.
    std::vector<GridCoord> overlapping;
    grid.forEachCellProps([&](int c, int r, const CellProperties& p) {
        if (!p.IsBaseCell || (p.CellSpanX <= 0 && p.CellSpanY <= 0)) return;
        const GridRect block{c, r, c + p.CellSpanX, r + p.CellSpanY};
        // Two rectangles overlap when each starts no later than the other ends, on both axes.
        if (block.left <= rect.right && rect.left <= block.right && block.top <= rect.bottom && rect.top <= block.bottom) {
            overlapping.push_back({c, r});
        }
    });
    // The origins are collected first and split afterwards, so forEachCellProps is not walking
    // while SplitCells changes properties.
    for (const GridCoord& origin : overlapping) SplitCells(grid, origin.col, origin.row);
    // A 1-by-1 merge only clears the overlapping blocks.
    if (cols == 1 && rows == 1) return true;
    // Example: 3 columns by 2 rows at (1, 1) gives the origin spans 2 and 1 and marks the other
    // five cells as covered.
    editCells(grid, rect, [&](int c, int r, CellProperties& p) {
        if (c == col && r == row) {
            p.IsBaseCell = true;
            p.CellSpanX = cols - 1;
            p.CellSpanY = rows - 1;
        } else {
            p.IsBaseCell = false;
        }
        return true;
    });
    return true;
}

// ---- the commands ----------------------------------------------------------------------------------

void TForm1::connectFormatCommands() {
    // The main-menu and popup items run the same commands.
    for (const char* name : {"formatcellsitem", "pformatcellsitem"}) connectItem(QString::fromLatin1(name), [this] { FormatCellsCommand(); });
    for (const char* name : {"mergeitem", "pmergeitem"}) connectItem(QString::fromLatin1(name), [this] { MergeCommand(); });
    const struct {
        const char* name;
        std::function<void()> command;
    } buttons[] = {
        {"boldbtn", [this] { BoldCommand(); }},
        {"highlightbtn", [this] { QuickHighlightCommand(); }},
        {"alignleftbtn", [this] { AlignCommand(TAlignment::taLeftJustify); }},
        {"aligncenterbtn", [this] { AlignCommand(TAlignment::taCenter); }},
        {"alignrightbtn", [this] { AlignCommand(TAlignment::taRightJustify); }},
        {"mergebtn", [this] { MergeCommand(); }},
        {"formatpainterbtn", [this] { FormatPainterCommand(); }},
    };
    for (const auto& button : buttons) {
        auto* tool = toolpanel->findChild<QToolButton*>(QString::fromLatin1(button.name));
        // A missing button is skipped; the buttons that are found are enabled here.
        if (!tool) continue;
        tool->setEnabled(true);
        // The command is copied into the lambda, because the local table is gone once this method
        // returns.
        connect(tool, &QToolButton::clicked, this, [command = button.command] { command(); });
    }
}

void TForm1::connectFormatting(GridView* view) {
    // The settings are read on each call, so changed number settings apply at the next repaint.
    view->OnGetFloatFormat = [this, view](int col, int row, bool&, QString& format) {
        format = NumberDisplayFormat(view->grid(), col, row, NumberSettings());
    };
    // A second call for the same view finds its direct child watcher and adds no second filter.
    if (!view->findChild<PainterWatcher*>(QStringLiteral("formatpainterwatcher"), Qt::FindDirectChildrenOnly)) {
        new PainterWatcher(this, view);
    }
}

NumberDisplaySettings TForm1::NumberSettings() const {
    return NumberDisplaySettings{decimalplaces, Settings.ThousandsSeparators, Settings.DisplayAsCurrency,
                                 Settings.ConvertToInt, Settings.ConvertCalculatedToInt};
}

bool TForm1::SelectionFormattable(GridView& view) {
    if (!SelectionInSheet(view)) return false;
    // A selection outside the sheet is refused without a message here. Over the limit, a message
    // gives the maximum with English digit grouping.
    if (cellCount(view.Selection()) <= kMaxFormattedCells) return true;
    ShowMessageBox(QStringLiteral("The selection is too large to format."),
                   QStringLiteral("Please select at most %1 cells and try again.")
                       .arg(QLocale(QLocale::English).toString(kMaxFormattedCells)));
    return false;
}

void TForm1::BoldCommand() {
    GridView* view = CurrentView();
    if (!view) return;
    view->HideInplaceEdit();
    // The click has already toggled the button, so its checked state is the wanted state, applied
    // to every cell.
    const bool bold = boldbtn->isChecked();
    if (!SelectionFormattable(*view)) {
        RefreshFormulaBar();
        return;
    }
    {
        // The inner block ends the UndoStep before the document is marked modified and repainted.
        UndoStep step(*view);
        editCells(view->grid(), view->Selection(), [bold](int, int, CellProperties& p) {
            const std::uint8_t style = bold ? (p.FontStyle | fsBold) : (p.FontStyle & ~fsBold);
            // Cells already in the wanted state are skipped, so they gain no properties.
            if (style == p.FontStyle) return false;
            p.FontStyle = style;
            return true;
        });
    }
    MarkModified();
    view->Invalidate();
}

void TForm1::QuickHighlightCommand() {
    GridView* view = CurrentView();
    if (!view) return;
    view->HideInplaceEdit();
    if (!SelectionFormattable(*view)) {
        RefreshFormulaBar();
        return;
    }
    TAdvSpreadGrid& grid = view->grid();
    const ColorValue highlight = Settings.QuickHighlightColor;
    const ColorValue plain = grid.Color();
    {
        UndoStep step(*view);
        editCells(grid, view->Selection(), [&](int, int, CellProperties& p) {
            // Toggles per cell: highlighted cells go back to the grid's colour and all others take
            // the highlight, so a mixed selection swaps each cell rather than setting all of them
            // alike.
            p.BrushColor = p.BrushColor == highlight ? plain : highlight;
            return true;
        });
    }
    MarkModified();
    view->Invalidate();
    RefreshFormulaBar();
}

void TForm1::AlignCommand(TAlignment alignment) {
    GridView* view = CurrentView();
    if (!view) return;
    view->HideInplaceEdit();
    if (!SelectionFormattable(*view)) return;
    {
        UndoStep step(*view);
        editCells(view->grid(), view->Selection(), [alignment](int, int, CellProperties& p) {
            // Cells already aligned this way are left untouched.
            if (p.Alignment == alignment) return false;
            p.Alignment = alignment;
            return true;
        });
    }
    MarkModified();
    view->Invalidate();
}

// ---- format painter ------------------------------------------------------------------------------

void TForm1::FormatPainterCommand() {
    GridView* view = CurrentView();
    if (!view) return;
    // A second press while painting cancels.
    if (formatpainting) {
        CancelFormatPainter();
        return;
    }
    if (!SelectionInSheet(*view)) return;
    const CellProperties p = propsOf(view->grid(), view->Col(), view->Row());
    // Only the six format values of the current cell are copied; its spans and its text are not.
    painterformat = TPainterFormat{p.Alignment, p.FontName, p.FontSize, p.FontStyle, p.FontColor, p.BrushColor};
    formatpainting = true;
    // The cursor is built once and set on every sheet's viewport, so the paint can land on any
    // sheet.
    static const QCursor cursor = painterCursor();
    for (int i = 0; i < advgridWorkbook1->SheetCount(); ++i) advgridWorkbook1->View(i)->viewport()->setCursor(cursor);
}

void TForm1::CancelFormatPainter() {
    formatpainting = false;
    for (int i = 0; i < advgridWorkbook1->SheetCount(); ++i) advgridWorkbook1->View(i)->viewport()->unsetCursor();
}

void TForm1::ApplyFormatPainter(GridView& view) {
    // Cancelling first means each activation paints at most once, and a refused selection still
    // ends painting.
    CancelFormatPainter();
    const GridRect selection = view.Selection();
    TAdvSpreadGrid& grid = view.grid();
    if (!grid.RectInSheet(selection)) {
        ShowMessageBox(QStringLiteral("The selection lies outside the sheet."),
                       QStringLiteral("Please select cells of the sheet and try again."));
        return;
    }
    if (!SelectionFormattable(view)) return;
    // Painting keeps no undo step of its own.
    const TPainterFormat& f = painterformat;
    editCells(grid, selection, [&f](int, int, CellProperties& p) {
        p.Alignment = f.alignment;
        p.FontName = f.fontName;
        p.FontSize = f.fontSize;
        p.FontStyle = f.fontStyle;
        p.FontColor = f.fontColor;
        // Every cell is written, so each painted cell gets properties of its own.
        p.BrushColor = f.color;
        return true;
    });
    MarkModified();
    view.Invalidate();
    RefreshFormulaBar();
}

// ---- merge -----------------------------------------------------------------------------------------

void TForm1::MergeCommand() {
    GridView* view = CurrentView();
    if (!view) return;
    view->HideInplaceEdit();
    if (!SelectionInSheet(*view)) return;
    TAdvSpreadGrid& grid = view->grid();
    const GridRect selection = view->Selection();
    // When the top-left cell lies in a merged block, the command splits that block instead,
    // whatever the selection's size, and without the size check.
    if (MergedBlockAt(grid, selection.left, selection.top)) {
        {
            UndoStep step(*view);
            SplitCells(grid, selection.left, selection.top);
        }
        MarkModified();
        view->Invalidate();
        return;
    }
    if (!SelectionFormattable(*view)) return;
    const int cols = selection.right - selection.left + 1;
    const int rows = selection.bottom - selection.top + 1;
    if (cols == 1 && rows == 1) return;
    // Any text past the first cell is hidden by the merge: ask first. Only the cells that hold
    // something are looked at.
    bool moreData = false;
    // forEachInColumn visits only stored cells. The flag stops further columns, but the current
    // column's walk runs to its end.
    for (int col = selection.left; col <= selection.right && !moreData; ++col) {
        grid.store().forEachInColumn(col, [&](int row, const CellSlot&) {
            if (row < selection.top || row > selection.bottom || (col == selection.left && row == selection.top)) return;
            if (!grid.GetCellsEx(col, row).isEmpty()) moreData = true;
        });
    }
    if (moreData && !AskYesNo(kMergeQuestion)) return;
    {
        UndoStep step(*view);
        MergeCells(grid, selection.left, selection.top, cols, rows);
    }
    MarkModified();
    view->Invalidate();
}

// ---- Format Cells -----------------------------------------------------------------------------------

namespace {

// A font style set as the dialog's style list shows it.
TFontStyleItem styleItem(std::uint8_t style) {
    // Only exact combinations map; any other, such as bold with underline, shows as Regular.
    switch (style) {
    case fsBold | fsItalic: return TFontStyleItem::BoldItalic;
    case fsBold: return TFontStyleItem::Bold;
    case fsItalic: return TFontStyleItem::Italic;
    case fsUnderline: return TFontStyleItem::Underline;
    case fsStrikeOut: return TFontStyleItem::StrikeOut;
    default: return TFontStyleItem::Regular;
    }
}

// Regular and Unchanged both give 0; the caller tells them apart by checking for Unchanged.
std::uint8_t styleBits(TFontStyleItem item) {
    switch (item) {
    case TFontStyleItem::Italic: return fsItalic;
    case TFontStyleItem::Bold: return fsBold;
    case TFontStyleItem::BoldItalic: return fsBold | fsItalic;
    case TFontStyleItem::Underline: return fsUnderline;
    case TFontStyleItem::StrikeOut: return fsStrikeOut;
    default: return 0;
    }
}

// Whether every cell of the rectangle has the same value as its first cell, for each of the
// format values the dialog shows. Cells without properties of their own all have the defaults,
// so only the cells with properties are visited.
struct SameFormat {
    // Each flag starts true and is cleared by the first cell that differs from the first cell of
    // the selection.
    bool alignment = true, color = true, style = true, size = true, fontColor = true, fontName = true;
};

}  // namespace

void TForm1::FormatCellsCommand() {
    GridView* view = CurrentView();
    if (!view) return;
    view->HideInplaceEdit();
    if (!SelectionFormattable(*view)) return;
    TAdvSpreadGrid& grid = view->grid();
    const GridRect selection = view->Selection();
    const QString gridFont = view->font().family();
    const int gridSize = ScaledFontSize(Settings.SheetFontSize, ScaleAmt);
    // The size and font a cell is shown with: its own, or the grid's.
    const auto sizeOf = [gridSize](const CellProperties& p) { return p.FontSize > 0 ? p.FontSize : gridSize; };
    const auto fontOf = [&gridFont](const CellProperties& p) { return p.FontName.isEmpty() ? gridFont : p.FontName; };

    const CellProperties first = propsOf(grid, selection.left, selection.top);
    SameFormat same;
    const auto compare = [&](const CellProperties& p) {
        same.alignment &= p.Alignment == first.Alignment;
        same.color &= p.BrushColor == first.BrushColor;
        same.style &= p.FontStyle == first.FontStyle;
        same.size &= sizeOf(p) == sizeOf(first);
        same.fontColor &= p.FontColor == first.FontColor;
        same.fontName &= fontOf(p) == fontOf(first);
    };
    // Counts the selected cells that have properties. When fewer than all cells have them, some
    // have only the defaults, so the defaults are compared once: 4 cells with properties in a
    // 2-by-3 selection means defaults are compared.
    long long withProps = 0;
    grid.forEachCellProps([&](int col, int row, const CellProperties& p) {
        if (!selection.contains(col, row)) return;
        ++withProps;
        compare(p);
    });
    if (withProps < cellCount(selection)) compare(CellProperties{});

    TFormatCellsValues values;
    values.precision = Fmt->value();
    values.negativeValuesRed = Settings.NegativeValuesRed;
    values.convertToInt = Settings.ConvertToInt;
    values.convertCalculatedToInt = Settings.ConvertCalculatedToInt;
    values.thousandsSeparators = Settings.ThousandsSeparators;
    values.displayAsCurrency = Settings.DisplayAsCurrency;
    if (same.fontName) values.fontName = fontOf(first);
    // The dialog shows unscaled points, so 15 at scale 1.5 shows as 10.
    if (same.size) values.sizeText = QString::number(UnscaledFontSize(sizeOf(first), ScaleAmt));
    if (same.alignment) {
        // Any alignment other than right or centre shows as left.
        values.alignment = int(first.Alignment == TAlignment::taRightJustify ? TAlignment::taRightJustify
                               : first.Alignment == TAlignment::taCenter     ? TAlignment::taCenter
                                                                              : TAlignment::taLeftJustify);
    }
    values.style = same.style ? styleItem(first.FontStyle) : TFontStyleItem::Unchanged;
    // A clNone background shows as no colour chosen.
    values.background = same.color && first.BrushColor != clNone ? first.BrushColor : kNoColorSelection;
    values.fontColor = same.fontColor ? first.FontColor : kNoColorSelection;

    Tformatcellsform dialog(this);
    dialog.SetValues(values);
    CentreFormOnScreen(&dialog);
    // Any result other than Ok leaves cells and settings unchanged.
    if (ExecModalDialog(dialog, QStringLiteral("Tformatcellsform")).result != ModalResult::Ok) return;
    const TFormatCellsValues chosen = dialog.Values();

    BusyCursor busy;
    int size = -1;
    // An empty size leaves size at -1, meaning unchanged. A text that is not a whole number means
    // 7 points. The points are capped at kMaxFontSize and then scaled, so 7 at scale 1.5 becomes
    // round(10.5) = 11.
    if (const QString text = chosen.sizeText.trimmed(); !text.isEmpty()) {
        bool whole = false;
        int points = text.toInt(&whole);
        if (!whole) points = 7;
        size = ScaledFontSize(std::min(points, kMaxFontSize), ScaleAmt);
    }
    const bool backgroundChosen = chosen.background != kNoColorSelection;
    const bool fontColorChosen = chosen.fontColor != kNoColorSelection;
    const bool styleChosen = chosen.style != TFontStyleItem::Unchanged;
    const std::uint8_t style = styleBits(chosen.style);

    // Recorded for ReplayApplyFormat. Unchosen alignment and style fall back to the first cell's
    // values. An unchosen font colour is stored as clWindowText with its flag off, and an unchosen
    // background as clNone.
    LastCellOp.kind = TCellOpKind::coApplyFormat;
    LastCellOp.format = TCellFormatRec{chosen.alignment >= 0 ? TAlignment(chosen.alignment) : first.Alignment,
                                       chosen.fontName,
                                       size,
                                       styleChosen ? style : first.FontStyle,
                                       fontColorChosen ? chosen.fontColor : clWindowText,
                                       fontColorChosen,
                                       backgroundChosen ? chosen.background : clNone};

    std::vector<int> rowsToSize;
    {
        UndoStep step(*view);
        for (int row = selection.top; row <= selection.bottom; ++row) {
            bool sizeRow = false;
            for (int col = selection.left; col <= selection.right; ++col) {
                CellProperties p = propsOf(grid, col, row);
                const CellProperties before = p;
                if (chosen.alignment >= 0) p.Alignment = TAlignment(chosen.alignment);
                bool fontChanged = false;
                // The name is written only when it differs from what the cell shows. A change also
                // forces the size, and the row height, to be redone.
                if (!chosen.fontName.isEmpty() && chosen.fontName != fontOf(p)) {
                    p.FontName = chosen.fontName;
                    fontChanged = true;
                }
                if (styleChosen) p.FontStyle = style;
                // Scaled sizes of 5 or less are not applied. The row is marked for resizing
                // whenever a size is applied, even if the stored value is already the same.
                if (size > 5 && (size != sizeOf(p) || fontChanged)) {
                    if (size != p.FontSize) p.FontSize = size;
                    sizeRow = true;
                }
                if (fontColorChosen) p.FontColor = chosen.fontColor;
                if (backgroundChosen) p.BrushColor = chosen.background;
                // Only cells whose properties changed are stored.
                if (!(p == before)) grid.SetCellProps(col, row, p);
            }
            if (sizeRow) rowsToSize.push_back(row);
        }
        // Each row whose font size was set fits its tallest text, at least the default height.
        if (!rowsToSize.empty()) {
            std::unordered_map<int, int> tallest;
            // Each marked row starts at the default height. Every cell with its own size and
            // non-empty text, in any column of the row, not just the selected ones, raises it to
            // its font height plus 4.
            for (int row : rowsToSize) tallest[row] = view->DefaultRowHeight();
            QFont base = view->font();
            grid.forEachCellProps([&](int col, int row, const CellProperties& p) {
                auto it = tallest.find(row);
                if (it == tallest.end() || p.FontSize <= 0 || grid.GetCellsEx(col, row).isEmpty()) return;
                QFont font = base;
                if (!p.FontName.isEmpty()) font.setFamily(p.FontName);
                font.setPointSize(p.FontSize);
                it->second = std::max(it->second, QFontMetrics(font).height() + 4);
            });
            for (const auto& [row, height] : tallest) {
                // Only heights that differ are set.
                if (view->RowHeights(row) != height) view->SetRowHeights(row, height);
            }
        }
    }

    // These are sheet-wide number settings, applied after the cells. They affect every numeric
    // cell through NumberDisplayFormat.
    Fmt->setValue(chosen.precision);
    Settings.NegativeValuesRed = chosen.negativeValuesRed;
    Settings.ConvertToInt = chosen.convertToInt;
    Settings.ConvertCalculatedToInt = chosen.convertCalculatedToInt;
    Settings.ThousandsSeparators = chosen.thousandsSeparators;
    Settings.DisplayAsCurrency = chosen.displayAsCurrency;
    MarkModified();
    view->Invalidate();
    RefreshFormulaBar();
}

// Applies the last recorded format to the current selection, without opening an undo step and
// without adjusting row heights. The font name is always written, so an empty recorded name
// returns cells to the grid's font. A size of -1 keeps each cell's size, and the background is
// always written.
void TForm1::ReplayApplyFormat() {
    GridView* view = CurrentView();
    if (!view || !SelectionFormattable(*view)) return;
    const TCellFormatRec& f = LastCellOp.format;
    editCells(view->grid(), view->Selection(), [&f](int, int, CellProperties& p) {
        const CellProperties before = p;
        p.Alignment = f.alignment;
        p.FontName = f.fontName;
        if (f.fontSize != -1) p.FontSize = f.fontSize;
        p.FontStyle = f.fontStyle;
        if (f.fontColorChanged) p.FontColor = f.fontColor;
        p.BrushColor = f.color;
        return !(p == before);
    });
    MarkModified();
    view->Invalidate();
    RefreshFormulaBar();
}

}  // namespace tabulon
