// The formula bar of the main window: editing in the bar, the function list with name
// completion, argument hints, bracket marks and the picking of cells into a formula.
#include <algorithm>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

#include "app/edit_rules.h"
#include "app/function_list.h"
#include "app/mainform.h"
#include "formula/advspreadgrid.h"
#include "widgets/advgridworkbook.h"
#include "widgets/grid_view.h"

namespace tabulon {

namespace {

// Fixed width of the function list in pixels; kListHeight only caps its height, so
// placeFunctionList makes a short list shorter and a long list scrolls.
constexpr int kListWidth = 170;
constexpr int kListHeight = 220;
// Item data role that holds an entry's withoutBracket flag; InsertSelectedFunction reads it to
// decide whether "(" follows the name.
constexpr int kFunctionFlagRole = Qt::UserRole + 1;

// Only ASCII letters and the dot filter the list; formulaedKeyPress hides the list for any other
// typed character, digits included.
bool isCompletionCharacter(QChar ch) { return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || ch == u'.'; }

// Both the main Return key and the keypad Enter count as Enter.
bool isEnter(const QKeyEvent* event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }

// The top-left corner of the character just before the caret, in the edit's coordinates.
QPoint positionBeforeCaret(const QLineEdit* edit) {
    // The caret rectangle's centre is the caret's x; subtracting the width of the preceding
    // character gives that character's left edge. Example: caret centre at 120 after an 8-pixel
    // "A" gives x = 112.
    const QRect caretRect = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const int caret = edit->cursorPosition();
    const QString text = edit->displayText();
    // With the caret at 0 or past the text there is no preceding character, so the point is the
    // caret itself.
    const int advance =
        caret > 0 && caret <= text.size() ? edit->fontMetrics().horizontalAdvance(text.at(caret - 1)) : 0;
    return {caretRect.center().x() - advance, caretRect.top()};
}

// The index of the character under a point of the edit, or -1.
int characterAt(const QLineEdit* edit, const QPoint& pos) {
    const QString text = edit->displayText();
    if (text.isEmpty()) return -1;
    const QFontMetrics metrics = edit->fontMetrics();
    // Where the text starts, scrolling included, seen from the caret's place.
    const int origin = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() -
                       metrics.horizontalAdvance(text.left(edit->cursorPosition()));
    // Steps right while the next character's left edge is at or left of the point, and stops at
    // the last character. Example: origin 10, 8-pixel characters, pos.x 27 gives edges 18 and 26
    // passed, 34 not, so index 2. A point left of the text gives 0, one right of it gives the last
    // index.
    int index = 0;
    while (index + 1 < text.size() && origin + metrics.horizontalAdvance(text.left(index + 1)) <= pos.x()) ++index;
    return index;
}

}  // namespace

// ---- the function list -------------------------------------------------------------------

void TForm1::buildFunctionList() {
    // functionsMaster_ keeps the full list; the widget is refilled from it because
    // CompletionFilter deletes items from the widget.
    functionsMaster_.clear();
    for (const FunctionListEntry& entry : FunctionListEntries()) {
        functionsMaster_.push_back({QString::fromLatin1(entry.name), entry.withoutBracket});
    }
    // Parented to the central widget so it floats over it; placeFunctionList works in that
    // widget's coordinates.
    functionslb = new QListWidget(centralWidget());
    functionslb->setObjectName(QStringLiteral("functionslb"));
    functionslb->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tracking lets MouseMove reach functionslbEvent without a button held. Key events arrive on
    // the list and mouse events on its viewport, so both are filtered.
    functionslb->setMouseTracking(true);
    functionslb->viewport()->setMouseTracking(true);
    functionslb->installEventFilter(this);
    functionslb->viewport()->installEventFilter(this);
    functionslb->hide();
    refillFunctionList();
}

void TForm1::refillFunctionList() {
    // Rebuilding undoes any filtering; the current row is lost and callers set it again.
    functionslb->clear();
    for (const FunctionEntry& entry : functionsMaster_) {
        auto* item = new QListWidgetItem(entry.name, functionslb);
        item->setData(kFunctionFlagRole, entry.withoutBracket);
    }
}

void TForm1::placeFunctionList() {
    // Directly below the "fn" button, over whatever lies there; no taller than its entries need.
    const QPoint topLeft = fnbtn->mapTo(centralWidget(), QPoint(0, fnbtn->height()));
    // At least one row and one pixel, so an empty list still gets a height. Example: 5 rows of 16
    // pixels with a 1-pixel frame gives 82, under the 220 cap.
    const int rows = std::max(functionslb->count(), 1);
    const int rowHeight = std::max(functionslb->sizeHintForRow(0), 1);
    const int height = std::min(kListHeight, rows * rowHeight + 2 * functionslb->frameWidth());
    functionslb->setGeometry(topLeft.x(), topLeft.y(), kListWidth, height);
}

void TForm1::hideFunctionList() { functionslb->hide(); }

void TForm1::moveListSelection(int step) {
    // The selection stops at the first and last entries instead of wrapping.
    const int row = std::clamp(functionslb->currentRow() + step, 0, functionslb->count() - 1);
    if (row >= 0) functionslb->setCurrentRow(row);
}

void TForm1::fnbtnClick() {
    GridView* view = CurrentView();
    // The button toggles: a click while the list is open only closes it and its hint.
    if (functionslb->isVisible()) {
        if (view) view->TurnOffScrollHints();
        hideFunctionList();
        fnbtn->setDown(false);
        return;
    }
    if (!view) return;
    // A count that differs from the master list means a completion filter removed entries; the fn
    // button always offers all of them.
    if (functionslb->count() != int(functionsMaster_.size())) refillFunctionList();
    // -1 means no typed prefix, so the insertion replaces nothing before the caret.
    CompletionMarker = -1;
    placeFunctionList();
    fnbtn->setDown(false);
    functionslb->setCurrentRow(0);
    functionslb->show();
    functionslb->raise();
    ShowSelectedEntryHint();
}

void TForm1::CompletionFilter(QChar typed) {
    // Each call starts from the full, hidden list. The typed character is passed in because this
    // runs on key press, before the edit has inserted it; key release passes QChar() after a
    // deletion.
    refillFunctionList();
    hideFunctionList();
    const QString prefix = CompletionPrefix(formulaed->text(), formulaed->cursorPosition(), typed);
    // No prefix leaves the list hidden and CompletionMarker as it was.
    if (prefix.isEmpty()) return;
    for (int row = functionslb->count() - 1; row >= 0; --row) {
        // Removal runs from the back so the rows still to be checked keep their indices; matching
        // is case-sensitive.
        if (!functionslb->item(row)->text().startsWith(prefix)) delete functionslb->takeItem(row);
    }
    // Placed before the empty check so the height matches the entries left.
    placeFunctionList();
    if (functionslb->count() == 0) {
        CompletionMarker = -1;
        return;
    }
    // The prefix length tells InsertSelectedFunction how many typed characters to replace.
    CompletionMarker = int(prefix.size());
    functionslb->setCurrentRow(0);
    functionslb->show();
    functionslb->raise();
}

void TForm1::InsertSelectedFunction() {
    GridView* view = CurrentView();
    if (view) view->TurnOffScrollHints();
    const QListWidgetItem* item = functionslb->currentItem();
    if (!item) return;
    // Example: text "=SU", caret 3, CompletionMarker 2 and entry "SUM" without the flag: "SU" is
    // selected and replaced by "SUM(", giving "=SUM(".
    const QString insertion = item->text() + (item->data(kFunctionFlagRole).toBool() ? QString() : QStringLiteral("("));
    if (!formulaed->hasFocus()) formulaed->setFocus(Qt::OtherFocusReason);
    const int caret = formulaed->cursorPosition();
    // The typed part of the name goes; never more than what lies before the caret.
    const int typed = CompletionMarker == -1 ? 0 : std::min(CompletionMarker, caret);
    formulaed->setSelection(caret - typed, typed);
    formulaed->insert(insertion);
    // Text typed without a leading "=" gets one, so picking "SUM" into "SU" gives "=SUM(".
    if (!formulaed->text().trimmed().startsWith(u'=')) {
        formulaed->setCursorPosition(0);
        formulaed->insert(QStringLiteral("="));
    }
    // The caret goes to the end of the whole text, not only past the insertion.
    formulaed->end(false);
    hideFunctionList();
    // On Enter, formulaedKeyDown inserts and returns false, so the same press reaches
    // formulaedKeyPress, which sees this marker and only resets it instead of accepting the bar;
    // the next Enter accepts.
    CompletionMarker = kFunctionInserted;
    ShowHintAtCaret();
}

// ---- hints ---------------------------------------------------------------------------------------

void TForm1::ShowHintAtCaret() {
    GridView* view = CurrentView();
    if (!view) return;
    // The grid's in-place editor is used while it is open, otherwise the bar.
    const bool inPlace = view->EditorMode() && view->InplaceEditor()->isVisible();
    const QLineEdit* edit = inPlace ? view->InplaceEditor() : formulaed;
    const int caret = edit->cursorPosition();
    if (caret == 0) return;
    QPoint point = positionBeforeCaret(edit);
    // In the bar the hint is moved 5 scaled pixels lower than the character's top.
    if (edit == formulaed) point.ry() += qRound(ScaleAmt * 5);
    view->EditProgress(edit->text(), edit->mapToGlobal(point), caret + GridView::kBarCaretOffset);
}

void TForm1::ShowSelectedEntryHint() {
    GridView* view = CurrentView();
    if (!view) return;
    view->TurnOffScrollHints();
    QListWidgetItem* item = functionslb->currentItem();
    if (!item) return;
    // An empty hint shows nothing, though any earlier hint has already been turned off.
    const QString hint = view->GetEditHint(item->text(), 0);
    if (hint.isEmpty()) return;
    const QRect itemRect = functionslb->visualItemRect(item);
    // Anchored 4 pixels inside the list's right edge, level with the entry's top, so the hint
    // appears beside the entry.
    const QPoint point = functionslb->viewport()->mapToGlobal(QPoint(functionslb->width() - 4, itemRect.top()));
    view->ShowScrollHints(point, hint, false);
}

// ---- editing in the bar --------------------------------------------------------------------------

void TForm1::formulaedEnter() {
    TAdvSpreadGrid* grid = CurrentGrid();
    GridView* view = CurrentView();
    if (!grid) return;
    // Recalculation is off while the cell's text is read and the view changes mode; it is then set
    // from the program setting, not from the value it had before.
    grid->AutoRecalc = false;
    lasteditinsertion.clear();
    // CancelFormulaBar writes this text back if the cell was changed.
    EditStartText = grid->GetCellsEx(view->Col(), view->Row());
    hideFunctionList();
    cancelbtn->show();
    enterbtn->show();
    fnbtn->show();
    // Cell select mode lets picks in the grid reach handleCellSelect while the bar edits.
    view->SetCellSelectMode(true);
    grid->AutoRecalc = Settings.AutoRecalc;
    view->HideInplaceEdit();
}

void TForm1::formulaedExit() {
    GridView* view = CurrentView();
    // Every sheet: the active one may have changed while the bar had the focus.
    for (int i = 0; i < advgridWorkbook1->SheetCount(); ++i) advgridWorkbook1->View(i)->SetCellSelectMode(false);
    formulaed->unsetCursor();
    // While the list is open the buttons stay, so the fn button the list hangs below remains.
    if (!functionslb->isVisible()) {
        cancelbtn->hide();
        enterbtn->hide();
        fnbtn->hide();
    }
    if (view) view->TurnOffScrollHints();
    // -1 makes paintBracketMarks draw nothing; the panel update erases marks already drawn.
    BracketMarks.caretX = BracketMarks.matchX = -1;
    toolpanel->update();
}

void TForm1::AcceptFormulaBar() {
    hideFunctionList();
    GridView* view = CurrentView();
    if (!view) return;
    TAdvSpreadGrid& grid = view->grid();
    const int col = view->Col();
    const int row = view->Row();
    // The bar is disabled on read-only cells; the check keeps them safe from any other route.
    if (!IsCellReadOnly(col, row)) WriteCellWithUndo(view, col, row, formulaed->text());
    view->setFocus(Qt::OtherFocusReason);
    MarkModified();
    if (grid.AutoRecalc) grid.Recalc();
    view->Invalidate();
    // Focus returns to the grid before the cursor moves on from the edited cell.
    view->AdvanceAfterEdit();
}

void TForm1::CancelFormulaBar() {
    hideFunctionList();
    formulaed->clear();
    GridView* view = CurrentView();
    if (!view) return;
    const int col = view->Col();
    const int row = view->Row();
    // Writing only when the cell differs keeps an unchanged cell from getting an undo step.
    if (!IsCellReadOnly(col, row) && view->grid().GetCellsEx(col, row) != EditStartText) {
        WriteCellWithUndo(view, col, row, EditStartText);
        view->Invalidate();
    }
    view->setFocus(Qt::OtherFocusReason);
    // The bar goes on showing the cell it belongs to.
    showCellInBar(col, row);
}

bool TForm1::formulaedKeyDown(QKeyEvent* event) {
    // Ctrl+Z undoes inside the bar and is consumed, so the edit does not handle it again.
    if (event->key() == Qt::Key_Z && event->modifiers() == Qt::ControlModifier) {
        formulaed->undo();
        return true;
    }
    // Without the open list every other key passes on to formulaedKeyPress and the edit.
    if (!functionslb->isVisible()) return false;
    if (isEnter(event)) {
        InsertSelectedFunction();
        return false;  // the key press itself is still to come
    }
    if (event->key() == Qt::Key_Up) {
        moveListSelection(-1);
        return true;
    }
    if (event->key() == Qt::Key_Down) {
        moveListSelection(1);
        return true;
    }
    return false;
}

bool TForm1::formulaedKeyPress(QKeyEvent* event) {
    if (isEnter(event)) {
        if (CompletionMarker == kFunctionInserted) {
            CompletionMarker = -1;
        } else {
            AcceptFormulaBar();
        }
        return true;
    }
    // The first Escape closes the list; with the list closed, Escape cancels the edit.
    if (event->key() == Qt::Key_Escape) {
        if (functionslb->isVisible()) {
            hideFunctionList();
        } else {
            CancelFormulaBar();
        }
        return true;
    }
    const QString text = event->text();
    // Keys that type nothing (arrows, Delete, modifiers) leave the list as it is.
    if (text.isEmpty() || event->key() == Qt::Key_Delete) return false;
    if (text.size() == 1 && isCompletionCharacter(text.at(0))) {
        CompletionFilter(text.at(0));
    } else {
        hideFunctionList();
    }
    // false lets the edit insert the typed character after the list has been filtered.
    return false;
}

void TForm1::formulaedKeyUp(QLineEdit* source, QKeyEvent* event) {
    // Auto-repeat releases are skipped, so a held key updates hints once, on its final release.
    if (event->isAutoRepeat()) return;
    GridView* view = CurrentView();
    // After a deletion the text has already changed, so the filter runs with no typed character.
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) CompletionFilter(QChar());
    if (source->text().startsWith(u'=')) {
        ShowHintAtCaret();
    } else if (view) {
        view->TurnOffScrollHints();
    }
    if (functionslb->isVisible()) ShowSelectedEntryHint();
    UpdateBracketMarks(source);
}

void TForm1::formulaedClick(QLineEdit* source) {
    // A click in the bar while the list is open inserts the selected entry.
    if (source == formulaed && functionslb->isVisible()) {
        InsertSelectedFunction();
        return;
    }
    if (!functionslb->isVisible() && source->text().startsWith(u'=')) ShowHintAtCaret();
}

void TForm1::formulaedMouseMove(QLineEdit* source, const QPoint& pos) {
    GridView* view = CurrentView();
    if (!view || functionslb->isVisible()) return;
    const QString text = source->text();
    if (!text.trimmed().startsWith(u'=')) return;
    const int index = characterAt(source, pos);
    if (index < 0) return;
    // The word under the mouse is shown as the start of a call, with the caret at its end.
    const QString call = u'=' + HintWordAt(text, index) + u'(';
    // The hint goes 35 scaled pixels above the edit's left edge, clear of the text.
    const QPoint point = source->mapToGlobal(QPoint(0, -qRound(ScaleAmt * 35)));
    view->EditProgress(call, point, int(call.size()) + GridView::kBarCaretOffset);
}

bool TForm1::formulaedMouseWheel(QWheelEvent* event) {
    if (!functionslb->isVisible()) return false;
    // Vertical wheel movement is preferred, horizontal otherwise; each event moves one entry, down
    // for a negative delta and up for any other.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    moveListSelection(delta < 0 ? 1 : -1);
    ShowSelectedEntryHint();
    return true;
}

void TForm1::handleCellSelect(int col, int row) {
    // The visible cancel button marks that the bar is editing; picks outside an edit are ignored.
    if (!cancelbtn->isVisible()) return;
    const TAdvSpreadGrid* grid = CurrentGrid();
    if (!grid) return;
    const QString text = formulaed->text();
    // With text selected, PickedCellInsertion sees the selection's start as the caret.
    const int caret = formulaed->hasSelectedText() ? formulaed->selectionStart() : formulaed->cursorPosition();
    const QString insertion = PickedCellInsertion(text, caret, grid->CellToName(col, row));
    // An empty insertion means PickedCellInsertion allows none there.
    if (insertion.isEmpty()) return;
    formulaed->insert(insertion);  // replaces the selected text; one step of the bar's undo
    UpdateBracketMarks(formulaed);
}

// ---- bracket marks ---------------------------------------------------------------------------------

void TForm1::UpdateBracketMarks(const QLineEdit* source) {
    // Both marks are cleared first, so a caret away from a bracket leaves none.
    BracketMarks.caretX = BracketMarks.matchX = -1;
    const QString text = source->text();
    const QFontMetrics metrics = formulaed->fontMetrics();
    // Marks are placed only when enabled and when the text fits in the bar with 10 pixels to
    // spare, measured with the bar's font and width even for an in-place editor.
    if (BracketMarks.shown && metrics.horizontalAdvance(text) <= formulaed->width() - 10) {
        if (const std::optional<BracketPair> pair = MatchingBracket(text, source->cursorPosition())) {
            const int left = formulaed->x() - 1;
            // Each x is the right edge of the bracket character in panel coordinates. Example: bar
            // at x 50 and 56 pixels of text up to the bracket gives 49 + 56 = 105.
            BracketMarks.caretX = left + metrics.horizontalAdvance(text.left(pair->caretBracket + 1));
            BracketMarks.matchX = left + metrics.horizontalAdvance(text.left(pair->match + 1));
        }
    }
    toolpanel->update();
}

void TForm1::paintBracketMarks() {
    if (BracketMarks.caretX < 0) return;
    QPainter painter(toolpanel);
    const unsigned c = BracketMarks.color;
    // The colour is packed with red in the low byte, then green, then blue.
    const QColor color(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    // Both marks sit just below the bar's bottom edge, each starting at a bracket's right edge.
    const int top = formulaed->geometry().bottom() + 1;
    for (int x : {BracketMarks.caretX, BracketMarks.matchX}) {
        painter.fillRect(QRect(x, top, BracketMarks.width, BracketMarks.height), color);
    }
}

// ---- events ----------------------------------------------------------------------------------------

bool TForm1::functionslbEvent(QObject* watched, QEvent* event) {
    const bool onViewport = watched == functionslb->viewport();
    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Enter without modifiers on the list inserts the entry and is consumed.
            if (!onViewport && isEnter(key) && key->modifiers() == Qt::NoModifier) {
                InsertSelectedFunction();
                return true;
            }
            break;
        }
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            // The hint is refreshed on release, after the list has moved its selection on the
            // press.
            if (onViewport || key->isAutoRepeat()) break;
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                if (GridView* view = CurrentView()) view->TurnOffScrollHints();
                hideFunctionList();
            } else if (functionslb->isVisible()) {
                ShowSelectedEntryHint();
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (onViewport && mouse->modifiers() == Qt::NoModifier && functionslb->isVisible()) {
                // Let the list select the entry under the mouse first.
                QListWidgetItem* item = functionslb->itemAt(mouse->position().toPoint());
                if (item) functionslb->setCurrentItem(item);
                InsertSelectedFunction();
                return true;
            }
            break;
        }
        case QEvent::MouseMove: {
            if (!onViewport) break;
            auto* mouse = static_cast<QMouseEvent*>(event);
            QListWidgetItem* item = functionslb->itemAt(mouse->position().toPoint());
            // Hovering selects the entry under the mouse.
            if (item) functionslb->setCurrentItem(item);
            DelayWithMessages(10);
            GridView* view = CurrentView();
            item = functionslb->currentItem();
            if (!item || !view || !functionslb->isVisible()) break;
            const QString hint = view->GetEditHint(item->text(), 0);
            functionslb->setToolTip(hint);
            // A scroll hint already showing this entry's text is turned off and shown again beside
            // the selected entry.
            if (view->ScrollHintShowing() && view->ShowingHint() == hint) {
                view->TurnOffScrollHints();
                ShowSelectedEntryHint();
            }
            break;
        }
        default:
            break;
    }
    // Other events go on to the list, so it still scrolls and selects.
    return false;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == toolpanel) {
        if (event->type() == QEvent::Paint) {
            paintBracketMarks();
        } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove) {
            // A hint left over from typing goes when the mouse comes to the panel.
            if (GridView* view = CurrentView(); view && view->ScrollHintShowing()) view->TurnOffScrollHints();
        }
        // Panel events are never consumed, so the panel still handles them.
        return false;
    }
    if (functionslb && (watched == functionslb || watched == functionslb->viewport())) {
        return functionslbEvent(watched, event);
    }
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit) return QMainWindow::eventFilter(watched, event);
    const bool bar = edit == formulaed;
    // An in-place editor counts only while it is open.
    if (!bar && !edit->isVisible()) return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Focus changes from popups or window activation are ignored, so opening a menu or
            // switching windows neither starts nor ends a bar edit.
            if (bar && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) formulaedEnter();
            break;
        }
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (bar && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) formulaedExit();
            break;
        }
        case QEvent::KeyPress:
            // Only the bar gets key-press handling; in-place editors share the release, click and
            // mouse-move handling.
            if (bar) {
                auto* key = static_cast<QKeyEvent*>(event);
                if (formulaedKeyDown(key)) return true;
                if (formulaedKeyPress(key)) return true;
            }
            break;
        case QEvent::KeyRelease:
            formulaedKeyUp(edit, static_cast<QKeyEvent*>(event));
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) formulaedClick(edit);
            break;
        case QEvent::MouseMove:
            formulaedMouseMove(edit, static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        case QEvent::Wheel:
            // Wheel events are consumed only while the list is open.
            if (bar && formulaedMouseWheel(static_cast<QWheelEvent*>(event))) return true;
            break;
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace tabulon
