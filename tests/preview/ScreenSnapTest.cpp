/*
 * Checks preview::snapToWorkArea, which moves a window onto a work-area edge when its own edge
 * lies within ten pixels of it on either side, and preview::placesItsWindows, which tells from a
 * Qt platform name whether the window may place itself. The first test traces each edge at
 * distances 10 and 11, the second shows which edges win a tie, and the third lists platform names.
 */
#include "preview/ScreenSnap.h"

#include <QString>

#include <gtest/gtest.h>

#include <utility>

namespace {

// A 693 x 509 window on a work area that starts below a 30-pixel panel of a 1920 x 1080 screen.
TEST(ScreenSnap, EdgesWithinTenPixelsOfTheWorkAreaLandOnIt) {
    // The work area runs from y 30 to 1080, so a 509-high window snaps its bottom at y 571 and a
    // 693-wide window its right edge at x 1227.
    const QRect area(0, 30, 1920, 1050);
    struct Case {
        const char* what;
        QPoint to;
        QPoint lands;
    };
    const Case cases[] = {
        {"far from every edge", {600, 300}, {600, 300}},
        {"10 px right of the left edge", {10, 300}, {0, 300}},
        {"11 px right of the left edge", {11, 300}, {11, 300}},
        {"past the left edge", {-10, 300}, {0, 300}},
        {"11 px past the left edge", {-11, 300}, {-11, 300}},
        {"just below the top edge", {600, 35}, {600, 30}},
        {"over the panel, above the work area", {600, 21}, {600, 30}},
        {"right edge 10 px short", {1920 - 693 - 10, 300}, {1920 - 693, 300}},
        {"right edge 10 px beyond", {1920 - 693 + 10, 300}, {1920 - 693, 300}},
        {"right edge 11 px short", {1920 - 693 - 11, 300}, {1920 - 693 - 11, 300}},
        {"bottom edge 4 px short", {600, 1080 - 509 - 4}, {600, 1080 - 509}},
        {"near a corner", {1920 - 693 + 3, 1080 - 509 + 7}, {1920 - 693, 1080 - 509}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(preview::snapToWorkArea(QRect(c.to, QSize(693, 509)), area), c.lands) << c.what;
    }
}

TEST(ScreenSnap, AWindowNearBothOppositeEdgesTakesTheLeftAndTop) {
    const QRect area(0, 0, 700, 515);
    // At (4, 3) the right edge, 697, is 3 short of 700 and the bottom, 512, is 3 short of 515, yet
    // the window takes the left and top.
    EXPECT_EQ(preview::snapToWorkArea(QRect(QPoint(4, 3), QSize(693, 509)), area), QPoint(0, 0));
}

// Wayland compositors place windows themselves and ignore a move; the X11 platform leaves it to the window.
TEST(ScreenSnap, OnlyWaylandLeavesThePlacementToTheWindowSystem) {
    // Of these names only "wayland" and "wayland-egl" give false.
    const std::pair<const char*, bool> cases[] = {
        {"xcb", true}, {"offscreen", true}, {"windows", true}, {"wayland", false}, {"wayland-egl", false},
    };
    for (const auto& [platform, places] : cases) {
        EXPECT_EQ(preview::placesItsWindows(QString::fromLatin1(platform)), places) << platform;
    }
}

} // namespace
