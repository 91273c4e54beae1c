#pragma once

#include <functional>

#include <QDialog>

#include "formula/conditional_format.h"
#include "platform/grid_coord.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tabulon {

// "Conditional Formatting n": one rule, a comparison of the cell's value or a formula written for
// the selected cell, and its look. Works on a copy of the rule; Rule() is the result after OK.
class Tconditformatform : public QDialog {
    Q_OBJECT
public:
    Tconditformatform(int number, const TSavformatrec& rule, GridCoord selectedCell, QWidget* parent = nullptr);

    const TSavformatrec& Rule() const { return rule_; }
    // "&Format . . .": the Format Cells dialog in its rule mode; the shell shows it.
    std::function<void(TSavformatrec& rule)> OnFormat;

    QCheckBox* enablecb = nullptr;
    QRadioButton* valuerb = nullptr;
    QRadioButton* formularb = nullptr;
    QComboBox* conditioncb = nullptr;
    QLineEdit* ed1 = nullptr;
    QLineEdit* ed2 = nullptr;
    QLabel* andlbl = nullptr;
    QLineEdit* formulaed = nullptr;
    QLabel* selectedlbl = nullptr;
    QLabel* notelbl = nullptr;
    QLabel* previewlbl = nullptr;
    QPushButton* formatbtn = nullptr;
    QPushButton* okbtn = nullptr;
    QPushButton* cancelbtn = nullptr;
    QPushButton* helpbtn = nullptr;

    void okbtnClick();

private:
    void updateControls();
    void updatePreview();

    TSavformatrec rule_;
    GridCoord selected_;
    QString selectedName_;
};

}  // namespace tabulon
