#include "fileformats/csv_shared.h"

namespace tabulon {

QString ReplaceLineBreaks(QStringView text, QStringView with) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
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

}  // namespace tabulon
