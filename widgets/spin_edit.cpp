/*
 * Steps run the set command once per step instead of changing the value; without one, QSpinBox
 * stepping applies, and both arrows stay enabled while either command exists.
 */
#include "widgets/spin_edit.h"

#include <cstdlib>

#include <QSignalBlocker>

namespace tabulon {

void TSpinEdit::SetValueQuietly(int value) {
    const QSignalBlocker blocker(this);
    setValue(value);
}

void TSpinEdit::stepBy(int steps) {
    // A zero step picks OnDownClick but runs it no times.
    const std::function<void()>& command = steps > 0 ? OnUpClick : OnDownClick;
    if (!command) {
        QSpinBox::stepBy(steps);
        return;
    }
    for (int i = 0; i < std::abs(steps); ++i) command();
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
    // The commands decide for themselves whether a step does anything.
    if (OnUpClick || OnDownClick) return StepUpEnabled | StepDownEnabled;
    return QSpinBox::stepEnabled();
}

}  // namespace tabulon
