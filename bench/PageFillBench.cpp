// How long the preview window takes to fill a page, and how long its event loop stalls meanwhile.
//
// The photo-service simulator answers every request 50 ms late. A page costs one list request, then per
// photo its information, its sizes and its thumbnail, three requests one after the other, with five
// photos at a time in flight: 50 + ceil(21 / 5) x 150 = 800 ms at best. Each run starts from an empty data
// folder and table, so that every photo is fetched, and times the load of page 2 from the click on the next-page arrow
// to the moment the last slot shows its thumbnail. A 1 ms timer on the GUI thread measures the longest time the event
// loop went without running (a stall) over the same span.
#include "app/ProgramOptions.h"
#include "library/ProgramCore.h"
#include "preview/AnimationControl.h"
#include "preview/u_dlthread.h"
#include "preview/u_preview.h"
#include "service/Flickr.h"
#include "support/FixedClock.h"
#include "support/PhotoService.h"
#include "support/RecordingDesktopWallpaper.h"
#include "support/RecordingMessageSink.h"
#include "support/TempDir.h"

#include "BenchFigures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kLatencyMs = 50;
constexpr int kRuns = 7;
constexpr int kRequestsPerPhoto = 3;
constexpr int kSlots = TF_Preview::kSlotCount;
constexpr int kLanes = TF_Preview::kMaxThreads;
// One list request, then the photos in waves of kLanes, each photo kRequestsPerPhoto requests in a row.
constexpr double kBoundMs = kLatencyMs + ((kSlots + kLanes - 1) / kLanes) * kRequestsPerPhoto * kLatencyMs;

// Keeps the window from learning that it became active: the activation would load a page of its own.
class ActivationBlocker : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::WindowActivate; }
};

// Notes when each slot's loading animation is hidden: the window hides it right after it has shown the
// slot's thumbnail.
class FillWatcher : public QObject {
public:
    explicit FillWatcher(const QElapsedTimer& clock) : clock_(clock) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            ++filled;
            lastFillMs = std::max(lastFillMs, clock_.nsecsElapsed() / 1e6);
        }
        return QObject::eventFilter(watched, event);
    }
    int filled = 0;
    double lastFillMs = 0;

private:
    const QElapsedTimer& clock_;
};

// The longest time between two turns of the event loop, sampled by a 1 ms timer.
class StallMeter {
public:
    explicit StallMeter(const QElapsedTimer& clock) : clock_(clock) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        lastMs_ = clock_.nsecsElapsed() / 1e6;
        timer_.start();
    }
    // Stops sampling at endMs; the time since the last turn counts too.
    void stop(double endMs) {
        timer_.stop();
        longestMs = std::max(longestMs, endMs - lastMs_);
    }
    double longestMs = 0;

private:
    void tick() {
        const double now = clock_.nsecsElapsed() / 1e6;
        longestMs = std::max(longestMs, now - lastMs_);
        lastMs_ = now;
    }
    const QElapsedTimer& clock_;
    QTimer timer_;
    double lastMs_ = 0;
};

struct Fill {
    double fillMs = 0;  // LoadPage called -> last slot filled
    double stallMs = 0; // longest event-loop stall in that span
    bool complete = false;
};

// One page fill into a fresh data folder and table.
Fill fillOnce(const testsupport::PhotoService& service, int run) {
    testsupport::TempDir temp;
    setenv("TEMP", temp.path().c_str(), 1);

    platform::Settings settings;
    settings.apiKey = testsupport::PhotoService::kApiKey;
    settings.restEndpoint = service.baseUrl();
    settings.imageHost = service.baseUrl();
    testsupport::FixedClock clock{QDateTime(QDate(2024, 5, 1), QTime(12, 0))};
    library::ProgramCore::Options coreOptions = programOptions(clock, settings);
    coreOptions.mutexPrefix = "MURALTO_BENCH_" + std::to_string(::getpid()) + "_" + std::to_string(run) + "_";
    coreOptions.desktop = std::make_shared<testsupport::RecordingDesktopWallpaper>();
    coreOptions.log = [](const std::string&) {};
    library::ProgramCore core(std::move(coreOptions));
    core.openMutexes();
    core.openDataFolder();

    testsupport::RecordingMessageSink messages;
    TF_Preview::Options o;
    o.state = &core.state();
    o.messages = &messages;
    o.settings = core.settings();
    o.changeWallpaper = [](const std::string&) {};
    ActivationBlocker noActivation;
    Fill result;
    {
        TF_Preview form(std::move(o));
        form.installEventFilter(&noActivation);
        form.show();
        for (int i = 0; i < 50 && !form.windowHandle()->isExposed(); ++i) {
            QApplication::processEvents();
            usleep(2000);
        }

        // Page 1 holds the catalogue's awkward photos, whose threads end early; page 2 is plain. The next-page
        // arrow loads it as a user would.
        form.LoadPage();
        QElapsedTimer clock;
        FillWatcher watcher(clock);
        for (auto* animation : form.findChildren<preview::AnimationControl*>()) {
            if (animation->objectName().startsWith(QLatin1String("Animate"))) {
                animation->installEventFilter(&watcher);
            }
        }
        StallMeter stalls(clock);
        clock.start();
        stalls.start();
        form.Button1Click();
        stalls.stop(watcher.lastFillMs);
        result.fillMs = watcher.lastFillMs;
        result.stallMs = stalls.longestMs;
        result.complete = form.PageNumber() == 2 && watcher.filled == kSlots && messages.messages.empty();
        if (!result.complete) {
            std::fprintf(stderr, "run %d: %d of %d slots filled, %zu messages\n", run, watcher.filled, kSlots,
                         messages.messages.size());
        }
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    core.shutDown();
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The offscreen platform says, for every opacity step of a fade, that it cannot set the opacity.
void quietOffscreenNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support"))) {
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    qInstallMessageHandler(quietOffscreenNotes);
    QApplication app(argc, argv);
    testsupport::PhotoService service({"--photos", "60", "--latency", std::to_string(kLatencyMs)});

    std::vector<double> fills;
    std::vector<double> stalls;
    bool complete = true;
    for (int run = 0; run < kRuns; ++run) {
        const Fill fill = fillOnce(service, run);
        std::printf("run %d: page filled in %.1f ms, longest stall %.1f ms\n", run + 1, fill.fillMs, fill.stallMs);
        complete = complete && fill.complete;
        fills.push_back(fill.fillMs);
        stalls.push_back(fill.stallMs);
    }
    const double fillMs = median(fills);
    std::printf("median fill %.1f ms against the bound of %.0f ms; longest stall of all runs %.1f ms\n", fillMs,
                kBoundMs, *std::max_element(stalls.begin(), stalls.end()));
    bool met = benchfigures::check("page_fill_all_slots_filled", complete);
    met = benchfigures::figure("page_fill_time_vs_bound", fillMs / kBoundMs, "x", "<=", 1.15) && met;
    met = benchfigures::figure("page_fill_longest_event_loop_stall", *std::max_element(stalls.begin(), stalls.end()),
                               "ms", "<", 50) &&
          met;
    return met ? 0 : 1;
}
