/*
 * Converts between column indices and names of one or two letters, counted so that A is 1 and no
 * letter stands for zero.
 */
#include "platform/grid_coord.h"

#include "platform/grid_limits.h"

namespace tabulon {

QString ColumnLetters(int col) {
    if (col < 1 || col > kMaxColumnIndex) return QString();
    if (col <= 26) return QString(QChar(u'A' + col - 1));
    QString s(2, Qt::Uninitialized);
    // For col 28, (27)/26-1 is 0 and 27%26 is 1, giving "AB"; col 702 gives "ZZ".
    s[0] = QChar(u'A' + (col - 1) / 26 - 1);
    s[1] = QChar(u'A' + (col - 1) % 26);
    return s;
}

int ColumnIndex(QStringView letters) {
    if (letters.isEmpty() || letters.size() > 2) return -1;
    int value = 0;
    for (QChar c : letters) {
        const char16_t u = c.unicode();
        int digit;
        if (u >= 'A' && u <= 'Z') digit = u - 'A' + 1;
        else if (u >= 'a' && u <= 'z') digit = u - 'a' + 1;
        else return -1;
        // "ZZ" is 26*26+26, or 702, so two letters can never pass the largest index.
        value = value * 26 + digit;
    }
    return value;
}

}  // namespace tabulon
