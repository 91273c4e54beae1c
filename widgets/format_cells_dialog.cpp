/*
 * Builds the Format Cells dialog as four tab pages (number, alignment, font, cell background)
 * above an OK/Cancel/Help row, and moves a TFormatCellsValues into and out of its controls.
 * SetValues fills every control from one struct and Values reads them back, so the two must stay
 * in step field by field. Each colour box carries its ColorValue as item data, and each alignment
 * button carries its TAlignment value as its button-group id, so reading back needs no mapping
 * table. An event filter on the size box's line edit drops typed printable characters other than
 * digits. In the conditional mode the number page is hidden and disabled, and the dialog opens on
 * the alignment page.
 */
#include "widgets/format_cells_dialog.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/color_palette.h"
#include "widgets/dialog_buttons.h"
#include "widgets/spin_edit.h"

namespace tabulon {

namespace {

// Rows of the style list. Values casts the current row straight to TFontStyleItem, so these
// entries must stay in the enum's order, with the empty entry at row 0 standing for Unchanged.
const char* const kStyleItems[] = {"", "Regular", "Italic", "Bold", "Bold Italic", "Underline", "Strike Out"};
// Preset point sizes for the size box; other digit strings can still be typed, because the box is
// editable.
const int kSizeItems[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// A checkable tool button whose caption is also its tooltip. It is not exclusive by itself; the
// button group built in the constructor makes the three alignment buttons exclusive.
QToolButton* alignButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setToolTip(caption);
    button->setCheckable(true);
    return button;
}

// Gives the box the object name passed in, as every control of the form carries one.
QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

}  // namespace

// Every widget is parented to its page or to the dialog, and each page is handed to the tab widget
// by addTab, so Qt's parent ownership deletes them all with the dialog.
Tformatcellsform::Tformatcellsform(QWidget* parent, bool conditionalMode)
    : QDialog(parent), conditionalMode_(conditionalMode) {
    setObjectName(QStringLiteral("formatcellsform"));
    setWindowTitle(QStringLiteral("Format Cells"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    pagecontrol = new QTabWidget(this);
    pagecontrol->setObjectName(QStringLiteral("pagecontrol"));
    layout->addWidget(pagecontrol);

    // Number (global).
    auto* numberPage = new QWidget;
    auto* numbers = new QVBoxLayout(numberPage);
    auto* precisionRow = new QHBoxLayout;
    precisionRow->addWidget(new QLabel(QStringLiteral("Precision : "), numberPage));
    precisionse = new TSpinEdit(numberPage);
    precisionse->setObjectName(QStringLiteral("precisionse"));
    // Allows 0 to 10 decimal places. The label beside the spin box shows the singular or plural
    // word for the current value.
    precisionse->setRange(0, 10);
    precisionRow->addWidget(precisionse);
    decimalplaceslabel = new QLabel(numberPage);
    decimalplaceslabel->setObjectName(QStringLiteral("decimalplaceslabel"));
    precisionRow->addWidget(decimalplaceslabel);
    precisionRow->addStretch(1);
    numbers->addLayout(precisionRow);
    negativeredcb = checkBox(numberPage, "negativeredcb", QStringLiteral("Color negative numbers red"));
    converttointcb = checkBox(numberPage, "converttointcb", QStringLiteral("Display .00 numbers as integer"));
    convertcalculatedcb = checkBox(numberPage, "convertcalculatedcb", QStringLiteral("Including calculated values"));
    thousandscb = checkBox(numberPage, "thousandscb",
                           QStringLiteral("Show thousands separators (when not displaying as currency)"));
    currencycb = checkBox(numberPage, "currencycb",
                          QStringLiteral("Display numbers as currency when precision is 2 decimal places"));
    for (QCheckBox* box : {negativeredcb, converttointcb, convertcalculatedcb, thousandscb, currencycb}) numbers->addWidget(box);
    numbers->addWidget(new QLabel(QStringLiteral("These number settings are global (not just selected cells)"), numberPage));
    numbers->addStretch(1);
    pagecontrol->addTab(numberPage, QStringLiteral("Number (global)"));
    // Keeps the "decimal place(s)" label in step whenever the precision is typed or stepped.
    connect(precisionse, &QSpinBox::valueChanged, this, [this] { updateDecimalPlacesLabel(); });
    // The "calculated values" option belongs to the integer option, so it is enabled only while
    // converttointcb is checked.
    connect(converttointcb, &QCheckBox::toggled, convertcalculatedcb, &QWidget::setEnabled);

    // Alignment.
    auto* alignPage = new QWidget;
    auto* aligns = new QVBoxLayout(alignPage);
    auto* buttons = new QHBoxLayout;
    alignleftbtn = alignButton(alignPage, "alignleftbtn", QStringLiteral("Align left"));
    aligncenterbtn = alignButton(alignPage, "aligncenterbtn", QStringLiteral("Align center"));
    alignrightbtn = alignButton(alignPage, "alignrightbtn", QStringLiteral("Align right"));
    // Each id is a TAlignment value, so checkedId() in Values gives the alignment directly, or -1
    // when no button is down.
    alignGroup_ = new QButtonGroup(this);
    alignGroup_->addButton(alignleftbtn, int(TAlignment::taLeftJustify));
    alignGroup_->addButton(aligncenterbtn, int(TAlignment::taCenter));
    alignGroup_->addButton(alignrightbtn, int(TAlignment::taRightJustify));
    for (QToolButton* button : {alignleftbtn, aligncenterbtn, alignrightbtn}) buttons->addWidget(button);
    buttons->addStretch(1);
    aligns->addLayout(buttons);
    aligns->addWidget(new QLabel(QStringLiteral("Alignment applies only to text entries, not numbers, dates. or times"), alignPage));
    aligns->addWidget(new QLabel(QStringLiteral("These settings apply to selected cells"), alignPage));
    aligns->addStretch(1);
    pagecontrol->addTab(alignPage, QStringLiteral("Alignment"));

    // Font.
    auto* fontPage = new QWidget;
    auto* fonts = new QGridLayout(fontPage);
    fontlb = new QListWidget(fontPage);
    fontlb->setObjectName(QStringLiteral("fontlb"));
    // The installed font families, sorted without regard to letter case. SetValues looks a font up
    // in these entries by a case-insensitive match on the whole name.
    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    fontlb->addItems(families);
    stylelb = new QListWidget(fontPage);
    stylelb->setObjectName(QStringLiteral("stylelb"));
    for (const char* item : kStyleItems) stylelb->addItem(QString::fromLatin1(item));
    sizecb = new QComboBox(fontPage);
    sizecb->setObjectName(QStringLiteral("sizecb"));
    // Editable so that any size can be typed. NoInsert keeps a typed size from being added as a
    // new list item.
    sizecb->setEditable(true);
    sizecb->setInsertPolicy(QComboBox::NoInsert);
    for (int size : kSizeItems) sizecb->addItem(QString::number(size));
    // The dialog's eventFilter screens every key typed into the size box's line edit.
    sizecb->lineEdit()->installEventFilter(this);
    fontcolorcb = new QComboBox(fontPage);
    fontcolorcb->setObjectName(QStringLiteral("fontcolorcb"));
    FillColorBox(fontcolorcb);
    fonts->addWidget(new QLabel(QStringLiteral("Font"), fontPage), 0, 0);
    fonts->addWidget(new QLabel(QStringLiteral("Style"), fontPage), 0, 1);
    fonts->addWidget(new QLabel(QStringLiteral("Size"), fontPage), 0, 2);
    // The font and style lists span grid rows 1 to 3, beside the size box, the colour label and
    // the colour box in column 2.
    fonts->addWidget(fontlb, 1, 0, 3, 1);
    fonts->addWidget(stylelb, 1, 1, 3, 1);
    fonts->addWidget(sizecb, 1, 2);
    fonts->addWidget(new QLabel(QStringLiteral("Color"), fontPage), 2, 2);
    fonts->addWidget(fontcolorcb, 3, 2, Qt::AlignTop);
    pagecontrol->addTab(fontPage, QStringLiteral("Font"));

    // Cell Background.
    auto* backgroundPage = new QWidget;
    auto* backgrounds = new QVBoxLayout(backgroundPage);
    backgroundcb = new QComboBox(backgroundPage);
    backgroundcb->setObjectName(QStringLiteral("backgroundcb"));
    FillColorBox(backgroundcb);
    backgrounds->addWidget(backgroundcb);
    backgrounds->addStretch(1);
    pagecontrol->addTab(backgroundPage, QStringLiteral("Cell Background"));

    // Help runs OnHelp only when a handler has been set; otherwise the button does nothing.
    AddOkCancelHelpRow(*this, *layout, [this] {
        if (OnHelp) OnHelp();
    });

    // Tab 0 is the number page. It is both hidden and disabled so that it can neither be seen nor
    // chosen, and page 1 (Alignment) becomes current.
    if (conditionalMode_) {
        pagecontrol->setTabVisible(0, false);
        pagecontrol->setTabEnabled(0, false);
        pagecontrol->setCurrentIndex(1);
    } else {
        pagecontrol->setCurrentIndex(0);
    }
    // Sets the label for the spin box's starting value, which no valueChanged signal has reported
    // yet.
    updateDecimalPlacesLabel();
}

// Clears the box first so it can be filled again. The item order is fixed: index 0 is "(No
// selection)", index 1 is "(None/default)", then the named colours. Every item stores its colour
// as uint data, which SelectColor and Values rely on.
void Tformatcellsform::FillColorBox(QComboBox* box) {
    box->clear();
    box->addItem(QStringLiteral("(No selection)"), QVariant::fromValue(uint(kNoColorSelection)));
    box->addItem(QStringLiteral("(None/default)"), QVariant::fromValue(uint(kNoneDefaultColor)));
    for (const NamedColor& color : NamedColors()) {
        box->addItem(QString::fromLatin1(color.name), QVariant::fromValue(uint(color.value)));
    }
}

void Tformatcellsform::SelectColor(QComboBox* box, ColorValue color) {
    // Looks the colour up by the uint data that FillColorBox stored. findData returns -1 when no
    // item holds it, and max turns that into index 0, "(No selection)".
    const int index = box->findData(QVariant::fromValue(uint(color)));
    box->setCurrentIndex(std::max(index, 0));
}

void Tformatcellsform::updateDecimalPlacesLabel() {
    decimalplaceslabel->setText(precisionse->value() == 1 ? QStringLiteral("decimal place")
                                                          : QStringLiteral("decimal places"));
}

void Tformatcellsform::SetValues(const TFormatCellsValues& v) {
    precisionse->setValue(v.precision);
    negativeredcb->setChecked(v.negativeValuesRed);
    converttointcb->setChecked(v.convertToInt);
    convertcalculatedcb->setChecked(v.convertCalculatedToInt);
    // The enabled state is set here directly as well. setChecked emits toggled only when the
    // checked state changes, so the connection alone could leave a stale state.
    convertcalculatedcb->setEnabled(v.convertToInt);
    thousandscb->setChecked(v.thousandsSeparators);
    currencycb->setChecked(v.displayAsCurrency);
    updateDecimalPlacesLabel();

    // At most one button down; none when the cells differ.
    alignGroup_->setExclusive(false);
    for (QAbstractButton* button : alignGroup_->buttons()) button->setChecked(false);
    if (QAbstractButton* button = alignGroup_->button(v.alignment)) button->setChecked(true);
    alignGroup_->setExclusive(true);

    // No current row and no selection together mean "no font". Values reports an empty name unless
    // the current item is also selected.
    fontlb->setCurrentRow(-1);
    fontlb->clearSelection();
    if (!v.fontName.isEmpty()) {
        // MatchFixedString compares the whole text without regard to case. A name that is not
        // installed leaves nothing selected, so Values then reports an empty font name.
        const QList<QListWidgetItem*> found = fontlb->findItems(v.fontName, Qt::MatchFixedString);
        if (!found.isEmpty()) fontlb->setCurrentItem(found.first());
    }
    // The enum value is the list row; see kStyleItems.
    stylelb->setCurrentRow(int(v.style));
    // Index -1 comes first so that no preset item stays current. The edit text then shows exactly
    // the given size text, which may be empty or not among the presets.
    sizecb->setCurrentIndex(-1);
    sizecb->setEditText(v.sizeText);
    SelectColor(fontcolorcb, v.fontColor);
    SelectColor(backgroundcb, v.background);
}

TFormatCellsValues Tformatcellsform::Values() const {
    TFormatCellsValues v;
    v.precision = precisionse->value();
    v.negativeValuesRed = negativeredcb->isChecked();
    v.convertToInt = converttointcb->isChecked();
    v.convertCalculatedToInt = convertcalculatedcb->isChecked();
    v.thousandsSeparators = thousandscb->isChecked();
    v.displayAsCurrency = currencycb->isChecked();
    v.alignment = alignGroup_->checkedId();
    const QListWidgetItem* font = fontlb->currentItem();
    // Both checks are needed: clearSelection in SetValues can leave an item that is current but
    // not selected, and that still means no font.
    v.fontName = font && font->isSelected() ? font->text() : QString();
    // currentRow is -1 when no row is chosen. The clamp turns that into Unchanged (row 0) and
    // keeps the cast inside the enum's range.
    v.style = TFontStyleItem(std::clamp(stylelb->currentRow(), 0, int(TFontStyleItem::StrikeOut)));
    // Returned as the raw text of the box, not as a number; it may be empty.
    v.sizeText = sizecb->currentText();
    // Converts the stored data back with toUInt. With no current item the QVariant is invalid and
    // gives 0.
    v.fontColor = ColorValue(fontcolorcb->currentData().toUInt());
    v.background = ColorValue(backgroundcb->currentData().toUInt());
    return v;
}

bool Tformatcellsform::eventFilter(QObject* watched, QEvent* event) {
    // The size box takes digits, Tab and Backspace from the keyboard; other typed characters are
    // dropped. Shortcuts (paste) still reach it, so a pasted text is checked when it is applied.
    if (watched == sizecb->lineEdit() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Any Ctrl, Alt or Meta chord is let through untouched, whatever character it carries.
        const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (!shortcut && !text.isEmpty()) {
            // Control characters (Tab, Backspace, Enter, Esc) keep their work; of the printable
            // characters only digits go in.
            const QChar c = text.at(0);
            // DEL is treated like the control characters, so it keeps its editing work. Only the
            // first character of the key's text is tested.
            const bool printable = c.isPrint() && c != u'\x7f';
            // Returning true swallows the key. Every other key goes on to the line edit through
            // the base class's filter.
            if (printable && !(c >= u'0' && c <= u'9')) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace tabulon
