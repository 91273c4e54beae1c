#pragma once

#include <functional>

#include <QDialog>
#include <QString>

#include "platform/cell_properties.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QPushButton;
class QTabWidget;

namespace tabulon {

class TSpinEdit;

// What the Options dialog shows and what the user chose, under the names of their settings.
struct TOptionsValues {
    QString UserDefFontName;
    QString SheetFontSizeText;
    int UserSetDefaultRowHeight = 24;
    ColorValue QuickHighlightColor = 0x00FFFF;
    bool ShowBands = false;
    ColorValue BandColor = 0xCCFFFF;
    bool Gridlines = true;
    ColorValue SparkLinesColor = 0xFF0000;
    QString SkinName;
    bool CreateBackups = true;
    bool AutoSave = false;
    int AutoSaveMinutes = 10;
    bool LoadImageSizeable = true;
    bool ImageFileLinks = false;
    int MaxImportedImageDisplaySize = 500;
    QString MicroAdjustText;
    bool AutoRecalc = true;
    bool ReopenFile = true;
    bool SmartClipboard = true;
    bool SafeMode = false;
    bool ShowEllipses = true;
    bool AutoAdvanceTopToBottom = false;
    bool UseDateEdit = true;
};

// The program's skins are the widget styles of the platform; the empty name is the style the
// program started with. Applying one changes every window at once.
QStringList AvailableSkins();
QString CurrentSkin();
void ApplySkin(const QString& name);

// The "Options" dialog: four pages of program settings. GUI only: the window fills it and applies
// what it returns. A skin chosen is applied at once; the window puts the old one back on Cancel.
class TOptionsform : public QDialog {
    Q_OBJECT
public:
    explicit TOptionsform(QWidget* parent = nullptr);

    // Fills the controls and opens on the first page.
    void SetValues(const TOptionsValues& values);
    TOptionsValues Values() const;

    std::function<void()> OnHelp;

    QTabWidget* pagecontrol = nullptr;
    QFontComboBox* fontnamecb = nullptr;
    QComboBox* fontsizecb = nullptr;
    TSpinEdit* rowheightse = nullptr;
    QComboBox* highlightcolorcb = nullptr;
    QCheckBox* showbandscb = nullptr;
    QComboBox* bandcolorcb = nullptr;
    QCheckBox* gridlinescb = nullptr;
    QComboBox* sparklinescolorcb = nullptr;
    QComboBox* skincb = nullptr;
    QPushButton* defaultsbtn = nullptr;
    QCheckBox* backupscb = nullptr;
    QCheckBox* autosavecb = nullptr;
    TSpinEdit* autosavese = nullptr;
    QCheckBox* imagesizeablecb = nullptr;
    QCheckBox* imagelinkcb = nullptr;
    TSpinEdit* imagesizese = nullptr;
    QComboBox* microadjustcb = nullptr;
    QCheckBox* autorecalccb = nullptr;
    QCheckBox* reopencb = nullptr;
    QCheckBox* smartclipboardcb = nullptr;
    QCheckBox* safemodecb = nullptr;
    QCheckBox* ellipsescb = nullptr;
    QCheckBox* topbottomcb = nullptr;
    QCheckBox* dateeditcb = nullptr;

private:
    void setFontName(const QString& name);
    bool filling_ = false;
};

}  // namespace tabulon
