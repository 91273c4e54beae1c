#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace tabulon {

inline constexpr int kMaxFavoriteFormulas = 50;

// A favourite is a formula, optionally followed by a space and a description in square
// brackets: "=A1*2 [Double]".
struct FavoriteParts {
    QString formula;
    QString description;
};
// The entry trimmed; when it ends with "]" and the "[" found backwards from there follows a
// space, the formula is what comes before that space and the description what lies between.
FavoriteParts SplitFavoriteEntry(const QString& entry);
QString JoinFavoriteEntry(const QString& formula, const QString& description);

// The two examples a user starts with.
QStringList DefaultFavoriteFormulas();
// "favoriteformulas.txt" in the settings folder, UTF-8, one entry a line (at most 50 are read).
QString FavoriteFormulasPath();
// The entries of the file; the examples when there is no such file.
QStringList LoadFavoriteFormulas(const QString& path);
// Replaces the file (atomically); false when it cannot be written.
bool SaveFavoriteFormulas(const QString& path, const QStringList& entries);

// The "Manage Favorite Formulas" dialog: edits a copy of the favourites; the window takes the
// list back when it is accepted.
class TManageFavoritesform : public QDialog {
    Q_OBJECT
public:
    explicit TManageFavoritesform(const QStringList& favorites, double scale, QWidget* parent = nullptr);

    QStringList Favorites() const;

    QLineEdit* formulaed = nullptr;
    QLineEdit* descriptioned = nullptr;
    QListWidget* formulaslb = nullptr;
    QPushButton* addbtn = nullptr;
    QPushButton* editbtn = nullptr;
    QPushButton* removebtn = nullptr;
    QPushButton* okbtn = nullptr;
    QPushButton* cancelbtn = nullptr;

private:
    void addbtnClick();
    void editbtnClick();
    void removebtnClick();
};

}  // namespace tabulon
