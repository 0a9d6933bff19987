#pragma once

#include "platform/Clock.h"

#include <QDateTime>

#include <utility>

namespace testsupport {

// A clock that reads a set time; the test moves it on.
class FixedClock : public platform::Clock {
public:
    explicit FixedClock(QDateTime t) : t_(std::move(t)) {}
    QDateTime now() const override { return t_; }
    void advanceSeconds(qint64 s) { t_ = t_.addSecs(s); }

private:
    QDateTime t_;
};

} // namespace testsupport
