#pragma once

#include "platform/gui/PointerState.h"

#include <QRect>
#include <QTimer>

namespace preview {

// One GUI timer as the fader drives it: it fires on the GUI thread, once per interval while it runs.
class FaderTimer {
public:
    virtual ~FaderTimer() = default;
    // Sets the interval and starts the countdown anew, whether the timer ran or not.
    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual int interval() const = 0;
};

// A QTimer as the fader's timer; the timer belongs to whoever made it.
class QtFaderTimer : public FaderTimer {
public:
    explicit QtFaderTimer(QTimer* timer) : timer_(timer) {}
    void start(int intervalMs) override { timer_->start(intervalMs); } // a running QTimer starts anew
    void stop() override { timer_->stop(); }
    bool isActive() const override { return timer_->isActive(); }
    int interval() const override { return timer_->interval(); }

private:
    QTimer* timer_;
};

// What the fader does to its window and how it lets the rest of the program run meanwhile.
class FadedWindow {
public:
    virtual ~FadedWindow() = default;
    // The window's constant alpha: 0 transparent, 255 opaque.
    virtual void setOpacity(int alpha) = 0;
    // The window's left, top, width and height on the screen.
    virtual QRect screenRect() const = 0;
    // Puts the window into the minimised state.
    virtual void minimise() = 0;
    // Runs every pending window message, timer ticks included, then returns.
    virtual void processEvents() = 0;
    // Blocks the GUI thread for that long.
    virtual void sleep(int ms) = 0;
    // True while one of the program's dialogs or message boxes is open: the window then stays put.
    virtual bool ownDialogOpen() const { return false; }
    // True while the window is minimised (or hidden): nobody sees it, so nothing about it is polled.
    virtual bool minimised() const { return false; }
    // A minimise request was not carried out: the window, still on the screen, drops the minimised state it may
    // have taken on when asking, so that it neither counts as minimised nor leaves the next request unsent.
    virtual void minimiseNotCarriedOut() {}
};

// The window's translucency as a state machine: it fades in when shown, rests dim, turns opaque while the
// pointer is over it, minimises itself a while after the pointer has left, and fades out before it is
// hidden or minimised by the user. The window forwards its notifications, its pointer's enter and leave, and
// timer ticks; the fader reads the pointer, the left button and the busy cursor through PointerState.
class WindowFader {
public:
    static constexpr int kStartAlpha = 1;       // the first value of a fade-in
    static constexpr int kDimAlpha = 200;       // at rest, and the end of a fade-in
    static constexpr int kHighlightAlpha = 255; // while the pointer is over the window
    static constexpr int kFadeSteps = 100;      // a fade moves 2 alpha per step, one step per 2 ms
    static constexpr int kFadeStepMs = 2;
    static constexpr int kBlendInMs = 20;
    static constexpr int kBlendOutMs = 3000;
    static constexpr int kRetryMs = 100; // the minimise test again, while it fails
    static constexpr int kHighlightMs = 100;
    // How long after asking for the minimised state the window must be in it; still shown then, the window
    // system ignores the request (Wayland compositors may), and the window stops asking until the pointer has
    // been back over it.
    static constexpr int kMinimiseCheckMs = 1000;

    // The timers are the window's BlendInTimer, BlendoutTimer and HighlightTimer; the window connects their
    // ticks to blendInTick, blendOutTick and highlightTick. Nothing is touched before the first call.
    WindowFader(FadedWindow& window, const platform::PointerState& pointer, FaderTimer& blendIn, FaderTimer& blendOut,
                FaderTimer& highlight);

    // The window was shown, resized, minimised or restored: a fade-out in progress stops and a fade-in is due.
    void shown();
    // The window is about to be hidden or minimised by the user: fades out, then minimises. Returns early,
    // at the dim level and without minimising, when the window is shown again meanwhile.
    void hiding();
    // The window became the foreground window (after its page was loaded).
    void activated();
    // The pointer moved over the window's background, a thumbnail or the large image.
    void pointerMoved();
    // The window's enter and leave events: where the platform gives no global pointer position, they alone
    // say whether the pointer is over the window; elsewhere a leave overrides a position that no longer moves
    // (XWayland reports none while the pointer is over a native surface). An enter counts as a move too.
    void pointerEntered();
    void pointerLeft();

    void blendInTick();
    void blendOutTick();
    void highlightTick();

    // The pointer strictly inside the window: its first column and row count as outside, as does the
    // column just right of it and the row just below it. After a leave event, and before any enter or move,
    // the pointer is outside wherever its position says it is; without a global position only the enter and
    // leave events count.
    bool pointerInside() const;
    // True once a minimise request went unheeded, until the pointer comes back over the window.
    bool minimiseIgnored() const { return minimiseIgnored_; }
    // True while the fade-out of hiding() runs.
    bool fadingOut() const { return fadingOut_; }
    // The alpha last given to the window.
    int opacity() const { return opacity_; }

    // Stops the timer, sets the interval and starts it: the full interval runs anew.
    static void restart(FaderTimer& timer, int intervalMs);
    // Makes sure the timer runs with that interval; one already running with that very interval keeps its
    // countdown, a change of interval starts it anew.
    static void arm(FaderTimer& timer, int intervalMs);

private:
    void setOpacity(int alpha);
    // The minimise countdown may start: no request is pending and none was ignored since the pointer left.
    bool mayCountDown() const { return !minimiseAsked_ && !minimiseIgnored_; }
    void pointerBack();

    enum class Over { Unknown, Yes, No };

    FadedWindow& window_;
    const platform::PointerState& pointer_;
    FaderTimer& blendIn_;
    FaderTimer& blendOut_;
    FaderTimer& highlight_;
    int opacity_ = kStartAlpha;
    bool fadingOut_ = false;
    Over over_ = Over::Unknown;    // what the window's enter, leave and move events last said
    bool minimiseAsked_ = false;   // the automatic minimise was asked for, its check is due
    bool minimiseIgnored_ = false; // ... and the window was still shown at the check
};

} // namespace preview
