#pragma once

#include <QPoint>
#include <QRect>
#include <QStringView>

namespace preview {

// How close to an edge of the work area a moved window must come to be placed exactly at that edge.
constexpr int kSnapDistance = 10;

// The place of a window moved to window.topLeft(): each of its edges that lies within `distance` pixels of
// the same edge of the work area (inside or outside it) moves onto that edge. Where a window is so close
// to both opposite edges that either could take it, the left or top edge wins.
QPoint snapToWorkArea(const QRect& window, const QRect& workArea, int distance = kSnapDistance);

// Whether a window on that Qt platform places itself: false on Wayland, where the compositor alone decides
// where a window goes and ignores a move (the window's own centring and the edge snap are then left out).
bool placesItsWindows(QStringView platformName);

} // namespace preview
