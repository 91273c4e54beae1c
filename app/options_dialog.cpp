/*
 * Builds the four-page Options dialog and moves a TOptionsValues record into and out of its
 * controls. The window calls SetValues to fill the controls and reads Values back; the constructor
 * only builds widgets and wires the live reactions. Colour boxes keep each colour as a uint in
 * item data, so selectColor and selectedColor match by that data and never by caption. The skin
 * functions share one static name, the style seen on the first CurrentSkin call, which the empty
 * skin name stands for. The filling_ flag stops SetValues from applying a skin while it presets
 * the skin box.
 */
#include "app/options_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/color_palette.h"
#include "widgets/dialog_buttons.h"
#include "widgets/spin_edit.h"

namespace tabulon {

namespace {

// Only the offered sizes; the box is editable, so other digit strings can also be typed in.
const char* const kFontSizes[] = {"6",  "7",  "8",  "9",  "10", "11", "12", "14", "16",
                                  "18", "20", "22", "24", "26", "28", "36", "48", "72"};
// SetValues matches these texts exactly, so a stored step is selected only when it is spelled as
// listed here.
const char* const kMicroAdjustSteps[] = {"0.01", "0.1", "1", "10", "100", "1000", "10000"};

// The standard colours of a colour box, 0x00BBGGRR.
const NamedColor kStandardColors[] = {
    {"Black", 0x000000}, {"Maroon", 0x000080}, {"Green", 0x008000},  {"Olive", 0x008080},
    {"Navy", 0x800000},  {"Purple", 0x800080}, {"Teal", 0x808000},   {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},   {"Lime", 0x00FF00},   {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},  {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
};

// Red comes from the low byte, green from the next and blue from the third, following the
// 0x00BBGGRR layout; for example 0x0000FF fills the 16x12 pixmap pure red.
QIcon swatch(ColorValue color) {
    QPixmap pixmap(16, 12);
    pixmap.fill(QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)));
    return QIcon(pixmap);
}

// Each colour's value goes into its item's data as a uint, which is what selectColor searches and
// selectedColor reads back; captions play no part in matching.
QComboBox* colorBox(QWidget* parent, const char* name, std::span<const NamedColor> colors) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (const NamedColor& color : colors) {
        box->addItem(swatch(color.value), QString::fromLatin1(color.name), QVariant::fromValue(uint(color.value)));
    }
    return box;
}

// A colour the box does not list is kept as an item of its own, so that OK does not change it.
void selectColor(QComboBox* box, ColorValue color) {
    // The search is by data value, so an earlier Custom item holding the same colour is found and
    // reused rather than added again.
    int index = box->findData(QVariant::fromValue(uint(color)));
    if (index < 0) {
        // Index 0 puts the custom entry at the top, ahead of the listed colours.
        box->insertItem(0, swatch(color), QStringLiteral("Custom"), QVariant::fromValue(uint(color)));
        index = 0;
    }
    box->setCurrentIndex(index);
}

ColorValue selectedColor(const QComboBox* box) {
    // Nothing chosen counts as the default colour.
    return box->currentIndex() < 0 ? clDefault : ColorValue(box->currentData().toUInt());
}

// Unlike spinEdit, this helper adds the new box to the given layout itself.
QCheckBox* checkBox(QWidget* parent, QVBoxLayout* layout, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    layout->addWidget(box);
    return box;
}

// The caller places the spin edit, since each one sits in a row beside its labels.
TSpinEdit* spinEdit(QWidget* parent, const char* name, int minimum, int maximum) {
    auto* spin = new TSpinEdit(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(minimum, maximum);
    return spin;
}

// Holds the style name seen on the first CurrentSkin call; it is empty until then and is not
// changed afterwards.
QString& startSkin() {
    static QString name;
    return name;
}

}  // namespace

QStringList AvailableSkins() { return QStyleFactory::keys(); }

// Returns an empty string while the running style is the start style (compared without letter
// case), else the running style's name; e.g. started with style A, after ApplySkin("B") it returns
// "B", and after ApplySkin("") it returns "" again.
QString CurrentSkin() {
    // The first call records the start style, before any skin can have replaced it.
    if (startSkin().isEmpty()) startSkin() = QApplication::style()->name();
    const QString current = QApplication::style()->name();
    return current.compare(startSkin(), Qt::CaseInsensitive) == 0 ? QString() : current;
}

void ApplySkin(const QString& name) {
    CurrentSkin();  // notes the style the program started with
    // An empty name asks for the start style back.
    const QString wanted = name.isEmpty() ? startSkin() : name;
    // Nothing happens when the wanted style is already running or, in the next line, when the
    // platform does not offer it, so an unknown saved name leaves the style as it is.
    if (QApplication::style()->name().compare(wanted, Qt::CaseInsensitive) == 0) return;
    if (!AvailableSkins().contains(wanted, Qt::CaseInsensitive)) return;
    QApplication::setStyle(wanted);
}

// The pages are added in the order Appearance, Backups, Images, Miscellaneous; SetValues later
// opens page 0, Appearance.
TOptionsform::TOptionsform(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Optionsform"));
    setWindowTitle(QStringLiteral("Options"));
    auto* layout = new QVBoxLayout(this);
    pagecontrol = new QTabWidget(this);
    pagecontrol->setObjectName(QStringLiteral("pagecontrol"));
    layout->addWidget(pagecontrol);

    // Appearance
    auto* appearance = new QWidget(pagecontrol);
    auto* appearanceLayout = new QVBoxLayout(appearance);
    auto* fonts = new QFormLayout;
    appearanceLayout->addLayout(fonts);
    fontnamecb = new QFontComboBox(appearance);
    fontnamecb->setObjectName(QStringLiteral("fontnamecb"));
    fonts->addRow(QStringLiteral("Default font name:"), fontnamecb);
    fontsizecb = new QComboBox(appearance);
    fontsizecb->setObjectName(QStringLiteral("fontsizecb"));
    // Editable so a size outside kFontSizes can be entered; the validator below accepts digits
    // only, and also the empty string.
    fontsizecb->setEditable(true);
    for (const char* size : kFontSizes) fontsizecb->addItem(QString::fromLatin1(size));
    // Digits only (Tab and Backspace keep working as keys of the form and the editor).
    fontsizecb->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), fontsizecb));
    fonts->addRow(QStringLiteral("Size:"), fontsizecb);
    // The default row height is kept within 18..40.
    rowheightse = spinEdit(appearance, "rowheightse", 18, 40);
    fonts->addRow(QStringLiteral("Default row height:"), rowheightse);
    // The highlight and band boxes list NamedColors(), while the sparklines box further down lists
    // only the sixteen standard colours.
    highlightcolorcb = colorBox(appearance, "highlightcolorcb", NamedColors());
    fonts->addRow(QStringLiteral("Color for Quick Cell Highlight:"), highlightcolorcb);
    auto* bands = new QHBoxLayout;
    showbandscb = new QCheckBox(QStringLiteral("Show bands"), appearance);
    showbandscb->setObjectName(QStringLiteral("showbandscb"));
    bands->addWidget(showbandscb);
    bands->addWidget(new QLabel(QStringLiteral("Color:"), appearance));
    bandcolorcb = colorBox(appearance, "bandcolorcb", NamedColors());
    bands->addWidget(bandcolorcb, 1);
    appearanceLayout->addLayout(bands);
    gridlinescb = checkBox(appearance, appearanceLayout, "gridlinescb", QStringLiteral("Show grid lines"));
    auto* more = new QFormLayout;
    appearanceLayout->addLayout(more);
    sparklinescolorcb = colorBox(appearance, "sparklinescolorcb", kStandardColors);
    more->addRow(QStringLiteral("Sparklines color:"), sparklinescolorcb);
    skincb = new QComboBox(appearance);
    skincb->setObjectName(QStringLiteral("skincb"));
    // Item 0 carries an empty name, which ApplySkin takes as the start style; SetValues falls back
    // to this item for a saved skin the list lacks.
    skincb->addItem(QStringLiteral("(none)"), QString());
    // Each item's data is the exact factory key, so Values returns that key whatever case a saved
    // name had.
    for (const QString& skin : AvailableSkins()) skincb->addItem(skin, skin);
    more->addRow(QStringLiteral("Skin:"), skincb);
    defaultsbtn = new QPushButton(QStringLiteral("&Defaults"), appearance);
    defaultsbtn->setObjectName(QStringLiteral("defaultsbtn"));
    defaultsbtn->setToolTip(QStringLiteral("Set default font, size, and row height"));
    appearanceLayout->addWidget(defaultsbtn, 0, Qt::AlignLeft);
    appearanceLayout->addStretch(1);
    pagecontrol->addTab(appearance, QStringLiteral("Appearance"));

    // Backups
    auto* backups = new QWidget(pagecontrol);
    auto* backupsLayout = new QVBoxLayout(backups);
    backupscb = checkBox(backups, backupsLayout, "backupscb",
                         QStringLiteral("Automatically create backup file of older file when saving"));
    auto* autosaveRow = new QHBoxLayout;
    autosavecb = new QCheckBox(QStringLiteral("Autosave (saves to a copy - not the original file) every"), backups);
    autosavecb->setObjectName(QStringLiteral("autosavecb"));
    autosaveRow->addWidget(autosavecb);
    // The autosave interval is kept within 4..30 minutes.
    autosavese = spinEdit(backups, "autosavese", 4, 30);
    autosaveRow->addWidget(autosavese);
    autosaveRow->addWidget(new QLabel(QStringLiteral("mins"), backups));
    autosaveRow->addStretch(1);
    backupsLayout->addLayout(autosaveRow);
    backupsLayout->addStretch(1);
    pagecontrol->addTab(backups, QStringLiteral("Backups"));

    // Images
    auto* images = new QWidget(pagecontrol);
    auto* imagesLayout = new QVBoxLayout(images);
    imagesizeablecb = checkBox(images, imagesLayout, "imagesizeablecb",
                               QStringLiteral("Upon loading a spreadsheet, allow images to be resized"));
    imagelinkcb = checkBox(images, imagesLayout, "imagelinkcb",
                           QStringLiteral("Link to image file on disk, rather than include in spreadsheet"));
    // Hidden, yet SetValues and Values still carry its state, so the stored setting passes through
    // the dialog unchanged.
    imagelinkcb->hide();
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Limit imported image size to: "), images));
    // The imported image size limit is kept within 50..4000 pixels.
    imagesizese = spinEdit(images, "imagesizese", 50, 4000);
    sizeRow->addWidget(imagesizese);
    sizeRow->addWidget(new QLabel(QStringLiteral("pixels"), images));
    sizeRow->addStretch(1);
    imagesLayout->addLayout(sizeRow);
    imagesLayout->addStretch(1);
    pagecontrol->addTab(images, QStringLiteral("Images"));

    // Miscellaneous
    auto* misc = new QWidget(pagecontrol);
    auto* miscLayout = new QVBoxLayout(misc);
    auto* microRow = new QHBoxLayout;
    microRow->addWidget(new QLabel(QStringLiteral("Amount for micro-adjust (Shift-mouse wheel):"), misc));
    microadjustcb = new QComboBox(misc);
    microadjustcb->setObjectName(QStringLiteral("microadjustcb"));
    for (const char* step : kMicroAdjustSteps) microadjustcb->addItem(QString::fromLatin1(step));
    microRow->addWidget(microadjustcb);
    microRow->addStretch(1);
    miscLayout->addLayout(microRow);
    autorecalccb = checkBox(misc, miscLayout, "autorecalccb", QStringLiteral("Auto-recalculate formulas"));
    reopencb = checkBox(misc, miscLayout, "reopencb", QStringLiteral("Re-open last opened file when program starts"));
    smartclipboardcb = checkBox(misc, miscLayout, "smartclipboardcb",
                                QStringLiteral("Autofill (aids when pasting or extending formulas)"));
    safemodecb = checkBox(misc, miscLayout, "safemodecb",
                          QStringLiteral("Run in safe mode (can help with loading files from other sources)"));
    ellipsescb = checkBox(misc, miscLayout, "ellipsescb",
                          QStringLiteral("Show ellipses to indicate when text is wider than column width"));
    topbottomcb = checkBox(misc, miscLayout, "topbottomcb",
                           QStringLiteral("Auto-Advance top to bottom (default is left to right)"));
    dateeditcb = checkBox(misc, miscLayout, "dateeditcb",
                          QStringLiteral("Use a date editor with a calendar for editing dates"));
    miscLayout->addStretch(1);
    pagecontrol->addTab(misc, QStringLiteral("Miscellaneous"));

    // The Help button only calls OnHelp when the window has set it; otherwise it does nothing.
    QPushButton* help = AddOkCancelHelpRow(*this, *layout, [this] {
        if (OnHelp) OnHelp();
    });
    help->setToolTip(QStringLiteral("Help for options"));
    // This is only the live link: SetValues sets the enabled state itself, because setChecked
    // emits toggled only when the check state actually changes.
    connect(showbandscb, &QCheckBox::toggled, bandcolorcb, &QWidget::setEnabled);
    // Goes through setFontName, so on a system without that font the name still stands in the box.
    connect(defaultsbtn, &QPushButton::clicked, this, [this] {
        setFontName(QStringLiteral("Tahoma"));
        fontsizecb->setCurrentText(QStringLiteral("9"));
        rowheightse->setValue(24);
    });
    // The chosen skin is applied as soon as the choice changes, except while SetValues is
    // presetting the box.
    connect(skincb, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) ApplySkin(skincb->currentData().toString());
    });
    // Called last, after every page is built, so that the fixed size fits the largest page.
    setFixedSize(sizeHint());
}

void TOptionsform::SetValues(const TOptionsValues& v) {
    // Stays set for the whole fill, so the skin box's index change does not apply a skin.
    filling_ = true;
    // The font list is preset only with a font it has.
    setFontName(v.UserDefFontName);
    fontsizecb->setCurrentText(v.SheetFontSizeText);
    rowheightse->setValue(v.UserSetDefaultRowHeight);
    selectColor(highlightcolorcb, v.QuickHighlightColor);
    showbandscb->setChecked(v.ShowBands);
    selectColor(bandcolorcb, v.BandColor);
    bandcolorcb->setEnabled(v.ShowBands);
    gridlinescb->setChecked(v.Gridlines);
    selectColor(sparklinescolorcb, v.SparkLinesColor);
    // findData with MatchFixedString compares the item data without letter case; no match gives
    // -1, which std::max turns into 0, the "(none)" item.
    skincb->setCurrentIndex(std::max(skincb->findData(v.SkinName, Qt::UserRole, Qt::MatchFixedString), 0));
    backupscb->setChecked(v.CreateBackups);
    autosavecb->setChecked(v.AutoSave);
    autosavese->setValue(v.AutoSaveMinutes);
    imagesizeablecb->setChecked(v.LoadImageSizeable);
    imagelinkcb->setChecked(v.ImageFileLinks);
    imagesizese->setValue(v.MaxImportedImageDisplaySize);
    const int step = microadjustcb->findText(v.MicroAdjustText);
    // An unlisted step leaves the box on its current item, which right after construction is the
    // first one.
    if (step >= 0) microadjustcb->setCurrentIndex(step);
    autorecalccb->setChecked(v.AutoRecalc);
    reopencb->setChecked(v.ReopenFile);
    smartclipboardcb->setChecked(v.SmartClipboard);
    safemodecb->setChecked(v.SafeMode);
    ellipsescb->setChecked(v.ShowEllipses);
    topbottomcb->setChecked(v.AutoAdvanceTopToBottom);
    dateeditcb->setChecked(v.UseDateEdit);
    // Opens on Appearance whatever page was shown last time.
    pagecontrol->setCurrentIndex(0);
    filling_ = false;
}

void TOptionsform::setFontName(const QString& name) {
    // A font the system lacks stays the setting's name rather than becoming another font.
    const int index = fontnamecb->findText(name, Qt::MatchFixedString);
    if (index >= 0) {
        fontnamecb->setCurrentIndex(index);
    } else {
        fontnamecb->setEditText(name);
    }
}

TOptionsValues TOptionsform::Values() const {
    TOptionsValues v;
    // Trimmed, so spaces typed around a font name are not stored.
    v.UserDefFontName = fontnamecb->currentText().trimmed();
    // This may be empty, since the validator accepts an empty string.
    v.SheetFontSizeText = fontsizecb->currentText();
    v.UserSetDefaultRowHeight = rowheightse->value();
    v.QuickHighlightColor = selectedColor(highlightcolorcb);
    v.ShowBands = showbandscb->isChecked();
    v.BandColor = selectedColor(bandcolorcb);
    v.Gridlines = gridlinescb->isChecked();
    v.SparkLinesColor = selectedColor(sparklinescolorcb);
    // The item's data, not its caption: empty for "(none)".
    v.SkinName = skincb->currentData().toString();
    v.CreateBackups = backupscb->isChecked();
    v.AutoSave = autosavecb->isChecked();
    v.AutoSaveMinutes = autosavese->value();
    v.LoadImageSizeable = imagesizeablecb->isChecked();
    v.ImageFileLinks = imagelinkcb->isChecked();
    v.MaxImportedImageDisplaySize = imagesizese->value();
    v.MicroAdjustText = microadjustcb->currentText();
    v.AutoRecalc = autorecalccb->isChecked();
    v.ReopenFile = reopencb->isChecked();
    v.SmartClipboard = smartclipboardcb->isChecked();
    v.SafeMode = safemodecb->isChecked();
    v.ShowEllipses = ellipsescb->isChecked();
    v.AutoAdvanceTopToBottom = topbottomcb->isChecked();
    v.UseDateEdit = dateeditcb->isChecked();
    return v;
}

}  // namespace tabulon
