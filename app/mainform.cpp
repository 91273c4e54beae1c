/*
 * Builds and runs the main spreadsheet window. TForm1 puts together a two-row tool panel, menus
 * built from tables, a workbook of sheet views and a four-panel status bar, then sets up each
 * sheet's grid and wires commands to named menu actions. The constructor runs FormCreate, which
 * builds the tool panel before the workbook and the workbook before the menus, because buildMenus
 * hands the tab popup menu to the workbook. The first show opens the start document.
 * UpdateMenusForSheets keeps menus and tool controls in step with whether any sheet exists, and
 * free helpers place forms on screen or wait while still handling events that are not user input.
 */
#include "app/mainform.h"

#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "app/display_rules.h"
#include "app/favorite_formulas.h"
#include "app/formula_self_test.h"
#include "app/ini_settings.h"
#include "app/menu_table.h"
#include "app/message_dialogs.h"
#include "app/options_dialog.h"
#include "app/recent_files.h"
#include "app/shell_rules.h"
#include "formula/advspreadgrid.h"
#include "formula/functions/libraries/math_libraries.h"
#include "formula/workbook.h"
#include "widgets/advgridworkbook.h"
#include "widgets/grid_view.h"
#include "widgets/spin_edit.h"
#include "widgets/status_panels.h"

namespace tabulon {

namespace {

// The panel never grows past this height, so groups that do not fit move between its two rows
// rather than adding a third.
constexpr int kToolPanelHeight = 83;
// The size given to the first sheet of a new document, counting the fixed row and column.
constexpr int kNewSheetRows = 100;
constexpr int kNewSheetCols = 14;
// The grid option bits given to every sheet view. ConfigureSheetGrid clears the two line bits from
// this set when grid lines are off.
constexpr unsigned kSheetGridOptions = 19711;
// How long a temporary text stays in status panel 3 before the single-shot timer clears it.
constexpr int kTempStatusMs = 1000;
// The property that marks a group of tool panel controls that may move to the second row.
const char* const kToolGroup = "toolGroup";

// Runs an action after each resize of the widget it watches.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}
    // Returning false lets the resize reach the watched widget as usual, so the filter only
    // watches and never consumes the event.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) action_();
        return false;
    }

private:
    std::function<void()> action_;
};

// A drawn icon with a faded look of its own while its button is off: the style's grey version of
// dark lines would look the same as the lines themselves.
QIcon drawnIcon(const QPixmap& pixmap) {
    // A copy at 35% opacity is registered as the Disabled mode, so the style uses it instead of
    // making its own grey version.
    QPixmap faded(pixmap.size());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(0.35);
    painter.drawPixmap(0, 0, pixmap);
    painter.end();
    QIcon icon(pixmap);
    icon.addPixmap(faded, QIcon::Disabled);
    return icon;
}

// Small drawn icons for the tool buttons that have no picture of the platform's style.
QIcon alignIcon(Qt::Alignment alignment) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    // Four lines of alternating length, three pixels apart starting at y=3, drawn like lines of
    // text.
    const int lengths[] = {12, 8, 12, 6};
    for (int i = 0; i < 4; ++i) {
        const int length = lengths[i];
        int x = 2;
        // Lines start at x=2 when left-aligned. Centred lines start at 8 minus half their length
        // (12 gives 2, 6 gives 5), and right-aligned lines start at 14 minus their length so that
        // they end at 14. AlignRight wins if both flags are set.
        if (alignment & Qt::AlignHCenter) x = 8 - length / 2;
        if (alignment & Qt::AlignRight) x = 14 - length;
        painter.drawLine(x, 3 + i * 3, x + length, 3 + i * 3);
    }
    painter.end();
    return drawnIcon(pixmap);
}

QIcon mergeIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x30, 0x30, 0x30));
    // A box with a double-headed arrow across its middle at y=7.
    painter.drawRect(1, 3, 13, 9);
    painter.drawLine(4, 7, 11, 7);
    painter.drawLine(4, 7, 6, 5);
    painter.drawLine(4, 7, 6, 9);
    painter.drawLine(11, 7, 9, 5);
    painter.drawLine(11, 7, 9, 9);
    painter.end();
    return drawnIcon(pixmap);
}

// Makes a fixed 26 by 26 auto-raised button. Its object name is what UpdateMenusForSheets and
// findChild look it up by, and an icon, when given, is used instead of the text.
QToolButton* makeButton(QWidget* parent, const char* name, const QString& hint, const QString& text = {},
                        const QIcon& icon = {}) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFixedSize(26, 26);
    if (!icon.isNull()) {
        button->setIcon(icon);
    } else {
        button->setText(text);
    }
    // Each button comes to life with the command it starts.
    button->setEnabled(false);
    return button;
}

}  // namespace

// ---- utilities ------------------------------------------------------------------------------

void DelayWithMessages(int milliseconds) {
    // A local event loop runs until the timer quits it, so timers, paints and queued events keep
    // running while clicks and keys wait. A negative wait becomes zero, which returns on the next
    // pass of the loop.
    QEventLoop loop;
    QTimer::singleShot(std::max(milliseconds, 0), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void CentreFormOnScreen(QWidget* form) {
    // The form's own screen is preferred, else the primary screen; with neither, the form stays
    // where it is.
    const QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = form->frameGeometry();
    // The form is centred on the available area, which leaves out task bars and docks.
    frame.moveCenter(screen->availableGeometry().center());
    form->move(frame.topLeft());
}

void KeepFormOnScreen(QWidget* form, bool loose) {
    const QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // Only the top-left of the returned rectangle is applied, so the form's size is never changed
    // here.
    form->move(KeepRectOnScreen(form->frameGeometry(), screen->availableGeometry(), loose).topLeft());
}

void CentreOverForm(QWidget* owner, QWidget* form, int dx, int dy) {
    const QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    QRect frame = form->frameGeometry();
    // The form is centred on the owner's frame, shifted by dx and dy, then pulled onto the owner's
    // screen. With no screen known, the shifted centre is used as it is.
    frame.moveCenter(owner->frameGeometry().center() + QPoint(dx, dy));
    if (screen) frame = KeepRectOnScreen(frame, screen->availableGeometry(), false);
    form->move(frame.topLeft());
}

// ---- start-up ---------------------------------------------------------------------------------

TForm1::TForm1(StartOptions options) : QMainWindow(nullptr) { FormCreate(options); }

TForm1::~TForm1() {
    // The views go before the menus they point to.
    delete advgridWorkbook1;
    advgridWorkbook1 = nullptr;
    // The favourite formulas list is written out as the form goes, after the views are deleted.
    saveFavoriteFormulas();
}

void TForm1::FormCreate(const StartOptions& options) {
    setObjectName(QStringLiteral("Form1"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);
    // The tool panel is built and added first, so it sits above the workbook in the same column
    // layout.
    buildToolPanel();
    layout->addWidget(toolpanel);

    // The workbook fills the window between tool panel and status bar.
    const LocaleSettings locale = options.locale ? *options.locale : LocaleSettings::fromQLocale(QLocale::system());
    std::shared_ptr<const Clock> clock = options.clock ? options.clock : std::make_shared<SystemClock>();
    advgridWorkbook1 = new TAdvGridWorkbook(locale, std::move(clock), central);
    advgridWorkbook1->setObjectName(QStringLiteral("advgridWorkbook1"));
    // The form owns the libraries, and the workbook and each grid get only pointers to their
    // binders. The destructor deletes the workbook explicitly before Libraries is released.
    Libraries = std::make_unique<StandardLibraries>();
    advgridWorkbook1->workbook().SetLibraries(&Libraries->LibBinder1, &Libraries->GridBinder1);
    // Stretch 1 gives the workbook all spare height.
    layout->addWidget(advgridWorkbook1, 1);
    QFont tabFont(QStringLiteral("Tahoma"));
    tabFont.setPixelSize(11);
    advgridWorkbook1->TabBar()->setFont(tabFont);
    // Four panels: 0 shows the cell name, 1 shows formula errors, 2 is centred, and 3 holds
    // temporary messages.
    StatusBar1 = new StatusPanels(4, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);
    StatusBar1->SetPanelWidth(0, 200);
    StatusBar1->SetPanelWidth(3, 125);
    StatusBar1->SetPanelAlignment(2, Qt::AlignHCenter);

    IniSettings1 = std::make_unique<TIniSettings>();
    RecentFiles1 = std::make_unique<TRecentFiles>();
    // This needs advgridWorkbook1 to exist already, because buildMenus hands the tab popup menu to
    // it.
    buildMenus();
    Settings.UserDefFontName = QStringLiteral("Tahoma");
    Action(QStringLiteral("undoitem"))->setText(QStringLiteral("Undo"));
    safemode = false;

    // The help file is looked for in the executable's folder. The trailing slash lets file names
    // be appended directly.
    ProgramFolder = QCoreApplication::applicationDirPath() + u'/';
    fullhelpfilename = ProgramFolder + QStringLiteral("Tabulon help.html");
    // false means no status message for this first reading of the screen scale.
    updateScaleFromScreen(false);

    // The formula bar's Cancel, Enter and fn buttons start hidden, and their space stays reserved
    // (see addBarButton).
    cancelbtn->hide();
    enterbtn->hide();
    fnbtn->hide();
    // Developer menu items are shown only when the marker file exists at start-up.
    DeveloperMode = developerMarkerExists();
    showDeveloperItems(DeveloperMode);

    setWindowTitle(QStringLiteral("Tabulon"));
    MasterSettings = TMasterSettings{};
    MasterSettings.FixedRows = 1;
    AutosavePending = false;
    decimalplaces = 2;
    chartmarks = true;
    chartlinewidth = 1;
    autosave = false;
    autosavemins = 10;
    transposerect.left = -1;
    Settings = ShellSettings{};
    StatusBar1->SetPanelWidth(2, 480);

    // Each ShowTempStatus restarts this single-shot timer, so panel 3 clears one second after the
    // last message.
    tempmessagetimer = new QTimer(this);
    tempmessagetimer->setObjectName(QStringLiteral("tempmessagetimer"));
    tempmessagetimer->setSingleShot(true);
    tempmessagetimer->setInterval(kTempStatusMs);
    connect(tempmessagetimer, &QTimer::timeout, this, [this] { StatusBar1->SetPanelText(3, QString()); });
    autosavetimer = new QTimer(this);
    autosavetimer->setObjectName(QStringLiteral("autosavetimer"));

    loadFavoriteFormulas();
    buildFunctionList();
    // The size is set before centring, because centring uses the frame geometry.
    resize(1100, 720);
    CentreFormOnScreen(this);
    startSettings();

    connectDocumentCommands();
    StartRemoteCellMessages();

    // A SAFEMODE argument can only switch safe mode on; without it the false set above is kept.
    const CommandLine commandLine = ParseCommandLine(options.arguments);
    CommandLineFile = commandLine.file;
    if (commandLine.safeMode) safemode = true;
    // Safe mode goes both to the shell settings and to the workbook, whose formulas then keep from
    // reading other sheets.
    Settings.SafeMode = safemode;
    advgridWorkbook1->workbook().SafeMode = safemode;

    fixedrowsse->SetValueQuietly(MasterSettings.FixedRows);
    // The column spin box's minimum of 1 serves as a floor for the stored fixed-column count.
    fixedcolumnsse->SetValueQuietly(std::max(MasterSettings.FixedCols, fixedcolumnsse->minimum()));
    Fmt->setValue(decimalplaces);
    UpdateMenusForSheets();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Later shows do only the base work. The screen-change connection needs the native window
    // handle, which exists once the window is shown.
    if (firstShown_) return;
    firstShown_ = true;
    if (QWindow* window = windowHandle()) {
        connect(window, &QWindow::screenChanged, this, [this](QScreen*) { updateScaleFromScreen(true); });
    }
    FormShow();
}

void TForm1::FormShow() {
    // The start document is opened only on the first show, after every widget is built and
    // visible.
    OpenStartDocument();
    keepOpenDocumentOutOfRecentFiles();
    if (GridView* view = CurrentView()) view->setFocus();
}

void TForm1::NewDocument() {
    ResetSheetFollowing();
    ShowTempStatus(QStringLiteral("- Closing -"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // If closing the current document is refused, the status bar is refreshed and the wait cursor
    // removed, and everything else is left as it was.
    const bool agreed = CloseDocument();
    if (!agreed) {
        if (GridView* view = CurrentView()) UpdateStatusBar(view->Col(), view->Row());
        QApplication::restoreOverrideCursor();
        return;
    }
    // A workbook with no sheet left gets one named Sheet1, so the new document always has an
    // active view and grid.
    if (advgridWorkbook1->SheetCount() == 0) advgridWorkbook1->AddSheet(QStringLiteral("Sheet1"));
    GridView* view = CurrentView();
    TAdvSpreadGrid* grid = CurrentGrid();
    // The view stays hidden while its size and fixed parts change, and is shown again once
    // configured.
    view->hide();
    grid->SetRowCount(kNewSheetRows);
    grid->SetColCount(kNewSheetCols);
    grid->SetFixedRows(1);
    grid->SetFixedCols(1);
    // GridSizeChanged lets the view catch up with the new row and column counts before it is
    // configured.
    view->GridSizeChanged();
    fixedrowsse->SetValueQuietly(grid->FixedRows());
    fixedcolumnsse->SetValueQuietly(grid->FixedCols());
    ConfigureSheetGrid(view, Settings.UserDefFontName, Settings.UserSetDefaultRowHeight);
    // Panels 0 to 2 are cleared, while panel 3 keeps its temporary text until the timer ends.
    for (int panel = 0; panel <= 2; ++panel) StatusBar1->SetPanelText(panel, QString());
    UpdateStatusBar(view->Col(), view->Row());
    QApplication::restoreOverrideCursor();
    MasterSettings.Sheetchanged = true;
    view->show();
    // modified is cleared after the view is shown, so the fresh document counts as unmodified.
    MasterSettings.modified = false;
    view->setFocus();
    RefreshFormulaBar();
    UpdateMenusForSheets();
}

void TForm1::ConfigureSheetGrid(GridView* view, const QString& fontname, int rowheight) {
    TAdvSpreadGrid& grid = view->grid();
    unsigned options = kSheetGridOptions;
    // Without grid lines, only the vertical and horizontal line bits are cleared; the other option
    // bits stay.
    if (!Settings.Gridlines) options &= ~unsigned(goVertLine | goHorzLine);
    view->Options = options;
    view->SetPopupMenu(CellPopupMenu);
    // A rowheight of -1 leaves the view's default row height as it is.
    if (rowheight != -1) view->SetDefaultRowHeight(Settings.UserSetDefaultRowHeight);

    QFont fixedFont(QStringLiteral("Segoe UI"));
    // The fixed font is kept at 1 point or more, since QFont takes no zero or negative size.
    fixedFont.setPointSize(std::max(Settings.SheetFontSize, 1));
    view->FixedFont = fixedFont;
    QFont cellFont(fontname);
    cellFont.setPointSize(9);
    view->setFont(cellFont);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Text, Qt::black);
    view->setPalette(palette);
    Settings.SheetFontSize = 9;

    grid.AutoRecalc = Settings.AutoRecalc;
    grid.SetLibBinder(&Libraries->LibBinder1);
    grid.SetGridBinder(&Libraries->GridBinder1);
    view->EnhTextSize = Settings.ShowEllipses;
    view->MouseActions.RangeSelectAndEdit = true;
    view->MouseActions.WholeRowSelect = true;
    view->MouseActions.WholeColumnSelect = true;
    view->MouseActions.FixedRowsEdit = false;
    view->MouseActions.ColSizeAutoOnDblClick = true;
    view->Navigation.AdvanceOnEnter = true;
    view->Navigation.AdvanceAuto = false;
    view->Navigation.Direction =
        Settings.AutoAdvanceTopToBottom ? AdvanceDirection::TopBottom : AdvanceDirection::LeftRight;
    view->Navigation.AdvanceInsert = true;
    view->SelectionRectangle = true;
    view->SelectionResizer = true;
    view->Display.CellFormat = QStringLiteral("%n");
    QFont activeFont = fixedFont;
    // The active cell font is one point below the sheet font size, which is 9 at this point,
    // giving 8.
    activeFont.setPointSize(Settings.SheetFontSize - 1);
    view->ActiveCellFont = activeFont;

    // The two hooks bracket each recalculation: a wait cursor and frozen painting during it, then
    // the cursor restored and the view repainted after.
    grid.OnBeforeRecalc = [this, view](TAdvSpreadGrid*) {
        ++recalcDepth_;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        view->viewport()->setUpdatesEnabled(false);
    };
    grid.OnAfterRecalc = [this, view](TAdvSpreadGrid* sender) {
        // The depth guard pops only cursors these hooks pushed, so an after-call with no matching
        // before-call leaves the cursor stack alone.
        if (recalcDepth_ > 0) {
            --recalcDepth_;
            QApplication::restoreOverrideCursor();
        }
        view->viewport()->setUpdatesEnabled(true);
        view->Invalidate();
        // The engine counts nested sheet reads itself and lowers the count when each read ends.
        (void)sender;
    };
    // Only the detailed error callback is used; the plain one is cleared.
    grid.OnFormulaError = nullptr;
    grid.OnFormulaErrorInfo = [this](TAdvSpreadGrid* sender, int col, int row, const QString& errStr, int, int errPos,
                                     int) {
        // Errors raised while a file loads are not reported in the status bar.
        if (LoadingInProgress) return;
        QString text;
        if (!errStr.isEmpty()) text += QStringLiteral(" - ") + errStr;
        // A row or column below 1 has no cell name, so it is shown as R, row, C, column; e.g. row
        // 0, column 3 gives R0C3.
        const QString name = row < 1 || col < 1 ? QStringLiteral("R%1C%2").arg(row).arg(col) : sender->CellToName(col, row);
        text += QStringLiteral(" at cell: ") + name;
        // A negative errPos means no position in the formula is known.
        if (errPos >= 0) text += QStringLiteral(", Pos ") + QString::number(errPos);
        if (!sender->ExtraFormulaErrorInfo.isEmpty()) text += QStringLiteral(" - ") + sender->ExtraFormulaErrorInfo;
        StatusBar1->SetPanelText(1, text);
    };

    // Editing, display rules and formatting are attached after the grid options are set, and the
    // context-menu hook comes last.
    connectEditing(view);
    AttachDisplayRules(*this, view);
    connectFormatting(view);
    view->OnBeforeContextMenu = [this] { cellPopupOpening(); };
}

// ---- interfaces ---------------------------------------------------------------------------------

TAdvSpreadGrid* TForm1::CurrentGrid() const { return advgridWorkbook1 ? advgridWorkbook1->ActiveGrid() : nullptr; }

GridView* TForm1::CurrentView() const { return advgridWorkbook1 ? advgridWorkbook1->ActiveView() : nullptr; }

void TForm1::UpdateStatusBar(int acol, int arow) {
    const TAdvSpreadGrid* grid = CurrentGrid();
    if (!grid) return;
    QString text = grid->CellToName(acol, arow);
    // The first single-cell name whose top-left is this cell is added in brackets, e.g. B3
    // [Total]. Range names are skipped.
    for (const CellName& name : grid->CellNameArr) {
        if (!name.isRange() && name.rect.left == acol && name.rect.top == arow) {
            text += QStringLiteral(" [") + name.name + u']';
            break;
        }
    }
    if (IsCellReadOnly(acol, arow)) text += QStringLiteral(" - ReadOnly");
    StatusBar1->SetPanelText(0, text);
}

// The repaint and the processing of events that are not user input make the text appear at once,
// even in the middle of a long blocking task.
void TForm1::ShowTempStatus(const QString& text) {
    StatusBar1->SetPanelText(3, text);
    tempmessagetimer->start();
    StatusBar1->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm1::ResetSheetFollowing() {
    Workbook& workbook = advgridWorkbook1->workbook();
    // Both counts start from zero before each recalculation or new document.
    workbook.SheetsFollowed = 0;
    workbook.TotSheetsFollowed = 0;
}

void TForm1::MarkModified() {
    // Every change also marks an autosave as pending.
    MasterSettings.modified = true;
    AutosavePending = true;
}

void TForm1::UpdateMenusForSheets() {
    const bool hasSheet = advgridWorkbook1 && advgridWorkbook1->SheetCount() > 0;
    for (const char* name : {"editmenu", "insertmenu", "toolsmenu"}) {
        // The top menus are switched on or off as a whole.
        if (QAction* action = Action(QString::fromLatin1(name))) action->setEnabled(hasSheet);
    }
    // Without a sheet only New, Open and Help have something to act on. A control switched off
    // for want of a sheet is marked, so that a sheet brings back only what was on before.
    static const char* const kOffWithoutSheet = "offWithoutSheet";
    static const QSet<QString> kNeedNoSheet = {QStringLiteral("newbtn"), QStringLiteral("openbtn"),
                                               QStringLiteral("helpbtn")};
    if (!toolpanel) return;
    // Only direct children of the panel are visited. The spin edits and check boxes inside group
    // widgets follow the state of their group.
    for (QWidget* control : toolpanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (kNeedNoSheet.contains(control->objectName())) continue;
        // WA_ForceDisabled shows that a control is already off for its own reason. Such a control
        // is neither marked nor changed, so a later sheet does not switch it on.
        if (!hasSheet && !control->testAttribute(Qt::WA_ForceDisabled)) {
            control->setProperty(kOffWithoutSheet, true);
            control->setEnabled(false);
        } else if (hasSheet && control->property(kOffWithoutSheet).toBool()) {
            control->setProperty(kOffWithoutSheet, false);
            control->setEnabled(true);
        }
    }
    // With no sheet there is no cell name to show in panel 0.
    if (!hasSheet) StatusBar1->SetPanelText(0, QString());
}

bool TForm1::ConfirmClose() {
    // An edit still open is kept: it is written into its cell before anything is asked.
    if (GridView* view = CurrentView()) view->CommitEdit();
    if (MasterSettings.modified) {
        // Only when there are unsaved changes: while a save runs, up to 41 waits of 100 ms (about
        // 4.1 s) let it finish before CloseDocument is called anyway.
        for (int step = 0; step < 41 && SavingInProgress; ++step) DelayWithMessages(100);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool agreed = CloseDocument();
    // The settings are written whatever the answer was.
    WriteSettings();
    QApplication::restoreOverrideCursor();
    return agreed;
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A refused close ignores the event, so the window stays open.
    if (ConfirmClose()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TForm1::ActivateFromOutside() {
    // A minimised window is restored first, then raised and given the focus.
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The status panel widths are worked out again from the new width on every resize.
    applyStatusPanelWidths();
}

void TForm1::placeToolPanelRows() {
    auto* rows = toolpanel ? qobject_cast<QVBoxLayout*>(toolpanel->layout()) : nullptr;
    if (!rows) return;
    // Items 0 and 1 of the panel's vertical layout are the two horizontal rows made in
    // buildToolPanel; item 2 is the stretch below them.
    auto* first = qobject_cast<QBoxLayout*>(rows->itemAt(0)->layout());
    auto* second = qobject_cast<QBoxLayout*>(rows->itemAt(1)->layout());
    // Groups come in the order the panel's children were created. Moving them between rows keeps
    // the same parent, so that order stays fixed.
    std::vector<QWidget*> groups;
    for (QWidget* child : toolpanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->property(kToolGroup).toBool()) groups.push_back(child);
    }
    // The first row's width without its groups, then as many groups as fit, in their order.
    int width = first->sizeHint().width() + rows->contentsMargins().left() + rows->contentsMargins().right();
    for (QWidget* group : groups) {
        if (first->indexOf(group) >= 0) width -= group->sizeHint().width() + first->spacing();
    }
    std::size_t above = 0;
    // Groups are added back one by one while the total fits the panel. E.g. with 500 fixed, groups
    // of 150, 150 and 150, a spacing of 2 and a 900 panel: 652 and then 804 fit, but 956 does not,
    // so above is 2. A later, smaller group is never tried.
    while (above < groups.size()) {
        width += groups[above]->sizeHint().width() + first->spacing();
        if (width > toolpanel->width()) break;
        ++above;
    }
    bool placed = true;
    // If each group already sits in the row its index calls for, nothing is moved, so an ordinary
    // resize causes no relayout.
    for (std::size_t i = 0; i < groups.size(); ++i) placed = placed && (first->indexOf(groups[i]) >= 0) == (i < above);
    if (placed) return;
    for (QWidget* group : groups) {
        first->removeWidget(group);
        second->removeWidget(group);
    }
    // The first row's before its stretch, the second row's before the bar, in their order.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i < above) {
            // count()-1 is the stretch at the end of the first row, so the groups go before it in
            // their order.
            first->insertWidget(first->count() - 1, groups[i]);
        } else {
            // In the second row, each group goes just before the formula bar and after the bar
            // buttons, so earlier groups stay to the left.
            second->insertWidget(second->indexOf(formulaed), groups[i]);
        }
    }
}

void TForm1::applyStatusPanelWidths() {
    const StatusPanelLayout layout = StatusPanelWidths(StatusBar1->width());
    StatusBar1->SetPanelWidth(0, layout.panel0);
    StatusBar1->SetPanelWidth(1, layout.panel1);
    StatusBar1->SetPanelWidth(2, layout.panel2);
    StatusBar1->SetPanelWidth(3, layout.panel3);
}

void TForm1::updateScaleFromScreen(bool announce) {
    const QScreen* screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // Physical DPI is the logical DPI times the device pixel ratio, rounded; e.g. 96 at a ratio of
    // 1.5 gives 144.
    const double scale = ScaleForDpi(qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio()));
    const bool changed = scale != ScaleAmt;
    ScaleAmt = scale;
    const int sheets = advgridWorkbook1 ? advgridWorkbook1->SheetCount() : 0;
    // Every existing sheet view gets the new scale, whether or not it changed.
    for (int i = 0; i < sheets; ++i) advgridWorkbook1->View(i)->ScaleAmt = scale;
    // A message is shown only when the caller asks for one and the scale really changed.
    if (announce && changed) ShowTempStatus(QStringLiteral("Scale: ") + QString::number(ScaleAmt));
}

void TForm1::loadFavoriteFormulas() { favoriteformulaslist = LoadFavoriteFormulas(FavoriteFormulasPath()); }

bool TForm1::developerMarkerExists() const { return QFileInfo::exists(DeveloperMarkerPath()); }

void TForm1::showDeveloperItems(bool show) {
    // Both items depend on the developer marker; they are looked up by name among the menu
    // actions.
    Action(QStringLiteral("testdatavalidationitem"))->setVisible(show);
    Action(QStringLiteral("pcommentoutitem"))->setVisible(show);
}

unsigned TForm1::cellColor(const TAdvSpreadGrid& grid, int col, int row) const {
    // Without a colour source set, every cell reports the plain grid colour.
    return CellColorSource ? CellColorSource(grid, col, row) : kGridColor;
}

// ---- the tool panel and the menus -----------------------------------------------------------------

void TForm1::buildToolPanel() {
    toolpanel = new QWidget(this);
    toolpanel->setObjectName(QStringLiteral("toolpanel"));
    toolpanel->setFixedHeight(kToolPanelHeight);
    // Its controls rearrange to fit its width (placeToolPanelRows) rather than hold the window wide.
    toolpanel->setMinimumWidth(1);
    // The watcher is a child of the panel, so it goes with the panel. Its action runs on each
    // resize of the panel.
    toolpanel->installEventFilter(new ResizeWatcher(toolpanel, [this] { placeToolPanelRows(); }));
    // Two horizontal rows in a vertical layout; placeToolPanelRows relies on items 0 and 1 being
    // these rows.
    auto* rows = new QVBoxLayout(toolpanel);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(2);
    rows->addLayout(first);

    QStyle* s = style();
    // The file commands use the style's standard icons; the other buttons use letters or drawn
    // icons.
    first->addWidget(makeButton(toolpanel, "newbtn", QStringLiteral("New"), {}, s->standardIcon(QStyle::SP_FileIcon)));
    first->addWidget(makeButton(toolpanel, "openbtn", QStringLiteral("Open"), {}, s->standardIcon(QStyle::SP_DirOpenIcon)));
    first->addWidget(makeButton(toolpanel, "savebtn", QStringLiteral("Save"), {}, s->standardIcon(QStyle::SP_DialogSaveButton)));
    first->addSpacing(8);
    first->addWidget(makeButton(toolpanel, "cellnamebtn", QStringLiteral("Cell name"), QStringLiteral("N")));
    first->addWidget(makeButton(toolpanel, "insertsumbtn", QStringLiteral("Insert sum"), QStringLiteral("\u03A3")));
    // Bold and highlight are kept as members and are checkable, so their state can show the
    // current cell's format.
    boldbtn = makeButton(toolpanel, "boldbtn", QStringLiteral("Bold"), QStringLiteral("B"));
    QFont boldFont = boldbtn->font();
    boldFont.setBold(true);
    boldbtn->setFont(boldFont);
    boldbtn->setCheckable(true);
    first->addWidget(boldbtn);
    highlightbtn = makeButton(toolpanel, "highlightbtn", QStringLiteral("Quick cell highlight"), QStringLiteral("H"));
    highlightbtn->setCheckable(true);
    first->addWidget(highlightbtn);
    QToolButton* filter = makeButton(toolpanel, "filterbtn", QStringLiteral("Filter"), QStringLiteral("F"));
    filter->setCheckable(true);
    first->addWidget(filter);
    first->addWidget(makeButton(toolpanel, "alignleftbtn", QStringLiteral("Align left"), {}, alignIcon(Qt::AlignLeft)));
    first->addWidget(makeButton(toolpanel, "aligncenterbtn", QStringLiteral("Align center"), {}, alignIcon(Qt::AlignHCenter)));
    first->addWidget(makeButton(toolpanel, "alignrightbtn", QStringLiteral("Align right"), {}, alignIcon(Qt::AlignRight)));
    first->addWidget(makeButton(toolpanel, "mergebtn", QStringLiteral("Merge or Un-merge cells"), {}, mergeIcon()));
    first->addWidget(makeButton(toolpanel, "formatpainterbtn", QStringLiteral("Format painter"), QStringLiteral("P")));
    first->addWidget(makeButton(toolpanel, "helpbtn", QStringLiteral("Help"), {}, s->standardIcon(QStyle::SP_DialogHelpButton)));
    first->addSpacing(12);

    // Each spin edit keeps with its caption, the check boxes together; in a narrow window the
    // groups that do not fit move down beside the formula bar (placeToolPanelRows), so that every
    // control stays in sight.
    auto addGroup = [&] {
        // Each group is a direct child of the panel marked with kToolGroup, which is what
        // placeToolPanelRows looks for.
        auto* group = new QWidget(toolpanel);
        group->setProperty(kToolGroup, true);
        auto* layout = new QHBoxLayout(group);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        first->addWidget(group);
        return std::pair{group, layout};
    };
    // A group of a caption, a spin edit and 8 pixels of trailing space, returning the spin edit.
    auto addSpin = [&](const char* name, const QString& label, int minimum, int maximum, const QString& hint) {
        auto [group, layout] = addGroup();
        layout->addWidget(new QLabel(label, group));
        auto* spin = new TSpinEdit(group);
        spin->setObjectName(QString::fromLatin1(name));
        spin->setRange(minimum, maximum);
        spin->setToolTip(hint);
        layout->addWidget(spin);
        layout->addSpacing(8);
        return spin;
    };
    // Displayed precision runs from 0 to 10 decimal places; the fixed rows and columns from 1 to
    // 10.
    Fmt = addSpin("Fmt", QStringLiteral("Precision"), 0, 10, QStringLiteral("Displayed precision"));
    fixedrowsse = addSpin("fixedrowsse", QStringLiteral("Fixed Rows"), 1, 10, QString());
    fixedcolumnsse = addSpin("fixedcolumnsse", QStringLiteral("Fixed Columns"), 1, 10, QString());
    auto [checks, checksLayout] = addGroup();
    showformulascb = new QCheckBox(QStringLiteral("Show Formulas"), checks);
    showformulascb->setObjectName(QStringLiteral("showformulascb"));
    checksLayout->addWidget(showformulascb);
    rccb = new QCheckBox(QStringLiteral("RC cell references"), checks);
    rccb->setObjectName(QStringLiteral("rccb"));
    // The RC check box is made hidden but still belongs to the check box group.
    rccb->hide();
    checksLayout->addWidget(rccb);
    // The stretch is the first row's last item, and placeToolPanelRows inserts groups just before
    // it.
    first->addStretch(1);

    auto* second = new QHBoxLayout;
    second->setSpacing(2);
    rows->addLayout(second);
    auto addBarButton = [&](const char* name, const QString& caption) {
        auto* button = new QToolButton(toolpanel);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(caption);
        // The bar keeps the focus while these are clicked, and keeps its place while they are hidden.
        button->setFocusPolicy(Qt::NoFocus);
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
        second->addWidget(button);
        return button;
    };
    cancelbtn = addBarButton("cancelbtn", QStringLiteral("Cancel"));
    enterbtn = addBarButton("enterbtn", QStringLiteral("Enter"));
    fnbtn = addBarButton("fnbtn", QStringLiteral("fn"));
    fnbtn->setToolTip(QStringLiteral("Functions"));
    // The form filters the bar's events and follows the mouse over it even with no button pressed.
    formulaed = new QLineEdit(toolpanel);
    formulaed->setObjectName(QStringLiteral("formulaed"));
    formulaed->setMouseTracking(true);
    formulaed->installEventFilter(this);
    // Stretch 1 gives the bar all spare width in the second row.
    second->addWidget(formulaed, 1);
    // Room under the bar for the bracket marks.
    rows->addStretch(1);
    toolpanel->setMouseTracking(true);
    // The form also filters the panel's own events and follows the mouse over it.
    toolpanel->installEventFilter(this);

    connect(enterbtn, &QToolButton::clicked, this, [this] { AcceptFormulaBar(); });
    connect(cancelbtn, &QToolButton::clicked, this, [this] { CancelFormulaBar(); });
    connect(fnbtn, &QToolButton::clicked, this, [this] { fnbtnClick(); });
    connect(Fmt, &QSpinBox::valueChanged, this, [this](int value) { fmtChange(value); });
    // Arrow clicks go to fixedSpinStep with a rows-or-columns flag and a step of +1 or -1. Value
    // changes go to fixedSpinTyped.
    fixedrowsse->OnUpClick = [this] { fixedSpinStep(true, 1); };
    fixedrowsse->OnDownClick = [this] { fixedSpinStep(true, -1); };
    fixedcolumnsse->OnUpClick = [this] { fixedSpinStep(false, 1); };
    fixedcolumnsse->OnDownClick = [this] { fixedSpinStep(false, -1); };
    connect(fixedrowsse, &QSpinBox::valueChanged, this, [this] { fixedSpinTyped(); });
    connect(fixedcolumnsse, &QSpinBox::valueChanged, this, [this] { fixedSpinTyped(); });
    connect(showformulascb, &QCheckBox::toggled, this, [this](bool on) {
        // With no sheet the toggle reaches no view, though the box keeps its new state.
        if (advgridWorkbook1->SheetCount() == 0) return;
        CurrentView()->Display.ShowFormula = on;
        CurrentView()->Invalidate();
    });
    connect(rccb, &QCheckBox::clicked, this, [this] {
        if (GridView* view = CurrentView()) view->TurnOffScrollHints();
    });
}

void TForm1::buildMenus() {
    // All three menus are built into the same actions_ store, so any item is found by its name
    // whichever menu holds it.
    BuildMenus(menuBar(), MainMenuTable(), actions_);
    CellPopupMenu = new QMenu(this);
    CellPopupMenu->setObjectName(QStringLiteral("cellpopup"));
    BuildMenus(CellPopupMenu, CellPopupTable(), actions_);
    TabPopupMenu = new QMenu(this);
    TabPopupMenu->setObjectName(QStringLiteral("tabpopup"));
    BuildMenus(TabPopupMenu, TabPopupTable(), actions_);
    advgridWorkbook1->SetTabContextMenu(TabPopupMenu);

    // Each command goes through connectItem, which enables and connects only the actions that the
    // tables really built.
    connectItem(QStringLiteral("exititem"), [this] { close(); });
    connectItem(QStringLiteral("selectallitem"), [this] { SelectAllCommand(); });
    connectItem(QStringLiteral("recalculateitem"), [this] { Recalculate(); });
    connectItem(QStringLiteral("testdatavalidationitem"), [this] { TestDataValidation(); });
    connectItem(QStringLiteral("pcommentoutitem"), [this] { CommentOutFormula(); });
    connectItem(QStringLiteral("aboutitem"), [this] { AboutBox(); });
    connectSheetCommands();
    connectUndoCommands();
    connectStructureCommands();
    connectClipboardCommands();
    connectFormatCommands();
    connectSettingsCommands();
    connectNameAndRuleCommands();

    for (const char* name : {"editmenu", "toolsmenu"}) {
        // Menus are found by the item name plus _menu, and their state is refreshed just before
        // they open.
        if (auto* menu = findChild<QMenu*>(QString::fromLatin1(name) + QStringLiteral("_menu"))) {
            connect(menu, &QMenu::aboutToShow, this, [this] { UpdateMenusForSheets(); });
        }
    }
    if (auto* menu = findChild<QMenu*>(QStringLiteral("insertmenu_menu"))) {
        connect(menu, &QMenu::aboutToShow, this, [this] { insertMenuOpening(); });
    }
}

void TForm1::connectItem(const QString& name, const std::function<void()>& handler) {
    // Every name is recorded in handlerNames_ even when no action has it. Only found actions go
    // into built_, the set of items with a live handler, and are enabled and connected.
    handlerNames_.append(name);
    QAction* action = MenuItemAction(actions_, name);
    if (!action) return;
    built_.insert(name);
    action->setEnabled(true);
    // The handler is copied into the lambda, so the caller's function object may go away.
    connect(action, &QAction::triggered, this, [handler] { handler(); });
}

void TForm1::cellPopupOpening() {
    const GridView* view = CurrentView();
    if (!view) return;
    // Formula menus are rebuilt before the popup opens, so they match the current lists.
    RebuildFormulaMenus();
    const TAdvSpreadGrid& grid = view->grid();
    const int col = view->Col();
    const int row = view->Row();
    const bool hasFormula = grid.HasFormula(col, row);
    const QString text = grid.GetCellsEx(col, row);
    const GridRect selection = view->Selection();
    // The selection counts as multiple when it spans more than one cell in either direction.
    const bool multiple = selection.left != selection.right || selection.top != selection.bottom;
    auto enableIfBuilt = [this](const char* name, bool condition) {
        const QString key = QString::fromLatin1(name);
        // An item is enabled only when its condition holds and a handler was connected, so a
        // command without a handler stays grey.
        Action(key)->setEnabled(condition && IsBuilt(key));
    };
    const CellProperties* props = grid.CellProps(col, row);
    const bool hasComment = props && !props->Comment.isEmpty();
    enableIfBuilt("pchartitem", multiple);
    Action(QStringLiteral("peditcommentitem"))->setVisible(hasComment);
    Action(QStringLiteral("premovecommentitem"))->setVisible(hasComment);
    Action(QStringLiteral("paddcommentitem"))->setVisible(!hasComment);
    enableIfBuilt("pcopycommentitem", hasComment);
    // Links are recognised by the command that opens them; until then the item stays hidden.
    Action(QStringLiteral("popenurlitem"))->setVisible(false);
    Action(QStringLiteral("paddtofavoritesitem"))->setVisible(hasFormula);
    enableIfBuilt("pvisualizeitem", hasFormula);
    // Comment-out applies to a formula cell or to text already commented out with a leading /=,
    // which CommentOutFormula turns back into a formula.
    enableIfBuilt("pcommentoutitem", hasFormula || text.startsWith(QStringLiteral("/=")));
    enableIfBuilt("precentformulasitem", !recentformulaslist.isEmpty());
}

void TForm1::insertMenuOpening() {
    UpdateMenusForSheets();
    RebuildFormulaMenus();
    const GridView* view = CurrentView();
    const CellProperties* props = view ? view->grid().CellProps(view->Col(), view->Row()) : nullptr;
    const bool hasComment = props && !props->Comment.isEmpty();
    Action(QStringLiteral("editcommentitem"))->setVisible(hasComment);
    Action(QStringLiteral("removecommentitem"))->setVisible(hasComment);
    Action(QStringLiteral("insertcommentitem"))->setVisible(!hasComment);
    // Favourites and recent formulas are each enabled only when their list is not empty and the
    // item has a handler.
    for (auto [name, list] : {std::pair{"favoriteformulasitem", &favoriteformulaslist},
                              std::pair{"recentformulasitem", &recentformulaslist}}) {
        const QString key = QString::fromLatin1(name);
        Action(key)->setEnabled(!list->isEmpty() && IsBuilt(key));
    }
}

// ---- commands -------------------------------------------------------------------------------------

void TForm1::Recalculate() {
    // Sheet-following counts are reset so this recalculation counts nested sheet reads from zero.
    ResetSheetFollowing();
    TAdvSpreadGrid* grid = CurrentGrid();
    if (!grid) return;
    grid->Recalc();
    CurrentView()->Invalidate();
}

void TForm1::SelectAllCommand() {
    // When the formula bar has the focus, select all applies to its text rather than to the sheet.
    if (formulaed->hasFocus()) {
        formulaed->selectAll();
    } else if (GridView* view = CurrentView()) {
        view->SelectAll();
    }
}

void TForm1::CommentOutFormula() {
    GridView* view = CurrentView();
    if (!view) return;
    TAdvSpreadGrid& grid = view->grid();
    const GridRect selection = view->Selection();
    // Only the cells that hold something are visited, however large the selection.
    std::vector<std::pair<GridCoord, QString>> changes;
    for (int col = selection.left; col <= selection.right; ++col) {
        // forEachInColumn visits only the stored cells of each column, and rows outside the
        // selection are skipped.
        grid.store().forEachInColumn(col, [&](int row, const CellSlot&) {
            if (row < selection.top || row > selection.bottom) return;
            const QString text = grid.GetCellsEx(col, row);
            // A formula cell gets a leading '/', e.g. =A1+1 becomes /=A1+1, so it is kept as text.
            // A text whose trimmed form begins with '/' loses that character, e.g. /=A1+1 goes
            // back to =A1+1 and /abc becomes abc.
            if (grid.HasFormula(col, row)) {
                changes.push_back({{col, row}, u'/' + text});
            } else if (text.trimmed().startsWith(u'/')) {
                changes.push_back({{col, row}, text.trimmed().mid(1)});
            }
        });
    }
    // The changes are applied after the walk, so the cell store is not altered while it is being
    // visited.
    for (const auto& [cell, text] : changes) grid.SetCellEx(cell.col, cell.row, text);
    MarkModified();
    view->Invalidate();
    RefreshFormulaBar();
}

void TForm1::TestDataValidation() {
    // The marker is checked again at run time; if it has gone, the developer items are hidden and
    // nothing runs.
    if (!developerMarkerExists()) {
        showDeveloperItems(false);
        return;
    }
    const int sheets = advgridWorkbook1->SheetCount();
    if (sheets == 0) return;
    const auto showFailure = [](const QString& message) { ShowMessageBox(message); };
    const auto testSheet = [&](int index) {
        TAdvSpreadGrid& grid = *advgridWorkbook1->Grid(index);
        // Each sheet's test gets a cell-colour lookup and the plain grid colour, and shows every
        // failure in a message box.
        return RunFormulaSelfTest(
            grid, [&](int col, int row) { return cellColor(grid, col, row); }, kGridColor, showFailure);
    };
    const auto testCurrentSheet = [&] {
        const int active = advgridWorkbook1->ActiveSheet();
        const SelfTestResult result = testSheet(active);
        ShowMessageBox(SheetSelfTestReport(advgridWorkbook1->Grid(active)->SheetName(), result));
    };
    if (sheets == 1) {
        testCurrentSheet();
        return;
    }
    // With two or more sheets the user chooses: No means the current sheet, Yes means all sheets,
    // and any other answer does nothing.
    const ModalResult choice = AskTwoChoices(QStringLiteral("Tabulon"), QStringLiteral("Test formulas"),
                                             QStringLiteral("Validate correct functioning of formulas."),
                                             QStringLiteral("All sheets"), QStringLiteral("Current sheet"));
    if (choice == ModalResult::No) {
        testCurrentSheet();
    } else if (choice == ModalResult::Yes) {
        const int start = advgridWorkbook1->ActiveSheet();
        int passes = 0;
        int failures = 0;
        int sheetsWithData = 0;
        for (int i = 0; i < advgridWorkbook1->SheetCount(); ++i) {
            // Each sheet is made active while it is tested, and the starting sheet is restored
            // afterwards. Passes and failures are summed and sheets with test data counted.
            advgridWorkbook1->SetActiveSheet(i);
            const SelfTestResult result = testSheet(i);
            passes += result.passes;
            failures += result.failures;
            if (result.hasTestData) ++sheetsWithData;
        }
        advgridWorkbook1->SetActiveSheet(start);
        ShowMessageBox(AllSheetsSelfTestReport(passes, failures, sheetsWithData));
    }
}

void TForm1::AboutBox() {
    // The version comes from the TABULON_VERSION macro, joined to the literal at compile time.
    ShowMessageBox(QStringLiteral("Tabulon " TABULON_VERSION),
                   QStringLiteral("A spreadsheet for workbooks of many sheets.\rKestrand Software"),
                   QStringLiteral("About Tabulon"));
}

}  // namespace tabulon
