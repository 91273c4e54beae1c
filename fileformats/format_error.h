#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

namespace tabulon {

// The one error that file readers and writers throw. message() is the exact
// text shown to the user; the shell catches it in one place.
class FormatError : public std::exception {
public:
    explicit FormatError(QString message);

    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// Fills a fixed message pattern ("%s", "%d", "%2x" as printf knows them).
QString messageText(const char* pattern, const QString& text);
QString messageText(const char* pattern, long long number);
QString messageText(const char* pattern, const QString& text, long long number);

}  // namespace tabulon
