/*
 * Reads the current local date and time from Qt.
 */
#include "platform/clock.h"

namespace tabulon {

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

}  // namespace tabulon
