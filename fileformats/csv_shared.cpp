/*
 * Helpers for the CSV writer. One turns each kind of line break into a given text. The other gives
 * a cell's written text without copying it, when a plain text cell needs no locale rewriting. All
 * other cells go through WrittenCellText.
 */
#include "fileformats/csv_shared.h"

#include "platform/advstringgrid.h"

namespace tabulon {

QString ReplaceLineBreaks(QStringView text, QStringView with) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            // A CR LF pair counts as one break, so "a\r\nb" with "~" gives "a~b", not "a~~b".
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            out.append(with);
        } else if (c == u'\n') {
            out.append(with);
        } else {
            out.append(c);
        }
    }
    return out;
}

QString WrittenCellTextInPlace(const TAdvStringGrid& grid, int col, int row, const LocaleSettings& locale,
                               const GridFileOptions& options) {
    if (!grid.ShowsHeaderLabel(col, row)) {
        const CellRef cell = grid.store().find(col, row);
        // A text with a thousand separator may be a number of the locale, which is rewritten.
        if (cell && cell->kind == CellKind::Text && locale.decimalSeparator == u'.' &&
            !cell->text.contains(locale.thousandSeparator)) {
            // fromRawData shares the cell's own buffer instead of copying the characters.
            const QString text = QString::fromRawData(cell->text.data(), cell->text.size());
            return options.SavedText ? options.SavedText(col, row, text) : text;
        }
    }
    return WrittenCellText(grid, col, row, locale, options);
}

}  // namespace tabulon
