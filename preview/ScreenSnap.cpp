/*
 * Snaps a moved window's position onto nearby work-area edges, one axis at a time, and tells
 * whether the platform lets a window place itself.
 */
#include "preview/ScreenSnap.h"

#include <QString>

#include <cstdlib>

namespace preview {

namespace {

// One axis: the window spans [start, start + length), the work area [areaStart, areaStart + areaLength).
int snapAxis(int start, int length, int areaStart, int areaLength, int distance) {
    if (std::abs(start - areaStart) <= distance) {
        return areaStart;
    }
    const int end = start + length;
    const int areaEnd = areaStart + areaLength;
    // Window x 895, width 100, area 0 .. 1000: the end at 995 lies 5 from 1000, so x becomes 900.
    if (std::abs(end - areaEnd) <= distance) {
        return areaEnd - length;
    }
    return start;
}

} // namespace

QPoint snapToWorkArea(const QRect& window, const QRect& workArea, int distance) {
    return QPoint(snapAxis(window.x(), window.width(), workArea.x(), workArea.width(), distance),
                  snapAxis(window.y(), window.height(), workArea.y(), workArea.height(), distance));
}

bool placesItsWindows(QStringView platformName) {
    return !platformName.startsWith(QLatin1String("wayland"));
}

} // namespace preview
