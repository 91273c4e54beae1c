#pragma once

#include <functional>

#include <QDialog>

#include "platform/grid_coord.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tabulon {

class TAdvSpreadGrid;

// "Cell Names in this sheet": the names of the current grid, a name to define with the cell or
// range it refers to, and the deletion of a name (its uses in formulas become its reference).
class Tcellnameform : public QDialog {
    Q_OBJECT
public:
    // Filled from the grid's names; the current cell's name is selected when it carries one,
    // otherwise the refers-to field holds the selection.
    Tcellnameform(TAdvSpreadGrid& grid, GridCoord current, const GridRect& selection, QWidget* parent = nullptr);

    QLineEdit* nameed = nullptr;
    QLineEdit* referstoed = nullptr;
    QListWidget* nameslb = nullptr;
    QLabel* referslbl = nullptr;
    QPushButton* selectbtn = nullptr;
    QPushButton* okbtn = nullptr;
    QPushButton* deletebtn = nullptr;
    QPushButton* closebtn = nullptr;

    // The result the dialog closes with when its refers-to button asks for the range chooser: the
    // window takes a range from the sheet and opens the dialog again, as it was, with that range.
    static constexpr int kChooseRange = 2;
    // Opening again after the chooser: name, list entry and refers-to as they were.
    void Restore(const QString& name, int entry, const QString& refersTo);
    // After a name was deleted (the grid and its formulas changed).
    std::function<void()> OnNameDeleted;

    // "&Ok": the checks, the rename of a selected name in formulas, then accept.
    void okbtnClick();
    void deletebtnClick();

private:
    void nameslbClick();
    void showRefersTo(const QString& reference);
    QString referenceOf(int index) const;

    TAdvSpreadGrid& grid_;
};

}  // namespace tabulon
