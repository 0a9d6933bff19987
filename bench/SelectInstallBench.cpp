// How well the preview window keeps its event loop turning while a thumbnail is selected and while the
// selection is installed as the wallpaper, and what the install costs beyond its own work.
//
// The photo-service simulator answers every request 300 ms late and serves 24-megapixel originals
// (6000 x 4000). Each run starts from an empty data folder and table, loads page 1, then selects a plain
// photo (its medium image is fetched) and installs it (its original is fetched and converted to the
// wallpaper bitmap). A 1 ms timer on the GUI thread measures the longest time the event loop went without
// running (a stall) during the select and during the install. The install's time from the click to the
// wallpaper being set is compared with the same download and the same conversion done alone, one after
// the other, without a window.
#include "app/ProgramOptions.h"
#include "library/JpegToBmp.h"
#include "library/ProgramCore.h"
#include "library/WallpaperDb.h"
#include "preview/ClickLabel.h"
#include "preview/u_preview.h"
#include "service/PhotoId.h"
#include "support/FixedClock.h"
#include "support/PhotoService.h"
#include "support/RecordingDesktopWallpaper.h"
#include "support/RecordingMessageSink.h"
#include "support/TempDir.h"
#include "transport/Http.h"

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

constexpr int kLatencyMs = 300;
constexpr int kRuns = 3;
constexpr int kSlot = 2; // a plain photo of page 1

class ActivationBlocker : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::WindowActivate; }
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
        longestMs = 0;
        lastMs_ = clock_.nsecsElapsed() / 1e6;
        timer_.start();
    }
    void stop() {
        timer_.stop();
        longestMs = std::max(longestMs, clock_.nsecsElapsed() / 1e6 - lastMs_);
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

struct Run {
    double selectStallMs = 0;
    double installStallMs = 0;
    double installMs = 0; // click -> wallpaper set
    double aloneMs = 0;   // the same download and conversion without a window
    bool complete = false;
};

Run runOnce(const testsupport::PhotoService& service, int run) {
    testsupport::TempDir temp;
    setenv("TEMP", temp.path().c_str(), 1);
    platform::Settings settings;
    settings.apiKey = testsupport::PhotoService::kApiKey;
    settings.restEndpoint = service.baseUrl();
    settings.imageHost = service.baseUrl();
    testsupport::FixedClock clock{QDateTime(QDate(2024, 5, 1), QTime(12, 0))};
    library::ProgramCore::Options coreOptions = programOptions(clock, settings);
    coreOptions.mutexPrefix = "MURALTO_BENCH_SI_" + std::to_string(::getpid()) + "_" + std::to_string(run) + "_";
    auto desktop = std::make_shared<testsupport::RecordingDesktopWallpaper>();
    coreOptions.desktop = desktop;
    coreOptions.log = [](const std::string&) {};
    library::ProgramCore core(std::move(coreOptions));
    core.openMutexes();
    core.openDataFolder();

    QElapsedTimer elapsed;
    elapsed.start();
    double setAtMs = 0;
    testsupport::RecordingMessageSink messages;
    TF_Preview::Options o;
    o.state = &core.state();
    o.messages = &messages;
    o.settings = core.settings();
    o.changeWallpaper = [&](const std::string& name) {
        core.ChangeWallpaper(name);
        setAtMs = elapsed.nsecsElapsed() / 1e6;
    };
    ActivationBlocker noActivation;
    Run result;
    const std::string id = testsupport::photoIdAt(kSlot - 1);
    {
        TF_Preview form(std::move(o));
        form.installEventFilter(&noActivation);
        form.show();
        for (int i = 0; i < 50 && !form.windowHandle()->isExposed(); ++i) {
            QApplication::processEvents();
            usleep(2000);
        }
        form.LoadPage();
        preview::ClickLabel* thumbnail = nullptr;
        for (auto* image : form.findChildren<preview::ClickLabel*>()) {
            if (image->objectName().startsWith(QLatin1String("Image")) && image->property("tag").toInt() == kSlot) {
                thumbnail = image;
            }
        }
        StallMeter stalls(elapsed);
        stalls.start();
        form.Image2Click(thumbnail);
        stalls.stop();
        result.selectStallMs = stalls.longestMs;

        stalls.start();
        const double clickMs = elapsed.nsecsElapsed() / 1e6;
        form.bigImageClick();
        stalls.stop();
        result.installStallMs = stalls.longestMs;
        result.installMs = setAtMs - clickMs;
        result.complete = form.SelectedId() == id && desktop->paths.size() == 1 && messages.messages.empty();
        if (!result.complete) {
            std::fprintf(stderr, "run %d: selected \"%s\", %zu wallpapers set, %zu messages%s%s\n", run,
                         form.SelectedId().c_str(), desktop->paths.size(), messages.messages.size(),
                         messages.messages.empty() ? "" : ": ",
                         messages.messages.empty() ? "" : messages.messages[0].text.c_str());
        }
    }

    // The same work alone: the original's download and its conversion.
    std::string url;
    library::GetPhotoField(core.state(), id, "URL_large", url);
    const std::string alone = temp.file("alone_o.jpg");
    QElapsedTimer work;
    work.start();
    const bool fetched = transport::DownloadToFile(url, alone, transport::timeoutsFrom(settings));
    library::ConvertJpegToBmp(alone);
    result.aloneMs = work.nsecsElapsed() / 1e6;
    result.complete = result.complete && fetched;

    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    core.shutDown();
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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
    testsupport::PhotoService service(
        {"--photos", "60", "--latency", std::to_string(kLatencyMs), "--original-size", "6000x4000"});

    std::vector<double> selectStalls, installStalls, ratios;
    bool complete = true;
    for (int run = 0; run < kRuns; ++run) {
        const Run r = runOnce(service, run);
        std::printf("run %d: select stall %.1f ms, install stall %.1f ms, install %.0f ms, alone %.0f ms\n", run + 1,
                    r.selectStallMs, r.installStallMs, r.installMs, r.aloneMs);
        complete = complete && r.complete;
        selectStalls.push_back(r.selectStallMs);
        installStalls.push_back(r.installStallMs);
        ratios.push_back(r.aloneMs > 0 ? r.installMs / r.aloneMs : 0);
    }
    bool met = benchfigures::check("select_install_complete", complete);
    met = benchfigures::figure("select_longest_event_loop_stall",
                               *std::max_element(selectStalls.begin(), selectStalls.end()), "ms", "<", 50) &&
          met;
    met = benchfigures::figure("install_longest_event_loop_stall",
                               *std::max_element(installStalls.begin(), installStalls.end()), "ms", "<", 50) &&
          met;
    met = benchfigures::figure("install_time_vs_download_and_conversion_alone", median(ratios), "x", "<=", 1.2) && met;
    return met ? 0 : 1;
}
