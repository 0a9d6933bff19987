#pragma once

#include <QPoint>

namespace platform {

// What the program reads of the pointer and the screen cursor at a given moment.
class PointerState {
public:
    virtual ~PointerState() = default;
    // The pointer's position in screen coordinates.
    virtual QPoint position() const = 0;
    // False where the platform gives no global position (Wayland): position() is then only the last place a
    // window of ours saw the pointer, and whether it is over a window comes from that window's enter and leave.
    virtual bool positionKnown() const { return true; }
    // True while the left mouse button is held down, as far as the events handled so far tell.
    virtual bool leftButtonDown() const = 0;
    // True while the application shows the busy (hourglass) cursor in place of every other.
    virtual bool busyCursor() const = 0;
};

// The real pointer: QCursor::pos(), QGuiApplication::mouseButtons() and QGuiApplication::overrideCursor().
class QtPointerState : public PointerState {
public:
    // The cursor's position on the display.
    QPoint position() const override;
    // False on the Wayland platform.
    bool positionKnown() const override;
    // The left button as the application's event handling last saw it.
    bool leftButtonDown() const override;
    // True when the override cursor is the wait cursor.
    bool busyCursor() const override;
};

} // namespace platform
