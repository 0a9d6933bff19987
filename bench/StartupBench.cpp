// Start-up to the first shown window, with an empty table and with a table of 100 000 photos.
//
// Each run starts this program again as a separate process (`--child`) that does what the program does
// when a user starts it: the application, the main window (data folder, mutexes, the table loaded from its
// file), the preview window shown and asked to become active, the about box and the tray icon. The time
// runs from just before the process is started to the preview window's first paint; the child prints it
// and ends at once. The table file is written beforehand with rows filled in as an import fills them.
#include "app/GuiProgram.h"
#include "app/ProgramOptions.h"
#include "library/TableFile.h"
#include "library/WallpaperDataSet.h"
#include "library/WallpaperDb.h"
#include "platform/DataFolder.h"
#include "platform/Files.h"
#include "preview/u_preview.h"
#include "support/PhotoService.h"
#include "support/RecordingMessageSink.h"
#include "support/TempDir.h"

#include "BenchFigures.h"

#include <QApplication>
#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kRuns = 5;
constexpr int kLargeRows = 100000;
// Our own goal: a user who starts the program sees its window within a second, however many photos the
// table remembers.
constexpr double kTargetMs = 1000;

std::int64_t monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Rows as the import leaves them: every text the service gave, sizes, dates; a few already shown.
library::WallpaperDataSet makeTable(int rows) {
    namespace field = library::field;
    library::WallpaperDataSet t;
    const QDateTime base = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
    for (int i = 0; i < rows; ++i) {
        const std::string id = std::to_string(50000000000LL + i * 7919LL);
        const std::string server = std::to_string(1000 + i % 9000);
        const std::string stem = "http://farm1.static.example/" + server + "/" + id + "_0123abcd";
        auto row = t.append();
        t.setText(row, field::Id, id);
        t.setText(row, field::secret, "0123abcd");
        t.setText(row, field::server, server);
        t.setDateTime(row, field::date_imported, base.addSecs(i));
        if (i % 10 == 0) {
            t.setDateTime(row, field::date_shown, base.addSecs(kLargeRows + i));
        }
        t.setText(row, field::URL, "http://www.example/photos/owner" + std::to_string(i % 500) + "/" + id + "/");
        t.setInt(row, field::width, 1600);
        t.setInt(row, field::height, i % 3 == 0 ? 1200 : 1067);
        t.setText(row, field::filename, id + "_o.jpg");
        t.setText(row, field::OwnerRealName, "Owner Number " + std::to_string(i % 500));
        t.setText(row, field::OwnerURL, "http://www.example/people/owner" + std::to_string(i % 500) + "/");
        t.setText(row, field::URL_thumb, stem + "_t.jpg");
        t.setText(row, field::URL_small, stem + "_m.jpg");
        t.setText(row, field::URL_medium, stem + ".jpg");
        t.setText(row, field::URL_large, "http://farm1.static.example/" + server + "/" + id + "_4567ef01_o.jpg");
        t.setText(row, field::Title, "A photo of the interesting list, number " + std::to_string(i));
        t.setText(row, field::secretoriginal, "4567ef01");
        t.setText(row, field::format_o, "jpg");
    }
    return t;
}

// The child: the program's start-up, then the time since startNs at the preview window's first paint.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::int64_t startNs) : startNs_(startNs) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            std::printf("%.3f\n", (monotonicNs() - startNs_) / 1e6);
            std::fflush(stdout);
            // Nothing of this run is kept: no table save, no clean-up of the data folder.
            std::_Exit(0);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::int64_t startNs_;
};

int runChild(int argc, char** argv, std::int64_t startNs) {
    QApplication app(argc, argv);
    setUpGuiApplication();
    testsupport::RecordingMessageSink messages;
    platform::SystemClock clock;
    GuiProgram::Options options;
    options.messages = &messages;
    options.core = programOptions(clock);
    options.core.mutexPrefix = "MURALTO_BENCH_" + std::to_string(::getpid()) + "_";
    FirstPaint watcher(startNs);
    GuiProgram program(options);
    for (const auto& message : messages.messages) {
        std::fprintf(stderr, "start-up reported: %s\n", message.text.c_str());
        return 1;
    }
    program.preview().installEventFilter(&watcher);
    program.preview().update();
    QTimer::singleShot(10000, [] {
        std::fprintf(stderr, "the preview window was not painted within 10 s\n");
        std::_Exit(1);
    });
    return QApplication::exec();
}

// Starts the child once; its start-up time in ms, or a negative number when it failed.
double startOnce(const char* self) {
    int out[2];
    if (pipe(out) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string start = std::to_string(monotonicNs());
    char* args[] = {const_cast<char*>(self), const_cast<char*>("--child"), const_cast<char*>(start.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return std::atof(text.c_str());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median start-up time with a table of this many rows in a fresh data folder; negative on failure.
double measure(const char* self, int rows) {
    testsupport::TempDir temp;
    setenv("TEMP", temp.path().c_str(), 1);
    const std::string folder = platform::dataFolderFromEnvironment();
    platform::files::createFolderWithParents(folder);
    if (rows > 0) {
        library::saveTableFile(makeTable(rows), folder + library::kTableFileName);
    }
    startOnce(self); // the first start reads the program and Qt from disk
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const double ms = startOnce(self);
        if (ms < 0) {
            return -1;
        }
        std::printf("%d rows, run %d: first window painted after %.1f ms\n", rows, run + 1, ms);
        times.push_back(ms);
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        return runChild(argc, argv, std::atoll(argv[2]));
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // The first activation loads a page: from the simulator, so that nothing leaves this machine.
    testsupport::PhotoService service;
    service.exportEndpoints();
    setenv("MURALTO_API_KEY", testsupport::PhotoService::kApiKey, 1);

    const double empty = measure(argv[0], 0);
    const double large = measure(argv[0], kLargeRows);
    bool met = benchfigures::check("startup_runs_completed", empty >= 0 && large >= 0);
    if (empty >= 0 && large >= 0) {
        benchfigures::info("startup_empty_table_first_window", empty, "ms");
        met = benchfigures::figure("startup_100k_rows_first_window", large, "ms", "<", kTargetMs) && met;
        benchfigures::info("startup_100k_rows_added_by_table", large - empty, "ms");
    }
    return met ? 0 : 1;
}
