#include "formula/cell_address.h"

#include <algorithm>

#include "platform/grid_limits.h"

namespace tabulon {

namespace {

bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}
bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

}  // namespace

QString ColumnLetters(int col) {
    if (col < 1 || col > kMaxColumnIndex) return QString();
    if (col <= 26) return QString(QChar(u'A' + col - 1));
    QString s(2, Qt::Uninitialized);
    s[0] = QChar(u'A' + (col - 1) / 26 - 1);
    s[1] = QChar(u'A' + (col - 1) % 26);
    return s;
}

int ColumnIndex(QStringView letters) {
    if (letters.isEmpty() || letters.size() > 2) return -1;
    int value = 0;
    for (QChar c : letters) {
        if (!isAsciiLetter(c)) return -1;
        value = value * 26 + (c.toUpper().unicode() - u'A' + 1);
    }
    return value;
}

QString CellToName(int col, int row) { return ColumnLetters(col) + QString::number(row); }

GridCoord NameToCell(QStringView name, int rowCount) {
    QString letters;
    long long row = 0;
    bool haveDigits = false;
    bool rowTooLarge = false;
    for (QChar c : name) {
        if (isAsciiDigit(c)) {
            haveDigits = true;
            if (!rowTooLarge) {
                row = row * 10 + (c.unicode() - u'0');
                if (row > kMaxRowCount) rowTooLarge = true;
            }
        } else {
            letters += c;
        }
    }
    GridCoord result;
    result.col = ColumnIndex(letters);
    result.row = (haveDigits && !rowTooLarge && row < rowCount) ? int(row) : -1;
    return result;
}

GridRect NameToRange(QStringView name, int rowCount, GridRect rect) {
    const qsizetype colon = name.indexOf(u':');
    if (colon < 0) return rect;
    const GridCoord a = NameToCell(name.left(colon), rowCount);
    const GridCoord b = NameToCell(name.mid(colon + 1), rowCount);
    return GridRect{a.col, a.row, b.col, b.row};
}

QString RangeToName(const GridRect& rect) {
    return CellToName(rect.left, rect.top) + u':' + CellToName(rect.right, rect.bottom);
}

bool ParseCellReference(QStringView text, CellReference& out) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    CellReference ref;
    if (i < n && text[i] == u'$') { ref.colAbsolute = true; ++i; }
    const qsizetype letterStart = i;
    while (i < n && isAsciiLetter(text[i])) ++i;
    const int col = ColumnIndex(text.mid(letterStart, i - letterStart));
    if (col < 0) return false;
    if (i < n && text[i] == u'$') { ref.rowAbsolute = true; ++i; }
    const qsizetype digitStart = i;
    long long row = 0;
    while (i < n && isAsciiDigit(text[i])) {
        row = row * 10 + (text[i].unicode() - u'0');
        if (row > kMaxRowCount) return false;
        ++i;
    }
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

// One part of a candidate reference as written: the text and whether "$" stood in front of it.
struct RefPart {
    QStringView text;
    bool absolute = false;
};

// Splits "[$]L[$]D" into column and row parts; false when the shape does not fit.
bool splitCell(QStringView s, RefPart& col, RefPart& row) {
    qsizetype i = 0;
    col.absolute = i < s.size() && s[i] == u'$';
    if (col.absolute) ++i;
    const qsizetype ls = i;
    while (i < s.size() && isAsciiLetter(s[i])) ++i;
    col.text = s.mid(ls, i - ls);
    row.absolute = i < s.size() && s[i] == u'$';
    if (row.absolute) ++i;
    const qsizetype ds = i;
    while (i < s.size() && isAsciiDigit(s[i])) ++i;
    row.text = s.mid(ds, i - ds);
    return i == s.size() && ColumnIndex(col.text) > 0 && !row.text.isEmpty();
}

QString shiftPart(const RefPart& part, bool isColumn, int threshold, int offset) {
    QString written;
    if (part.absolute) {
        written += u'$';
        written += part.text;
        return written;
    }
    int value = isColumn ? ColumnIndex(part.text) : part.text.toInt();
    if (value >= threshold) value += offset;
    value = std::clamp(value, 1, isColumn ? kMaxColumnIndex : kMaxRowIndex);
    return isColumn ? ColumnLetters(value) : QString::number(value);
}

// The sheet qualifier written just before position pos (which holds "!"), quotes removed.
QString qualifierBefore(const QString& s, qsizetype bang) {
    qsizetype start = bang;
    if (bang > 0 && s[bang - 1] == u'\'') {
        start = s.lastIndexOf(u'\'', bang - 2);
        if (start < 0) return QString();
        return s.mid(start + 1, bang - start - 2);
    }
    while (start > 0) {
        const QChar c = s[start - 1];
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$')) break;
        --start;
    }
    return s.mid(start, bang - start);
}

}  // namespace

QString ModifyFormula(const QString& s, const ShiftParams& p, const QString& activeSheet,
                      const std::function<bool(const QString&)>& isDefinedName) {
    QString out;
    out.reserve(s.size() + 8);
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c == u'"' || c == u'\'') {
            // Texts and quoted sheet names are copied unchanged.
            const qsizetype close = s.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? n : close + 1;
            out += QStringView(s).mid(i, end - i);
            i = end;
            continue;
        }
        if (!(c == u'$' || isAsciiLetter(c))) {
            out += c;
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && (s[i] == u'$' || s[i] == u':' || isAsciiDigit(s[i]) || isAsciiLetter(s[i]))) ++i;
        // Identifiers may carry digits, dots and underscores; such runs are never references.
        if (i < n && (s[i] == u'_' || s[i] == u'.' || s[i].isLetter())) {
            while (i < n && (s[i] == u'_' || s[i] == u'.' || s[i].isLetterOrNumber())) ++i;
            out += QStringView(s).mid(start, i - start);
            continue;
        }
        const QStringView run = QStringView(s).mid(start, i - start);
        const bool isQualifier = i < n && s[i] == u'!';
        QString plain = run.toString();
        plain.remove(u'$');
        // A reference has a digit as its second or third character, and no
        // letter right after the row digits of its first cell (LOG10, A1B).
        bool looksLikeRef = plain.size() >= 2 && (plain[1].isDigit() || (plain.size() >= 3 && plain[2].isDigit()));
        if (looksLikeRef) {
            qsizetype k = 0;
            while (k < plain.size() && isAsciiLetter(plain[k])) ++k;
            while (k < plain.size() && isAsciiDigit(plain[k])) ++k;
            if (k < plain.size() && isAsciiLetter(plain[k])) looksLikeRef = false;
        }
        if (isQualifier || !looksLikeRef || (isDefinedName && isDefinedName(plain))) {
            out += run;
            continue;
        }
        if (start > 0 && s[start - 1] == u'!') {
            const QString sheet = qualifierBefore(s, start - 1);
            if (sheet.compare(activeSheet, Qt::CaseInsensitive) != 0) {
                out += run;
                continue;
            }
        }
        const qsizetype colon = run.indexOf(u':');
        RefPart c1, r1, c2, r2;
        if (colon < 0) {
            if (!splitCell(run, c1, r1)) { out += run; continue; }
            out += shiftPart(c1, true, p.ptx, p.ofsx);
            out += shiftPart(r1, false, p.pty, p.ofsy);
        } else {
            if (!splitCell(run.left(colon), c1, r1) || !splitCell(run.mid(colon + 1), c2, r2)) {
                out += run;
                continue;
            }
            out += shiftPart(c1, true, p.ptx, p.ofsx);
            out += shiftPart(r1, false, p.pty, p.ofsy);
            out += u':';
            out += shiftPart(c2, true, p.ptx, p.rngx);
            out += shiftPart(r2, false, p.pty, p.rngy);
        }
    }
    return out;
}

}  // namespace tabulon
