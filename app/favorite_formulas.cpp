/*
 * Keeps the favourite formulas as one text line each, in the form "formula [description]".
 * SplitFavoriteEntry and JoinFavoriteEntry convert between such a line and its two parts.
 * LoadFavoriteFormulas and SaveFavoriteFormulas move the whole list between the file and a
 * QStringList. The dialog shows the list and lets the user add, edit and remove rows in its own
 * list widget; it writes nothing to disk. Favorites() reads the rows back for the caller once the
 * dialog is accepted.
 */
#include "app/favorite_formulas.h"

#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "app/message_dialogs.h"
#include "app/shell_rules.h"

namespace tabulon {

namespace {

// Lines longer than this are not favourites anyone wrote; they are cut there.
constexpr qint64 kMaxLineLength = 4096;

}  // namespace

// Trace on "=A1*2 [Double]" (14 characters): "[" is at 6 and preceded by a space, so the formula
// is left(5), "=A1*2", and the description is mid(7, 6), "Double". A "[" at index 0 or one without
// a space before it leaves the whole text as the formula.
FavoriteParts SplitFavoriteEntry(const QString& entry) {
    const QString text = entry.trimmed();
    if (text.endsWith(u']')) {
        const qsizetype open = text.lastIndexOf(u'[');
        if (open > 0 && text[open - 1] == u' ') {
            return {text.left(open - 1).trimmed(), text.mid(open + 1, text.size() - open - 2).trimmed()};
        }
    }
    return {text, {}};
}

// A blank description yields the bare formula, so no empty "[]" is ever written.
QString JoinFavoriteEntry(const QString& formula, const QString& description) {
    const QString trimmed = description.trimmed();
    return trimmed.isEmpty() ? formula : formula + QStringLiteral(" [") + trimmed + u']';
}

QStringList DefaultFavoriteFormulas() {
    return {
        QStringLiteral("=SUBSTITUTE(FORMULATEXT(A1),\"=\",\"\",1) [Display formula text]"),
        QStringLiteral("=CONCAT(REPT(\"*\", (A1/100) * barlen), \" \", ROUND(A1),\"%\") [Progress bar]"),
    };
}

QString FavoriteFormulasPath() { return SettingsFolder() + QStringLiteral("favoriteformulas.txt"); }

// A missing file gives the two examples, but an existing file that cannot be opened gives an empty
// list. Reading stops after kMaxFavoriteFormulas entries, and blank lines count toward nothing.
QStringList LoadFavoriteFormulas(const QString& path) {
    QFile file(path);
    if (!file.exists()) return DefaultFavoriteFormulas();
    QStringList entries;
    if (!file.open(QIODevice::ReadOnly)) return entries;
    while (!file.atEnd() && entries.size() < kMaxFavoriteFormulas) {
        QString line = QString::fromUtf8(file.readLine(kMaxLineLength));
        // A UTF-8 byte order mark decodes to U+FEFF and is dropped from any line that starts with
        // it.
        if (line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
        while (line.endsWith(u'\n') || line.endsWith(u'\r')) line.chop(1);
        // Blankness is tested on the trimmed text, but the entry is kept untrimmed.
        if (!line.trimmed().isEmpty()) entries << line;
    }
    return entries;
}

bool SaveFavoriteFormulas(const QString& path, const QStringList& entries) {
    // QSaveFile writes to a temporary file and replaces the target only on commit. With the
    // direct-write fallback off, a temporary file that cannot be created makes open fail instead
    // of overwriting the target in place.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray bytes;
    // Every entry, the last included, ends with "\n"; an empty list writes an empty file.
    for (const QString& entry : entries) bytes += entry.toUtf8() + '\n';
    if (file.write(bytes) != bytes.size()) {
        // A short write discards the temporary file and leaves the existing file as it was.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

TManageFavoritesform::TManageFavoritesform(const QStringList& favorites, double scale, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ManageFavoritesform"));
    setWindowTitle(QStringLiteral("Manage Favorite Formulas"));
    auto* layout = new QVBoxLayout(this);
    auto* edits = new QFormLayout;
    layout->addLayout(edits);
    formulaed = new QLineEdit(this);
    formulaed->setObjectName(QStringLiteral("formulaed"));
    edits->addRow(QStringLiteral("Formula:"), formulaed);
    descriptioned = new QLineEdit(this);
    descriptioned->setObjectName(QStringLiteral("descriptioned"));
    edits->addRow(QStringLiteral("Description:"), descriptioned);
    layout->addWidget(new QLabel(QStringLiteral("Formulas:"), this));
    formulaslb = new QListWidget(this);
    formulaslb->setObjectName(QStringLiteral("formulaslb"));
    // Item height follows the display scale: 18 px at scale 1, 27 px at 1.5.
    formulaslb->setStyleSheet(QStringLiteral("QListWidget::item { height: %1px; }").arg(qRound(18 * scale)));
    formulaslb->addItems(favorites);
    // Selecting the first row gives Edit and Remove a target straight away.
    if (formulaslb->count() > 0) formulaslb->setCurrentRow(0);
    layout->addWidget(formulaslb, 1);

    auto* buttons = new QHBoxLayout;
    auto makeButton = [&](const char* name, const QString& caption, const QString& hint) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(hint);
        // With no button auto-default, pressing Enter in a field clicks none of them.
        button->setAutoDefault(false);
        buttons->addWidget(button);
        return button;
    };
    addbtn = makeButton("addbtn", QStringLiteral("&Add"), QStringLiteral("Add formula to favorites"));
    editbtn = makeButton("editbtn", QStringLiteral("&Edit"), QStringLiteral("Edit the selected formula"));
    removebtn = makeButton("removebtn", QStringLiteral("&Remove"), QStringLiteral("Remove selected formula"));
    buttons->addStretch(1);
    okbtn = makeButton("okbtn", QStringLiteral("&Ok"), QStringLiteral("Accept changes"));
    cancelbtn = makeButton("cancelbtn", QStringLiteral("&Cancel"), QString());
    layout->addLayout(buttons);
    connect(addbtn, &QPushButton::clicked, this, [this] { addbtnClick(); });
    connect(editbtn, &QPushButton::clicked, this, [this] { editbtnClick(); });
    connect(removebtn, &QPushButton::clicked, this, [this] { removebtnClick(); });
    connect(okbtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelbtn, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 380);
    // The size is fixed after the resize, so the dialog cannot be resized.
    setFixedSize(size());
}

// Rows come back in list order, which is the order the caller saves.
QStringList TManageFavoritesform::Favorites() const {
    QStringList entries;
    for (int i = 0; i < formulaslb->count(); ++i) entries << formulaslb->item(i)->text();
    return entries;
}

// The checks run in order: blank formula, formula not starting with "=", then the limit. An entry
// identical to an existing row is ignored without a message. The formula is trimmed here, and the
// description is trimmed by JoinFavoriteEntry.
void TManageFavoritesform::addbtnClick() {
    const QString formula = formulaed->text().trimmed();
    if (formula.isEmpty()) {
        ShowMessageBox(QStringLiteral("Formula cannot be blank"));
        return;
    }
    if (!formula.startsWith(u'=')) {
        ShowMessageBox(QStringLiteral("Formula must begin with \"=\""));
        return;
    }
    if (formulaslb->count() >= kMaxFavoriteFormulas) {
        ShowMessageBox(QStringLiteral("Limit of favorite formulas reached"));
        return;
    }
    const QString entry = JoinFavoriteEntry(formula, descriptioned->text());
    if (Favorites().contains(entry)) return;
    formulaslb->addItem(entry);
    formulaslb->setCurrentRow(formulaslb->count() - 1);
}

// Only copies the selected entry into the two fields; the row itself stays. Pressing Add with
// changed text appends a new row beside it.
void TManageFavoritesform::editbtnClick() {
    const QListWidgetItem* item = formulaslb->currentItem();
    if (!item) return;
    const FavoriteParts parts = SplitFavoriteEntry(item->text());
    formulaed->setText(parts.formula);
    descriptioned->setText(parts.description);
    formulaed->setFocus();
    formulaed->setCursorPosition(int(parts.formula.size()));
}

void TManageFavoritesform::removebtnClick() {
    const int row = formulaslb->currentRow();
    if (row < 0) return;
    delete formulaslb->takeItem(row);
    // The selection moves to the row that took the removed one's place, or to the new last row:
    // removing row 4 of 5 selects row 3.
    if (formulaslb->count() > 0) formulaslb->setCurrentRow(std::min(row, formulaslb->count() - 1));
}

}  // namespace tabulon
