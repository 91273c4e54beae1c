#pragma once

#include <functional>

#include <QSpinBox>

namespace tabulon {

// A spin edit whose up and down buttons (and arrow keys) may be given commands of their own:
// with OnUpClick or OnDownClick set, a step runs the command instead of changing the value.
// A typed value changes the value as usual.
class TSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr) : QSpinBox(parent) {}

    std::function<void()> OnUpClick;
    std::function<void()> OnDownClick;

    // Sets the value without announcing it as a change.
    void SetValueQuietly(int value);

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
};

}  // namespace tabulon
