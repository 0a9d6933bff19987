#pragma once

// What the preview tests share: the photo-service simulator, a data folder under a temporary "TEMP", the
// program's core with its own mutex names and a recording desktop, and ways to look at the outcome.

#include "library/ProgramCore.h"
#include "library/WallpaperDb.h"
#include "platform/Files.h"
#include "platform/Settings.h"
#include "preview/JpegPicture.h"
#include "preview/u_dlthread.h"
#include "support/FixedClock.h"
#include "support/PhotoService.h"
#include "support/RecordingDesktopWallpaper.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace previewtest {

// Settings that point every client and image address at the simulator.
inline platform::Settings settingsFor(const testsupport::PhotoService& service) {
    platform::Settings s;
    s.apiKey = testsupport::PhotoService::kApiKey;
    s.sharedSecret = "b81f0d6c3a9e2754";
    s.restEndpoint = service.baseUrl();
    s.imageHost = service.baseUrl();
    s.connectTimeoutSeconds = 5;
    s.stallTimeoutSeconds = 10;
    return s;
}

// The picture a file holds, decoded as the window decodes it, in one format for comparing.
inline QImage pictureOf(const std::string& path) {
    return preview::loadJpegPicture(path).convertToFormat(QImage::Format_RGB32);
}

inline QImage pictureOf(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

// Processes events until no download thread runs; false after the time limit. Thread objects that deleted
// themselves later are cleaned up on the way.
inline bool waitForDownloadThreads(int limitMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (DownloadThreadCount.load() > 0) {
        if (timer.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

// The simulator, "TEMP" and the core for one test. "TEMP" is restored exactly at the end.
class Env {
    testsupport::TempDir temp_; // first in, last out: the data folder lives below it

public:
    explicit Env(const std::vector<std::string>& simulatorOptions = {"--photos", "60"})
        : service(simulatorOptions), settings(settingsFor(service)) {
        const char* temp = std::getenv("TEMP");
        oldTemp_ = temp != nullptr ? std::optional<std::string>(temp) : std::nullopt;
        setenv("TEMP", temp_.path().c_str(), 1);
        desktop = std::make_shared<testsupport::RecordingDesktopWallpaper>();
        library::ProgramCore::Options o;
        o.clock = &clock;
        o.settings = settings;
        o.mutexPrefix = "MURALTO_TEST_" + std::to_string(::getpid()) + "_preview_";
        o.desktop = desktop;
        o.screenSize = [] { return std::make_pair(1920, 1080); };
        o.log = [this](const std::string& line) { log.push_back(line); };
        core = std::make_unique<library::ProgramCore>(std::move(o));
        core->openMutexes();
        core->openDataFolder();
    }
    ~Env() {
        if (oldTemp_) {
            setenv("TEMP", oldTemp_->c_str(), 1);
        } else {
            unsetenv("TEMP");
        }
    }

    library::AppState& state() { return core->state(); }
    std::string dataFile(const std::string& name) { return state().DataFolder + name; }

    // A field of a photo's row, "" when GetPhotoField says false.
    std::string field(const std::string& id, const std::string& name) {
        std::string value;
        return library::GetPhotoField(state(), id, name, value) ? value : std::string();
    }
    bool hasRow(const std::string& id) { return library::HasPhotoRow(state(), id); }

    // How many requests so far had a target containing text.
    int requestsFor(const std::string& text) const {
        int n = 0;
        for (const auto& r : service.requests()) {
            n += r.target.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    testsupport::PhotoService service;
    platform::Settings settings;
    testsupport::FixedClock clock{QDateTime(QDate(2024, 5, 1), QTime(12, 0))};
    std::shared_ptr<testsupport::RecordingDesktopWallpaper> desktop;
    std::vector<std::string> log;
    std::unique_ptr<library::ProgramCore> core;

private:
    std::optional<std::string> oldTemp_;
};

} // namespace previewtest
