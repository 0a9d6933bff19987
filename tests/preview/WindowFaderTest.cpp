// The window's fading and auto-minimising, on a simulated GUI thread: a millisecond clock, timers that fire
// when events are processed after their time has come, and a pointer the test places.
#include "preview/WindowFader.h"

#include "support/FixedPointerState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using preview::WindowFader;

class Simulation;

// A GUI timer of the simulation: it comes due one interval after its start and fires at the next event
// processing from then on, once, however late.
class SimTimer : public preview::FaderTimer {
public:
    SimTimer(const Simulation& sim, std::function<void()> onTick) : sim_(sim), onTick_(std::move(onTick)) {}
    void start(int intervalMs) override;
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    int interval() const override { return interval_; }

    // Fires when due: the next countdown starts before the handler runs, as a periodic timer's does.
    bool fireIfDue();
    int due() const { return due_; }

private:
    const Simulation& sim_;
    std::function<void()> onTick_;
    bool active_ = false;
    int interval_ = 0;
    int due_ = 0;
};

// The window, the pointer and the message loop, on a clock that moves only when the fader sleeps or the
// test runs time forward.
class Simulation : public preview::FadedWindow {
public:
    Simulation() { pointer.pos = outside; }

    // FadedWindow
    void setOpacity(int alpha) override { opacities.push_back(alpha); }
    QRect screenRect() const override { return window; }
    void minimise() override {
        minimisedAt.push_back(now);
        if (honoursMinimise) {
            minimisedNow = true;
        } else {
            // As a Wayland compositor: the state changes back at once, which the window reports as a show.
            at(now + 5, [this] { fader.shown(); });
        }
    }
    void sleep(int ms) override { now += ms; }
    bool ownDialogOpen() const override { return dialogOpen; }
    bool minimised() const override { return minimisedNow; }
    void minimiseNotCarriedOut() override { ++notCarriedOut; }
    void processEvents() override {
        // Scripted events first (the user's input), then the timers whose time has come.
        while (!script.empty() && script.begin()->first <= now) {
            auto action = script.begin()->second;
            script.erase(script.begin());
            action();
        }
        for (SimTimer* timer : {&blendIn, &blendOut, &highlight}) {
            timer->fireIfDue();
        }
    }

    // Lets time pass a millisecond at a time, the message loop idling in between.
    void runUntil(int t) {
        while (now < t) {
            ++now;
            processEvents();
        }
    }
    void at(int t, std::function<void()> action) { script.emplace(t, std::move(action)); }

    // The window has been shown and its fade-in has run to the end, the pointer outside.
    int showAndFadeIn() {
        fader.shown();
        runUntil(now + WindowFader::kBlendInMs);
        return now;
    }

    int now = 0;
    bool dialogOpen = false;
    bool minimisedNow = false;   // by the fader, the taskbar or the window manager
    bool honoursMinimise = true; // the window system minimises on request
    int notCarriedOut = 0;       // requests the window was told went unheeded
    const QRect window{100, 50, 693, 509};
    const QPoint inside{400, 300};
    const QPoint outside{50, 20};
    testsupport::FixedPointerState pointer;
    std::vector<int> opacities;
    std::vector<int> minimisedAt;
    std::multimap<int, std::function<void()>> script;
    SimTimer blendIn{*this, [this] { fader.blendInTick(); }};
    SimTimer blendOut{*this, [this] { fader.blendOutTick(); }};
    SimTimer highlight{*this, [this] { fader.highlightTick(); }};
    WindowFader fader{*this, pointer, blendIn, blendOut, highlight};
};

void SimTimer::start(int intervalMs) {
    active_ = true;
    interval_ = intervalMs;
    due_ = sim_.now + intervalMs;
}

bool SimTimer::fireIfDue() {
    if (!active_ || sim_.now < due_) {
        return false;
    }
    due_ = sim_.now + interval_;
    onTick_();
    return true;
}

// 2, 4, ... up to `to` or down from `from`.
std::vector<int> fadeInSteps(int to = 200) {
    std::vector<int> steps;
    for (int a = 2; a <= to; a += 2) {
        steps.push_back(a);
    }
    return steps;
}

std::vector<int> fadeOutSteps(int downTo = 2) {
    std::vector<int> steps;
    for (int a = 200; a >= downTo; a -= 2) {
        steps.push_back(a);
    }
    return steps;
}

std::vector<int> concat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(WindowFader, AShownWindowFadesInToDimAndMinimisesThreeSecondsAfterTheFadeEnded) {
    Simulation sim;
    sim.fader.shown();
    EXPECT_EQ(sim.fader.opacity(), 1);
    EXPECT_TRUE(sim.blendIn.isActive());
    EXPECT_EQ(sim.blendIn.interval(), 20);

    sim.runUntil(20); // the fade-in: 100 steps of 2 ms
    EXPECT_EQ(sim.opacities, concat({{1}, fadeInSteps()}));
    EXPECT_EQ(sim.now, 20 + 200);
    EXPECT_FALSE(sim.blendIn.isActive()) << "the fade-in runs once per show";
    EXPECT_TRUE(sim.blendOut.isActive());
    EXPECT_EQ(sim.blendOut.interval(), 3000);

    sim.runUntil(10000);
    EXPECT_EQ(sim.minimisedAt, std::vector<int>{220 + 3000}) << "once, with no fade";
    EXPECT_FALSE(sim.blendOut.isActive()) << "the check a while after the request found the window minimised";
    EXPECT_FALSE(sim.fader.minimiseIgnored());
    EXPECT_EQ(sim.fader.opacity(), 200);
}

TEST(WindowFader, APointerMoveDuringTheFadeInStopsItAtOnceFullyOpaque) {
    Simulation sim;
    sim.at(61, [&] {
        sim.pointer.pos = sim.inside;
        sim.fader.pointerMoved();
    });
    sim.showAndFadeIn();
    // The steps up to the move (t = 20 + 2i), then 255; none after it.
    EXPECT_EQ(sim.opacities, concat({{1}, fadeInSteps(42), {255}}));
    EXPECT_EQ(sim.fader.opacity(), 255);
    EXPECT_TRUE(sim.highlight.isActive());
    EXPECT_EQ(sim.blendOut.due(), sim.now + 3000) << "the fade's end restarts the minimise countdown";

    // The pointer stays inside without moving: highlighted, never minimised.
    sim.runUntil(20000);
    EXPECT_EQ(sim.fader.opacity(), 255);
    EXPECT_TRUE(sim.minimisedAt.empty());

    // It leaves: dim within 100 ms, minimised 3000 ms after the last tick that saw it inside.
    sim.at(20000, [&] { sim.pointer.pos = sim.outside; });
    sim.runUntil(20100);
    EXPECT_EQ(sim.fader.opacity(), 200);
    EXPECT_FALSE(sim.highlight.isActive());
    sim.runUntil(30000);
    ASSERT_EQ(sim.minimisedAt.size(), 1u);
    EXPECT_GE(sim.minimisedAt[0], 20000 + 2900);
    EXPECT_LE(sim.minimisedAt[0], 20000 + 3000);
}

TEST(WindowFader, TheInsideTestIsStrictOnEveryEdge) {
    Simulation sim; // the window spans x 100..792 and y 50..558
    struct Case {
        const char* what;
        QPoint at;
        bool inside;
    };
    const Case cases[] = {
        {"left column", {100, 300}, false},
        {"top row", {400, 50}, false},
        {"column after the left one", {101, 300}, true},
        {"row after the top one", {400, 51}, true},
        {"last column", {792, 300}, true},
        {"column just right of the window", {793, 300}, false},
        {"last row", {400, 558}, true},
        {"row just below the window", {400, 559}, false},
        {"top-left corner", {100, 50}, false},
        {"far away", {-5, 2000}, false},
    };
    for (const Case& c : cases) {
        sim.pointer.pos = c.at;
        EXPECT_EQ(sim.fader.pointerInside(), c.inside) << c.what;
    }
}

// One tick of each timer in every combination of pointer inside, left button and busy cursor.
TEST(WindowFader, TimerTicksFollowThePointerTheButtonAndTheBusyCursor) {
    struct Case {
        bool inside;
        bool leftDown;
        bool busy;
        bool staysHighlighted; // after a highlight tick
        bool minimises;        // after a blend-out tick
    };
    const Case cases[] = {
        {false, false, false, false, true}, {true, false, false, true, false},  {false, true, false, true, false},
        {true, true, false, true, false},   {false, false, true, false, false}, {true, false, true, true, false},
        {false, true, true, true, false},   {true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "inside " << c.inside << ", left button " << c.leftDown << ", busy "
                                        << c.busy);
        Simulation sim;
        sim.fader.pointerMoved();
        sim.now = 500;
        sim.pointer.pos = c.inside ? sim.inside : sim.outside;
        sim.pointer.leftDown = c.leftDown;
        sim.pointer.busy = c.busy;

        sim.fader.highlightTick();
        EXPECT_EQ(sim.highlight.isActive(), c.staysHighlighted);
        EXPECT_EQ(sim.fader.opacity(), c.staysHighlighted ? 255 : 200);
        if (c.staysHighlighted) {
            EXPECT_EQ(sim.highlight.due(), 600);
            EXPECT_EQ(sim.blendOut.due(), 3500) << "the minimise countdown starts anew";
        } else {
            EXPECT_EQ(sim.blendOut.due(), 3000) << "the countdown of the last move goes on";
        }

        sim.fader.blendOutTick();
        EXPECT_EQ(sim.minimisedAt.size(), c.minimises ? 1u : 0u);
        EXPECT_TRUE(sim.blendOut.isActive());
        if (c.minimises) {
            EXPECT_EQ(sim.blendOut.interval(), 1000) << "whether the request was heeded is checked later";
        } else {
            EXPECT_EQ(sim.blendOut.interval(), 100) << "tested again every 100 ms";
            EXPECT_EQ(sim.blendOut.due(), 600);
        }
    }
}

// The busy cursor, and a dialog or message box of the program (it would go down with the window), hold the
// minimise back; it follows within one retry once they are gone.
TEST(WindowFader, ABusyWindowOrOneWithADialogOpenMinimisesOnlyOnceThatIsOver) {
    for (const bool dialog : {false, true}) {
        SCOPED_TRACE(dialog ? "a dialog open" : "the busy cursor");
        Simulation sim;
        bool& holding = dialog ? sim.dialogOpen : sim.pointer.busy;
        holding = true;
        sim.showAndFadeIn();
        sim.at(7050, [&] { holding = false; });
        sim.runUntil(7049);
        EXPECT_TRUE(sim.minimisedAt.empty());
        EXPECT_EQ(sim.blendOut.interval(), 100);
        sim.runUntil(8000);
        ASSERT_EQ(sim.minimisedAt.size(), 1u);
        EXPECT_LE(sim.minimisedAt[0], 7050 + 100);
    }
}

// Minimised from outside while the pointer is over it (the taskbar, a key of the window manager): the pointer
// stays where the window was, and nothing goes on polling it.
TEST(WindowFader, AWindowMinimisedFromOutsideStopsItsTimers) {
    Simulation sim;
    sim.showAndFadeIn();
    sim.at(1000, [&] {
        sim.pointer.pos = sim.inside;
        sim.fader.pointerMoved();
    });
    sim.at(1500, [&] { sim.minimisedNow = true; });
    sim.runUntil(1700);
    EXPECT_FALSE(sim.highlight.isActive());
    EXPECT_FALSE(sim.blendOut.isActive());
    EXPECT_TRUE(sim.minimisedAt.empty()) << "not minimised again";
}

// Where the platform gives no global position (Wayland), or reports one that stops moving once the pointer is
// over another program's surface (XWayland), the window's enter and leave events alone say where the pointer is:
// the position here stays inside the window from the first hover on.
TEST(WindowFader, EnterAndLeaveEventsDriveTheFadeWhenThePositionStandsStill) {
    for (const bool positionKnown : {true, false}) {
        SCOPED_TRACE(positionKnown ? "a frozen global position" : "no global position");
        Simulation sim;
        sim.pointer.known = positionKnown;
        sim.pointer.pos = sim.inside;
        sim.showAndFadeIn();
        for (const int visit : {1000, 10000}) {
            SCOPED_TRACE(testing::Message() << "visit at " << visit);
            sim.at(visit, [&] {
                sim.fader.pointerEntered();
                sim.fader.pointerMoved();
            });
            sim.at(visit + 2000, [&] { sim.fader.pointerLeft(); });
            sim.runUntil(visit + 1999);
            EXPECT_EQ(sim.fader.opacity(), 255) << "highlighted while over the window";
            sim.runUntil(visit + 2100);
            EXPECT_EQ(sim.fader.opacity(), 200) << "dim within 100 ms of the leave";
            EXPECT_FALSE(sim.highlight.isActive());
            const std::size_t before = sim.minimisedAt.size();
            sim.runUntil(visit + 5100);
            ASSERT_EQ(sim.minimisedAt.size(), before + 1) << "minimised after the leave";
            EXPECT_GE(sim.minimisedAt.back(), visit + 2000 + 2900);
            sim.minimisedNow = false; // restored by the user
        }
    }
}

// Before any enter or leave the position decides alone, as it always did; without a global position the
// pointer counts as outside until the window sees it.
TEST(WindowFader, WithoutEnterOrLeaveOnlyAKnownPositionCounts) {
    struct Case {
        bool known;
        QPoint at;
        bool inside;
    };
    Simulation geometry;
    const Case cases[] = {
        {true, geometry.inside, true},
        {true, geometry.outside, false},
        {false, geometry.inside, false},
        {false, geometry.outside, false},
    };
    for (const Case& c : cases) {
        Simulation sim;
        sim.pointer.known = c.known;
        sim.pointer.pos = c.at;
        EXPECT_EQ(sim.fader.pointerInside(), c.inside) << "known " << c.known;
        sim.fader.pointerEntered();
        EXPECT_EQ(sim.fader.pointerInside(), c.inside || !c.known) << "entered, known " << c.known;
        sim.fader.pointerLeft();
        EXPECT_FALSE(sim.fader.pointerInside()) << "left, known " << c.known;
    }
}

// A window system that ignores the request (sway) answers a minimise with a state change back, which the
// window reports as a show: asking again every few seconds would fade the window in every few seconds.
// The pointer may come back with an enter alone, without a move: Wayland warps it onto the window, or the window
// appears under a pointer that stands still.
TEST(WindowFader, AnIgnoredMinimiseIsAskedOnceUntilThePointerComesBack) {
    for (const bool moves : {true, false}) {
        SCOPED_TRACE(moves ? "comes back moving" : "comes back with an enter alone");
        Simulation sim;
        sim.honoursMinimise = false;
        sim.showAndFadeIn();
        sim.runUntil(30000);
        EXPECT_EQ(sim.minimisedAt, std::vector<int>{220 + 3000}) << "asked once";
        EXPECT_TRUE(sim.fader.minimiseIgnored());
        EXPECT_EQ(sim.notCarriedOut, 1) << "the window is told";
        EXPECT_FALSE(sim.blendOut.isActive()) << "nothing polls meanwhile";
        EXPECT_EQ(sim.fader.opacity(), 200);

        // An activation from outside asks nothing either.
        sim.fader.activated();
        sim.runUntil(40000);
        EXPECT_EQ(sim.minimisedAt.size(), 1u);

        // The pointer comes and goes: the countdown runs once more from its leave.
        sim.at(40000, [&] {
            sim.pointer.pos = sim.inside;
            sim.fader.pointerEntered();
            if (moves) {
                sim.fader.pointerMoved();
            }
        });
        sim.runUntil(40050);
        EXPECT_EQ(sim.fader.opacity(), 255) << "highlighted while over the window";
        sim.at(41000, [&] {
            sim.pointer.pos = sim.outside;
            sim.fader.pointerLeft();
        });
        sim.runUntil(80000);
        ASSERT_EQ(sim.minimisedAt.size(), 2u);
        EXPECT_GE(sim.minimisedAt[1], 41000 + 2900);
        EXPECT_LE(sim.minimisedAt[1], 41100 + 3000);
        EXPECT_TRUE(sim.fader.minimiseIgnored());
        EXPECT_EQ(sim.notCarriedOut, 2);
    }
}

TEST(WindowFader, AHeldLeftButtonOutsideKeepsTheWindowHighlightedAndUnminimised) {
    Simulation sim;
    sim.showAndFadeIn();
    sim.at(1000, [&] {
        sim.pointer.pos = sim.inside;
        sim.fader.pointerMoved();
    });
    sim.at(1050, [&] {
        sim.pointer.leftDown = true; // a drag: the pointer leaves with the button held
        sim.pointer.pos = sim.outside;
    });
    sim.at(15000, [&] { sim.pointer.leftDown = false; });
    sim.runUntil(14999);
    EXPECT_EQ(sim.fader.opacity(), 255);
    EXPECT_TRUE(sim.minimisedAt.empty());

    sim.runUntil(15100);
    EXPECT_EQ(sim.fader.opacity(), 200) << "dim within 100 ms of the release";
    sim.runUntil(20000);
    ASSERT_EQ(sim.minimisedAt.size(), 1u);
    EXPECT_GE(sim.minimisedAt[0], 15000 + 2900);
    EXPECT_LE(sim.minimisedAt[0], 15100 + 3000);
}

TEST(WindowFader, AFadeOutStopsTheTimersIgnoresThePointerAndEndsMinimised) {
    Simulation sim;
    sim.showAndFadeIn();
    sim.fader.pointerMoved();
    ASSERT_TRUE(sim.highlight.isActive());
    sim.opacities.clear();

    bool fadingOutMeanwhile = false;
    sim.at(sim.now + 50, [&] {
        fadingOutMeanwhile = sim.fader.fadingOut();
        sim.pointer.pos = sim.inside;
        sim.fader.pointerMoved(); // changes nothing now
    });
    sim.fader.hiding();
    EXPECT_TRUE(fadingOutMeanwhile);
    EXPECT_EQ(sim.opacities, fadeOutSteps());
    EXPECT_EQ(sim.minimisedAt.size(), 1u);
    EXPECT_FALSE(sim.fader.fadingOut());
    EXPECT_FALSE(sim.blendIn.isActive());
    EXPECT_FALSE(sim.blendOut.isActive());
    EXPECT_FALSE(sim.highlight.isActive());
}

TEST(WindowFader, ShowingTheWindowDuringAFadeOutStopsItAtDimThenFadesInAgain) {
    Simulation sim;
    sim.showAndFadeIn();
    sim.opacities.clear();
    const int start = sim.now;
    sim.at(start + 21, [&] { sim.fader.shown(); });
    sim.fader.hiding();

    // 200 .. 180 in the first 11 steps, the show's 1, the jump to 200; nothing minimised.
    EXPECT_EQ(sim.opacities, concat({fadeOutSteps(180), {1, 200}}));
    EXPECT_TRUE(sim.minimisedAt.empty());
    EXPECT_FALSE(sim.fader.fadingOut());
    EXPECT_TRUE(sim.blendOut.isActive());
    EXPECT_EQ(sim.blendOut.interval(), 3000);

    sim.opacities.clear();
    sim.runUntil(sim.now + 20);
    EXPECT_EQ(sim.opacities, fadeInSteps()) << "the fade-in armed by the show runs from 2 upwards";
}

TEST(WindowFader, ActivationDimsTheWindowUnlessAFadeInIsDue) {
    Simulation sim;
    sim.fader.shown();
    sim.fader.activated();
    EXPECT_EQ(sim.fader.opacity(), 1) << "the pending fade-in does it";
    EXPECT_FALSE(sim.blendOut.isActive());

    sim.runUntil(20);
    sim.fader.pointerMoved();
    sim.fader.activated();
    EXPECT_EQ(sim.fader.opacity(), 200);
    EXPECT_TRUE(sim.blendOut.isActive());
}

// Restarting runs the full interval anew; arming keeps a running countdown of the same interval.
TEST(WindowFader, RestartAndArmDifferOnARunningTimer) {
    struct Case {
        const char* what;
        bool running;
        int runningInterval;
        bool arm;
        int expectedDue; // started at 0, asked again at 1000 for 3000 ms
    };
    const Case cases[] = {
        {"restart, running with that interval", true, 3000, false, 4000},
        {"arm, running with that interval", true, 3000, true, 3000},
        {"arm, running with another interval", true, 100, true, 4000},
        {"arm, stopped", false, 3000, true, 4000},
        {"restart, stopped", false, 3000, false, 4000},
    };
    for (const Case& c : cases) {
        Simulation sim;
        sim.blendOut.start(c.runningInterval);
        if (!c.running) {
            sim.blendOut.stop();
        }
        sim.now = 1000;
        if (c.arm) {
            WindowFader::arm(sim.blendOut, 3000);
        } else {
            WindowFader::restart(sim.blendOut, 3000);
        }
        EXPECT_TRUE(sim.blendOut.isActive()) << c.what;
        EXPECT_EQ(sim.blendOut.interval(), 3000) << c.what;
        EXPECT_EQ(sim.blendOut.due(), c.expectedDue) << c.what;
    }
}

TEST(WindowFader, RepeatedActivationKeepsTheMinimiseCountdown) {
    Simulation sim;
    sim.showAndFadeIn(); // blend-out due at 3220
    sim.at(1000, [&] { sim.fader.activated(); });
    sim.at(2000, [&] { sim.fader.activated(); });
    sim.runUntil(5000);
    EXPECT_EQ(sim.minimisedAt, std::vector<int>{3220});
}

} // namespace
