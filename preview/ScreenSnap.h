#pragma once

#include <QPoint>
#include <QRect>

namespace preview {

// How close to an edge of the work area a moved window must come to be placed exactly at that edge.
constexpr int kSnapDistance = 10;

// The place of a window moved to window.topLeft(): each of its edges that lies within `distance` pixels of
// the same edge of the work area (inside or outside it) moves onto that edge. Where a window is so close
// to both opposite edges that either could take it, the left or top edge wins.
QPoint snapToWorkArea(const QRect& window, const QRect& workArea, int distance = kSnapDistance);

} // namespace preview
