// The real program with its window running and command lines beside it: the window owns the table, the
// command lines hand it their commands, and nothing any of them did is lost when the window closes.
#include "ProgramEnvironment.h"
#include "library/TableFile.h"
#include "library/WallpaperDb.h"
#include "platform/DataFolder.h"
#include "platform/Files.h"
#include "platform/FolderOwner.h"
#include "support/PhotoService.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

using testsupport::PhotoService;
using testsupport::TempDir;
namespace field = library::field;

constexpr int kPhotos = 30;

class OwnerHandOver : public ::testing::Test {
protected:
    std::string folder() const { return tmp_.path() + "Muralto/"; }
    std::string tableFile() const { return folder() + library::kTableFileName; }

    void SetUp() override {
        service_ = std::make_unique<PhotoService>(std::vector<std::string>{
            "--photos", std::to_string(kPhotos), "--original-size", "1600x1200", "--latency", "20"});
        // The photos that end an import with an error (no sizes, no information) are known already, so that
        // every import runs to its end however far the window's first page has got.
        ASSERT_TRUE(platform::files::createFolderWithParents(folder()));
        library::WallpaperDataSet table;
        for (const auto quirk : {testsupport::Quirk::NoSizes, testsupport::Quirk::InfoFails}) {
            const auto row = table.append();
            table.setText(row, field::Id, testsupport::photoIdOf(quirk));
        }
        library::saveTableFile(table, tableFile());
        for (const char* who : {"window", "command-line"}) {
            const std::string script = tmp_.file(std::string("record-") + who);
            testsupport::writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + tmp_.file(who) + ".txt\"\n");
            ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
        }
    }

    // Each process records the wallpapers it installs in a file of its own.
    QProcessEnvironment environment(const char* who) const {
        QProcessEnvironment env = apptest::programEnvironment(tmp_, service_.get());
        env.insert("MURALTO_WALLPAPER_COMMAND",
                   QString::fromStdString(tmp_.file(std::string("record-") + who)) + " {file}");
        env.insert("MURALTO_SCREEN_SIZE", "1600x1200");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    std::unique_ptr<QProcess> start(const char* who, const QStringList& args) const {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment(who));
        p->start(QStringLiteral(MURALTO_BIN), args);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    struct Result {
        int code;
        std::string out, err;
    };
    Result run(const QStringList& args) const {
        auto p = start("command-line", args);
        EXPECT_TRUE(p->waitForFinished(120000));
        return {p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1, p->readAllStandardOutput().toStdString(),
                p->readAllStandardError().toStdString()};
    }

    std::vector<std::string> recorded(const char* who) const {
        std::vector<std::string> lines;
        const std::string path = tmp_.file(std::string(who) + ".txt");
        if (!platform::files::isFile(path)) {
            return lines;
        }
        std::string text = testsupport::readFile(path);
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            lines.push_back(text.substr(at, end - at));
        }
        return lines;
    }

    QString serverName() const {
        // The test shares the program's runtime folder (the same XDG_RUNTIME_DIR).
        return QString::fromStdString(platform::ownerPlaceFor(folder()).serverName);
    }

    // Waits until the window listens for command lines.
    bool waitUntilListening(QProcess& window) const {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000 && window.state() == QProcess::Running) {
            QLocalSocket probe;
            probe.connectToServer(serverName());
            if (probe.waitForConnected(1000)) {
                return true; // closed at once: the owner lets a silent connection go
            }
            QThread::msleep(50);
        }
        return false;
    }

    static int endWindow(QProcess& window) {
        ::kill(static_cast<pid_t>(window.processId()), SIGTERM);
        EXPECT_TRUE(window.waitForFinished(60000));
        return window.exitStatus() == QProcess::NormalExit ? window.exitCode() : -1;
    }

    static int countLines(const std::string& text, const std::string& line) {
        int n = 0;
        for (size_t at = 0; (at = text.find(line + "\n", at)) != std::string::npos; at += line.size()) {
            n += (at == 0 || text[at - 1] == '\n') ? 1 : 0;
        }
        return n;
    }

    TempDir tmp_;
    std::unique_ptr<PhotoService> service_;
};

TEST_F(OwnerHandOver, CommandLinesBesideTheWindowLoseNothingWhenItCloses) {
    auto window = start("window", {});
    ASSERT_TRUE(waitUntilListening(*window)) << window->readAllStandardError().toStdString();

    // Messages that are no requests change nothing, and the window goes on serving.
    for (const QByteArray& junk : {QByteArray("\x7f"
                                              "ELF\x02\x01\n"),
                                   QByteArray("MURALTO 1 imp")}) {
        QLocalSocket socket;
        socket.connectToServer(serverName());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(junk);
        socket.waitForBytesWritten(5000);
        socket.disconnectFromServer();
    }

    const Result imported = run({"import"});
    EXPECT_EQ(imported.code, 0) << imported.out << imported.err;
    EXPECT_NE(imported.out.find("Downloading to"), std::string::npos) << imported.out;
    for (int i = 0; i < 2; ++i) {
        const Result next = run({"next"});
        EXPECT_EQ(next.code, 0) << next.out << next.err;
    }
    // The window installed them, with its own settings: the command line handed the command over.
    const std::vector<std::string> byWindow = recorded("window");
    ASSERT_EQ(byWindow.size(), 2u);
    EXPECT_NE(byWindow[0], byWindow[1]);
    EXPECT_TRUE(recorded("command-line").empty());
    ASSERT_EQ(window->state(), QProcess::Running);
    EXPECT_EQ(endWindow(*window), 0) << window->readAllStandardError().toStdString();

    // Every photo has its row, and every row's file is there.
    library::WallpaperDataSet table;
    ASSERT_NO_THROW(library::loadTableFile(table, tableFile()));
    EXPECT_EQ(table.rowCount(), static_cast<size_t>(kPhotos));
    for (auto row : table.rowsInOrder()) {
        const std::string file = table.text(row, field::filename);
        EXPECT_TRUE(file.empty() || platform::files::isFile(folder() + file)) << file;
    }

    // A second import finds nothing new; a third wallpaper is neither of the two the window installed.
    const Result again = run({"import"});
    EXPECT_EQ(again.code, 0) << again.out << again.err;
    EXPECT_EQ(countLines(again.out, "OK."), 0) << again.out;
    const Result third = run({"next"});
    EXPECT_EQ(third.code, 0) << third.out << third.err;
    const std::vector<std::string> byCommandLine = recorded("command-line");
    ASSERT_EQ(byCommandLine.size(), 1u) << third.out;
    EXPECT_EQ(std::set<std::string>({byWindow[0], byWindow[1], byCommandLine[0]}).size(), 3u);
}

TEST_F(OwnerHandOver, AWindowStartedDuringACommandLineRunWaitsForIt) {
    // A slow import owns the table; a window started meanwhile waits and then loads what the import saved.
    auto import = start("command-line", {"import"});
    ASSERT_TRUE(import->waitForReadyRead(30000));
    const std::string screenshot = tmp_.file("shot.png");
    auto window = start("window", {"--screenshot", QString::fromStdString(screenshot)});
    ASSERT_TRUE(import->waitForFinished(120000));
    // The window could not have loaded its page, let alone saved its picture, while the import ran.
    EXPECT_EQ(window->state(), QProcess::Running);
    EXPECT_EQ(import->exitCode(), 0) << import->readAllStandardError().toStdString();
    const std::string importOut = import->readAllStandardOutput().toStdString();
    const int imported = countLines(importOut, "OK.");
    EXPECT_EQ(imported, kPhotos - 2) << importOut;

    ASSERT_TRUE(window->waitForFinished(120000));
    EXPECT_EQ(window->exitCode(), 0) << window->readAllStandardError().toStdString();
    EXPECT_TRUE(platform::files::isFile(screenshot));
    library::WallpaperDataSet table;
    ASSERT_NO_THROW(library::loadTableFile(table, tableFile()));
    EXPECT_EQ(table.rowCount(), static_cast<size_t>(kPhotos));
    int withFile = 0;
    for (auto row : table.rowsInOrder()) {
        withFile += table.text(row, field::filename).empty() ? 0 : 1;
    }
    EXPECT_EQ(withFile, imported);
}

TEST_F(OwnerHandOver, ASecondWindowBringsTheFirstForwardAndEnds) {
    auto window = start("window", {});
    ASSERT_TRUE(waitUntilListening(*window));
    const Result second = run({});
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_NE(second.out.find("already running"), std::string::npos) << second.out;
    EXPECT_EQ(window->state(), QProcess::Running);
    EXPECT_EQ(endWindow(*window), 0);
}

} // namespace
