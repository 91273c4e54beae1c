#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include "app/format_commands.h"
#include "app/structure_commands.h"
#include "formula/cell_address.h"
#include "formula/conditional_format.h"
#include "platform/clock.h"
#include "platform/file_lock.h"
#include "platform/locale_settings.h"

class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSpinBox;
class QTimer;
class QToolButton;
class QWheelEvent;

namespace tabulon {

class StandardLibraries;

class GridView;
class StatusPanels;
class TIniSettings;
class TOptionsform;
struct TOptionsValues;
class TRecentFiles;
class TSpinEdit;
class TAdvGridWorkbook;
class TAdvSpreadGrid;

// The state of the open document.
struct TMasterSettings {
    bool modified = false;
    int FixedRows = 1;
    int FixedCols = 0;
    bool Sheetchanged = false;
};

// The settings values the shell works with, each under the name of its settings key,
// with the defaults the program starts from.
struct ShellSettings {
    bool ThousandsSeparators = true;
    bool CreateBackups = true;
    double MicroAdjust = 0.01;
    bool ReopenFile = true;
    bool DisplayAsCurrency = true;
    bool ShowBands = false;
    bool Gridlines = true;
    bool NegativeValuesRed = true;
    bool ConvertToInt = true;
    bool ConvertCalculatedToInt = false;
    unsigned QuickHighlightColor = 0x00FFFF;
    int UserSetDefaultRowHeight = 24;
    bool SmartClipboard = true;
    bool AutoAdvanceTopToBottom = false;
    bool AutoRecalc = true;
    unsigned BandColor = 0xCCFFFF;         // 0x00BBGGRR: the pale yellow FFFFCC
    unsigned SparkLinesColor = 0xFF0000;   // blue
    QString UserDefFontName = QStringLiteral("Tahoma");
    int SheetFontSize = 9;
    bool ShowEllipses = true;
    bool UseDateEdit = true;
    bool SafeMode = false;
    // The font size the user chose for sheets, kept for the settings file; SheetFontSize above is
    // the size for the next sheet configured, which goes back to 9 after each one.
    int UserSheetFontSize = 9;
    bool ImageFileLinks = false;
    bool LoadImageSizeable = true;
    int MaxImportedImageDisplaySize = 500;
    QString SkinName;
};

// The two green marks under the formula bar that show a bracket and its match.
struct TBracketMarks {
    int height = 5;
    int width = 3;
    unsigned color = 0x008000;  // 0x00BBGGRR
    bool shown = true;
    // Left edges in the tool panel of the caret's bracket and of its match; -1 when not drawn.
    int caretX = -1;
    int matchX = -1;
};

// What the window is started with.
struct StartOptions {
    QStringList arguments;                  // the command line after the program's name
    std::optional<LocaleSettings> locale;   // the system's when not given
    std::shared_ptr<const Clock> clock;     // the system clock when not given
};

// The main window: tool panel, workbook with its sheet tabs, status bar, menus.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(StartOptions options = {});
    ~TForm1() override;

    // ---- fields of the shell -------------------------------------------------------
    int selcol = 1;
    int selrow = 1;
    bool autosave = false;
    int autosavemins = 10;
    GridRect transposerect{-1, 0, 0, 0};
    double ScaleAmt = 1.0;
    QString lasteditinsertion;
    bool chart3d = false;
    bool chartdrawarea = false;
    int charttype = 0;
    int chartgrid = 0;
    int decimalplaces = 2;
    bool chartmarks = true;
    int chartlinewidth = 1;
    bool safemode = false;
    TMasterSettings MasterSettings;
    QString fullhelpfilename;
    QString loadedfilename;
    QString lastloadedfilename;
    QStringList favoriteformulaslist;
    QStringList recentformulaslist;
    TAdvGridWorkbook* advgridWorkbook1 = nullptr;

    // Program-wide state (one window per program).
    QString ProgramFolder;
    QString CommandLineFile;
    bool SavingInProgress = false;
    bool LoadingInProgress = false;
    bool AutosavePending = false;
    ShellSettings Settings;
    // The four conditional formats (program-wide, for every sheet) and whether any is enabled.
    TConditionalFormats ConditionalFormatsArray;
    bool ConditionalFormattingActive = false;
    // Whether the developer items were found enabled at start-up.
    bool DeveloperMode = false;

    // The colour a cell carries (0x00BBGGRR), as the formula self-test reads it. Cells
    // carry no colours of their own yet, so every cell has the grid's colour.
    static constexpr unsigned kGridColor = 0xFFFFFF;
    std::function<unsigned(const TAdvSpreadGrid& grid, int col, int row)> CellColorSource;

    // ---- interfaces ------------------------------------------------------------------
    TAdvSpreadGrid* CurrentGrid() const;
    GridView* CurrentView() const;
    QString GetFileName() const { return loadedfilename; }
    void UpdateStatusBar(int acol, int arow);
    void ShowTempStatus(const QString& text);
    void ResetSheetFollowing();
    void ConfigureSheetGrid(GridView* grid, const QString& fontname, int rowheight);
    // Marks the document changed: MasterSettings.modified and AutosavePending.
    void MarkModified();
    // Asks to save a modified document and removes every sheet; false when cancelled.
    bool CloseDocument();
    // The window's close query.
    bool ConfirmClose();
    // Brings the window to the front (restoring it when minimised).
    void ActivateFromOutside();

    // ---- remote cell messages (remote_cell_messages.cpp) -------------------------------
    // The numbers of the registered messages "TABULON" and "MyCopyDataUniqueID26422".
    quint32 ActivateMessage = 0;
    quint32 CopyDataTag = 0;
    // A block from another program: its text into the addressed cell. 0 when written or ignored,
    // non-zero when refused.
    qint64 WMCopyData(quint64 dwData, std::string_view block);

    // ---- commands --------------------------------------------------------------------
    void Recalculate();
    void SelectAllCommand();
    void CommentOutFormula();
    void TestDataValidation();
    void AboutBox();

    // ---- controls --------------------------------------------------------------------
    QAction* Action(const QString& name) const { return actions_.value(name); }
    // Whether an item's command is built (items without one are shown disabled).
    bool IsBuilt(const QString& name) const { return built_.contains(name); }
    // The menu item names that handlers were connected to, in the order of connecting.
    const QStringList& HandlerNames() const { return handlerNames_; }
    StatusPanels* StatusBar1 = nullptr;
    QMenu* CellPopupMenu = nullptr;
    QMenu* TabPopupMenu = nullptr;
    QWidget* toolpanel = nullptr;
    QLineEdit* formulaed = nullptr;
    QSpinBox* Fmt = nullptr;
    TSpinEdit* fixedrowsse = nullptr;
    TSpinEdit* fixedcolumnsse = nullptr;
    QCheckBox* showformulascb = nullptr;
    QCheckBox* rccb = nullptr;
    QToolButton* cancelbtn = nullptr;
    QToolButton* enterbtn = nullptr;
    QToolButton* fnbtn = nullptr;
    QTimer* tempmessagetimer = nullptr;
    QTimer* autosavetimer = nullptr;
    QToolButton* boldbtn = nullptr;
    QToolButton* highlightbtn = nullptr;

    // Refreshes the enabled state of the menus and tool panel controls that need a sheet; without
    // one, status panel 0 names no cell.
    void UpdateMenusForSheets();
    // After a click in the grid, and after commands that change the sheet: the bar shows the
    // current cell, the tool buttons its style, stale notices leave the status bar.
    void RefreshFormulaBar();

    // ---- formula bar and cell editing ------------------------------------------------
    // The text of the current cell when the bar received the focus; Cancel writes it back.
    QString EditStartText;
    // -1: no completion pending; the typed prefix's length while the list is open;
    // kFunctionInserted right after a function was inserted (the next Enter is swallowed).
    int CompletionMarker = -1;
    static constexpr int kFunctionInserted = 10000;
    QListWidget* functionslb = nullptr;
    TBracketMarks BracketMarks;

    bool IsCellReadOnly(int col, int row) const;
    // "Enter": the bar's text into the current cell, then on to the next cell.
    void AcceptFormulaBar();
    // "Cancel": the cell keeps the text it had when the bar received the focus.
    void CancelFormulaBar();
    void fnbtnClick();
    // Inserts the function selected in the list at the bar's caret.
    void InsertSelectedFunction();
    // Refills the list with the functions starting with the name being typed (typed is the
    // character about to be inserted, or null after a deletion).
    void CompletionFilter(QChar typed);
    // The argument hint of the function around the caret of the bar (or the in-place editor).
    void ShowHintAtCaret();
    void ShowSelectedEntryHint();
    void UpdateBracketMarks(const QLineEdit* source);
    void ShowSelectionStatistics();
    // What panel 2 shows for a selection; the shell's own computation when not set.
    std::function<QString(const TAdvSpreadGrid& grid, const GridRect& selection, int decimalPlaces)>
        SelectionStatisticsSource;
    void FillDown();
    // Newest first, without repeats, at most 20.
    void AddRecentFormula(const QString& formula);

    // ---- settings, recent files and formula lists (shell_settings.cpp, formula_lists.cpp) ----
    std::unique_ptr<TIniSettings> IniSettings1;
    // The function libraries and binders every sheet's grid is given.
    std::unique_ptr<StandardLibraries> Libraries;
    std::unique_ptr<TRecentFiles> RecentFiles1;
    // Every setting from the settings file (start-up), and to it (close).
    void ReadSettings();
    void WriteSettings();
    void optionsitemClick();
    // Rebuilds the "&Recent files" submenu from RecentFiles1.
    void RebuildRecentFilesMenu();
    // A recent file chosen in the menu (with Ctrl held: only offered for removal).
    void RecentFileChosen(const QString& fileName, bool ctrlHeld);
    // Rebuilds the four formula submenus from the lists that are not empty.
    void RebuildFormulaMenus();
    // A favourite or recent formula chosen: its formula appended to the current cell.
    void FormulaItemChosen(const QString& caption);
    void AppendTextToCurrentCell(const QString& text);
    // F4 after an appended text: the text appended to every selected cell that is not read-only.
    void AppendTextToSelection(const QString& text);
    void AddFormulaToFavorites();
    void managefavoritesitemClick();
    void favoriteformulasitemClick();

    // ---- sheets (sheet_commands.cpp) -------------------------------------------------
    void AddSheetCommand();
    void InsertSheetCommand();
    void DeleteSheetCommand();
    void RenameSheetCommand();
    void TabPopupOpening();
    // Every activation of a sheet passes these two (raised by the workbook's SetActiveSheet).
    void AdvGridWorkbook1SheetChange(int newIndex, bool& allow);
    void AdvGridWorkbook1SheetChanged(int index);
    void AdvGridWorkbook1SheetMoved(int from, int to);

    // ---- rows, columns and cells (structure_commands.cpp) ------------------------------
    void AddColumnCommand();
    void AddRowCommand();
    void InsertRowCommand();
    void InsertRowsCommand();
    void InsertColumnsCommand();
    void InsertCellsCommand();
    void DeleteRowCommand();
    void DeleteRowsCommand();
    void DeleteColumnsCommand();
    void DeleteCellsCommand();
    // Clears contents, formats or comments (or all) of the selection; record: into LastCellOp.
    void ClearCommand(TCellOpKind kind, bool record);
    // F4: replays LastCellOp on the current selection.
    void RepeatLastCellOperation();
    // False, after saying so, when the view's selection does not lie in the sheet's data cells.
    bool SelectionInSheet(GridView& view);

    // ---- clipboard (clipboard_commands.cpp) -------------------------------------------
    void CutCommand();
    void CopyCommand();
    void CopyValuesCommand();
    void CopyCommentCommand();
    void PasteCommand(bool insertRows);

    // ---- cell formatting (format_commands.cpp) ------------------------------------------
    void FormatCellsCommand();
    void BoldCommand();
    void QuickHighlightCommand();
    void AlignCommand(TAlignment alignment);
    // Starts the format painter with the current cell's format, or cancels it while it paints.
    void FormatPainterCommand();
    bool FormatPainting() const { return formatpainting; }
    // The painter's format onto the view's selection (a mouse button released over the grid).
    void ApplyFormatPainter(GridView& view);
    void CancelFormatPainter();
    void MergeCommand();
    // F4 after "Format cells": the recorded format onto the selection, without an undo step.
    void ReplayApplyFormat();
    // The display settings of numeric cells, from the number settings and `decimalplaces`.
    NumberDisplaySettings NumberSettings() const;
    bool formatpainting = false;
    TPainterFormat painterformat;

    // ---- cell names, conditional formats and read-only cells (name_rule_commands.cpp) ----
    void CellNameCommand();
    void ConditionalFormatCommand(int number);
    void TurnAllConditionalFormatsOff();
    void ReadOnlyCommand(bool on);
    // Each rule's menu check from its enabled flag, and the active flag from the rules.
    void UpdateConditionalFormatChecks();
    // True, after saying "Item is Read-only", when a cell of the rectangle is read-only.
    bool RefuseReadOnly(const GridRect& rect);

    // ---- undo and redo (undo_commands.cpp) -------------------------------------------
    void UndoCommand();
    void RedoCommand();
    // Clears the snapshot history of every sheet: a document loaded, saved (not a copy), new.
    void ResetUndoHistories();
    // A single-cell write outside the in-place editor, kept by the cell-level history so that
    // Undo takes it back (the snapshot history no longer matches the sheet and is cleared).
    void WriteCellWithUndo(GridView* view, int col, int row, const QString& text);

    // ---- document files (document_files.cpp) ---------------------------------------
    // Opens a document; true when its reader completed. A document that was not read
    // completely stays untitled, so that Save cannot overwrite the file with a fragment.
    bool LoadFile(const QString& fileName);
    // Writes the document (the current sheet); true when the writer completed.
    bool SaveFile(const QString& fileName, bool asCopy);
    // The Save As dialog followed by SaveFile; false when cancelled or when the save failed.
    bool SaveAsDialog();
    void LockLoadedFile();
    void UnlockLoadedFile();
    const FileLock& LoadedFileLock() const { return fileLock_; }
    void newitemClick();
    void openitemClick();
    void closeitemClick();
    void saveitemClick();
    void savecopyitemClick();
    void filepropertiesitemClick();
    void OpenRecentFile(const QString& fileName);
    void autosavetimerTimer();
    // The autosave interval from autosavemins (at least a minute); running while autosave is on.
    void RestartAutosaveTimer();
    // The "Select a range" dialog while it exists; the file commands are refused while it shows.
    QPointer<QWidget> cellselectorform;
    bool CellSelectorShowing() const;
    // A load or save shows its progress in status panel 2 once it has run this long.
    int FileProgressDelayMs = 500;
    std::function<void(int percent)> FileProgressFor(const QString& verb);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate(const StartOptions& options);
    // Registers the two messages and listens for other programs.
    void StartRemoteCellMessages();
    void FormShow();
    void NewDocument();
    void OpenStartDocument();
    void connectDocumentCommands();
    void buildToolPanel();
    void buildMenus();
    void connectItem(const QString& name, const std::function<void()>& handler);
    void cellPopupOpening();
    void insertMenuOpening();
    void applyStatusPanelWidths();
    // The spin edits in the first row of the tool panel when it has room for them, else in the
    // second, beside the formula bar.
    void placeToolPanelRows();
    void updateScaleFromScreen(bool announce);
    void loadFavoriteFormulas();
    void connectSettingsCommands();
    // The settings components made, the settings read and the formula menus filled.
    void startSettings();
    void saveFavoriteFormulas();
    void keepOpenDocumentOutOfRecentFiles();
    void applyOptions(const TOptionsValues& values);
    QPointer<TOptionsform> optionsform_;
    bool developerMarkerExists() const;
    void showDeveloperItems(bool show);
    unsigned cellColor(const TAdvSpreadGrid& grid, int col, int row) const;

    // Formula bar and cell editing (formula_bar.cpp, cell_editing.cpp).
    void buildFunctionList();
    void refillFunctionList();
    void placeFunctionList();
    void hideFunctionList();
    void moveListSelection(int step);
    void showCellInBar(int col, int row);
    void formulaedEnter();
    void formulaedExit();
    bool formulaedKeyDown(QKeyEvent* event);
    bool formulaedKeyPress(QKeyEvent* event);
    void formulaedKeyUp(QLineEdit* source, QKeyEvent* event);
    void formulaedClick(QLineEdit* source);
    void formulaedMouseMove(QLineEdit* source, const QPoint& pos);
    bool formulaedMouseWheel(QWheelEvent* event);
    bool functionslbEvent(QObject* watched, QEvent* event);
    void paintBracketMarks();
    void handleCellSelect(int col, int row);
    void connectEditing(GridView* view);
    void gridKeyDown(QKeyEvent* event, bool& handled);
    void gridMouseWheel(QWheelEvent* event, bool& handled);
    void gridDblClick(const QPoint& point, bool& handled);
    void gridSelectionChanged();
    void gridEditCellDone(GridView* view, int col, int row);
    void fmtChange(int value);
    void fixedSpinStep(bool rows, int step);
    void fixedSpinTyped();
    void triggerIfBuilt(const char* name);
    void connectSheetCommands();
    void connectUndoCommands();
    void connectStructureCommands();
    void connectClipboardCommands();
    void connectFormatCommands();
    void connectNameAndRuleCommands();
    // The number format and the format painter's mouse and key handling of a sheet's view.
    void connectFormatting(GridView* view);
    // False, after saying so, when the selection has more cells than a format command writes.
    bool SelectionFormattable(GridView& view);
    void finishStructureChange(GridView& view);
    bool insertRowsAt(GridView& view, int count);
    bool insertColsAt(GridView& view, int count);
    void insertLinesCommand(bool rows);
    // Removes whole rows or columns in one undo step, with the cells of other sheets whose
    // references followed.
    void removeLines(GridView& view, bool rows, int index, int count);
    bool deleteRows(GridView& view, int top, int count);
    bool deleteCols(GridView& view, int left, int count);
    void shiftCells(GridView& view, TCellOpKind kind, const GridRect& block);
    void prepareNewSheet(GridView* view);
    void finishNewSheet(GridView* view);

    FileLock fileLock_;
    QHash<QString, QAction*> actions_;
    QSet<QString> built_;
    QStringList handlerNames_;
    bool firstShown_ = false;
    int recalcDepth_ = 0;
    struct FunctionEntry {
        QString name;
        bool withoutBracket;
    };
    std::vector<FunctionEntry> functionsMaster_;  // the full list, for refilling
};

// Waits the given time while window messages still run; input events wait, so that no
// command starts inside another one.
void DelayWithMessages(int milliseconds);
void CentreFormOnScreen(QWidget* form);
void KeepFormOnScreen(QWidget* form, bool loose);
void CentreOverForm(QWidget* owner, QWidget* form, int dx, int dy);

}  // namespace tabulon
