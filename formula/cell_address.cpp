/*
 * Converts between cell coordinates and A1-style text, and rewrites the references inside formula
 * texts. ParseCellReference and CellReferenceText handle single references with their "$" markers.
 * rewriteReferences walks the pieces ScanFormula reports and splices replacement text into a copy,
 * keeping everything between pieces exactly as written. ModifyFormula uses it for relative shifts
 * when formulas are copied or moved. ShiftCellsInFormula uses it for block insertion and deletion,
 * relying on ShiftRectByCells to decide where each referenced rectangle lands or whether it
 * vanishes.
 */
#include "formula/cell_address.h"

#include <algorithm>

#include "formula/formula_errors.h"
#include "formula/formula_tokens.h"
#include "platform/grid_limits.h"

namespace tabulon {

namespace {

// Only ASCII letters and digits count, so characters of other scripts never become column letters
// or row digits.
bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}
bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

}  // namespace

QString CellToName(int col, int row) { return ColumnLetters(col) + QString::number(row); }

GridCoord NameToCell(QStringView name, int rowCount) {
    QString letters;
    long long row = 0;
    bool haveDigits = false;
    bool rowTooLarge = false;
    // Every non-digit character, wherever it sits, joins the letters, so "A1B" yields letters "AB"
    // and row 1.
    for (QChar c : name) {
        if (isAsciiDigit(c)) {
            haveDigits = true;
            if (!rowTooLarge) {
                row = row * 10 + (c.unicode() - u'0');
                // Accumulation stops once past kMaxRowCount, so the long long never overflows;
                // such a row is reported as -1.
                if (row > kMaxRowCount) rowTooLarge = true;
            }
        } else {
            letters += c;
        }
    }
    GridCoord result;
    result.col = ColumnIndex(letters);
    // The row must be below rowCount: "C12" with rowCount 10 gives row -1. A name without digits
    // also gives -1.
    result.row = (haveDigits && !rowTooLarge && row < rowCount) ? int(row) : -1;
    return result;
}

GridRect NameToRange(QStringView name, int rowCount, GridRect rect) {
    const qsizetype colon = name.indexOf(u':');
    // Without a colon the caller's rectangle comes back unchanged, so it doubles as the default.
    if (colon < 0) return rect;
    const GridCoord a = NameToCell(name.left(colon), rowCount);
    const GridCoord b = NameToCell(name.mid(colon + 1), rowCount);
    return GridRect{a.col, a.row, b.col, b.row};
}

QString RangeToName(const GridRect& rect) {
    return CellToName(rect.left, rect.top) + u':' + CellToName(rect.right, rect.bottom);
}

// out is written only on success and is left untouched when parsing fails.
bool ParseCellReference(QStringView text, CellReference& out) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    CellReference ref;
    if (i < n && text[i] == u'$') { ref.colAbsolute = true; ++i; }
    const qsizetype letterStart = i;
    while (i < n && isAsciiLetter(text[i])) ++i;
    const int col = ColumnIndex(text.mid(letterStart, i - letterStart));
    // ColumnIndex decides whether the letter run is a valid column; an empty run fails here, so
    // "$7" is rejected.
    if (col < 0) return false;
    if (i < n && text[i] == u'$') { ref.rowAbsolute = true; ++i; }
    const qsizetype digitStart = i;
    long long row = 0;
    while (i < n && isAsciiDigit(text[i])) {
        row = row * 10 + (text[i].unicode() - u'0');
        if (row > kMaxRowCount) return false;
        ++i;
    }
    // The digits must reach the end of the text, so "B" and "B7x" both fail; "B0" parses with row
    // 0.
    if (i == digitStart || i != n) return false;
    ref.col = col;
    ref.row = int(row);
    out = ref;
    return true;
}

QString CellReferenceText(const CellReference& ref) {
    QString s;
    if (ref.colAbsolute) s += u'$';
    s += ColumnLetters(ref.col);
    if (ref.rowAbsolute) s += u'$';
    s += QString::number(ref.row);
    return s;
}

namespace {

// A cell of a reference shifted, or nullopt-like false when it must stay as written: a cell beyond
// the sheet, or one the shift would carry beyond it. "$" parts stay; results below 1 become 1.
bool shiftCell(const CellReference& ref, const ShiftParams& p, int colOffset, int rowOffset, CellReference& out) {
    // A column of 0 or past the maximum, or a row past the maximum, is left as written.
    if (ref.col < 1 || ref.col > kMaxColumnIndex || ref.row > kMaxRowIndex) return false;
    auto shifted = [](int value, bool absolute, int threshold, int offset) -> long long {
        if (absolute || value < threshold) return value;
        // For example, with threshold 3 and offset -5, column 4 becomes max(1, -1) = 1, while
        // column 2 is below the threshold and stays.
        return std::max(1LL, (long long)value + offset);
    };
    const long long col = shifted(ref.col, ref.colAbsolute, p.ptx, colOffset);
    const long long row = shifted(ref.row, ref.rowAbsolute, p.pty, rowOffset);
    // A result pushed past the sheet's limits keeps the reference as written rather than clamping
    // it.
    if (col > kMaxColumnIndex || row > kMaxRowIndex) return false;
    out = CellReference{int(col), int(row), ref.colAbsolute, ref.rowAbsolute};
    return true;
}

// The cell as written (spaces dropped) with its parts without "$" replaced by those of moved; "$"
// parts are written back exactly as they stood.
QString rewriteCell(QStringView written, const CellReference& moved) {
    QString plain = written.toString();
    plain.remove(u' ');
    qsizetype i = 0;
    const qsizetype n = plain.size();
    QString out;
    // A "$" column is copied verbatim; otherwise the letters are skipped and replaced by those of
    // moved.col.
    if (i < n && plain[i] == u'$') {
        const qsizetype start = i++;
        while (i < n && isAsciiLetter(plain[i])) ++i;
        out += QStringView(plain).mid(start, i - start);
    } else {
        while (i < n && isAsciiLetter(plain[i])) ++i;
        out += ColumnLetters(moved.col);
    }
    // A "$" row copies the rest of the text as written, so "$B7" moved to row 9 becomes "$B9", and
    // "B$7" keeps "$7".
    if (i < n && plain[i] == u'$') out += QStringView(plain).mid(i);
    else out += QString::number(moved.row);
    return out;
}

}  // namespace

namespace {

bool isDefinedNamePart(QStringView part, const std::function<bool(const QString&)>& isDefinedName) {
    // Without a callback nothing counts as a name. "$" and spaces are stripped so a name written
    // like "$A$1" is compared as plain text.
    if (!isDefinedName) return false;
    QString plain = part.toString();
    plain.remove(u'$');
    plain.remove(u' ');
    return isDefinedName(plain);
}

// Walks the references of a formula text (and its names, withNames) and puts in what
// rewrite(piece, part, written, whole) gives: false keeps the piece as written; true replaces the
// part after the qualifier, or the whole piece with its qualifier when whole is set.
template <typename Rewrite>
QString rewriteReferences(const QString& s, QChar decimalSeparator, bool withNames, Rewrite&& rewrite) {
    // A leading "=" stays outside the scanned expression, so piece offsets are relative to the
    // expression. The splicing with copied requires each piece to start at or after the end of the
    // previous one.
    const qsizetype offset = s.startsWith(u'=') ? 1 : 0;
    const QString expression = s.mid(offset);
    QString out = s.left(offset);
    out.reserve(s.size() + 8);
    qsizetype copied = 0;  // expression[0, copied) is in out
    ScanFormula(expression, decimalSeparator, [&](const FormulaPiece& piece) {
        const bool name = piece.kind == FormulaPiece::Kind::Name;
        if (piece.kind != FormulaPiece::Kind::Reference && !(name && withNames)) return;
        // A name is replaced from its start, while a reference is replaced from partStart, after
        // any sheet qualifier, which is then kept unless whole is set.
        const qsizetype partStart = name ? piece.start : piece.partStart;
        const QStringView part = QStringView(expression).mid(partStart, piece.end - partStart);
        QString written;
        bool whole = false;
        if (!rewrite(piece, part, written, whole)) return;
        const qsizetype from = whole ? piece.start : partStart;
        out += QStringView(expression).mid(copied, from - copied);
        out += written;
        copied = piece.end;
    });
    out += QStringView(expression).mid(copied);
    return out;
}

}  // namespace

QString ModifyFormula(const QString& s, const ShiftParams& p, const QString& activeSheet,
                      const std::function<bool(const QString&)>& isDefinedName, QChar decimalSeparator) {
    // whole is never set here, so a sheet qualifier is always kept.
    return rewriteReferences(s, decimalSeparator, false, [&](const FormulaPiece& piece, QStringView part, QString& written, bool&) {
        const ReferenceToken& ref = piece.reference;
        // References to another sheet, and defined names that look like references, stay as written.
        if (ref.qualified && ref.sheet.compare(activeSheet, Qt::CaseInsensitive) != 0) return false;
        if (isDefinedNamePart(part, isDefinedName)) return false;
        CellReference a, b;
        // The first corner moves by the ofs offsets and the second by the rng offsets. With zero
        // thresholds, ofs 0 and rng 1, A1:B2 keeps A1, and its second corner moves one column and
        // one row.
        const bool aMoved = shiftCell(ref.first, p, p.ofsx, p.ofsy, a);
        if (ref.shape == ReferenceToken::Shape::Cell) {
            if (!aMoved) return false;
            written = rewriteCell(part, a);
            return true;
        }
        const bool bMoved = shiftCell(ref.second, p, p.rngx, p.rngy, b);
        // Each corner is rewritten only if it moved; a corner that stays keeps its original text,
        // spaces included.
        if (!aMoved && !bMoved) return false;
        const qsizetype colon = part.indexOf(u':');
        written = aMoved ? rewriteCell(part.left(colon), a) : part.left(colon).toString();
        written += u':';
        written += bMoved ? rewriteCell(part.mid(colon + 1), b) : part.mid(colon + 1).toString();
        return true;
    });
}

bool ShiftRectByCells(GridRect& rect, const CellShift& shift) {
    const GridRect& b = shift.block;
    const bool v = shift.vertical;
    // The band of lines that move, and where and by how much along the shift.
    if ((v ? rect.left : rect.top) < (v ? b.left : b.top) || (v ? rect.right : rect.bottom) > (v ? b.right : b.bottom)) {
        return true;
    }
    const int start = v ? b.top : b.left;
    const int size = v ? b.bottom - b.top + 1 : b.right - b.left + 1;
    int& first = v ? rect.top : rect.left;
    int& last = v ? rect.bottom : rect.right;
    if (shift.insert) {
        if (first >= start) first += size;
        if (last >= start) last += size;
        return true;
    }
    // For example, deleting rows 5..7 (size 3, kept 8) turns rows 4..9 into 4..6 and rows 6..10
    // into 5..7. Rows 5..6 become 5..4, which returns false.
    const int kept = start + size;  // the first line beyond the deleted block
    if (first >= kept) first -= size;
    else if (first >= start) first = start;
    if (last >= kept) last -= size;
    else if (last >= start) last = start - 1;
    return first <= last;
}

QString ShiftCellsInFormula(const QString& s, const CellShift& shift, const QString& shiftedSheet, bool ownSheet,
                            const std::function<bool(const QString&)>& isDefinedName, QChar decimalSeparator,
                            const std::function<bool(const QString&)>& isDeletedName) {
    const qsizetype offset = s.startsWith(u'=') ? 1 : 0;
    auto rewrite = [&](const FormulaPiece& piece, QStringView part, QString& written, bool& whole) {
        // Names reach here only when isDeletedName is given, since withNames is set from it.
        if (piece.kind == FormulaPiece::Kind::Name) {
            // A name of the shifted sheet that the deletion took: its uses have nothing left to read.
            // A name followed by "(" is a function.
            QString token = part.toString();
            token.remove(u' ');
            const ReferenceToken named = ReadReferenceToken(token);
            if (named.qualified ? named.sheet.compare(shiftedSheet, Qt::CaseInsensitive) != 0 : !ownSheet) return false;
            // offset converts the expression index back into an index of s, so the character after
            // the name can be checked for "(".
            qsizetype next = offset + piece.end;
            while (next < s.size() && s[next] == u' ') ++next;
            if (next < s.size() && s[next] == u'(') return false;
            // The name is compared without its sheet qualifier. On a match the whole piece,
            // qualifier included, becomes kInvalidReference.
            if (!isDeletedName(token.mid(named.partStart))) return false;
            written = kInvalidReference;
            whole = true;
            return true;
        }
        const ReferenceToken& ref = piece.reference;
        // An unqualified reference belongs to the shifted sheet only when ownSheet is true; a
        // qualified one must name shiftedSheet, ignoring case.
        if (ref.qualified ? ref.sheet.compare(shiftedSheet, Qt::CaseInsensitive) != 0 : !ownSheet) return false;
        if (isDefinedNamePart(part, isDefinedName)) return false;
        const bool range = ref.shape == ReferenceToken::Shape::Range;
        const CellReference& second = range ? ref.second : ref.first;
        GridRect rect{ref.first.col, ref.first.row, second.col, second.row};
        // Reversed ranges such as B5:A1 are left as written.
        if (rect.left > rect.right || rect.top > rect.bottom) return false;
        const GridRect was = rect;
        // A reference whose cells were all deleted becomes #REF!. So does one whose text
        // isDeletedName reports as a deleted name.
        if (!ShiftRectByCells(rect, shift) || (isDeletedName && isDeletedName(part.toString().remove(u' ')))) {
            written = kInvalidReference;
            whole = true;
            return true;
        }
        // An unmoved rectangle, or one pushed past the sheet's limits, keeps its original text.
        if (rect == was || rect.right > kMaxColumnIndex || rect.bottom > kMaxRowIndex) return false;
        // The "$" flags are kept while their numbers change, because the cell itself moved. The
        // qualifier before partStart stays because whole is false.
        written = CellReferenceText({rect.left, rect.top, ref.first.colAbsolute, ref.first.rowAbsolute});
        if (range) {
            written += u':';
            written += CellReferenceText({rect.right, rect.bottom, ref.second.colAbsolute, ref.second.rowAbsolute});
        }
        return true;
    };
    return rewriteReferences(s, decimalSeparator, bool(isDeletedName), rewrite);
}

}  // namespace tabulon
