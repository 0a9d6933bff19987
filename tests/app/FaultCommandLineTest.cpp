// The real program under faults of its own surroundings: killed in the middle of saving its table, started
// on a damaged table file, and run twice at the same moment against the same data folder.
#include "ProgramEnvironment.h"
#include "library/TableFile.h"
#include "library/WallpaperDb.h"
#include "platform/Files.h"
#include "support/PhotoService.h"
#include "support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using testsupport::PhotoService;
using testsupport::TempDir;
namespace field = library::field;

class FaultCommandLine : public ::testing::Test {
protected:
    std::string folder() const { return tmp_.path() + "Muralto/"; }
    std::string tableFile() const { return folder() + library::kTableFileName; }

    // The program's environment: "TEMP" here, the simulator as the service (when there is one), the
    // wallpaper recorded by a script instead of set, a screen of 1600 x 1200.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = apptest::programEnvironment(tmp_, service_.get());
        env.insert("MURALTO_WALLPAPER_COMMAND", QString::fromStdString(tmp_.path() + "record-wallpaper {file}"));
        env.insert("MURALTO_SCREEN_SIZE", "1600x1200");
        return env;
    }

    void SetUp() override {
        const std::string script = tmp_.path() + "record-wallpaper";
        testsupport::writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + tmp_.path() + "wallpapers.txt\"\n");
        ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    }

    std::unique_ptr<QProcess> start(const QStringList& args) const {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        p->start(QStringLiteral(MURALTO_BIN), args);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    // Runs the program to its end; its exit code (-1 for a crash) and its error output.
    std::pair<int, std::string> run(const QStringList& args) const {
        auto p = start(args);
        EXPECT_TRUE(p->waitForFinished(120000));
        const int code = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
        return {code, p->readAllStandardError().toStdString()};
    }

    TempDir tmp_;
    std::unique_ptr<PhotoService> service_;
};

// A table of imported photos that all fit a 1600 x 1200 screen.
library::WallpaperDataSet largeTable(int rows) {
    library::WallpaperDataSet t;
    const QDateTime base(QDate(2025, 1, 1), QTime(0, 0));
    for (int i = 0; i < rows; ++i) {
        const auto row = t.append();
        const std::string id = std::to_string(60000000000LL + i);
        t.setText(row, field::Id, id);
        t.setText(row, field::filename, id + "_o.jpg");
        t.setText(row, field::URL, "http://127.0.0.1:9/1/" + id + "_abcdef_o.jpg");
        t.setInt(row, field::width, 1600);
        t.setInt(row, field::height, 1200);
        t.setDateTime(row, field::date_imported, base.addSecs(i));
    }
    return t;
}

TEST_F(FaultCommandLine, KilledWhileSavingTheTableLeavesTheOldTableWhole) {
    const int rows = 100000;
    ASSERT_TRUE(platform::files::createFolderWithParents(folder()));
    library::saveTableFile(largeTable(rows), tableFile());
    int killedInSave = 0;
    for (int attempt = 0; attempt < 6 && killedInSave < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        // "next" loads the table, stamps one row and saves it at its end; the kill comes as soon as the
        // save's temporary file is there.
        auto p = start({"next"});
        bool sawSave = false;
        while (p->state() != QProcess::NotRunning && !sawSave) {
            for (const auto& e : std::filesystem::directory_iterator(folder())) {
                if (e.path().filename().string().rfind(std::string(".") + library::kTableFileName + ".part-", 0) == 0) {
                    sawSave = true;
                }
            }
            if (!sawSave) {
                p->waitForFinished(1);
            }
        }
        if (sawSave) {
            ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
            ++killedInSave;
        }
        p->waitForFinished(30000);

        library::WallpaperDataSet table;
        ASSERT_NO_THROW(library::loadTableFile(table, tableFile()));
        EXPECT_EQ(table.rowCount(), static_cast<size_t>(rows));
        // A run that finished stamped one row more; a killed one changed nothing.
        int stamped = 0;
        for (auto row : table.rowsInOrder()) {
            stamped += table.isBlank(row, field::date_shown) ? 0 : 1;
        }
        EXPECT_LE(stamped, attempt + 1);
        for (const auto& e : std::filesystem::directory_iterator(folder())) {
            // A leftover temporary file is all a kill leaves; it never takes the table's name.
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name == library::kTableFileName ||
                        name.rfind(std::string(".") + library::kTableFileName + ".part-", 0) == 0)
                << name;
        }
    }
    EXPECT_GT(killedInSave, 0) << "no run was caught in its save";
}

// An import stopped half-way by a signal, or by a reader that went away, keeps every row it posted, leaves no
// temporary file, and the next import goes on from there.
TEST_F(FaultCommandLine, AnImportStoppedHalfWayKeepsWhatItDid) {
    enum class Stop { Terminate, Interrupt, HangUp, ClosedPipe };
    const struct {
        const char* name;
        Stop stop;
        int exitCode;
    } cases[] = {
        {"SIGTERM", Stop::Terminate, 128 + SIGTERM},
        {"Ctrl-C", Stop::Interrupt, 128 + SIGINT},
        {"SIGHUP", Stop::HangUp, 128 + SIGHUP},
        {"the reader went away", Stop::ClosedPipe, 128 + SIGPIPE},
    };
    const int photos = testsupport::positionOf(testsupport::Quirk::NoSizes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder());
        service_ = std::make_unique<PhotoService>(
            std::vector<std::string>{"--photos", std::to_string(photos), "--latency", "200"});
        std::string out;
        if (c.stop == Stop::ClosedPipe) {
            // As in "muralto import | head -n 5": the reader ends after the second photo.
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(environment());
            p->start(QStringLiteral("bash"),
                     {QStringLiteral("-c"), QStringLiteral("set -o pipefail; \"$0\" import | head -n 5"),
                      QStringLiteral(MURALTO_BIN)});
            ASSERT_TRUE(p->waitForFinished(60000));
            EXPECT_EQ(p->exitCode(), c.exitCode) << p->readAllStandardError().toStdString();
        } else {
            auto p = start({"import"});
            // Stopped once the second photo is in.
            while (p->state() != QProcess::NotRunning && std::count(out.begin(), out.end(), '\n') < 5) {
                p->waitForReadyRead(100);
                out += p->readAllStandardOutput().toStdString();
            }
            ASSERT_EQ(p->state(), QProcess::Running) << out;
            const int signal = c.stop == Stop::Terminate ? SIGTERM : c.stop == Stop::Interrupt ? SIGINT : SIGHUP;
            ::kill(static_cast<pid_t>(p->processId()), signal);
            ASSERT_TRUE(p->waitForFinished(30000));
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p->exitCode(), c.exitCode) << p->readAllStandardError().toStdString();
            out += p->readAllStandardOutput().toStdString();
            EXPECT_NE(out.find("Stopped."), std::string::npos) << out;
            EXPECT_EQ(out.find("Error"), std::string::npos) << out;
        }

        library::WallpaperDataSet table;
        ASSERT_NO_THROW(library::loadTableFile(table, tableFile()));
        EXPECT_GE(table.rowCount(), 2u);
        EXPECT_LT(table.rowCount(), static_cast<size_t>(photos)) << "the import was not stopped";
        EXPECT_TRUE(platform::files::list(folder(), ".*.part-*").empty());
        // The next import goes on where this one stopped.
        service_ = std::make_unique<PhotoService>(std::vector<std::string>{"--photos", std::to_string(photos)});
        EXPECT_EQ(run({"import"}).first, 0);
        ASSERT_NO_THROW(library::loadTableFile(table, tableFile()));
        EXPECT_EQ(table.rowCount(), static_cast<size_t>(photos));
    }
}

TEST_F(FaultCommandLine, ADamagedTableIsReportedKeptAsideAndTheRunGoesOn) {
    service_ = std::make_unique<PhotoService>(std::vector<std::string>{"--photos", "2"});
    ASSERT_TRUE(platform::files::createFolderWithParents(folder()));
    library::saveTableFile(largeTable(3), tableFile());
    std::string bytes = testsupport::readFile(tableFile());
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
    testsupport::writeFile(tableFile(), bytes);

    const auto [code, err] = run({"import"});
    EXPECT_EQ(code, 1); // the start-up error counts
    EXPECT_NE(err.find("damaged"), std::string::npos) << err;
    EXPECT_NE(err.find(tableFile() + ".damaged"), std::string::npos) << err;
    EXPECT_EQ(testsupport::readFile(tableFile() + ".damaged"), bytes);
    // The import ran on an empty table and saved it under the real name.
    library::WallpaperDataSet table;
    library::loadTableFile(table, tableFile());
    EXPECT_EQ(table.rowCount(), 2u);

    // A second damaged table is kept beside the first, which stays as it was.
    testsupport::writeFile(tableFile(), "not a table at all");
    const auto [secondCode, secondErr] = run({"list"});
    EXPECT_EQ(secondCode, 1);
    EXPECT_NE(secondErr.find(tableFile() + ".damaged-2"), std::string::npos) << secondErr;
    EXPECT_EQ(testsupport::readFile(tableFile() + ".damaged-2"), "not a table at all");
    EXPECT_EQ(testsupport::readFile(tableFile() + ".damaged"), bytes);
}

TEST_F(FaultCommandLine, TwoCopiesImportingAndRotatingAtOnceLeaveATableThatLoads) {
    // Only the photos before the one without sizes, which would end an import with an error.
    const int photos = testsupport::positionOf(testsupport::Quirk::NoSizes);
    service_ = std::make_unique<PhotoService>(
        std::vector<std::string>{"--photos", std::to_string(photos), "--original-size", "1600x1200"});
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QStringList first = round == 0 ? QStringList{"import"} : QStringList{"next"};
        const QStringList second = round == 2 ? QStringList{"next"} : QStringList{"import"};
        auto a = start(first);
        auto b = start(second);
        ASSERT_TRUE(a->waitForFinished(120000));
        ASSERT_TRUE(b->waitForFinished(120000));
        EXPECT_EQ(a->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(b->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(a->exitCode(), 0) << a->readAllStandardOutput().toStdString()
                                    << a->readAllStandardError().toStdString();
        EXPECT_EQ(b->exitCode(), 0) << b->readAllStandardOutput().toStdString()
                                    << b->readAllStandardError().toStdString();

        library::WallpaperDataSet table;
        ASSERT_NO_THROW(library::loadTableFile(table, tableFile()));
        EXPECT_EQ(table.rowCount(), static_cast<size_t>(photos)); // each copy imports the same photos once
        EXPECT_FALSE(std::filesystem::exists(tableFile() + ".damaged"));
    }
}

} // namespace
