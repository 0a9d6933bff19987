#include "preview/WindowFader.h"

namespace preview {

WindowFader::WindowFader(FadedWindow& window, const platform::PointerState& pointer, FaderTimer& blendIn,
                         FaderTimer& blendOut, FaderTimer& highlight)
    : window_(window), pointer_(pointer), blendIn_(blendIn), blendOut_(blendOut), highlight_(highlight) {}

void WindowFader::restart(FaderTimer& timer, int intervalMs) {
    timer.stop();
    timer.start(intervalMs);
}

void WindowFader::arm(FaderTimer& timer, int intervalMs) {
    if (!timer.isActive() || timer.interval() != intervalMs) {
        timer.start(intervalMs);
    }
}

void WindowFader::setOpacity(int alpha) {
    opacity_ = alpha;
    window_.setOpacity(alpha);
}

bool WindowFader::pointerInside() const {
    if (over_ == Over::No) {
        return false;
    }
    if (!pointer_.positionKnown()) {
        return over_ == Over::Yes;
    }
    const QPoint p = pointer_.position();
    const QRect r = window_.screenRect();
    return r.left() < p.x() && p.x() < r.left() + r.width() && r.top() < p.y() && p.y() < r.top() + r.height();
}

void WindowFader::shown() {
    // The fade-out loop looks at this flag after every step and stops.
    fadingOut_ = false;
    setOpacity(kStartAlpha);
    arm(blendIn_, kBlendInMs);
}

void WindowFader::blendInTick() {
    blendIn_.stop(); // once per show
    for (int i = 1; i <= kFadeSteps; ++i) {
        setOpacity(2 * i);
        window_.sleep(kFadeStepMs);
        window_.processEvents();
        // The pointer came over the window meanwhile and made it opaque: the fade is over.
        if (highlight_.isActive()) {
            break;
        }
    }
    if (mayCountDown()) {
        restart(blendOut_, kBlendOutMs);
    }
}

void WindowFader::activated() {
    // A fade-in still to come dims the window and starts the minimise countdown itself.
    if (!blendIn_.isActive()) {
        setOpacity(kDimAlpha);
        if (mayCountDown()) {
            arm(blendOut_, kBlendOutMs);
        }
    }
}

void WindowFader::pointerBack() {
    over_ = Over::Yes;
    // The countdown starts anew from here; a check still due would read its end as an ignored request.
    minimiseAsked_ = false;
    minimiseIgnored_ = false;
}

void WindowFader::pointerEntered() {
    // As a move: a pointer that comes back without moving (Wayland may warp it onto the window, or the window
    // appears under it) would otherwise leave the window dim and its countdown stopped after an ignored minimise.
    pointerMoved();
}

void WindowFader::pointerLeft() {
    over_ = Over::No;
}

void WindowFader::pointerMoved() {
    pointerBack();
    if (fadingOut_) {
        return;
    }
    restart(highlight_, kHighlightMs);
    setOpacity(kHighlightAlpha);
    restart(blendOut_, kBlendOutMs);
}

void WindowFader::highlightTick() {
    // Minimised some other way (the taskbar, the window manager) while the pointer was over it: a pointer
    // that stays where the window was must not keep the timers polling.
    if (window_.minimised()) {
        highlight_.stop();
        blendOut_.stop();
        minimiseAsked_ = false;
        return;
    }
    // A held left button (a drag, say) keeps the window highlighted wherever the pointer is.
    if (pointerInside() || pointer_.leftButtonDown()) {
        minimiseAsked_ = false;
        restart(highlight_, kHighlightMs);
        restart(blendOut_, kBlendOutMs);
    } else {
        highlight_.stop();
        setOpacity(kDimAlpha);
    }
}

void WindowFader::blendOutTick() {
    if (window_.minimised()) {
        blendOut_.stop();
        minimiseAsked_ = false;
        return;
    }
    if (minimiseAsked_) {
        // Still shown a while after asking: asking again would only bring the state change back and a fade-in
        // every few seconds.
        blendOut_.stop();
        minimiseAsked_ = false;
        minimiseIgnored_ = true;
        window_.minimiseNotCarriedOut();
        return;
    }
    // A dialog of the program would go down with the window, so the window waits for it to close.
    if (!pointerInside() && !pointer_.leftButtonDown() && !pointer_.busyCursor() && !window_.ownDialogOpen()) {
        minimiseAsked_ = true;
        restart(blendOut_, kMinimiseCheckMs);
        window_.minimise();
    } else {
        restart(blendOut_, kRetryMs);
    }
}

void WindowFader::hiding() {
    fadingOut_ = true;
    minimiseAsked_ = false;
    blendOut_.stop();
    blendIn_.stop();
    highlight_.stop();
    for (int n = kFadeSteps; n >= 1; --n) {
        setOpacity(2 * n);
        window_.sleep(kFadeStepMs);
        window_.processEvents();
        // Shown or resized meanwhile: the window stays, dim, and the fade-in that shown() armed follows.
        if (!fadingOut_) {
            setOpacity(kDimAlpha);
            arm(blendOut_, kBlendOutMs);
            return;
        }
    }
    window_.minimise();
    fadingOut_ = false;
}

} // namespace preview
