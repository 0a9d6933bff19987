/*
 * Stands in for platform::PointerState: all four answers come from public fields the test sets. By
 * default the position is known and at the origin, with no button held and no busy cursor.
 */
#pragma once

#include "platform/gui/PointerState.h"

#include <QPoint>

namespace testsupport {

// A pointer whose state the test sets.
class FixedPointerState : public platform::PointerState {
public:
    QPoint position() const override { return pos; }
    bool positionKnown() const override { return known; }
    bool leftButtonDown() const override { return leftDown; }
    bool busyCursor() const override { return busy; }

    QPoint pos;
    bool known = true;
    bool leftDown = false;
    bool busy = false;
};

} // namespace testsupport
