/*
 * Edits one conditional-format rule in a modal dialog that works on its own copy of the rule. The
 * constructor builds the controls and copies the rule's condition, values, formula and enable flag
 * into them. It connects the signals only after that. The rule's font, colours and alignment
 * change only through the OnFormat callback, which edits the copy in place, and the preview is
 * redrawn after it. okbtnClick checks a formula rule, writes the controls back into the copy and
 * accepts.
 */
#include "app/conditional_format_dialog.h"

#include <algorithm>
#include <initializer_list>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/message_dialogs.h"
#include "formula/cell_address.h"
#include "widgets/grid_view.h"
#include "widgets/windows_colors.h"

namespace tabulon {

Tconditformatform::Tconditformatform(int number, const TSavformatrec& rule, GridCoord selectedCell, QWidget* parent)
    : QDialog(parent), rule_(rule), selected_(selectedCell), selectedName_(CellToName(selectedCell.col, selectedCell.row)) {
    setObjectName(QStringLiteral("conditformatform"));
    setWindowTitle(QStringLiteral("Conditional Formatting ") + QString::number(number));
    setModal(true);
    enablecb = new QCheckBox(QStringLiteral("Enable"), this);
    enablecb->setObjectName(QStringLiteral("enablecb"));
    valuerb = new QRadioButton(QStringLiteral("Cell value is"), this);
    valuerb->setObjectName(QStringLiteral("valuerb"));
    formularb = new QRadioButton(QStringLiteral("Cell formula:  must return TRUE or FALSE (1 or 0)"), this);
    formularb->setObjectName(QStringLiteral("formularb"));
    conditioncb = new QComboBox(this);
    conditioncb->setObjectName(QStringLiteral("conditioncb"));
    // Item i is ConditionName(i), so the combo's index is the condition code itself.
    // setCurrentIndex, currentIndex, rule_.condition and cdBetween/cdNotBetween all use the same
    // numbers.
    for (int i = 0; i < kConditionCount; ++i) conditioncb->addItem(ConditionName(i));
    ed1 = new QLineEdit(this);
    ed1->setObjectName(QStringLiteral("ed1"));
    ed2 = new QLineEdit(this);
    ed2->setObjectName(QStringLiteral("ed2"));
    andlbl = new QLabel(QStringLiteral("and"), this);
    formulaed = new QLineEdit(this);
    formulaed->setObjectName(QStringLiteral("formulaed"));
    selectedlbl = new QLabel(QStringLiteral("Selected cell: ") + selectedName_, this);
    selectedlbl->setObjectName(QStringLiteral("selectedlbl"));
    notelbl = new QLabel(QStringLiteral("- The formula should refer to this cell.  e.g. =LT(") + selectedName_ +
                             QStringLiteral(", 1000). The selected cell\n   also represents the top left cell where "
                                            "conditional formatting will apply."),
                         this);
    previewlbl = new QLabel(QStringLiteral("AaBbCcDdEeFfGg"), this);
    previewlbl->setObjectName(QStringLiteral("previewlbl"));
    previewlbl->setMinimumSize(180, 40);
    previewlbl->setMargin(4);
    // Without auto fill the label would not paint the Window colour that updatePreview sets as its
    // background.
    previewlbl->setAutoFillBackground(true);
    formatbtn = new QPushButton(QStringLiteral("&Format . . ."), this);
    formatbtn->setObjectName(QStringLiteral("formatbtn"));
    okbtn = new QPushButton(QStringLiteral("&Ok"), this);
    okbtn->setObjectName(QStringLiteral("okbtn"));
    // Enter confirms through okbtnClick, so the formula checks also run for a keyboard confirm.
    okbtn->setDefault(true);
    cancelbtn = new QPushButton(QStringLiteral("&Cancel"), this);
    cancelbtn->setObjectName(QStringLiteral("cancelbtn"));
    helpbtn = new QPushButton(QStringLiteral("&Help"), this);
    helpbtn->setObjectName(QStringLiteral("helpbtn"));

    auto* value = new QHBoxLayout;
    value->addWidget(conditioncb);
    value->addWidget(ed1);
    value->addWidget(andlbl);
    value->addWidget(ed2);
    auto* formula = new QHBoxLayout;
    formula->addWidget(new QLabel(QStringLiteral("Formula:"), this));
    formula->addWidget(formulaed);
    auto* preview = new QVBoxLayout;
    preview->addWidget(new QLabel(QStringLiteral("Preview of format to use"), this));
    preview->addWidget(new QLabel(QStringLiteral("when condition is true."), this));
    preview->addWidget(previewlbl);
    preview->addWidget(formatbtn);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okbtn);
    buttons->addWidget(cancelbtn);
    buttons->addWidget(helpbtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(enablecb);
    layout->addWidget(valuerb);
    layout->addLayout(value);
    layout->addWidget(formularb);
    layout->addLayout(formula);
    layout->addWidget(selectedlbl);
    layout->addWidget(notelbl);
    layout->addLayout(preview);
    layout->addLayout(buttons);

    (rule_.dovaluecondition ? valuerb : formularb)->setChecked(true);
    formulaed->setText(rule_.formula);
    enablecb->setChecked(rule_.enabled);
    // A stored condition outside the combo's range is ignored and the combo keeps its current
    // item. OK then writes that index back.
    if (rule_.condition >= 0 && rule_.condition < kConditionCount) conditioncb->setCurrentIndex(rule_.condition);
    ed1->setText(rule_.conditval1);
    ed2->setText(rule_.conditval2);
    // These are called by hand because the connections below do not exist yet, so setting the
    // controls above fired no updates.
    updateControls();
    updatePreview();

    // The radio buttons have no handler. The value row and the formula row stay enabled together,
    // and only the Enable box greys them.
    connect(enablecb, &QCheckBox::toggled, this, [this] { updateControls(); });
    connect(conditioncb, &QComboBox::currentIndexChanged, this, [this] { updateControls(); });
    // OnFormat may change the rule's look in place. With no handler set, the button only redraws
    // the preview.
    connect(formatbtn, &QPushButton::clicked, this, [this] {
        if (OnFormat) OnFormat(rule_);
        updatePreview();
    });
    connect(okbtn, &QPushButton::clicked, this, [this] { okbtnClick(); });
    // Cancel writes none of the controls' edits into rule_. Changes already made through OnFormat
    // stay in the copy.
    connect(cancelbtn, &QPushButton::clicked, this, &QDialog::reject);
}

void Tconditformatform::updateControls() {
    const bool on = enablecb->isChecked();
    // Every rule control follows the Enable box. The OK, Cancel and Help buttons are not in the
    // list, so a disabled rule can still be confirmed.
    for (QWidget* w : std::initializer_list<QWidget*>{valuerb, formularb, conditioncb, ed1, ed2, andlbl, formulaed,
                                                      selectedlbl, notelbl, previewlbl, formatbtn}) {
        w->setEnabled(on);
    }
    const int condition = conditioncb->currentIndex();
    // Only Between and Not Between show ed2 and the "and" label. A hidden ed2 keeps its text, and
    // OK still stores it in conditval2.
    const bool two = condition == cdBetween || condition == cdNotBetween;
    ed2->setVisible(two);
    andlbl->setVisible(two);
}

void Tconditformatform::updatePreview() {
    QFont font = previewlbl->font();
    // An empty font name or a size of zero or less keeps the label's own family or size.
    if (!rule_.cffontname.isEmpty()) font.setFamily(rule_.cffontname);
    if (rule_.cffontsize > 0) font.setPointSize(rule_.cffontsize);
    // Bold and italic are always set from the style bits, so a rule without them previews in plain
    // type.
    font.setBold(rule_.cffontstyle & fsBold);
    font.setItalic(rule_.cffontstyle & fsItalic);
    previewlbl->setFont(font);
    QPalette palette = previewlbl->palette();
    const QColor text = WindowsColorToQColor(rule_.cffontcolor, palette);
    const QColor back = WindowsColorToQColor(rule_.cfbackcol, palette);
    // A colour that does not convert falls back to black text on a white background.
    palette.setColor(QPalette::WindowText, text.isValid() ? text : QColor(Qt::black));
    palette.setColor(QPalette::Window, back.isValid() ? back : QColor(Qt::white));
    previewlbl->setPalette(palette);
    // The preview stands where the matching cells' texts will stand.
    previewlbl->setAlignment(HorizontalAlignment(rule_.cfalign) | Qt::AlignVCenter);
}

void Tconditformatform::okbtnClick() {
    const bool valueRule = valuerb->isChecked();
    // The formula is trimmed before the checks and stored trimmed, while the upper-cased copy is
    // used only for checking. For example, " =lt(b3,1000) " is checked as "=LT(B3,1000)" and
    // stored as "=lt(b3,1000)".
    const QString typed = formulaed->text().trimmed();
    // A value rule skips both checks even when the formula box holds text, and that text is still
    // stored in rule_.formula.
    if (!valueRule) {
        const QString upper = typed.toUpper();
        if (!upper.startsWith(u'=')) {
            ShowMessageBox(QStringLiteral("The formula should begin with \"=\""));
            // Returning here leaves the dialog open and rule_ as it was, because nothing has been
            // written to it yet.
            return;
        }
        if (!ContainsWholeReference(upper, selectedName_)) {
            ShowMessageBox(QStringLiteral("The formula must contain a reference to the selected cell, ") + selectedName_);
            return;
        }
    }
    rule_.conditval1 = ed1->text();
    rule_.conditval2 = ed2->text();
    // currentIndex gives -1 only for an empty combo, so the stored condition is never below 0.
    rule_.condition = std::max(conditioncb->currentIndex(), 0);
    rule_.enabled = enablecb->isChecked();
    rule_.dovaluecondition = valueRule;
    rule_.formula = typed;
    // Only a formula rule takes the selected cell as its start cell. A value rule keeps whatever
    // start cell the copy already had.
    if (!valueRule) {
        rule_.formulastartcellcol = selected_.col;
        rule_.formulastartcellrow = selected_.row;
    }
    accept();
}

}  // namespace tabulon
