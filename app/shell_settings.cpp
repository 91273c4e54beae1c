// The settings file of the main window: every setting read once at start-up and written once at
// close, the Options dialog, and the recent-files submenu.
#include <algorithm>
#include <variant>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include "app/favorite_formulas.h"
#include "app/ini_settings.h"
#include "app/mainform.h"
#include "app/message_dialogs.h"
#include "app/options_dialog.h"
#include "app/recent_files.h"
#include "formula/advspreadgrid.h"
#include "formula/workbook.h"
#include "platform/number_text.h"
#include "widgets/advgridworkbook.h"
#include "widgets/dialog_seam.h"
#include "widgets/grid_view.h"
#include "app/edit_rules.h"

namespace tabulon {

namespace {

// kSettings holds the scalar keys, the recent-files list and both formula counts. The formula
// entries and the conditional formats have sections of their own.
const QString kSettings = QStringLiteral("Settings");
const QString kFavoriteSection = QStringLiteral("FavoriteFormulas");
const QString kRecentSection = QStringLiteral("RecentFormulas");
// kRecentFilesMax caps the recent-files list. kRecentFormulasMax caps how many recent formulas are
// read back.
constexpr int kRecentFilesMax = 24;
constexpr int kRecentFormulasMax = 20;

// One key of section "Settings": where its value is held, its default, and for numbers the
// range a value read from the file is kept in.
struct BoolKey {
    const char* key;
    // This is a reference into the form or its Settings. Reading assigns through it and writing
    // reads from it, so a table is only usable while its form lives.
    bool& value;
    bool fallback;
};
struct IntKey {
    const char* key;
    int& value;
    int fallback;
    // The range is applied only when reading, by clamping. Writing stores the held value
    // unchecked.
    int minimum;
    int maximum;
};
struct ColorKey {
    const char* key;
    // Colours have no range. They are written through an int cast and read back as an int
    // reinterpreted as unsigned.
    unsigned& value;
    unsigned fallback;
};
struct StringKey {
    const char* key;
    QString& value;
    QString fallback;
};
// Keys with rules of their own, read and written by name.
struct SpecialKey {
    // Only the name is held. Both ReadSettings and WriteSettings match it by string, so a new
    // special key needs a branch in each visitor.
    const char* key;
};
using SettingKey = std::variant<BoolKey, IntKey, ColorKey, StringKey, SpecialKey>;

// The keys in the order they are written.
std::vector<SettingKey> settingKeys(TForm1& f) {
    // The table is rebuilt on every call so its references bind to this form. One table drives
    // both reading and writing, so defaults and order stay in step.
    ShellSettings& s = f.Settings;
    return {
        ColorKey{"QuickHighlightColor", s.QuickHighlightColor, 0x00FFFF},
        IntKey{"SheetFontSize", s.UserSheetFontSize, 9, 1, 400},
        IntKey{"Precision", f.decimalplaces, 2, 0, 10},
        BoolKey{"ThousandsSeparators", s.ThousandsSeparators, true},
        IntKey{"UserSetDefaultRowHeight", s.UserSetDefaultRowHeight, 24, 4, 400},
        BoolKey{"CreateBackups", s.CreateBackups, true},
        BoolKey{"AutoRecalc", s.AutoRecalc, true},
        StringKey{"UserDefFontName", s.UserDefFontName, QStringLiteral("Tahoma")},
        BoolKey{"Chart3D", f.chart3d, false},
        BoolKey{"ChartDrawArea", f.chartdrawarea, false},
        IntKey{"ChartType", f.charttype, 0, 0, 2},
        IntKey{"ChartGrid", f.chartgrid, 1, 0, 1000},
        BoolKey{"ChartMarks", f.chartmarks, true},
        IntKey{"ChartLineWidth", f.chartlinewidth, 1, 1, 20},
        BoolKey{"ReopenFile", s.ReopenFile, true},
        BoolKey{"SmartClipboard", s.SmartClipboard, true},
        BoolKey{"AutoAdvanceTopToBottom", s.AutoAdvanceTopToBottom, false},
        BoolKey{"ShowBands", s.ShowBands, false},
        ColorKey{"BandColor", s.BandColor, 13434879},
        ColorKey{"SparkLinesColor", s.SparkLinesColor, 16711680},
        SpecialKey{"LastOpenFile"},
        BoolKey{"DisplayAsCurrency", s.DisplayAsCurrency, true},
        BoolKey{"AutoSave", f.autosave, false},
        // An interval outside a day would stop the timer from ever saving, or save all the time.
        IntKey{"AutoSaveMinutes", f.autosavemins, 10, 1, 1440},
        SpecialKey{"MicroAdjust"},
        BoolKey{"Gridlines", s.Gridlines, true},
        BoolKey{"ImageFileLinks", s.ImageFileLinks, false},
        BoolKey{"LoadImageSizeable", s.LoadImageSizeable, true},
        BoolKey{"SafeMode", f.safemode, false},
        StringKey{"SkinName", s.SkinName, QString()},
        BoolKey{"NegativeValuesRed", s.NegativeValuesRed, true},
        BoolKey{"ConvertToInt", s.ConvertToInt, true},
        BoolKey{"ConvertCalculatedToInt", s.ConvertCalculatedToInt, false},
        BoolKey{"ShowEllipses", s.ShowEllipses, true},
        BoolKey{"UseDateEdit", s.UseDateEdit, true},
        IntKey{"MaxImportedImageDisplaySize", s.MaxImportedImageDisplaySize, 500, 50, 4000},
    };
}

// A rule starts aligning the cells it holds for to the right, as numbers stand; a settings file
// without the key keeps that.
constexpr TAlignment kRuleStartAlignment = TAlignment::taRightJustify;

// The file's alignment numbers: 0 left, 1 centred, 2 right.
int alignmentNumber(TAlignment alignment) {
    // Any other alignment writes 0. On reading, any number but 1 or 2 becomes left.
    switch (alignment) {
        case TAlignment::taCenter: return 1;
        case TAlignment::taRightJustify: return 2;
        default: return 0;
    }
}
TAlignment alignmentOf(int number) {
    return number == 1 ? TAlignment::taCenter : number == 2 ? TAlignment::taRightJustify : TAlignment::taLeftJustify;
}
// The file's style numbers: 0 none, 1 italic, 2 bold, 3 bold and italic; other styles are 0.
int styleNumber(std::uint8_t style) {
    // The whole style byte is matched, so a style with any further flag set beside bold or italic
    // writes 0.
    switch (style) {
        case fsItalic: return 1;
        case fsBold: return 2;
        case fsBold | fsItalic: return 3;
        default: return 0;
    }
}
std::uint8_t styleOf(int number) {
    switch (number) {
        case 1: return fsItalic;
        case 2: return fsBold;
        case 3: return fsBold | fsItalic;
        default: return 0;
    }
}

// formatSection(1) gives "Format 1". The four rules live in "Format 1" to "Format 4".
QString formatSection(int n) { return QStringLiteral("Format ") + QString::number(n); }

}  // namespace

// ---- reading and writing ------------------------------------------------------------------------

void TForm1::startSettings() {
    IniSettings1->SetProductName(QStringLiteral("Tabulon"));
    // The list limit and the removal prompt are set before ReadSettings fills the recent list.
    // RebuildFormulaMenus runs after it, so the menus see the lists just read.
    RecentFiles1->Max = kRecentFilesMax;
    RecentFiles1->PromptToRemoveFNFEntries = true;
    ReadSettings();
    RebuildFormulaMenus();
}

void TForm1::saveFavoriteFormulas() {
    // This does nothing before the settings object exists.
    if (!IniSettings1) return;
    IniSettings1->GetFullIniFilename();  // makes the folder
    SaveFavoriteFormulas(FavoriteFormulasPath(), favoriteformulaslist);
}

void TForm1::keepOpenDocumentOutOfRecentFiles() {
    // With no document loaded there is nothing to keep out. Otherwise the list is asked to swap
    // its last two entries when the last is the loaded file, and the menu is rebuilt to show the
    // result.
    if (loadedfilename.isEmpty()) return;
    RecentFiles1->SwapLastTwoIfLastIs(loadedfilename);
    RebuildRecentFilesMenu();
}

void TForm1::ReadSettings() {
    TIniSettings& ini = *IniSettings1;
    // A non-empty result is the reason the file could not be read. The message shows the file's
    // native path, that reason, and the name the file was kept under.
    const QString damage = ini.SetAsideDamagedFile();
    if (!damage.isEmpty()) {
        ShowMessageBox(QStringLiteral("The settings file could not be read; the default settings are used."),
                       QDir::toNativeSeparators(ini.GetFullIniFilename()) + QStringLiteral("\r\r") + damage +
                           QStringLiteral("\r\rThe file has been kept as ") +
                           QFileInfo(ini.GetFullIniFilename()).fileName() + QStringLiteral(".bad."));
    }
    ini.SetUseMemInifile(false);
    ini.readwindowpos(this, objectName(), false);
    RecentFiles1->ReadFromIni(ini, kSettings);
    // This runs after readwindowpos, so the position just restored is the one checked.
    KeepFormOnScreen(this, false);

    // MicroAdjust is parsed with the workbook's locale, the same one WriteSettings formats it
    // with.
    const LocaleSettings& locale = advgridWorkbook1->workbook().locale();
    // There is one pass over the shared table. Each variant takes a branch chosen at compile time
    // by its type.
    for (const SettingKey& entry : settingKeys(*this)) {
        std::visit(
            [&](const auto& k) {
                using K = std::decay_t<decltype(k)>;
                const QString key = QString::fromLatin1(k.key);
                if constexpr (std::is_same_v<K, BoolKey>) {
                    k.value = ini.readbool(key, k.fallback, kSettings);
                } else if constexpr (std::is_same_v<K, IntKey>) {
                    // Out-of-range integers are clamped, not reset to the default. A Precision of
                    // 15 in the file becomes 10, and -3 becomes 0.
                    k.value = std::clamp(ini.readinteger(key, k.fallback, kSettings), k.minimum, k.maximum);
                } else if constexpr (std::is_same_v<K, ColorKey>) {
                    k.value = unsigned(ini.readinteger(key, int(k.fallback), kSettings));
                } else if constexpr (std::is_same_v<K, StringKey>) {
                    k.value = ini.readstring(key, k.fallback, kSettings);
                } else if (key == QStringLiteral("LastOpenFile")) {
                    lastloadedfilename.clear();
                    // ReopenFile comes earlier in the table, so the value tested here is the one
                    // just read. The saved path is kept only if it is set and the file still
                    // exists.
                    if (Settings.ReopenFile) {
                        lastloadedfilename = ini.readstring(key, QString(), kSettings);
                        if (!lastloadedfilename.isEmpty() && !QFileInfo::exists(lastloadedfilename)) {
                            lastloadedfilename.clear();
                        }
                    }
                } else if (key == QStringLiteral("MicroAdjust")) {
                    double step = 0;
                    // A missing or unparsable MicroAdjust leaves the current step unchanged rather
                    // than setting 0.
                    if (TextIsNumber(ini.readstring(key, QString(), kSettings), locale, step)) Settings.MicroAdjust = step;
                }
            },
            entry);
    }
    // The font size in use starts from the saved user size. SafeMode copies safemode, which the
    // table read.
    Settings.SheetFontSize = Settings.UserSheetFontSize;
    Settings.SafeMode = safemode;

    // Slots 0 to 3 of ConditionalFormatsArray are read from sections Format 1 to Format 4.
    for (int n = 1; n <= 4; ++n) {
        const QString section = formatSection(n);
        TSavformatrec& rule = ConditionalFormatsArray[std::size_t(n - 1)];
        rule.enabled = ini.readbool(QStringLiteral("Enabled"), false, section);
        // Condition is clamped into 0..kConditionCount-1 and the font size into 1..400. The
        // colours, values and formula are taken as read.
        rule.condition = std::clamp(ini.readinteger(QStringLiteral("Condition"), 0, section), 0, kConditionCount - 1);
        rule.conditval1 = ini.readstring(QStringLiteral("ConditionVal1"), QString(), section);
        rule.conditval2 = ini.readstring(QStringLiteral("ConditionVal2"), QString(), section);
        rule.cffontname = ini.readstring(QStringLiteral("ConditFontName"), QStringLiteral("Tahoma"), section);
        rule.cffontsize = std::clamp(ini.readinteger(QStringLiteral("ConditFontSize"), 9, section), 1, 400);
        rule.cffontcolor = ColorValue(ini.readinteger(QStringLiteral("ConditFontColor"), int(clWindowText), section));
        rule.cfbackcol = ColorValue(ini.readinteger(QStringLiteral("ConditBackgroundColor"), int(clDefault), section));
        // A section without ConditAlignment yields 2, which maps back to right alignment.
        rule.cfalign = alignmentOf(
            ini.readinteger(QStringLiteral("ConditAlignment"), alignmentNumber(kRuleStartAlignment), section));
        rule.cffontstyle = styleOf(ini.readinteger(QStringLiteral("ConditFontStyle"), 0, section));
        rule.dovaluecondition = ini.readbool(QStringLiteral("DoValueCondition"), true, section);
        rule.formula = ini.readstring(QStringLiteral("ConditFormula"), QString(), section);
        // A formula start cell that was never saved reads as -1 in both coordinates.
        rule.formulastartcellcol = ini.readinteger(QStringLiteral("ConditFormulaStartCellCol"), -1, section);
        rule.formulastartcellrow = ini.readinteger(QStringLiteral("ConditFormulaStartCellRow"), -1, section);
    }
    // This is computed from the four rules just read.
    ConditionalFormattingActive = AnyRuleEnabled(ConditionalFormatsArray);

    // At most as many as the list holds are read, whatever the count in the file says.
    const int recent = std::min(ini.readinteger(QStringLiteral("NumRecentFormulas"), 0, kSettings), kRecentFormulasMax);
    // For example, a saved count of 30 reads only RecentFormula0 to RecentFormula19.
    for (int i = 0; i < recent; ++i) {
        const QString formula = ini.readstring(QStringLiteral("RecentFormula") + QString::number(i), QString(), kRecentSection);
        // The existing list is replaced only when the first saved formula is non-empty. Otherwise
        // its contents stay, and later non-empty entries are appended after them. Empty entries
        // are always skipped.
        if (i == 0 && !formula.isEmpty()) recentformulaslist.clear();
        if (!formula.isEmpty()) recentformulaslist << formula;
    }
    ini.SetUseMemInifile(false);

    // A skin is applied only when a name was saved. An empty name leaves the current look.
    if (!Settings.SkinName.isEmpty()) ApplySkin(Settings.SkinName);
    // The workbook receives safe mode once the table has been read.
    advgridWorkbook1->workbook().SafeMode = safemode;
    // The menu is rebuilt last, so it shows the list read from the file.
    RebuildRecentFilesMenu();
}

void TForm1::WriteSettings() {
    TIniSettings& ini = *IniSettings1;
    ini.SetUseMemInifile(true);
    RecentFiles1->WriteToIni(ini, kSettings);
    ini.writewindowpos(this, objectName());

    const LocaleSettings& locale = advgridWorkbook1->workbook().locale();
    // Live state is copied into Settings before writing, so a skin picked in Options is saved.
    Settings.SafeMode = safemode;
    Settings.SkinName = CurrentSkin();
    // This uses the same table as ReadSettings, so keys go out in its order with their held
    // values.
    for (const SettingKey& entry : settingKeys(*this)) {
        std::visit(
            [&](const auto& k) {
                using K = std::decay_t<decltype(k)>;
                const QString key = QString::fromLatin1(k.key);
                if constexpr (std::is_same_v<K, BoolKey>) {
                    ini.writebool(key, k.value, kSettings);
                } else if constexpr (std::is_same_v<K, IntKey>) {
                    ini.writeinteger(key, k.value, kSettings);
                } else if constexpr (std::is_same_v<K, ColorKey>) {
                    ini.writeinteger(key, int(k.value), kSettings);
                } else if constexpr (std::is_same_v<K, StringKey>) {
                    ini.writestring(key, k.value, kSettings);
                } else if (key == QStringLiteral("LastOpenFile")) {
                    // With ReopenFile off an empty value is written, so no old path lingers in the
                    // file.
                    ini.writestring(key, Settings.ReopenFile ? lastloadedfilename : QString(), kSettings);
                } else if (key == QStringLiteral("MicroAdjust")) {
                    // The value is written with the workbook's decimal separator, matching how
                    // ReadSettings parses it.
                    ini.writestring(key, formatGeneral(Settings.MicroAdjust, locale.decimalSeparator), kSettings);
                }
            },
            entry);
    }

    for (int n = 1; n <= 4; ++n) {
        const QString section = formatSection(n);
        const TSavformatrec& rule = ConditionalFormatsArray[std::size_t(n - 1)];
        // Written whole, in the order of its fields.
        ini.EraseSection(section);
        ini.writebool(QStringLiteral("Enabled"), rule.enabled, section);
        ini.writeinteger(QStringLiteral("Condition"), rule.condition, section);
        ini.writestring(QStringLiteral("ConditionVal1"), rule.conditval1, section);
        ini.writestring(QStringLiteral("ConditionVal2"), rule.conditval2, section);
        ini.writestring(QStringLiteral("ConditFontName"), rule.cffontname, section);
        ini.writeinteger(QStringLiteral("ConditFontSize"), rule.cffontsize, section);
        ini.writeinteger(QStringLiteral("ConditFontColor"), int(rule.cffontcolor), section);
        ini.writeinteger(QStringLiteral("ConditBackgroundColor"), int(rule.cfbackcol), section);
        // Alignment and style go through the same number maps as reading. Any style other than the
        // four known ones is saved as 0.
        ini.writeinteger(QStringLiteral("ConditAlignment"), alignmentNumber(rule.cfalign), section);
        ini.writeinteger(QStringLiteral("ConditFontStyle"), styleNumber(rule.cffontstyle), section);
        ini.writebool(QStringLiteral("DoValueCondition"), rule.dovaluecondition, section);
        ini.writestring(QStringLiteral("ConditFormula"), rule.formula, section);
        ini.writeinteger(QStringLiteral("ConditFormulaStartCellCol"), rule.formulastartcellcol, section);
        ini.writeinteger(QStringLiteral("ConditFormulaStartCellRow"), rule.formulastartcellrow, section);
    }

    // The favourites count is written to kSettings, and the entries go to their own section as
    // FavoriteFormula0, FavoriteFormula1 and so on.
    ini.writeinteger(QStringLiteral("NumFavoriteFormulas"), int(favoriteformulaslist.size()), kSettings);
    ini.EraseSection(kFavoriteSection);
    for (qsizetype i = 0; i < favoriteformulaslist.size(); ++i) {
        ini.writestring(QStringLiteral("FavoriteFormula") + QString::number(i), favoriteformulaslist[i], kFavoriteSection);
    }
    // The whole recent list is counted here. ReadSettings takes at most 20 of them back.
    ini.writeinteger(QStringLiteral("NumRecentFormulas"), int(recentformulaslist.size()), kSettings);
    ini.EraseSection(kRecentSection);
    for (qsizetype i = 0; i < recentformulaslist.size(); ++i) {
        ini.writestring(QStringLiteral("RecentFormula") + QString::number(i), recentformulaslist[i], kRecentSection);
    }
    QString reason;
    // A failed update is reported with the file's native path and the returned reason.
    // SetUseMemInifile(false) follows either way.
    if (!ini.UpdateFile(&reason)) {
        ShowMessageBox(QStringLiteral("The settings could not be saved."),
                       QDir::toNativeSeparators(ini.GetFullIniFilename()) + QStringLiteral("\r\r") + reason);
    }
    ini.SetUseMemInifile(false);
}

// ---- the Options dialog ---------------------------------------------------------------------------

void TForm1::connectSettingsCommands() {
    // Three items get click handlers. The five submenu names are recorded in built_ instead.
    connectItem(QStringLiteral("optionsitem"), [this] { optionsitemClick(); });
    connectItem(QStringLiteral("managefavoritesitem"), [this] { managefavoritesitemClick(); });
    connectItem(QStringLiteral("paddtofavoritesitem"), [this] { AddFormulaToFavorites(); });
    for (const char* name : {"recentfilesitem", "favoriteformulasitem", "recentformulasitem", "pfavoriteformulasitem",
                             "precentformulasitem"}) {
        built_.insert(QString::fromLatin1(name));
    }
    // Both context-menu submenus are enabled regardless of whether their lists hold anything.
    Action(QStringLiteral("pfavoriteformulasitem"))->setEnabled(true);
    Action(QStringLiteral("precentformulasitem"))->setEnabled(true);
    // A click on the context menu's favourites submenu with nothing in it explains where they come from.
    if (auto* menu = findChild<QMenu*>(QStringLiteral("pfavoriteformulasitem_menu"))) {
        connect(menu, &QMenu::aboutToShow, this, [this] { favoriteformulasitemClick(); });
    }
    // The main menu's favourites submenu gets the same hook. Each findChild test skips the hook
    // when no such menu object exists.
    if (auto* menu = findChild<QMenu*>(QStringLiteral("favoriteformulasitem_menu"))) {
        connect(menu, &QMenu::aboutToShow, this, [this] { favoriteformulasitemClick(); });
    }
}

void TForm1::optionsitemClick() {
    // The dialog is created once, with this form as parent, and kept in optionsform_. Later calls
    // reuse it.
    if (!optionsform_) {
        optionsform_ = new TOptionsform(this);
        // Help is given a handler that does nothing.
        optionsform_->OnHelp = [] {};
    }
    TOptionsform& dialog = *optionsform_;
    TOptionsValues v;
    // The dialog is refilled from the current state on each call, replacing whatever it held from
    // last time.
    v.UserDefFontName = Settings.UserDefFontName;
    v.SheetFontSizeText = QString::number(Settings.UserSheetFontSize);
    v.UserSetDefaultRowHeight = Settings.UserSetDefaultRowHeight;
    v.QuickHighlightColor = Settings.QuickHighlightColor;
    v.ShowBands = Settings.ShowBands;
    v.BandColor = Settings.BandColor;
    v.Gridlines = Settings.Gridlines;
    v.SparkLinesColor = Settings.SparkLinesColor;
    v.SkinName = CurrentSkin();
    v.CreateBackups = Settings.CreateBackups;
    v.AutoSave = autosave;
    v.AutoSaveMinutes = autosavemins;
    v.LoadImageSizeable = Settings.LoadImageSizeable;
    v.ImageFileLinks = Settings.ImageFileLinks;
    v.MaxImportedImageDisplaySize = Settings.MaxImportedImageDisplaySize;
    v.MicroAdjustText = formatGeneral(Settings.MicroAdjust);
    v.AutoRecalc = Settings.AutoRecalc;
    v.ReopenFile = Settings.ReopenFile;
    v.SmartClipboard = Settings.SmartClipboard;
    v.SafeMode = safemode;
    v.ShowEllipses = Settings.ShowEllipses;
    v.AutoAdvanceTopToBottom = Settings.AutoAdvanceTopToBottom;
    v.UseDateEdit = Settings.UseDateEdit;
    dialog.SetValues(v);
    // The skin showing is noted before the dialog runs so that Cancel can restore it.
    const QString skinBefore = CurrentSkin();
    if (ExecModalDialog(dialog, QStringLiteral("Options")).result != ModalResult::Ok) {
        // Only the skin takes effect while the dialog shows; Cancel puts it back.
        if (CurrentSkin().compare(skinBefore, Qt::CaseInsensitive) != 0) ApplySkin(skinBefore);
        return;
    }
    // On OK every value from the dialog is applied in one step.
    applyOptions(dialog.Values());
}

void TForm1::applyOptions(const TOptionsValues& v) {
    Settings.UserDefFontName = v.UserDefFontName;
    Settings.QuickHighlightColor = v.QuickHighlightColor;
    // An empty or unreadable size keeps the size there was.
    bool sizeOk = false;
    // For example, " 12 " trims to 12 and is accepted. "0", "401" and "abc" leave both stored
    // sizes as they were.
    const int size = v.SheetFontSizeText.trimmed().toInt(&sizeOk);
    if (sizeOk && size > 0 && size <= 400) {
        Settings.UserSheetFontSize = size;
        Settings.SheetFontSize = size;
    }
    GridView* view = CurrentView();
    // Only a changed height asks the question. The new default is stored whatever the answer, and
    // the grid changes only on Yes with a view present.
    if (v.UserSetDefaultRowHeight != Settings.UserSetDefaultRowHeight) {
        Settings.UserSetDefaultRowHeight = v.UserSetDefaultRowHeight;
        if (AskYesNo(QStringLiteral("The default row height has been changed.  Do you want to change all row heights "
                                    "in the current Grid to the new default row height?"),
                     QStringLiteral("Please be aware that if you proceed then any custom row heights for particular "
                                    "rows will be lost.")) &&
            view) {
            TAdvSpreadGrid& grid = view->grid();
            std::vector<int> custom;
            // The rows are copied out first because resetting them removes them from the
            // custom-height map being walked.
            for (const auto& [row, height] : grid.CustomRowHeights()) custom.push_back(row);
            // Set to the new default, the custom heights disappear with it.
            for (int row : custom) grid.SetRowHeights(row, v.UserSetDefaultRowHeight);
            // The view's default is updated after the custom rows have been reset.
            view->SetDefaultRowHeight(v.UserSetDefaultRowHeight);
        }
    }
    // View fonts change only for sizes 6 to 400, while sizes 1 to 5 are still stored above. The
    // fixed font is one point smaller: 12 gives fixed 11 and cells 12.
    if (view && sizeOk && size > 5 && size <= 400) {
        QFont fixedFont = view->FixedFont;
        fixedFont.setPointSize(size - 1);
        view->FixedFont = fixedFont;
        QFont cellFont = view->font();
        cellFont.setPointSize(size);
        view->setFont(cellFont);
    }
    Settings.ShowBands = v.ShowBands;
    // BandColor is updated only while bands are shown. With bands off, the old colour stays.
    if (v.ShowBands) Settings.BandColor = v.BandColor;
    Settings.SparkLinesColor = v.SparkLinesColor;
    Settings.CreateBackups = v.CreateBackups;
    Settings.AutoRecalc = v.AutoRecalc;
    Settings.SmartClipboard = v.SmartClipboard;
    // AutoRecalc reaches every sheet's grid, not only the current view.
    for (int i = 0; i < advgridWorkbook1->SheetCount(); ++i) advgridWorkbook1->Grid(i)->AutoRecalc = v.AutoRecalc;
    Settings.ReopenFile = v.ReopenFile;
    double step = 0;
    // The text is parsed with English (US) rules. Text that is not a number keeps the old step.
    if (TextIsNumber(v.MicroAdjustText, LocaleSettings::englishUS(), step)) Settings.MicroAdjust = step;
    autosave = v.AutoSave;
    // The value is clamped to the same 1..1440 as the file value. The timer is then restarted to
    // pick up the new interval and on/off state.
    autosavemins = std::clamp(v.AutoSaveMinutes, 1, 1440);
    RestartAutosaveTimer();
    Settings.Gridlines = v.Gridlines;
    safemode = v.SafeMode;
    Settings.SafeMode = safemode;
    Settings.AutoAdvanceTopToBottom = v.AutoAdvanceTopToBottom;
    Settings.UseDateEdit = v.UseDateEdit;
    Settings.ImageFileLinks = v.ImageFileLinks;
    Settings.LoadImageSizeable = v.LoadImageSizeable;
    Settings.MaxImportedImageDisplaySize = v.MaxImportedImageDisplaySize;
    // The dialog has already applied the skin, so the one showing is stored.
    Settings.SkinName = CurrentSkin();

    // Only view-dependent effects are inside this branch. Without a view, ShowEllipses is still
    // stored in the else branch.
    if (view) {
        view->Navigation.Direction =
            Settings.AutoAdvanceTopToBottom ? AdvanceDirection::TopBottom : AdvanceDirection::LeftRight;
        // This chained assignment stores ShowEllipses and copies it into EnhTextSize.
        view->EnhTextSize = Settings.ShowEllipses = v.ShowEllipses;
        if (Settings.Gridlines) {
            // Both the vertical and horizontal line flags switch together.
            view->Options |= unsigned(goVertLine | goHorzLine);
        } else {
            view->Options &= ~unsigned(goVertLine | goHorzLine);
        }
        QFont activeFont = view->ActiveCellFont;
        // The active-cell size is SheetFontSize divided by ScaleAmt, rounded, and at least 1. For
        // example, 12 with a ScaleAmt of 1.5 gives 8.
        activeFont.setPointSize(std::max(1, qRound(Settings.SheetFontSize / ScaleAmt)));
        view->ActiveCellFont = activeFont;
        // Invalidate redraws the view with the new options.
        view->Invalidate();
    } else {
        Settings.ShowEllipses = v.ShowEllipses;
    }
}

// ---- recent files ---------------------------------------------------------------------------------

void TForm1::RebuildRecentFilesMenu() {
    auto* menu = findChild<QMenu*>(QStringLiteral("recentfilesitem_menu"));
    // Without the submenu there is nothing to build.
    if (!menu) return;
    // The menu is cleared and refilled in list order on each call, so it matches RecentFiles1
    // after every change.
    menu->clear();
    for (const QString& name : RecentFiles1->Entries()) {
        // The caption is the path itself: "&" would otherwise be taken as an access key.
        QAction* item = menu->addAction(QString(name).replace(u'&', QStringLiteral("&&")));
        // The action's data keeps the unescaped path, and the lambda captures its own copy of the
        // name.
        item->setData(name);
        connect(item, &QAction::triggered, this, [this, name] {
            // Ctrl is tested when the item fires, not when the menu was built.
            RecentFileChosen(name, QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
        });
    }
    // The submenu item is greyed out when the list is empty.
    Action(QStringLiteral("recentfilesitem"))->setEnabled(!RecentFiles1->Entries().isEmpty());
}

void TForm1::RecentFileChosen(const QString& fileName, bool ctrlHeld) {
    // While PromptToRemoveFNFEntries is set, a Ctrl-click or a missing file asks about removal
    // instead of opening. The function then returns without opening, whatever the answer.
    if (RecentFiles1->PromptToRemoveFNFEntries && (ctrlHeld || !QFileInfo::exists(fileName))) {
        // A Ctrl-click drops the "not found" prefix, since the file may well exist.
        const QString title = (ctrlHeld ? QString() : QStringLiteral("The file is not found.  ")) +
                              QStringLiteral("Do you want to remove this entry from the recent files list?");
        if (AskYesNo(title, fileName)) {
            // A failed deletefile is reported, and the menu is rebuilt whether it succeeded or
            // not.
            if (!RecentFiles1->deletefile(fileName)) ShowMessageBox(QStringLiteral("Failed to remove entry"));
            RebuildRecentFilesMenu();
        }
        return;
    }
    // The chosen file goes through addfile and the menu is rebuilt before the document opens.
    RecentFiles1->addfile(fileName);
    RebuildRecentFilesMenu();
    OpenRecentFile(fileName);
}

}  // namespace tabulon
