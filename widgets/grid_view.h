#pragma once

#include <functional>
#include <vector>

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QPointer>

#include "formula/cell_address.h"
#include "formula/cell_display.h"
#include "platform/cell_properties.h"
#include "platform/cell_undo.h"
#include "widgets/grid_axis.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;

namespace tabulon {

class TAdvSpreadGrid;

// The grid's option set; the values are those stored in option words.
enum GridOption : unsigned {
    goFixedVertLine = 1,
    goFixedHorzLine = 2,
    goVertLine = 4,
    goHorzLine = 8,
    goRangeSelect = 16,
    goDrawFocusSelected = 32,
    goRowSizing = 64,
    goColSizing = 128,
    goRowMoving = 256,
    goColMoving = 512,
    goEditing = 1024,
    goTabs = 2048,
    goRowSelect = 4096,
    goAlwaysShowEditor = 8192,
    goThumbTracking = 16384,
};

enum class AdvanceDirection { LeftRight, TopBottom };

// The kind of in-place editor a cell is edited with.
enum class InplaceEditorKind { Normal, DatePicker };

// The horizontal alignment that a cell's alignment stands for.
Qt::Alignment HorizontalAlignment(TAlignment alignment);

// How one cell is drawn; the program may change it cell by cell.
struct CellStyle {
    QColor background;   // invalid: the grid's own background
    QColor textColor;
    QFont font;
};

struct GridMouseActions {
    bool RangeSelectAndEdit = false;     // off: a click on the current cell opens the editor
    bool WholeRowSelect = false;         // a click on a row header selects the row
    bool WholeColumnSelect = false;      // a click on a column header selects the column
    bool FixedRowsEdit = false;
    bool ColSizeAutoOnDblClick = false;  // double-click on a column border fits the column
};

struct GridNavigation {
    bool AdvanceOnEnter = false;
    AdvanceDirection Direction = AdvanceDirection::LeftRight;  // also for Tab
    bool AdvanceInsert = false;          // advancing past the last row adds a row
    bool AdvanceAuto = false;            // editing starts again in the cell advanced to
};

// The display of one sheet: headers, cells, selection, in-place editor, sizing and
// scrolling. Only the visible cells are looked at, so a sheet of a million rows
// paints and scrolls like a small one. The cells themselves live in the sheet.
class GridView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit GridView(TAdvSpreadGrid* grid, QWidget* parent = nullptr);
    ~GridView() override;

    TAdvSpreadGrid& grid() const { return *grid_; }

    // ---- geometry -------------------------------------------------------------
    int DefaultColWidth() const { return cols_.defaultSize(); }
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return rows_.defaultSize(); }
    void SetDefaultRowHeight(int height);
    int ColWidths(int col) const { return cols_.size(col); }
    void SetColWidths(int col, int width);
    int RowHeights(int row) const { return rows_.size(row); }
    void SetRowHeights(int row, int height);
    const GridAxis& columnAxis() const { return cols_; }
    const GridAxis& rowAxis() const { return rows_; }
    // To be called after the sheet's row, column or fixed counts changed.
    void GridSizeChanged();

    // ---- current cell, selection, scrolling -----------------------------------
    int Col() const { return col_; }
    int Row() const { return row_; }
    GridRect Selection() const { return selection_; }
    // Moves the current cell (clamped to the data cells) and selects it alone.
    void SetCurrentCell(int col, int row);
    // Selects a rectangle; the current cell becomes its top-left cell.
    void SetSelection(const GridRect& rect);
    void SelectAll();
    bool IsSelected(int col, int row) const;
    int TopRow() const { return topRow_; }
    int LeftCol() const { return leftCol_; }
    void SetTopRow(int row);
    void SetLeftCol(int col);
    // Rows and columns that are wholly visible from TopRow and LeftCol.
    int VisibleRowCount() const;
    int VisibleColCount() const;
    void ScrollInView(int col, int row);
    // The cell under a point of the viewport; {-1, -1} outside the cells.
    GridCoord CellAt(const QPoint& point) const;
    // The rectangle of a cell in viewport coordinates (empty when it is scrolled away).
    QRect CellRect(int col, int row) const;

    // ---- in-place editor --------------------------------------------------------
    bool EditorMode() const { return editing_; }
    // Opens the editor on the current cell with its text, or with `text` when given.
    bool ShowInplaceEdit();
    bool ShowInplaceEdit(const QString& text);
    // Writes the editor's text into the cell and closes the editor.
    bool CommitEdit();
    // Closes the editor and leaves the cell as it was.
    void HideInplaceEdit();
    QLineEdit* InplaceEditor() const { return editor_; }
    // The date picker used for cells whose editor type is InplaceEditorKind::DatePicker.
    QDateEdit* DateEditor() const { return dateEditor_; }
    // Moves on from the current cell as Enter does after an edit (when AdvanceOnEnter is set).
    void AdvanceAfterEdit();
    // The per-cell history: every in-place edit that changed a cell is recorded here.
    CellUndoHistory CellUndo;

    // ---- cell-pick mode -----------------------------------------------------------
    // While it is on (and FormulaCellClick is set), a click on a data cell does not move the
    // current cell: its name goes into the open in-place editor, or OnHandleCellSelect is raised.
    void SetCellSelectMode(bool on);
    bool CellSelectMode() const { return cellSelectMode_; }
    bool FormulaCellClick = true;
    std::function<void(int col, int row)> OnHandleCellSelect;

    // ---- function hints while a formula is typed -------------------------------
    bool EditHint = true;
    int HintFontSize = 9;
    double ScaleAmt = 1.0;
    // The hint text of a function for one argument (0 for the first), or empty.
    QString GetEditHint(const QString& upperName, int argumentIndex) const;
    // Shows the hint of the function whose argument list holds the caret. A caret position of
    // kBarCaretOffset or more comes from the formula bar with a point in screen coordinates;
    // below it the point is in the in-place editor's coordinates.
    void EditProgress(const QString& text, QPoint point, int caretPosition);
    static constexpr int kBarCaretOffset = 1000000;
    // Shows an HTML hint with its left edge at the point (screen coordinates), its top 4 pixels
    // above it, or wholly above it.
    void ShowScrollHints(QPoint point, const QString& hint, bool showAbove);
    void TurnOffScrollHints();
    bool ScrollHintShowing() const;
    // The text of the hint shown last.
    const QString& ShowingHint() const { return showingHint_; }
    QLabel* HintWindow() const { return hintWindow_; }

    // ---- look ---------------------------------------------------------------------
    unsigned Options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
    GridMouseActions MouseActions;
    GridNavigation Navigation;
    CellDisplayOptions Display;
    QFont FixedFont;
    QFont ActiveCellFont;
    bool ActiveCellShow = true;           // headers of the current cell drawn highlighted
    bool SelectionRectangle = false;      // a frame around the selection
    bool SelectionResizer = false;        // the handle at the frame's bottom-right corner
    bool EnhTextSize = false;             // an ellipsis where a text is wider than its cell
    QColor GridLineColor = QColor(0xD0, 0xD7, 0xE5);
    QColor FixedColor = QColor(0xF0, 0xF0, 0xF0);
    QColor FixedLineColor = QColor(0xA0, 0xA0, 0xA0);
    QColor SelectionColor = QColor(0x33, 0x99, 0xFF, 0x40);
    QColor SelectionFrameColor = QColor(0x21, 0x73, 0x46);
    QColor ActiveCellColor = QColor(0xD3, 0xE4, 0xF7);
    static constexpr int kResizerSize = 6;
    // The selection handle at the bottom-right corner of the selection, in viewport
    // coordinates; empty when it is not drawn or scrolled away.
    QRect ResizerRect() const;

    // ---- events -----------------------------------------------------------------
    // Before the current cell moves; clearing canSelect keeps it where it is.
    std::function<void(int col, int row, bool& canSelect)> OnSelectCell;
    std::function<void()> OnSelectionChanged;
    // Whether a cell may be edited (all data cells by default).
    std::function<bool(int col, int row)> OnCanEditCell;
    std::function<void(int col, int row, const QString& text)> OnEditChange;
    // After the editor wrote its text into the cell (also when the text is unchanged).
    std::function<void(int col, int row)> OnEditCellDone;
    // After the editor was closed without writing: the cell keeps the text it had.
    std::function<void(int col, int row)> OnEditCancel;
    std::function<void(int col, int row)> OnClickCell;
    std::function<void(int col, int row)> OnDblClickCell;
    // Before a double click is handled, with the point in viewport coordinates; setting
    // handled stops the grid's own handling.
    std::function<void(const QPoint& point, bool& handled)> OnDblClick;
    std::function<void(const QPoint& point)> OnMouseMove;
    // Which editor a cell is edited with (the normal one when not set).
    std::function<InplaceEditorKind(int col, int row)> OnGetEditorType;
    // Keys reach the shell first; setting handled stops the grid's own handling.
    std::function<void(QKeyEvent* event, bool& handled)> OnKeyDown;
    std::function<void(QWheelEvent* event, bool& handled)> OnMouseWheel;
    FloatFormatHook OnGetFloatFormat;
    std::function<void(int col, int row, Qt::Alignment& alignment)> OnGetAlignment;
    std::function<void(int col, int row, CellStyle& style)> OnGetCellColor;
    // Whether a cell shows a number, a date or a time: such a cell keeps its text within its own
    // edges, where a text runs on over the empty cells beside it. Without it, a cell whose value
    // reads as a number or date.
    std::function<bool(int col, int row)> OnShowsValue;
    // After the grid has drawn a data cell, to draw over it.
    std::function<void(QPainter& painter, int col, int row, const QRect& rect)> OnDrawCell;
    // Before a paint starts, with the scrolled cells it may show (partly shown ones included), so
    // that what the cells' looks depend on is worked out before any cell is drawn.
    std::function<void(const GridRect& cells)> OnBeforePaint;
    // The hint over a cell, asked when the mouse rests on it and while a button is held over it;
    // the grid proposes none, and an empty hint shows nothing.
    std::function<void(int col, int row, QString& hint)> OnGridHint;
    // The mouse buttons held at the last mouse event over the cells.
    Qt::MouseButtons MouseButtonsHeld() const { return buttonsHeld_; }
    // Right before the context menu opens on the current cell.
    std::function<void()> OnBeforeContextMenu;
    void SetPopupMenu(QMenu* menu);
    QMenu* PopupMenu() const;

    // What the grid proposes for a data cell before the program is asked: the cell's own
    // background, font, font colour and horizontal alignment, where it has them.
    void ProposeCellLook(int col, int row, CellStyle& style, Qt::Alignment& alignment) const;

    // Repaints; cheap, as only the visible cells are drawn.
    void Invalidate();
    // How often the cells were painted (for measuring start-up and scrolling).
    int PaintCount() const { return paintCount_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    enum class Drag { None, Cells, Columns, Rows, SizeColumn, SizeRow, Resizer };
    static constexpr int kTextMargin = 3;
    // A row or column on screen: its index, where it starts and its size in pixels.
    struct ScreenSpan {
        int index;
        int start;
        int size;
    };
    struct CellLook {
        CellStyle style;
        Qt::Alignment alignment;
        QString text;
    };

    void syncAxes();
    void updateScrollBars();
    int maxTopRow() const;
    int maxLeftCol() const;
    int fixedWidth() const;
    int fixedHeight() const;
    int firstDataCol() const;
    int firstDataRow() const;
    int lastCol() const;
    int lastRow() const;
    // Column or row whose far border lies within a few pixels of the point, or -1.
    int columnBorderAt(const QPoint& point) const;
    int rowBorderAt(const QPoint& point) const;

    // Moves the current cell; with extend the selection reaches from the anchor to it.
    bool moveTo(int col, int row, bool extend);
    void selectColumns(int fromCol, int toCol);
    void selectRows(int fromRow, int toRow);
    void setSelectionRect(const GridRect& rect);
    void advance(bool forward, bool byTab);
    bool canEdit(int col, int row) const;
    void placeEditor();
    void autoSizeColumn(int col);
    void moveByKey(QKeyEvent* event);
    // Hands a key to the open editor, once: a key it sends back is not sent again.
    void forwardKeyToEditor(QKeyEvent* event);
    // Cell-pick mode: the name of a clicked cell into the editor, or to the program.
    void pickCell(int col, int row);
    bool showDateEditor();
    bool commitDateEdit();
    void hideDateEditor();
    QString dateFormat() const;

    // Shows the hint of the cell under the point (viewport coordinates), or hides the one shown.
    void showCellHint(const QPoint& point);

    void paintCell(QPainter& painter, const QRect& rect, int col, int row, bool fixed);
    // The cells of one row that is not fixed: the fixed columns, then the scrolled ones, whose texts
    // run on over empty cells on screen; merged blocks are left to be drawn after the rows.
    void paintDataRow(QPainter& painter, const std::vector<ScreenSpan>& columns, const ScreenSpan& row,
                      std::vector<GridCoord>& mergeOrigins);
    // A data cell's own look with the program's answers over it, and the text it shows.
    CellLook dataCellLook(int col, int row);
    void paintCellBackground(QPainter& painter, const QRect& rect, int col, int row, const CellLook& look,
                             bool rightLine);
    bool showsValue(int col, int row) const;
    // Holds nothing at all, so that a neighbour's text may run over it.
    bool freeCell(int col, int row) const;
    // Calculates the formula cells a paint found not calculated, then repaints: painting itself
    // only reads values.
    void calculateStaleCells();
    // The text laid out in rect, drawn within clip (rect itself when clip is empty).
    void drawText(QPainter& painter, const QRect& rect, QString text, Qt::Alignment alignment, const QColor& color,
                  const QRect& clip = QRect());

    TAdvSpreadGrid* grid_;
    GridAxis cols_;
    GridAxis rows_;
    std::uint64_t sizesVersion_ = 0;  // the model's sizes the axes were read from
    bool sizesRead_ = false;
    int col_ = 1;
    int row_ = 1;
    GridCoord anchor_{1, 1};
    GridRect selection_{1, 1, 1, 1};
    int topRow_ = 1;
    int leftCol_ = 1;

    QLineEdit* editor_ = nullptr;
    QDateEdit* dateEditor_ = nullptr;
    bool editing_ = false;
    bool dateEditing_ = false;
    bool inCommit_ = false;
    bool forwardingKey_ = false;
    bool cellSelectMode_ = false;

    QLabel* hintWindow_ = nullptr;
    QString showingHint_;

    Drag drag_ = Drag::None;
    Qt::MouseButtons buttonsHeld_ = Qt::NoButton;
    int dragIndex_ = -1;
    int dragStartPos_ = 0;
    int dragStartSize_ = 0;

    QPointer<QMenu> popupMenu_;
    int paintCount_ = 0;
    std::vector<GridCoord> staleCells_;  // seen by a paint, calculated by calculateStaleCells
    bool staleQueued_ = false;
};

}  // namespace tabulon
