#pragma once

#include <functional>

#include <QDialog>
#include <QString>

#include "platform/cell_properties.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QTabWidget;
class QToolButton;

namespace tabulon {

class TSpinEdit;

// The two colour-box entries before the named colours.
inline constexpr ColorValue kNoColorSelection = 0xFFFFFE;
inline constexpr ColorValue kNoneDefaultColor = 0xFFFFFF;

// The items of the style list; the first one (empty) leaves every cell's style as it is.
enum class TFontStyleItem { Unchanged, Regular, Italic, Bold, BoldItalic, Underline, StrikeOut };

// What the dialog shows and what the user chose. Alignment: -1 when no button is down, else the
// TAlignment value. Font name: empty when no font is selected. Colours: kNoColorSelection for
// "(No selection)".
struct TFormatCellsValues {
    int precision = 2;
    bool negativeValuesRed = true;
    bool convertToInt = true;
    bool convertCalculatedToInt = false;
    bool thousandsSeparators = true;
    bool displayAsCurrency = true;
    int alignment = -1;
    QString fontName;
    TFontStyleItem style = TFontStyleItem::Unchanged;
    QString sizeText;
    ColorValue fontColor = kNoColorSelection;
    ColorValue background = kNoColorSelection;
};

// The Format Cells dialog: global number settings, and alignment, font and background of the
// selected cells. GUI only: the shell fills it from the cells and applies what it returns. In
// the conditional-format mode the number tab is hidden and the dialog opens at "Alignment".
class Tformatcellsform : public QDialog {
    Q_OBJECT
public:
    explicit Tformatcellsform(QWidget* parent = nullptr, bool conditionalMode = false);

    void SetValues(const TFormatCellsValues& values);
    TFormatCellsValues Values() const;

    // The help button's command (the help window at "Cell Format Settings").
    std::function<void()> OnHelp;

    // The controls, by the names the form gives them.
    QTabWidget* pagecontrol = nullptr;
    TSpinEdit* precisionse = nullptr;
    QLabel* decimalplaceslabel = nullptr;
    QCheckBox* negativeredcb = nullptr;
    QCheckBox* converttointcb = nullptr;
    QCheckBox* convertcalculatedcb = nullptr;
    QCheckBox* thousandscb = nullptr;
    QCheckBox* currencycb = nullptr;
    QToolButton* alignleftbtn = nullptr;
    QToolButton* aligncenterbtn = nullptr;
    QToolButton* alignrightbtn = nullptr;
    QListWidget* fontlb = nullptr;
    QListWidget* stylelb = nullptr;
    QComboBox* sizecb = nullptr;
    QComboBox* fontcolorcb = nullptr;
    QComboBox* backgroundcb = nullptr;

    // The colour-box items: "(No selection)", "(None/default)", then the named colours.
    static void FillColorBox(QComboBox* box);
    // Selects the first item with that value; "(No selection)" when none has it.
    static void SelectColor(QComboBox* box, ColorValue color);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateDecimalPlacesLabel();
    QButtonGroup* alignGroup_ = nullptr;
    bool conditionalMode_ = false;
};

}  // namespace tabulon
