#pragma once

#include <QDateTime>

namespace tabulon {

// The source of "now" for TODAY, NOW and file dates; tests install a fixed clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime t) : time_(std::move(t)) {}
    QDateTime now() const override { return time_; }
    void set(QDateTime t) { time_ = std::move(t); }

private:
    QDateTime time_;
};

}  // namespace tabulon
