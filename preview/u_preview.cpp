/*
 * Builds the preview window and fills its grid of thumbnail slots one page at a time. The
 * constructor checks the required options and puts defaults in place of empty ones, wires the
 * widgets, and maps each slot to its form widgets by tag. LoadPage fetches a page's list on a
 * worker thread while waitForEvents keeps the window responsive; loadGeneration_ lets a newer load
 * take over from an older one. ShowPage then starts download threads, paced through
 * DownloadThreadCount. Each thread reports back through showThumbnail or showUnavailable, which
 * ignore it unless its generation_ is still current. The destructor sets closing_ and delivers the
 * threads' pending calls until every thread is gone.
 */
#include "preview/u_preview.h"

#include "library/ClientFactory.h"
#include "library/WallpaperDb.h"
#include "platform/Text.h"
#include "preview/AnimationControl.h"
#include "preview/AviClip.h"
#include "preview/BrowserLaunch.h"
#include "preview/ClickLabel.h"
#include "preview/JpegPicture.h"
#include "preview/PagePacer.h"
#include "preview/Paging.h"
#include "preview/PreviewInternals.h"
#include "preview/Resources.h"
#include "preview/ScreenSnap.h"
#include "preview/u_dlthread.h"
#include "ui_u_preview.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <future>

#include <stdexcept>
#include <utility>

using preview::detail::AtScopeEnd;
using preview::detail::kSilver;

namespace {

// The x coordinate that setRightAligned keeps the page label's right side at, whatever the label's
// text.
constexpr int kPagesRightEdge = 673;
// The longest single wait in waitForEvents, and the pause between rounds in waitForOwnThreads.
constexpr int kWaitStepMs = 20;

// Posts an empty call to the GUI thread, which ends its wait for events; callable from any thread.
void wakeGuiThread() {
    // The lambda itself does nothing; only its delivery to the application object on the GUI
    // thread matters, because it lets a blocking processEvents return so a waitForEvents loop
    // checks its condition without waiting out the timer.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

// Used for the two arrow glyphs at 21 pixels.
QFont arialBold(int pixels) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

} // namespace

TF_Preview::TF_Preview(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), ui_(std::make_unique<Ui::TF_Preview>()) {
    // This check comes before fillMissingOptions because the defaults dereference state
    // (getFlickr) and messages (browser).
    if (options_.state == nullptr || options_.messages == nullptr || !options_.changeWallpaper) {
        throw std::invalid_argument("the preview window needs the program's state, a message sink and "
                                    "ChangeWallpaper");
    }
    fillMissingOptions();
    preview::initResources();
    ui_->setupUi(this);

    // The casts give both arrows one element type, so they fit in a single initializer list.
    for (QLabel* arrow : {static_cast<QLabel*>(ui_->NavPrev), static_cast<QLabel*>(ui_->NavNext)}) {
        arrow->setFont(arialBold(21));
        setArrow(arrow, true);
    }
    QPalette silver = ui_->Panel1->palette();
    silver.setColor(QPalette::Window, kSilver);
    ui_->Panel1->setPalette(silver);
    ui_->bigImage->setHint(QStringLiteral("Click to install as Wallpaper"));
    ui_->bigImage->setShowHint(false);

    // The menu's parent is the window, so it is deleted with the window; picturePopupMenu_ only
    // points at it.
    picturePopupMenu_ = new QMenu(this);
    picturePopupMenu_->setObjectName(QStringLiteral("PicturePopupMenu"));
    picturePopupMenu_->addAction(ui_->InstallasWallpaper1);
    picturePopupMenu_->addAction(ui_->SavetoDisk1);
    ui_->bigImage->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_->bigImage, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { picturePopupMenu_->popup(ui_->bigImage->mapToGlobal(at)); });

    // This must run before the loop below, which dereferences every slot's image and animate; it
    // throws when any of them is missing.
    collectSlots();
    // Every loading animation plays from the start, hidden until a page or a selection shows it.
    const auto clip =
        std::make_shared<const preview::AviClip>(preview::AviClip::fromResource(QStringLiteral("LoadingAVI")));
    // One decoded clip is shared through the shared_ptr by all 21 slot animations and by
    // bigAnimate.
    for (Slot& slot : slots_) {
        paintPlaceholder(slot.image);
        slot.animate->setClip(clip);
        slot.animate->play();
        slot.animate->hide();
        // The label pointer is captured so that Image2Click gets the clicked label, whose tag
        // names the slot.
        connect(slot.image, &preview::ClickLabel::clicked, this, [this, image = slot.image] { Image2Click(image); });
    }
    ui_->bigAnimate->setClip(clip);
    ui_->bigAnimate->play();
    ui_->bigAnimate->hide();

    connect(ui_->NavNext, &preview::ClickLabel::clicked, this, &TF_Preview::Button1Click);
    connect(ui_->NavPrev, &preview::ClickLabel::clicked, this, &TF_Preview::Button2Click);
    connect(ui_->bigImage, &preview::ClickLabel::clicked, this, &TF_Preview::bigImageClick);
    connect(ui_->InstallasWallpaper1, &QAction::triggered, this, &TF_Preview::InstallasWallpaper1Click);
    connect(ui_->SavetoDisk1, &QAction::triggered, this, &TF_Preview::SavetoDisk1Click);
    setUpFrame();
}

void TF_Preview::fillMissingOptions() {
    if (!options_.getFlickr) {
        // The lambda captures the state pointer and a copy of the settings as they are now, so it
        // does not depend on this window.
        options_.getFlickr = [state = options_.state, settings = options_.settings] {
            return library::GetFlickr(*state, settings);
        };
    }
    if (!options_.saveDialog) {
        options_.saveDialog = std::make_shared<platform::QtSaveDialog>(this);
    }
    if (!options_.pointer) {
        options_.pointer = std::make_shared<platform::QtPointerState>();
    }
    if (!options_.browser) {
        options_.browser = std::make_shared<preview::BrowserLauncher>(*options_.messages);
    }
    // This tests only whether a value is present, so an explicit false passed by the caller is
    // kept; the same holds for placesItself.
    if (!options_.opacitySupported) {
        const QString platform = QGuiApplication::platformName();
        options_.opacitySupported = !platform.startsWith(QLatin1String("wayland")) &&
                                    platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    }
    if (!options_.placesItself) {
        options_.placesItself = preview::placesItsWindows(QGuiApplication::platformName());
    }
    if (!options_.minimiseCarriedOut) {
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            // An iconified X11 window is unmapped, which the toolkit reports as no longer exposed.
            options_.minimiseCarriedOut = [this] { return windowHandle() == nullptr || !windowHandle()->isExposed(); };
        } else {
            options_.minimiseCarriedOut = [] { return true; };
        }
    }
    if (!options_.startSystemMove) {
        options_.startSystemMove = [this] {
            if (windowHandle() != nullptr) {
                windowHandle()->startSystemMove();
            }
        };
    }
}

TF_Preview::~TF_Preview() {
    // closing_ is set first so that slot calls delivered during the wait return at once and change
    // no widget.
    closing_ = true;
    waitForOwnThreads();
}

// Each tag from 1 to 21 gives index tag - 1. A missing tag reads as 0 and is skipped. When two
// children carry the same tag, the one found later wins.
void TF_Preview::collectSlots() {
    // The tag decides the slot, not the name: "Image5" is slot 17.
    for (auto* image : findChildren<preview::ClickLabel*>()) {
        const int tag = image->property("tag").toInt();
        if (image->objectName().startsWith(QLatin1String("Image")) && tag >= 1 && tag <= kSlotCount) {
            slots_[static_cast<size_t>(tag - 1)].image = image;
        }
    }
    for (auto* animate : findChildren<preview::AnimationControl*>()) {
        const int tag = animate->property("tag").toInt();
        if (animate->objectName().startsWith(QLatin1String("Animate")) && tag >= 1 && tag <= kSlotCount) {
            slots_[static_cast<size_t>(tag - 1)].animate = animate;
        }
    }
    for (const Slot& slot : slots_) {
        if (slot.image == nullptr || slot.animate == nullptr) {
            throw std::logic_error("the preview form lacks a thumbnail or animation of some slot");
        }
    }
}

QImage preview::unavailablePicture(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    // QRect with two corner points includes both corners. With the default 100×80 size, the grey
    // spans (2, 2) to (95, 75), which matches paintPlaceholder.
    painter.fillRect(QRect(QPoint(2, 2), QPoint(size.width() - 5, size.height() - 5)), QColor(0xE8, 0xE8, 0xE8));
    painter.setPen(QColor(0x80, 0x80, 0x80));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("not available"));
    painter.end();
    return picture;
}

void TF_Preview::paintPlaceholder(preview::ClickLabel* image) {
    QImage picture(image->size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    // The corners are fixed and do not follow the label's size, so only an image at least 96×76
    // shows the whole silver area.
    painter.fillRect(QRect(QPoint(2, 2), QPoint(95, 75)), kSilver); // (2, 2) to (96, 76), right and bottom excluded
    painter.end();
    image->setPixmap(QPixmap::fromImage(picture));
}

std::string TF_Preview::pathInDataFolder(const std::string& name) const {
    // The two strings are simply joined, with no separator added between the folder and the name.
    return options_.state->DataFolder + name;
}

const TFlickrPhotoList* TF_Preview::PhotoList() const {
    return page_ ? page_->list.get() : nullptr;
}

bool TF_Preview::GetPhotoField(const std::string& id, const std::string& field, std::string& value) {
    return library::GetPhotoField(*options_.state, id, field, value);
}

bool TF_Preview::SetPhotoField(const std::string& id, const std::string& field, const std::string& value) {
    return library::SetPhotoField(*options_.state, id, field, value);
}

void TF_Preview::BeginBusy() {
    // changeOverrideCursor replaces the top cursor instead of pushing another one, so repeated
    // calls leave a single override in place.
    if (QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
}

void TF_Preview::EndBusy() {
    // This pops every override on the stack, including any set by code outside this window.
    while (QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::restoreOverrideCursor();
    }
}

void TF_Preview::runBesideEventLoop(const std::function<void()>& work) {
    // Capturing work by reference holds because this frame does not return until the future is
    // ready.
    std::future<void> done = std::async(std::launch::async, [&work] {
        // The wake call runs even when work throws, so the waiting loop does not sit out its timer
        // before it sees the error.
        AtScopeEnd wake([] { wakeGuiThread(); });
        work();
    });
    auto ready = [&done] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    while (!ready()) {
        waitForEvents(ready);
    }
    // get() throws the work's exception again here. The closing check comes only after a
    // successful run.
    done.get();
    if (closing_) {
        throw std::runtime_error("the window is closing"); // shown nowhere: the window is going
    }
}

void TF_Preview::waitForEvents(const std::function<bool()>& done) {
    // This drains the events already pending without blocking, so a condition that is already met
    // ends the wait without any sleep.
    processEvents();
    // Its time-out is an event too: the wait below ends at the latest when it fires.
    QTimer step;
    step.setSingleShot(true);
    step.setTimerType(Qt::PreciseTimer);
    step.start(kWaitStepMs);
    // The timer belongs to this thread, so its time-out is an event that ends a blocking round.
    // For example, if a thread ends after 5 ms, its wake call ends the round early and done() is
    // true.
    while (step.isActive() && !done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void TF_Preview::processEvents() {
    QCoreApplication::processEvents();
}

void TF_Preview::setArrow(QLabel* arrow, bool active) {
    QPalette palette = arrow->palette();
    palette.setColor(QPalette::WindowText, active ? QColor(Qt::black) : kSilver);
    arrow->setPalette(palette);
    arrow->setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TF_Preview::setRightAligned(QLabel* label, const QString& text, int rightEdge) {
    label->setText(text);
    // The +1 leaves one spare pixel. For a 40-pixel text, width is 41 and x is 673 - 41 = 632.
    // Empty text gets zero width at x = rightEdge.
    const int width = text.isEmpty() ? 0 : label->fontMetrics().horizontalAdvance(text) + 1;
    label->setGeometry(rightEdge - width, label->y(), width, label->height());
}

void TF_Preview::UpdateNavigation() {
    // Before any page has arrived, heldPages is empty and arrowLooks decides without a page count.
    const std::optional<int> heldPages = page_ ? std::optional<int>(page_->list->Pages) : std::nullopt;
    const preview::ArrowLooks looks = preview::arrowLooks(pageNumber_, heldPages);
    setArrow(ui_->NavPrev, looks.previousActive);
    // When arrowLooks leaves nextActive empty, the next arrow keeps its current look.
    if (looks.nextActive) {
        setArrow(ui_->NavNext, *looks.nextActive);
    }
}

void TF_Preview::LoadPage() {
    // The client is created before the busy cursor is set, so a throwing getFlickr changes
    // nothing. The client stays owned here until it moves into page.
    std::unique_ptr<TFlickr> client = options_.getFlickr();
    BeginBusy();
    AtScopeEnd endBusy([this] { EndBusy(); });
    auto page = std::make_shared<Page>();
    // The request runs beside the event loop, which goes on serving the window until the reply is in. A load
    // started meanwhile (an arrow clicked, the window activated) asks for a newer page and takes over: this
    // one's reply, or its error, no longer concerns anybody.
    const std::uint64_t load = ++loadGeneration_;
    std::future<std::unique_ptr<TFlickrPhotoList>> reply =
        std::async(std::launch::async, [client = client.get(), number = pageNumber_] {
            AtScopeEnd wake([] { wakeGuiThread(); });
            return client->InterestingnessGetList("", "original_format", kSlotCount, number);
        });
    while (reply.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        waitForEvents([&reply] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    }
    // Returning here skips reply.get(), so a superseded request's error is dropped. The reply is
    // already ready, so destroying client and reply does not wait for the worker.
    if (closing_ || load != loadGeneration_) {
        return;
    }
    page->list = reply.get();
    page->client = std::move(client);
    // The previous page goes now, unless an earlier LoadPage below us on the stack still shows it.
    page_ = page;
    // The local shared_ptr keeps the list alive even if a nested LoadPage replaces page_ while
    // ShowPage is processing events.
    ShowPage(*page->list);
    // A load that started while this one waited has taken over, label included.
    if (page_ == page) {
        setRightAligned(ui_->lPages, QString::fromStdString(preview::pageLabel(page->list->Page, page->list->Pages)),
                        kPagesRightEdge);
    }
}

void TF_Preview::ShowPage(const TFlickrPhotoList& list) {
    BeginBusy();
    AtScopeEnd endBusy([this] { EndBusy(); });
    // Bumping generation_ makes the threads of the earlier page report to nothing, and it stops
    // pacing in any ShowPage still running below on the stack.
    const std::uint64_t generation = ++generation_;
    for (int k = 0; k < kSlotCount; ++k) {
        Slot& slot = slots_[static_cast<size_t>(k)];
        if (k < list.Count()) {
            slot.animate->show();
        } else {
            // No photo for this slot: the empty placeholder rather than a picture of another page.
            slot.animate->hide();
            paintPlaceholder(slot.image);
            slot.image->setShowHint(false);
        }
    }
    // DownloadThreadCount is not reset here: it is exact, and threads of an earlier page may still run.
    preview::PaceHooks hooks;
    // The count covers the threads of every page, so threads of an earlier page that are still
    // running count against the limit too.
    hooks.running = [] { return DownloadThreadCount.load(); };
    // Capturing by reference is fine because runPaced calls start only within this frame. The
    // thread deletes itself after its body ends, and its QPointer in threads_ then becomes null.
    hooks.start = [&](int i) {
        TFlickrDLThread::Context context;
        context.state = options_.state;
        context.settings = options_.settings;
        // The generation is captured by value, so a thread of an older page reports under its own
        // number and showThumbnail drops it.
        context.updateSlot = [this, generation](int slot, const std::string& path, const std::string& owner) {
            showThumbnail(generation, slot, path, owner);
        };
        context.slotFailed = [this, generation](int slot) { showUnavailable(generation, slot); };
        threads_.emplace_back(new TFlickrDLThread(list.Photo(i), i, std::move(context)));
    };
    hooks.superseded = [this, generation] { return closing_ || generation_ != generation; };
    // Until a thread of ours or any other has ended, or a newer page has taken over.
    hooks.wait = [this, superseded = hooks.superseded] {
        // This takes a snapshot of the count; the wait ends once any thread ends, once a newer
        // page or closing takes over, or after 20 ms.
        const int running = DownloadThreadCount.load();
        waitForEvents([running, &superseded] { return DownloadThreadCount.load() < running || superseded(); });
    };
    preview::runPaced(list.Count(), kMaxThreads, hooks);
}

void TF_Preview::showThumbnail(std::uint64_t generation, int slotIndex, const std::string& path,
                               const std::string& owner) {
    if (closing_ || generation != generation_) {
        return;
    }
    // Only the upper bound is checked here; per the thread's header, a negative index never
    // reaches this call. The throw, like a failing loadJpegPicture, goes back through the thread's
    // Synchronize and ends in showUnavailable.
    if (slotIndex >= kSlotCount) {
        throw std::out_of_range("no thumbnail slot " + std::to_string(slotIndex + 1));
    }
    Slot& slot = slots_[static_cast<size_t>(slotIndex)];
    slot.image->setPixmap(QPixmap::fromImage(preview::loadJpegPicture(path)));
    if (!owner.empty()) {
        // The owner's name is kept as Windows-1252 bytes and converted to Unicode for the hint.
        slot.image->setHint(QStringLiteral("by ") + platform::fromCp1252(owner));
        slot.image->setShowHint(true);
    } else {
        slot.image->setShowHint(false);
    }
    slot.animate->hide();
}

void TF_Preview::showUnavailable(std::uint64_t generation, int slotIndex) {
    // Unlike showThumbnail, an index out of range is ignored here without an error.
    if (closing_ || generation != generation_ || slotIndex < 0 || slotIndex >= kSlotCount) {
        return;
    }
    // An endless animation would report a failure as work in progress.
    Slot& slot = slots_[static_cast<size_t>(slotIndex)];
    slot.image->setPixmap(QPixmap::fromImage(preview::unavailablePicture()));
    slot.image->setShowHint(false);
    slot.animate->hide();
}

void TF_Preview::waitForOwnThreads() {
    // A thread may be blocked in its slot update, which only this thread can run: deliver those calls (they
    // change nothing now) rather than processing every kind of event in a window that is going away.
    for (;;) {
        // Each round keeps only the threads that still exist and have not finished.
        std::vector<QPointer<TFlickrDLThread>> running;
        for (const QPointer<TFlickrDLThread>& thread : threads_) {
            if (thread && !thread->isFinished()) {
                running.push_back(thread);
            }
        }
        threads_ = running;
        if (threads_.empty()) {
            return;
        }
        for (const QPointer<TFlickrDLThread>& thread : threads_) {
            // This delivers only queued calls aimed at the thread objects, such as a blocked slot
            // update; with closing_ set they return at once, and the thread can then end.
            QCoreApplication::sendPostedEvents(thread, QEvent::MetaCall);
        }
        QThread::msleep(kWaitStepMs);
    }
}

void TF_Preview::Button1Click() {
    showingErrors([this] {
        const std::optional<int> heldPages = page_ ? std::optional<int>(page_->list->Pages) : std::nullopt;
        // nextPage gives no value when no next page is known from the page held, and then nothing
        // changes.
        const std::optional<int> next = preview::nextPage(pageNumber_, heldPages);
        if (!next) {
            return;
        }
        pageNumber_ = *next;
        // The arrows are updated before the load, so they match the requested page while its reply
        // is pending.
        UpdateNavigation();
        LoadPage();
    });
}

void TF_Preview::Button2Click() {
    showingErrors([this] {
        // When previousPage gives no value, the page number, the arrows and the page shown all
        // stay as they are.
        const std::optional<int> previous = preview::previousPage(pageNumber_);
        if (!previous) {
            return;
        }
        pageNumber_ = *previous;
        UpdateNavigation();
        LoadPage();
    });
}
