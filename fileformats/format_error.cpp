/*
 * Builds the error that file code throws, keeping a UTF-8 copy of the message for what(), and
 * fills printf-style patterns with a text, a number or both.
 */
#include "fileformats/format_error.h"

namespace tabulon {

FormatError::FormatError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

QString messageText(const char* pattern, const QString& text) {
    return QString::asprintf(pattern, text.toUtf8().constData());
}

QString messageText(const char* pattern, long long number) {
    return QString::asprintf(pattern, number);
}

QString messageText(const char* pattern, const QString& text, long long number) {
    return QString::asprintf(pattern, text.toUtf8().constData(), number);
}

}  // namespace tabulon
