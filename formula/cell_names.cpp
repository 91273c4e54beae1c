/*
 * Checks names typed for cells and rewrites formulas that use them, and keeps the grid's table of
 * names. Each name maps to a rectangle, and a name is found by matching, ignoring case, or by the
 * rectangle's top-left corner. Every change to the table invalidates the grid's dependencies.
 * ReplaceNameInFormulas walks the cell store for formula cells that use a name and rewrites them
 * through ReplaceNameInFormula, which leaves texts in double quotes alone and matches only whole
 * uses.
 */
#include "formula/cell_names.h"

#include <algorithm>

#include "formula/advspreadgrid.h"
#include "formula/formula_tokens.h"

namespace tabulon {

namespace {

bool isAsciiLetter(QChar ch) { return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z'); }
bool isAsciiDigit(QChar ch) { return ch >= u'0' && ch <= u'9'; }

// Letters followed by digits only, both present: the form of a cell reference such as AB12.
bool hasCellForm(QStringView text) {
    // The letters come first: "AB12" has two letters then two digits and matches; "AB", "12" and
    // "A1B" do not.
    qsizetype i = 0;
    while (i < text.size() && isAsciiLetter(text[i])) ++i;
    if (i == 0 || i == text.size()) return false;
    const qsizetype letters = i;
    while (i < text.size() && isAsciiDigit(text[i])) ++i;
    return i == text.size() && i > letters;
}

// With a colon both sides must look like a cell, so "B1:C3" matches; a second colon stays in the
// right side and fails its digit test.
bool hasReferenceForm(QStringView text) {
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0) return hasCellForm(text);
    return hasCellForm(text.left(colon)) && hasCellForm(text.mid(colon + 1));
}

// A name is also followed by the comparison and text operators.
bool isNameDelimiter(QChar ch) { return IsReferenceDelimiter(ch, true); }

}  // namespace

QString CellNameProblem(const QString& name) {
    const QString trimmed = name.trimmed();
    // The name is trimmed, so leading and trailing spaces never count against it.
    if (trimmed.isEmpty()) return QStringLiteral("The name is blank");
    if (isAsciiDigit(trimmed[0]) || trimmed[0] == u'.') {
        return QStringLiteral("The name cannot begin with a number or a period.\r\rPlease use another name.");
    }
    // A range such as B1:C3 is told as a reference, although its colon is no name character.
    if (hasReferenceForm(trimmed)) {
        return QStringLiteral("The name \"") + trimmed.toUpper() + QStringLiteral("\" is invalid.") +
               QStringLiteral("\r\r") +
               QStringLiteral("Cell names must not match the form of either a cell reference or a cell range reference.") +
               QStringLiteral("\r\r") + QStringLiteral("Please use another name.");
    }
    for (QChar ch : trimmed) {
        // Periods are accepted after the first character, along with letters, digits and
        // underscores.
        if (isAsciiLetter(ch) || isAsciiDigit(ch) || ch == u'_' || ch == u'.') continue;
        return QStringLiteral("The name \"") + trimmed + QStringLiteral("\" uses the character \"") +
               QString(ch).toUpper() + QStringLiteral("\", which is not allowed.") + QStringLiteral("\r\r") +
               QStringLiteral("This program only allows names using letters, numbers, and underscores.") +
               QStringLiteral("\r\r") + QStringLiteral("Please use another name.");
    }
    return {};
}

QString WithoutSpaces(const QString& name, int& removed) {
    QString out;
    out.reserve(name.size());
    removed = 0;
    for (QChar ch : name) {
        // Only the plain space U+0020 is removed; tabs and other white space stay.
        if (ch == u' ') ++removed;
        else out += ch;
    }
    return out;
}

QString ReplaceNameInFormula(QStringView formula, QStringView name, QStringView replacement) {
    // An empty name would match everywhere, so the formula comes back unchanged.
    if (name.isEmpty()) return formula.toString();
    QString out;
    out.reserve(formula.size() + 8);
    bool quoted = false;
    qsizetype i = 0;
    while (i < formula.size()) {
        const QChar ch = formula[i];
        // Every double quote toggles the quoted state, and a doubled quote toggles it twice, so
        // nothing inside a text is ever matched.
        if (ch == u'"') {
            // A doubled quote inside a text is a quote character; the text goes on.
            quoted = !quoted;
            out += ch;
            ++i;
            continue;
        }
        // The character before is read from the formula, not from the output, so a replacement is
        // never rescanned. In "=TAX*2" the name "Tax" follows '=' and is replaced, while in
        // "=TAXES" it is kept because 'E' follows.
        if (!quoted && (i == 0 || isNameDelimiter(formula[i - 1])) && i + name.size() <= formula.size() &&
            formula.mid(i, name.size()).compare(name, Qt::CaseInsensitive) == 0) {
            const qsizetype after = i + name.size();
            if (after == formula.size() || isNameDelimiter(formula[after])) {
                out += replacement;
                i = after;
                continue;
            }
        }
        out += ch;
        ++i;
    }
    return out;
}

// ---- the grid's table -------------------------------------------------------------------------------

int TAdvSpreadGrid::CellNameAdd(const QString& name, int startCol, int startRow, int endCol, int endRow) {
    // A single cell unless a valid end is given; endCol below zero, or an end before the start,
    // keeps only the start cell.
    GridRect rect{startCol, startRow, startCol, startRow};
    if (endCol >= 0 && endCol >= startCol && endRow >= startRow) rect = GridRect{startCol, startRow, endCol, endRow};
    CellNameArr.push_back(CellName{name, rect});
    InvalidateDependencies();
    // The index of the new entry, which is always the last one; adding does not check for a name
    // already in the table.
    return int(CellNameArr.size()) - 1;
}

bool TAdvSpreadGrid::CellNameDelete(int index) {
    if (index < 0 || index >= int(CellNameArr.size())) return false;
    CellNameArr.erase(CellNameArr.begin() + index);
    InvalidateDependencies();
    return true;
}

int TAdvSpreadGrid::CellNameIndexOf(QStringView text) const {
    // Both sides are trimmed and upper-cased, so " tax " finds "Tax"; the first match wins.
    const QString wanted = text.trimmed().toString().toUpper();
    for (std::size_t i = 0; i < CellNameArr.size(); ++i) {
        if (CellNameArr[i].name.trimmed().toUpper() == wanted) return int(i);
    }
    return -1;
}

int TAdvSpreadGrid::GetNameForCoord(int col, int row, QString& name) const {
    for (std::size_t i = 0; i < CellNameArr.size(); ++i) {
        // Only the top-left corner is matched, so a cell inside a named range but not at its
        // corner has no name here.
        if (CellNameArr[i].rect.left == col && CellNameArr[i].rect.top == row) {
            name = CellNameArr[i].name;
            return int(i);
        }
    }
    name.clear();
    return -1;
}

QString TAdvSpreadGrid::GetCellName(int col, int row) const {
    QString name;
    GetNameForCoord(col, row, name);
    return name;
}

GridCoord TAdvSpreadGrid::FindCoordFromCellName(QStringView name) const {
    const int index = CellNameIndexOf(name);
    // An unknown name gives (-1, -1); a range gives its top-left corner.
    if (index < 0) return GridCoord{-1, -1};
    return GridCoord{CellNameArr[std::size_t(index)].rect.left, CellNameArr[std::size_t(index)].rect.top};
}

// The end arguments come row first, then column, unlike the start arguments.
int TAdvSpreadGrid::SetCellName(int col, int row, int endRow, int endCol, const QString& name) {
    GridRect rect{col, row, col, row};
    if (endCol >= 0 && endCol >= col && endRow >= row) rect = GridRect{col, row, endCol, endRow};
    QString existing;
    const int here = GetNameForCoord(col, row, existing);
    // A name already starting at this cell is renamed and moved, or removed when the new name is
    // blank; either way its old index is returned.
    if (here >= 0) {
        if (name.trimmed().isEmpty()) {
            CellNameDelete(here);
        } else {
            CellNameArr[std::size_t(here)].name = name.trimmed();
            CellNameArr[std::size_t(here)].rect = rect;
            InvalidateDependencies();
        }
        return here;
    }
    if (name.trimmed().isEmpty()) return -1;
    // A name defined elsewhere is moved to this cell, keeping the spelling it was defined with.
    const int elsewhere = CellNameIndexOf(name);
    if (elsewhere >= 0) {
        CellNameArr[std::size_t(elsewhere)].rect = rect;
        InvalidateDependencies();
        return elsewhere;
    }
    // An end column below zero is passed on as -1, so the new entry is a single cell.
    return CellNameAdd(name.trimmed(), rect.left, rect.top, endCol >= 0 ? rect.right : -1, endCol >= 0 ? rect.bottom : -1);
}

void TAdvSpreadGrid::DeleteNamesStartingIn(const GridRect& rect) {
    const auto before = CellNameArr.size();
    // A name goes when its top-left corner lies in the rectangle, whatever the size of its range.
    std::erase_if(CellNameArr, [&](const CellName& n) { return rect.contains(n.rect.left, n.rect.top); });
    // Dependencies are invalidated only when something was removed.
    if (CellNameArr.size() != before) InvalidateDependencies();
}

int TAdvSpreadGrid::ReplaceNameInFormulas(const QString& oldName, const QString& newText) {
    const QString name = oldName.trimmed();
    if (name.isEmpty()) return 0;
    struct Rewrite {
        int col;
        int row;
        QString text;
    };
    std::vector<Rewrite> rewrites;
    store().forEachCell([&](int col, int row, const CellSlot& slot) {
        if (slot.kind != CellKind::Formula) return;
        const QStringView text = slot.formulaText();
        // Most formulas do not mention the name at all.
        if (!text.contains(name, Qt::CaseInsensitive)) return;
        QString replaced = ReplaceNameInFormula(text, name, newText);
        if (replaced != text) rewrites.push_back(Rewrite{col, row, std::move(replaced)});
    });
    // Rewrites are gathered first and applied after the walk, so the store is not changed while
    // forEachCell walks it.
    for (const Rewrite& r : rewrites) SetCellEx(r.col, r.row, r.text);
    if (!rewrites.empty()) InvalidateDependencies();
    // The count of formula cells whose text was changed.
    return int(rewrites.size());
}

}  // namespace tabulon
