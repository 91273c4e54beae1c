/*
 * Dialog that lists a grid's cell names and lets the user define, rename or delete one. The
 * constructor fills the list from CellNameArr. It then selects the current cell's name, or else
 * fills the refers-to field with the selection's reference. Ok checks the name and the reference
 * and, for a selected entry whose name changed, renames it in formulas before accepting; it adds
 * nothing to CellNameArr itself. Delete removes the name, puts its reference into formulas that
 * used it, recalculates and calls OnNameDeleted. The "..." button closes with kChooseRange so the
 * caller can take a range and reopen through Restore.
 */
#include "app/cell_name_dialog.h"

#include <algorithm>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/message_dialogs.h"
#include "formula/advspreadgrid.h"
#include "formula/cell_names.h"

namespace tabulon {

namespace {

// The label always shows this prefix followed by the reference; after a deletion it shows the bare
// prefix.
const QString kReferPrefix = QStringLiteral("Refers to ");

}  // namespace

// grid_ is kept as a reference, so the grid must outlive the dialog.
Tcellnameform::Tcellnameform(TAdvSpreadGrid& grid, GridCoord current, const GridRect& selection, QWidget* parent)
    : QDialog(parent), grid_(grid) {
    setObjectName(QStringLiteral("cellnameform"));
    setWindowTitle(QStringLiteral("Cell Names in this sheet"));
    nameed = new QLineEdit(this);
    nameed->setObjectName(QStringLiteral("nameed"));
    referstoed = new QLineEdit(this);
    referstoed->setObjectName(QStringLiteral("referstoed"));
    selectbtn = new QPushButton(QStringLiteral("..."), this);
    selectbtn->setObjectName(QStringLiteral("selectbtn"));
    selectbtn->setToolTip(QStringLiteral("Select cell or range from spreadsheet which name refers to"));
    nameslb = new QListWidget(this);
    nameslb->setObjectName(QStringLiteral("nameslb"));
    referslbl = new QLabel(kReferPrefix, this);
    referslbl->setObjectName(QStringLiteral("referslbl"));
    okbtn = new QPushButton(QStringLiteral("&Ok"), this);
    okbtn->setObjectName(QStringLiteral("okbtn"));
    okbtn->setToolTip(QStringLiteral("Accept this cell name"));
    okbtn->setDefault(true);
    deletebtn = new QPushButton(QStringLiteral("&Delete"), this);
    deletebtn->setObjectName(QStringLiteral("deletebtn"));
    deletebtn->setToolTip(QStringLiteral("Delete the name selected in the list box to the left"));
    closebtn = new QPushButton(QStringLiteral("&Close"), this);
    closebtn->setObjectName(QStringLiteral("closebtn"));

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Cell Name:"), this), 0, 0);
    fields->addWidget(nameed, 0, 1, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("Refers to:"), this), 1, 0);
    fields->addWidget(referstoed, 1, 1);
    fields->addWidget(selectbtn, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("Names in this sheet:"), this), 2, 0, 1, 3);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(okbtn);
    buttons->addWidget(deletebtn);
    buttons->addStretch();
    buttons->addWidget(closebtn);
    auto* lower = new QHBoxLayout;
    lower->addWidget(nameslb);
    lower->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(lower);
    layout->addWidget(referslbl);

    // List rows follow CellNameArr order, which lets a list row index be used directly as an index
    // into CellNameArr.
    for (const CellName& name : grid_.CellNameArr) nameslb->addItem(name.name);
    QString own;
    const int index = grid_.GetNameForCoord(current.col, current.row, own);
    // A non-negative index means the current cell carries a name. Selecting it and calling
    // nameslbClick fills both fields from that entry.
    if (index >= 0) {
        nameslb->setCurrentRow(index);
        nameslbClick();
    } else {
        const bool single = selection.left == selection.right && selection.top == selection.bottom;
        // A single selected cell gives a cell reference; a larger selection gives a range
        // reference.
        const QString reference = single ? grid_.CellToName(selection.left, selection.top) : grid_.RangeToName(selection);
        referstoed->setText(reference);
        showRefersTo(reference);
    }

    connect(nameslb, &QListWidget::itemClicked, this, [this] { nameslbClick(); });
    // currentRowChanged also follows keyboard moves. Row -1 (empty or cleared list) is ignored.
    connect(nameslb, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) nameslbClick();
    });
    // Only the label follows typing. textEdited is not emitted by setText, so code that fills the
    // field updates the label itself.
    connect(referstoed, &QLineEdit::textEdited, this, [this](const QString& text) { showRefersTo(text.trimmed()); });
    // Closing with kChooseRange (2) keeps this result apart from Rejected (0) and Accepted (1).
    connect(selectbtn, &QPushButton::clicked, this, [this] { done(kChooseRange); });
    connect(okbtn, &QPushButton::clicked, this, [this] { okbtnClick(); });
    connect(deletebtn, &QPushButton::clicked, this, [this] { deletebtnClick(); });
    connect(closebtn, &QPushButton::clicked, this, &QDialog::reject);
}

void Tcellnameform::Restore(const QString& name, int entry, const QString& refersTo) {
    {
        // Blocking signals keeps currentRowChanged from refilling both fields with the entry's
        // stored values, which would overwrite the saved texts set just after.
        const QSignalBlocker quiet(nameslb);
        nameslb->setCurrentRow(entry);
    }
    nameed->setText(name);
    referstoed->setText(refersTo);
    showRefersTo(refersTo);
}

// The index must lie within CellNameArr. A range name yields RangeToName text; a single-cell name
// uses its rectangle's top-left corner.
QString Tcellnameform::referenceOf(int index) const {
    const CellName& name = grid_.CellNameArr.at(std::size_t(index));
    return name.isRange() ? grid_.RangeToName(name.rect) : grid_.CellToName(name.rect.left, name.rect.top);
}

void Tcellnameform::showRefersTo(const QString& reference) { referslbl->setText(kReferPrefix + reference); }

void Tcellnameform::nameslbClick() {
    const int index = nameslb->currentRow();
    // Out-of-range rows, including -1 for no selection, leave the fields untouched.
    if (index < 0 || index >= int(grid_.CellNameArr.size())) return;
    nameed->setText(grid_.CellNameArr[std::size_t(index)].name);
    const QString reference = referenceOf(index);
    referstoed->setText(reference);
    showRefersTo(reference);
}

void Tcellnameform::okbtnClick() {
    const QString name = nameed->text();
    // Spaces are taken out after the dialog; the checks see the name without them.
    int spaces = 0;
    // WithoutSpaces drops the spaces and reports their count in spaces. A blank entry is checked
    // as an empty string, so CellNameProblem reports it as missing.
    const QString checked = WithoutSpaces(name.trimmed(), spaces);
    const QString problem = CellNameProblem(name.trimmed().isEmpty() ? QString() : checked);
    if (!problem.isEmpty()) {
        ShowMessageBox(problem, {}, QStringLiteral("Invalid name"));
        return;
    }
    const QString refersTo = referstoed->text().trimmed();
    // An empty refers-to is accepted without any check.
    if (!refersTo.isEmpty()) {
        // Only a colon after the first character makes the text a range, so a leading colon is
        // read as a cell reference.
        const bool range = refersTo.indexOf(u':') > 0;
        bool valid = false;
        if (range) {
            const GridRect r = grid_.NameToRange(refersTo);
            // A valid range starts at column and row 1 or more, is not reversed, and has its
            // bottom-right corner inside the grid.
            valid = r.left > 0 && r.top > 0 && r.right >= r.left && r.bottom >= r.top && grid_.InGrid(r.right, r.bottom);
        } else {
            const GridCoord c = grid_.NameToCell(refersTo);
            valid = c.col > 0 && c.row > 0 && grid_.InGrid(c.col, c.row);
        }
        if (!valid) {
            ShowMessageBox(u'"' + refersTo + u'"', {}, QStringLiteral("Invalid \"refers to\" reference"));
            return;
        }
    }
    const int selected = nameslb->currentRow();
    if (selected >= 0 && selected < int(grid_.CellNameArr.size())) {
        const QString old = grid_.CellNameArr[std::size_t(selected)].name;
        // The comparison ignores case, so changing "Total" to "TOTAL" rewrites no formulas.
        if (old.compare(checked, Qt::CaseInsensitive) != 0) grid_.ReplaceNameInFormulas(old, checked);
    }
    accept();
}

void Tcellnameform::deletebtnClick() {
    const int index = nameslb->currentRow();
    if (index < 0 || index >= int(grid_.CellNameArr.size())) {
        ShowMessageBox(QStringLiteral("No item is selected for deletion in the list box"));
        return;
    }
    // The name and its reference are read before CellNameDelete, while the index still points at
    // this entry.
    const QString name = grid_.CellNameArr[std::size_t(index)].name;
    const QString reference = referenceOf(index);
    if (!grid_.CellNameDelete(index)) {
        ShowMessageBox(QStringLiteral("Could not remove name"));
        return;
    }
    // Each use of the deleted name in a formula becomes the reference text, and Recalc then
    // evaluates the formulas again.
    grid_.ReplaceNameInFormulas(name, reference);
    grid_.Recalc();
    delete nameslb->takeItem(index);
    if (nameslb->count() > 0) {
        // Blocking signals keeps the newly selected entry from refilling the fields, which are
        // cleared just below. Deleting the last of three entries (index 2) selects index 1.
        const QSignalBlocker quiet(nameslb);
        nameslb->setCurrentRow(std::min(index, nameslb->count() - 1));
    }
    nameed->clear();
    referstoed->clear();
    referslbl->setText(kReferPrefix);
    if (OnNameDeleted) OnNameDeleted();
}

}  // namespace tabulon
