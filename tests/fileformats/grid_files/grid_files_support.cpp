/*
 * Helpers shared by the grid-file tests. Sheet owns a workbook with one sheet and forwards to its
 * grid. The file helpers read and write whole files, and cellTexts dumps a rectangle of stored
 * texts for comparison.
 */
#include "grid_files_support.h"

#include <QFile>

#include "fileformats/format_error.h"

namespace tabulon::test {

Sheet::Sheet(LocaleSettings locale, int cols, int rows)
    : workbook_(std::make_unique<Workbook>(std::move(locale))), grid_(workbook_->AddSheet(QStringLiteral("Sheet1"))) {
    grid_->SetColCount(cols);
    grid_->SetRowCount(rows);
    // Recalculation is off, so setting a cell stores its text and computes nothing.
    grid_->AutoRecalc = false;
}


QString dataFile(const QString& name) { return QStringLiteral(TABULON_GRID_FILES_DATA "/") + name; }

QByteArray readBytes(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives empty bytes, not an error.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

QString cellTexts(const TAdvStringGrid& grid, int left, int top, int right, int bottom) {
    QStringList rows;
    for (int r = top; r <= bottom; ++r) {
        QStringList cells;
        // Reads the stored text from the grid's store, so an empty cell leaves nothing between its
        // bars, as in "a|||".
        for (int c = left; c <= right; ++c) cells.append(grid.store().text(c, r));
        rows.append(cells.join(u'|'));
    }
    return rows.join(u'\n');
}

}  // namespace tabulon::test
