#pragma once

#include <QDateTime>

namespace platform {

// The local date and time; tests inject a fixed one.
class Clock {
public:
    virtual ~Clock() = default;
    // The current local date and time.
    virtual QDateTime now() const = 0;
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that reads a set time; advance() moves it on.
class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime t) : t_(std::move(t)) {}
    QDateTime now() const override { return t_; }
    void set(QDateTime t) { t_ = std::move(t); }
    void advanceSeconds(qint64 s) { t_ = t_.addSecs(s); }

private:
    QDateTime t_;
};

} // namespace platform
