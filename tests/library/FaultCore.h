#pragma once

// The program's core (what the main window and the command line run) against a simulator with faults:
// "TEMP" in a folder nested a few levels down a private temporary folder, so that a path that escapes the
// data folder still lands where the test can see it; the log kept as lines; the desktop recorded.

#include "LibraryTestUtil.h"

#include "library/ProgramCore.h"
#include "library/TableFile.h"
#include "library/WallpaperDb.h"
#include "platform/DataFolder.h"
#include "support/FixedClock.h"
#include "support/PhotoService.h"
#include "support/RecordingDesktopWallpaper.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace faulttest {

struct CoreOptions {
    std::vector<std::string> service; // the simulator's command line
    long stallSeconds = 20;           // the transport's stall time-out
    std::pair<int, int> screen{1600, 1200};
};

class FaultCore {
public:
    explicit FaultCore(const CoreOptions& options)
        : service_(options.service), clock_(QDateTime(QDate(2026, 12, 13), QTime(9, 0))),
          desktop_(std::make_shared<testsupport::RecordingDesktopWallpaper>()) {
        temp_ = tmp_.path() + "home/user/temp/";
        std::filesystem::create_directories(temp_);
        env_.set("TEMP", temp_);
        folder_ = platform::dataFolderFromEnvironment();

        library::ProgramCore::Options o;
        o.clock = &clock_;
        o.settings.apiKey = testsupport::PhotoService::kApiKey;
        o.settings.sharedSecret = "b81f0d6c3a9e2754";
        o.settings.restEndpoint = service_.baseUrl();
        o.settings.imageHost = service_.baseUrl();
        o.settings.connectTimeoutSeconds = 5;
        o.settings.stallTimeoutSeconds = options.stallSeconds;
        o.mutexPrefix = prefix_.value;
        o.desktop = desktop_;
        o.screenSize = [screen = options.screen] { return screen; };
        o.log = [this](const std::string& line) { log_.push_back(line); };
        core_ = std::make_unique<library::ProgramCore>(std::move(o));
    }

    // Start-up with a table file of these rows already in the data folder.
    void start(const library::WallpaperDataSet& rows) {
        std::filesystem::create_directories(folder());
        library::saveTableFile(rows, folder() + library::kTableFileName);
        core_->openMutexes();
        core_->openDataFolder();
    }

    library::ProgramCore& core() { return *core_; }
    library::WallpaperDataSet& table() { return core_->state().table(); }
    testsupport::PhotoService& service() { return service_; }
    testsupport::RecordingDesktopWallpaper& desktop() { return *desktop_; }
    // The data folder as the program makes it of "TEMP": temp_ + "Muralto/" (on Windows temp_ + "\\Muralto\\").
    const std::string& folder() const { return folder_; }
    // The private folder that holds "TEMP" three levels down.
    const std::string& root() const { return tmp_.path(); }

    // The lines logged since the last call.
    std::vector<std::string> takeLog() {
        std::vector<std::string> lines;
        lines.swap(log_);
        return lines;
    }

    // Every file and folder under root(), as paths relative to it.
    std::set<std::string> everything() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(tmp_.path())) {
            names.insert(std::filesystem::relative(e.path(), tmp_.path()).string());
        }
        return names;
    }

private:
    testsupport::TempDir tmp_;
    testsupport::ScopedEnv env_;
    librarytest::MutexPrefix prefix_;
    testsupport::PhotoService service_;
    testsupport::FixedClock clock_;
    std::shared_ptr<testsupport::RecordingDesktopWallpaper> desktop_;
    std::string temp_;
    std::string folder_;
    std::vector<std::string> log_;
    std::unique_ptr<library::ProgramCore> core_;
};

// Three rows of the kinds the table holds: an imported photo that is the active wallpaper, one the preview
// stored, one imported and already shown.
inline library::WallpaperDataSet knownRows() {
    namespace field = library::field;
    library::WallpaperDataSet t;
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
    auto a = t.append();
    t.setText(a, field::Id, "41000000001");
    t.setText(a, field::filename, "41000000001_o.jpg");
    t.setInt(a, field::width, 1600);
    t.setInt(a, field::height, 1200);
    t.setDateTime(a, field::date_imported, when);
    t.setInt(a, field::isActive, 1);
    auto b = t.append();
    t.setText(b, field::Id, "41000000002");
    t.setText(b, field::OwnerRealName, "Ann");
    t.setText(b, field::OwnerURL, "N/A");
    auto c = t.append();
    t.setText(c, field::Id, "41000000003");
    t.setDateTime(c, field::date_imported, when);
    t.setDateTime(c, field::date_shown, when.addDays(1));
    return t;
}

// True when every row of `known` is in `table`, found by Id, with the very same cells.
inline ::testing::AssertionResult keepsRows(const library::WallpaperDataSet& table,
                                            const library::WallpaperDataSet& known) {
    for (auto row : known.rowsInOrder()) {
        const std::string id = known.text(row, library::field::Id);
        const auto found = table.findById(id);
        if (!found) {
            return ::testing::AssertionFailure() << "row " << id << " is gone";
        }
        if (librarytest::cellsOf(table, *found) != librarytest::cellsOf(known, row)) {
            return ::testing::AssertionFailure() << "row " << id << " changed";
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace faulttest
