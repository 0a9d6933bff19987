/*
 * Works out the primary screen's size in physical pixels, preferring a configured size over asking
 * the display. The no-argument form reads the screen_size setting and passes it to the other form.
 * That form checks in turn for a Qt GUI application, a primary screen and a positive size, and
 * throws std::runtime_error at the first that is missing.
 */
#include "platform/gui/Screen.h"

#include "platform/Settings.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <stdexcept>

namespace platform {

std::pair<int, int> Screen::primarySize(const std::optional<std::pair<int, int>>& configured) {
    if (configured) {
        // A configured size is returned as given, without any check on its values.
        return *configured;
    }
    // A plain QCoreApplication has no screens, so anything short of a QGuiApplication is refused
    // before primaryScreen is asked.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        throw std::runtime_error("the screen size is unknown: no display is open (set the screen size setting)");
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        throw std::runtime_error("the screen size is unknown: the display has no screen (set the screen size setting)");
    }
    // Qt measures in device-independent pixels; a wallpaper covers physical ones.
    const QSize logical = screen->geometry().size();
    const qreal ratio = screen->devicePixelRatio();
    // Each side is rounded to the nearest pixel: 1280 x 720 logical at a ratio of 1.5 gives 1920 x
    // 1080.
    const int width = static_cast<int>(std::lround(logical.width() * ratio));
    const int height = static_cast<int>(std::lround(logical.height() * ratio));
    if (width <= 0 || height <= 0) {
        throw std::runtime_error("the screen size is unknown: the primary screen reports no size");
    }
    return {width, height};
}

std::pair<int, int> Screen::primarySize() {
    return primarySize(Settings::load().screenSize);
}

} // namespace platform
