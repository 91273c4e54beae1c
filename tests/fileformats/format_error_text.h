#pragma once

#include <functional>

#include <QString>

#include "fileformats/format_error.h"

namespace tabulon::test {

// The message of the FormatError the action throws; "(no error)" when it throws none.
inline QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FormatError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

}  // namespace tabulon::test
