#pragma once

#include "library/AppState.h"
#include "platform/MessageSink.h"
#include "platform/Settings.h"
#include "platform/gui/PointerState.h"
#include "platform/gui/SaveDialog.h"
#include "preview/WindowFader.h"

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class TFlickr;
class TFlickrPhotoList;
class TFlickrDLThread;

namespace Ui {
class TF_Preview;
}

namespace preview {
class AnimationControl;
class BrowserLauncher;
class ClickLabel;
// What a slot shows when its photo could not be fetched: a quiet "not available" in grey.
QImage unavailablePicture(QSize size = QSize(100, 80));
} // namespace preview

// The preview window: a grid of 21 thumbnail slots filled page by page from the interesting list by download
// threads, the paging arrows, the large preview of the selected photo and its install and save actions. A
// frameless, translucent window of its own that fades in when shown, turns opaque under the pointer,
// minimises itself a while after the pointer has left and fades out before it hides.
class TF_Preview : public QWidget, private preview::FadedWindow {
    Q_OBJECT
public:
    // What the window needs from the rest of the program; the main window fills it in.
    struct Options {
        library::AppState* state = nullptr;        // required: data folder, table and mutexes
        platform::MessageSink* messages = nullptr; // required: errors that escape a handler are shown here
        // Key, secret, endpoint, image host and time-outs for the download threads' clients and the images.
        platform::Settings settings;
        // A new client for one page (the main window's GetFlickr); empty: library::GetFlickr(state, settings).
        std::function<std::unique_ptr<TFlickr>()> getFlickr;
        // Installs a JPEG of the data folder as the wallpaper (the main window's ChangeWallpaper); required.
        std::function<void(const std::string& fileName)> changeWallpaper;
        // The save-file dialog; empty: the toolkit's own, modal to this window.
        std::shared_ptr<platform::SaveDialog> saveDialog;
        // The pointer, left button and busy cursor that the fading reads; empty: the real ones.
        std::shared_ptr<platform::PointerState> pointer;
        // Opens web addresses for OpenUrl; empty: the default browser, its failures shown through messages.
        std::shared_ptr<preview::BrowserLauncher> browser;
        // Closes the main window, which ends the program; the close label runs it once the window has faded
        // out and hidden. Empty: the close label only hides the window.
        std::function<void()> closeMainWindow;
        // Whether the platform can make a window translucent. Empty: asked of the platform (Wayland and the
        // offscreen platform cannot; they would complain at every step of a fade). Without it the window keeps
        // full opacity and the fader's values are kept but never handed to the platform.
        std::optional<bool> opacitySupported;
        // Whether the window places itself (centred at the first show, snapped to the work area's edges when
        // moved). Empty: asked of the platform (not on Wayland, where the compositor places windows).
        std::optional<bool> placesItself;
        // Starts the window system's interactive move of this window, which follows the pointer until the
        // button is released; empty: QWindow::startSystemMove.
        std::function<void()> startSystemMove;
        // Whether the window system has carried out a minimise the window asked for, which the toolkit reports as
        // done at once. Empty: on X11, the window is off the screen (a window manager that ignores the request,
        // as sway's XWayland does, leaves it there and says nothing); elsewhere the toolkit's word.
        std::function<bool()> minimiseCarriedOut;
    };

    static constexpr int kClientWidth = 693;
    static constexpr int kClientHeight = 509;

    static constexpr int kSlotCount = 21; // thumbnail slots, and photos per page
    static constexpr int kMaxThreads = 5; // download threads running at once

    // Throws std::invalid_argument when a required option is missing.
    explicit TF_Preview(Options options, QWidget* parent = nullptr);
    // Waits for the download threads this window started, running only their calls back into it.
    ~TF_Preview() override;

    // Fetches page PageNumber() of the interesting list and shows it. Throws the error of the client or the
    // list request; the previous page then stays held, shown and labelled.
    void LoadPage();
    // Starts one download thread per photo of the page, at most kMaxThreads at once, and returns when they
    // have all ended, processing window messages every 20 ms meanwhile.
    void ShowPage(const TFlickrPhotoList& list);
    // Colour and cursor of the two arrows, from PageNumber() and the page held now.
    void UpdateNavigation();
    // The hourglass as the screen cursor; calls do not nest.
    void BeginBusy();
    // Back to the default cursor at once, however many BeginBusy came before.
    void EndBusy();

    // One field of a photo's table row as text, under DBMutex; callable from any thread.
    bool GetPhotoField(const std::string& id, const std::string& field, std::string& value);
    // Writes one field of a photo's table row, adding the row when missing; callable from any thread.
    bool SetPhotoField(const std::string& id, const std::string& field, const std::string& value);

    // The page on display, or null before the first page arrived.
    const TFlickrPhotoList* PhotoList() const;
    // The page on display or being fetched, from 1.
    int PageNumber() const { return pageNumber_; }
    // The photo in the large preview; empty before the first selection.
    const std::string& SelectedId() const { return selectedId_; }

    // The handlers. Each shows an error that escapes it in a message box and the program goes on.

    // NavNext: the next page, when there is one.
    void Button1Click();
    // NavPrev: the previous page, when there is one.
    void Button2Click();
    // A thumbnail: shows its photo large with the owner's name under it. The sender's tag gives the slot.
    void Image2Click(QObject* sender);
    // The large image: installs the selected photo as the wallpaper.
    void bigImageClick();
    // "Install as Wallpaper": as bigImageClick.
    void InstallasWallpaper1Click();
    // "Save to Disk...": saves the selected photo's full-size image where the user chooses.
    void SavetoDisk1Click();

    // The window's frame and behaviour. Each handler shows an error that escapes it in a message box.

    // True while the fade-out before hiding or minimising runs; the window is not shown again meanwhile.
    bool FadingOut() const { return fader_->fadingOut(); }
    // The window's constant alpha, 0 to 255.
    int Opacity() const { return fader_->opacity(); }
    // Opens a web address in the default browser: "N/A" and addresses of other schemes than http and https
    // are ignored, failures reported in message boxes.
    void OpenUrl(const std::string& address);

    // Shown, resized, minimised or restored: stops a fade-out, starts a fade-in.
    void FormShow();
    // Fades the window out and minimises it; runs before the window hides, and for the minimise label.
    void FormHide();
    // The window became the foreground window. Coming from outside the program (another application, the
    // tray, the taskbar, or shown again) the current page is fetched and shown again; the focus coming back
    // from one of the program's own dialogs or message boxes fetches nothing.
    void FormActivate();
    // The left button down on the background or the title: the window moves with the pointer.
    void FormMouseDown(Qt::MouseButton button);
    // The pointer moved over the background, a thumbnail or the large image: the window turns opaque.
    void LastMsgPanelMouseMove();
    // The pointer entered a thumbnail: it grows by 2 pixels on every side.
    void Image1MouseEnter(QObject* sender);
    // The pointer left a thumbnail: it shrinks back.
    void Image1MouseLeave(QObject* sender);
    void BlendInTimerTimer();
    void BlendoutTimerTimer();
    void HighlightTimerTimer();
    // "_": fades out and minimises.
    void lMinClick();
    // "x": hides the window (fading out), then closes the main window. Whatever runs meanwhile (a page
    // loading, a download) is abandoned and shows no message.
    void lCloseClick();
    // The owner line: opens the selected photo's owner page.
    void lInfo1Click();

    // Hiding a shown window fades it out first; the first show places it in the middle of the screen.
    void setVisible(bool visible) override;

    // The large image's context menu.
    QMenu* PicturePopupMenu() const { return picturePopupMenu_; }
    Ui::TF_Preview* ui() const { return ui_.get(); }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The window system's close (Alt+F4, a taskbar's "Close") ends the program as the close label does.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Page;
    struct Slot {
        preview::ClickLabel* image = nullptr;
        preview::AnimationControl* animate = nullptr;
    };

    template <typename F> void showingErrors(F&& handler);
    // Puts the program's own in place of every option left empty.
    void fillMissingOptions();
    void collectSlots();
    void paintPlaceholder(preview::ClickLabel* image);
    // Runs on the GUI thread for a download thread: the thumbnail and hint of one slot, then its animation
    // hidden. A thread of a page that is no longer shown changes nothing. Throws when the file is unreadable.
    void showThumbnail(std::uint64_t generation, int slotIndex, const std::string& path, const std::string& owner);
    void setArrow(QLabel* arrow, bool active);
    void setRightAligned(QLabel* label, const QString& text, int rightEdge);
    void install();
    // Runs work on a thread of its own and processes window messages until it has ended, so the window
    // repaints, fades and takes clicks meanwhile; an error of the work is thrown again here.
    void runBesideEventLoop(const std::function<void()>& work);
    // A slot whose download thread ended without handing over a thumbnail: no animation, the quiet look.
    void showUnavailable(std::uint64_t generation, int slotIndex);
    // True when a message box, the save dialog or another dialog of the program is open.
    bool ownDialogOpen() const override;
    bool minimised() const override;
    void minimiseNotCarriedOut() override;
    void setUpFrame();
    // What the fader does to the window.
    void setOpacity(int alpha) override;
    QRect screenRect() const override;
    void minimise() override;
    void sleep(int ms) override;
    void processEvents() override;
    void waitForOwnThreads();
    // Processes pending window messages, then goes on processing them as they arrive until done() holds or
    // 20 ms have passed. A download thread's end and a slot update wake it.
    void waitForEvents(const std::function<bool()>& done);
    std::string pathInDataFolder(const std::string& name) const;

    Options options_;
    std::unique_ptr<Ui::TF_Preview> ui_;
    QMenu* picturePopupMenu_ = nullptr;
    std::array<Slot, kSlotCount> slots_{};
    std::shared_ptr<Page> page_; // PhotoList, with the client its records load through
    int pageNumber_ = 1;
    std::string selectedId_;
    std::uint64_t generation_ = 0;     // counts pages shown; a thread reports under the one it was started for
    std::uint64_t loadGeneration_ = 0; // counts LoadPage calls; a load whose reply comes after a newer call's
                                       // start gives way to it
    bool closing_ = false;
    bool actionRunning_ = false;      // a selection, install or save is under way; further clicks wait for it
    bool lastFocusOwnDialog_ = false; // the focus was last in one of the program's dialogs, not outside
    QPointer<QWidget> focusedDialog_; // the dialog of ours that last had the focus
    bool focusedDialogSeen_ = false;  // the focus went to such a dialog last (it may be gone since)
    bool reloadOnActivation_ = true;  // shown or restored since the last activation
    std::vector<QPointer<TFlickrDLThread>> threads_; // started here and maybe still running

    std::unique_ptr<preview::QtFaderTimer> blendInTimer_;
    std::unique_ptr<preview::QtFaderTimer> blendoutTimer_;
    std::unique_ptr<preview::QtFaderTimer> highlightTimer_;
    std::unique_ptr<preview::WindowFader> fader_;
    bool placed_ = false;        // centred on the screen at the first show
    int appliedAlpha_ = -1;      // the alpha last handed to the platform
    bool hiding_ = false;        // the fade-out before a hide runs
    bool settlingState_ = false; // the minimised state the window system ignored is being dropped
};
