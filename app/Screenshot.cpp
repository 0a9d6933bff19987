/*
 * Polls the preview every 100 ms. Once a page is held and no download thread has run for ten ticks
 * in a row, it grabs the window and saves it as a PNG. After 30 ticks with no page and idle
 * threads, it loads the first page itself, once. After 1200 ticks it gives up. finish guards done_
 * so that it runs at most once.
 */
#include "app/Screenshot.h"

#include "preview/u_dlthread.h"
#include "preview/u_preview.h"

#include <QPixmap>

namespace {
constexpr int kTickMs = 100;
constexpr int kAskAfterTicks = 30;     // 3 s without a page: load it ourselves
constexpr int kQuietTicksNeeded = 10;  // 1 s with a page and no thread running
constexpr int kGiveUpTicks = 1200;     // 2 minutes
} // namespace

ScreenshotOnLoad::ScreenshotOnLoad(TF_Preview& preview, QString file, std::function<void(bool, const QString&)> done,
                                   QObject* parent)
    : QObject(parent), preview_(preview), file_(std::move(file)), done_(std::move(done)) {
    connect(&timer_, &QTimer::timeout, this, &ScreenshotOnLoad::poll);
    timer_.start(kTickMs);
}

void ScreenshotOnLoad::poll() {
    if (finished_) {
        return;
    }
    ++ticks_;
    const bool idle = DownloadThreadCount.load() == 0;
    // Any tick with no page or with a running thread resets quietTicks_ below, so the quiet second
    // must be unbroken.
    if (preview_.PhotoList() != nullptr && idle) {
        if (++quietTicks_ >= kQuietTicksNeeded) {
            timer_.stop();
            QPixmap shot = preview_.grab();
            if (shot.isNull() || !shot.save(file_, "PNG")) {
                finish(false, QStringLiteral("cannot save the screenshot to ") + file_);
            } else {
                finish(true, file_);
            }
        }
        return;
    }
    quietTicks_ = 0;
    // Asked at most once. If LoadPage throws, the wait ends there. If it returns, the following
    // ticks find the page and count their quiet ticks.
    if (!asked_ && preview_.PhotoList() == nullptr && idle && ticks_ >= kAskAfterTicks) {
        asked_ = true;
        try {
            preview_.UpdateNavigation();
            preview_.LoadPage(); // returns once the page's threads have ended
        } catch (const std::exception& e) {
            finish(false, QStringLiteral("the first page did not load: ") + QString::fromLocal8Bit(e.what()));
        }
        return;
    }
    if (ticks_ >= kGiveUpTicks) {
        finish(false, QStringLiteral("the first page did not finish loading in time"));
    }
}

void ScreenshotOnLoad::finish(bool ok, const QString& message) {
    if (finished_) {
        return;
    }
    finished_ = true;
    timer_.stop();
    done_(ok, message);
}
