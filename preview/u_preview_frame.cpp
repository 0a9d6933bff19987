#include "preview/u_preview.h"

#include "preview/BrowserLaunch.h"
#include "preview/ClickLabel.h"
#include "preview/PreviewInternals.h"
#include "preview/ScreenSnap.h"
#include "ui_u_preview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <QWindow>

// The window as a window: its frame, its fading and auto-minimising, dragging, the hover effect of the
// thumbnails and the labels "_", "x" and the owner line.

namespace {

// The program's dialog or message box that owns a window of the toolkit, or null.
QDialog* dialogOf(const QWindow* window) {
    if (window == nullptr) {
        return nullptr;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window) {
            return qobject_cast<QDialog*>(widget);
        }
    }
    return nullptr;
}

QFont arialPixels(int pixels, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

void TF_Preview::setUpFrame() {
    // A window of its own, so it has a taskbar entry although the hidden main window is the program's main one.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(kClientWidth, kClientHeight);
    setWindowTitle(QStringLiteral("Muralto"));
    // Where Tahoma is missing, Arial's stand-in is closer to its width than the usual sans-serif default.
    QFont formFont;
    formFont.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Arial")});
    formFont.setPixelSize(11);
    setFont(formFont);
    // The system's window colour, the background of text fields; the silver panel keeps its own.
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Base));
    setPalette(background);
    setAutoFillBackground(true);
    for (QLabel* label :
         {static_cast<QLabel*>(ui_->lTitle), static_cast<QLabel*>(ui_->Label1), static_cast<QLabel*>(ui_->lExit)}) {
        label->setFont(arialPixels(16, true));
    }
    ui_->lFlickr->setFont(arialPixels(9, false));
    // Sized to its text, whatever the font, with its right edge where the form puts it.
    setRightAligned(ui_->lInfo1, ui_->lInfo1->text(), ui_->lInfo1->x() + ui_->lInfo1->width());

    auto makeTimer = [this](const char* name, int intervalMs, void (TF_Preview::*handler)()) {
        auto* timer = new QTimer(this);
        timer->setObjectName(QLatin1String(name));
        timer->setInterval(intervalMs);
        connect(timer, &QTimer::timeout, this, handler);
        return std::make_unique<preview::QtFaderTimer>(timer);
    };
    using Fader = preview::WindowFader;
    blendInTimer_ = makeTimer("BlendInTimer", Fader::kBlendInMs, &TF_Preview::BlendInTimerTimer);
    blendoutTimer_ = makeTimer("BlendoutTimer", Fader::kBlendOutMs, &TF_Preview::BlendoutTimerTimer);
    highlightTimer_ = makeTimer("HighlightTimer", Fader::kHighlightMs, &TF_Preview::HighlightTimerTimer);
    preview::FadedWindow& window = *this;
    fader_ = std::make_unique<Fader>(window, *options_.pointer, *blendInTimer_, *blendoutTimer_, *highlightTimer_);
    setOpacity(Fader::kStartAlpha);

    // Moves over the background arrive without a button held too.
    setMouseTracking(true);
    for (const Slot& slot : slots_) {
        connect(slot.image, &preview::ClickLabel::mouseMoved, this, &TF_Preview::LastMsgPanelMouseMove);
        connect(slot.image, &preview::ClickLabel::mouseEntered, this,
                [this, image = slot.image] { Image1MouseEnter(image); });
        connect(slot.image, &preview::ClickLabel::mouseLeft, this,
                [this, image = slot.image] { Image1MouseLeave(image); });
    }
    connect(ui_->bigImage, &preview::ClickLabel::mouseMoved, this, &TF_Preview::LastMsgPanelMouseMove);
    ui_->lTitle->installEventFilter(this);
    connect(ui_->Label1, &preview::ClickLabel::clicked, this, &TF_Preview::lMinClick);
    connect(ui_->lExit, &preview::ClickLabel::clicked, this, &TF_Preview::lCloseClick);
    connect(ui_->lInfo1, &preview::ClickLabel::clicked, this, &TF_Preview::lInfo1Click);

    // Where the focus was before it came to this window: in a dialog of ours (a message box closed, the save
    // dialog cancelled) or outside the program.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
        if (now != nullptr && now == windowHandle()) {
            return;
        }
        if (now == nullptr) {
            // The focus left a dialog of ours that has closed: it is on its way back (the window system may take
            // a while to hand it over). Left while the dialog stays open, it went to another application.
            lastFocusOwnDialog_ = focusedDialogSeen_ && (focusedDialog_.isNull() || !focusedDialog_->isVisible());
        } else {
            focusedDialog_ = dialogOf(now);
            lastFocusOwnDialog_ = focusedDialogSeen_ = focusedDialog_ != nullptr;
        }
    });
}

bool TF_Preview::ownDialogOpen() const {
    if (QApplication::activeModalWidget() != nullptr) {
        return true;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != this && widget->isVisible() && qobject_cast<QDialog*>(widget) != nullptr) {
            return true;
        }
    }
    return false;
}

void TF_Preview::setOpacity(int alpha) {
    // Once per change, and only where the platform can do it at all.
    if (!*options_.opacitySupported || alpha == appliedAlpha_) {
        return;
    }
    appliedAlpha_ = alpha;
    setWindowOpacity(alpha / 255.0);
}

QRect TF_Preview::screenRect() const {
    return frameGeometry();
}

bool TF_Preview::minimised() const {
    if (!isVisible()) {
        return true;
    }
    return isMinimized() && options_.minimiseCarriedOut();
}

void TF_Preview::minimiseNotCarriedOut() {
    if (!isMinimized()) {
        return; // the window system said so itself (sway's Wayland answers with a state change back)
    }
    // Not a restore by the user: no fade-in, and no reload at the next activation.
    settlingState_ = true;
    preview::detail::AtScopeEnd done([this] { settlingState_ = false; });
    setWindowState(windowState() & ~Qt::WindowMinimized);
}

void TF_Preview::minimise() {
    setWindowState((windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
}

void TF_Preview::sleep(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}

void TF_Preview::setVisible(bool visible) {
    if (!visible && isVisible() && !hiding_) {
        // The fade-out runs while the window can still be seen; it hides right after, in the minimised state.
        hiding_ = true;
        preview::detail::AtScopeEnd done([this] { hiding_ = false; });
        FormHide();
    } else if (visible && !placed_ && *options_.placesItself) {
        placed_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->geometry();
            move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
        }
    }
    QWidget::setVisible(visible);
}

bool TF_Preview::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate) {
        FormActivate();
    }
    return handled;
}

void TF_Preview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Dropping the minimised state comes with a show event of the toolkit's own.
    if (settlingState_) {
        return;
    }
    reloadOnActivation_ = true;
    FormShow();
}

void TF_Preview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (settlingState_) {
        return;
    }
    FormShow();
}

void TF_Preview::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (settlingState_) {
        return;
    }
    // Minimising and restoring count as resizing.
    if (event->type() == QEvent::WindowStateChange) {
        // Restored from the taskbar or the tray: the user comes back from outside.
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if (change->oldState().testFlag(Qt::WindowMinimized) && !isMinimized()) {
            reloadOnActivation_ = true;
        }
        FormShow();
    }
}

void TF_Preview::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    const QScreen* screen = this->screen();
    if (screen == nullptr || !*options_.placesItself) {
        return;
    }
    const QPoint snapped = preview::snapToWorkArea(frameGeometry(), screen->availableGeometry());
    if (snapped != frameGeometry().topLeft()) {
        move(snapped);
    }
}

// Presses and moves that a control let pass arrive here too; only those on the bare background count.
void TF_Preview::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (childAt(event->position().toPoint()) == nullptr) {
        FormMouseDown(event->button());
    }
}

void TF_Preview::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    if (childAt(event->position().toPoint()) == nullptr) {
        LastMsgPanelMouseMove();
    }
}

// The pointer's way over the window, told by the window itself: the only word on it where the platform gives
// no global position.
void TF_Preview::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    showingErrors([this] { fader_->pointerEntered(); });
}

void TF_Preview::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // A popup of ours (the large image's menu) takes the pointer's events while it is open, and the leave
    // that comes with it says nothing about where the pointer is.
    if (QApplication::activePopupWidget() == nullptr) {
        showingErrors([this] { fader_->pointerLeft(); });
    }
}

void TF_Preview::closeEvent(QCloseEvent* event) {
    // Accepted, the close would only hide the window and leave the program running with no window and, without
    // a tray, no way back: after a message box closed with Alt+F4 a second Alt+F4 lands here.
    if (closing_ || !options_.closeMainWindow) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore(); // the close label hides the window itself, after its fade-out
    lCloseClick();
}

bool TF_Preview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->lTitle && event->type() == QEvent::MouseButtonPress) {
        FormMouseDown(static_cast<QMouseEvent*>(event)->button());
    }
    return QWidget::eventFilter(watched, event);
}

void TF_Preview::FormShow() {
    showingErrors([this] { fader_->shown(); });
}

void TF_Preview::FormHide() {
    showingErrors([this] { fader_->hiding(); });
}

void TF_Preview::FormActivate() {
    showingErrors([this] {
        if (closing_) {
            return;
        }
        // The focus coming back from a message box or dialog of ours is no visit from outside: reloading then
        // would bring every loading animation back, and a failed load would open its box again and again.
        // While a dialog of ours is still open nothing comes from outside: the window system may hand this
        // window an activation (and a show) of its own under a modal dialog.
        const bool fromOutside = !ownDialogOpen() && (reloadOnActivation_ || !lastFocusOwnDialog_);
        reloadOnActivation_ = false;
        // The hidden main window never had a taskbar entry here, so there is no other one to take away.
        if (fromOutside) {
            UpdateNavigation();
            LoadPage();
        }
        raise();
        fader_->activated();
    });
}

void TF_Preview::FormMouseDown(Qt::MouseButton button) {
    showingErrors([this, button] {
        // The window system moves the window with the pointer until the button is released.
        if (button == Qt::LeftButton) {
            options_.startSystemMove();
        }
    });
}

void TF_Preview::LastMsgPanelMouseMove() {
    showingErrors([this] { fader_->pointerMoved(); });
}

void TF_Preview::Image1MouseEnter(QObject* sender) {
    showingErrors([sender] {
        if (auto* image = qobject_cast<QWidget*>(sender)) {
            image->setGeometry(image->geometry().adjusted(-2, -2, 2, 2));
        }
    });
}

void TF_Preview::Image1MouseLeave(QObject* sender) {
    showingErrors([sender] {
        if (auto* image = qobject_cast<QWidget*>(sender)) {
            image->setGeometry(image->geometry().adjusted(2, 2, -2, -2));
        }
    });
}

void TF_Preview::BlendInTimerTimer() {
    showingErrors([this] { fader_->blendInTick(); });
}

void TF_Preview::BlendoutTimerTimer() {
    showingErrors([this] { fader_->blendOutTick(); });
}

void TF_Preview::HighlightTimerTimer() {
    showingErrors([this] { fader_->highlightTick(); });
}

void TF_Preview::lMinClick() {
    showingErrors([this] {
        fader_->hiding();
        minimise(); // already so, unless the window was shown again during the fade-out
    });
}

void TF_Preview::lCloseClick() {
    showingErrors([this] {
        // From here on a page load or download still under way (lower on this stack, in a nested message loop)
        // gives up without a message and no activation loads again: nothing may keep the program from ending.
        closing_ = true;
        hide();
        if (options_.closeMainWindow) {
            options_.closeMainWindow();
        }
    });
}

void TF_Preview::lInfo1Click() {
    showingErrors([this] {
        std::string address;
        if (GetPhotoField(selectedId_, "OwnerURL", address) && address != "N/A") {
            OpenUrl(address);
        }
    });
}

void TF_Preview::OpenUrl(const std::string& address) {
    showingErrors([this, &address] { options_.browser->OpenUrl(address); });
}
