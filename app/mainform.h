#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QStringList>

#include "formula/cell_address.h"
#include "platform/clock.h"
#include "platform/locale_settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;
class QTimer;
class QToolButton;

namespace tabulon {

class GridView;
class StatusPanels;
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
    QString BandColor = QStringLiteral("$FFFFCC");
    QString UserDefFontName = QStringLiteral("Tahoma");
    int SheetFontSize = 9;
    bool ShowEllipses = true;
    bool UseDateEdit = true;
    bool SafeMode = false;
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
    StatusPanels* StatusBar1 = nullptr;
    QMenu* CellPopupMenu = nullptr;
    QMenu* TabPopupMenu = nullptr;
    QWidget* toolpanel = nullptr;
    QLineEdit* formulaed = nullptr;
    QSpinBox* Fmt = nullptr;
    QSpinBox* fixedrowsse = nullptr;
    QSpinBox* fixedcolumnsse = nullptr;
    QCheckBox* showformulascb = nullptr;
    QCheckBox* rccb = nullptr;
    QToolButton* cancelbtn = nullptr;
    QToolButton* enterbtn = nullptr;
    QToolButton* fnbtn = nullptr;
    QTimer* tempmessagetimer = nullptr;
    QTimer* autosavetimer = nullptr;

    // Refreshes the enabled state of the menus that need a sheet.
    void UpdateMenusForSheets();
    // The formula bar shows the current cell's text.
    void RefreshFormulaBar();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate(const StartOptions& options);
    void FormShow();
    void NewDocument();
    bool SaveAsDialog();
    void buildToolPanel();
    void buildMenus();
    void connectItem(const QString& name, const std::function<void()>& handler);
    void cellPopupOpening();
    void insertMenuOpening();
    void applyStatusPanelWidths();
    void updateScaleFromScreen(bool announce);
    void loadFavoriteFormulas();
    bool developerMarkerExists() const;
    void showDeveloperItems(bool show);
    unsigned cellColor(const TAdvSpreadGrid& grid, int col, int row) const;

    QHash<QString, QAction*> actions_;
    QSet<QString> built_;
    bool firstShown_ = false;
    int recalcDepth_ = 0;
};

// Waits the given time while window messages still run; input events wait, so that no
// command starts inside another one.
void DelayWithMessages(int milliseconds);
void CentreFormOnScreen(QWidget* form);
void KeepFormOnScreen(QWidget* form, bool loose);
void CentreOverForm(QWidget* owner, QWidget* form, int dx, int dy);

}  // namespace tabulon
