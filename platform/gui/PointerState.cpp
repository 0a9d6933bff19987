/*
 * Reads the pointer from Qt's global state at each call; nothing is cached, so each answer
 * reflects the events handled so far.
 */
#include "platform/gui/PointerState.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform {

QPoint QtPointerState::position() const {
    return QCursor::pos();
}

bool QtPointerState::positionKnown() const {
    // Any platform plugin name that starts with "wayland" counts.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool QtPointerState::leftButtonDown() const {
    return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}

bool QtPointerState::busyCursor() const {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

} // namespace platform
