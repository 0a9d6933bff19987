// The command line: parsing, and the real program run against the simulator.
#include "ProgramEnvironment.h"
#include "app/CommandLine.h"
#include "library/TableFile.h"
#include "platform/Files.h"
#include "support/PhotoService.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

namespace {

using commandline::Command;
using testsupport::PhotoService;
using testsupport::TempDir;

// Each case lists the words after the program name and the kind and date that parse must give: no
// words give None, a date is kept only for "list", and an unknown word, an argument after "next"
// or a second argument after "list" all give Invalid.
TEST(CommandLineParse, ReadsEachCommandAndRefusesTheRest) {
    struct Case {
        std::vector<std::string> args;
        Command::Kind kind;
        std::string date;
    };
    const Case cases[] = {
        {{}, Command::Kind::None, ""},
        {{"--help"}, Command::Kind::Help, ""},
        {{"--version"}, Command::Kind::Version, ""},
        {{"import"}, Command::Kind::Import, ""},
        {{"list"}, Command::Kind::List, ""},
        {{"list", "2026-12-01"}, Command::Kind::List, "2026-12-01"},
        {{"sizes"}, Command::Kind::Sizes, ""},
        {{"next"}, Command::Kind::Next, ""},
        {{"nxet"}, Command::Kind::Invalid, ""},
        {{"next", "now"}, Command::Kind::Invalid, ""},
        {{"list", "a", "b"}, Command::Kind::Invalid, ""},
    };
    for (const auto& c : cases) {
        // Each failure is labelled with the first word, or "(none)" for the empty list, where
        // c.args[0] would be out of range.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        auto got = commandline::parse(c.args);
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.date, c.date);
        // An error message is present exactly when the kind is Invalid, and empty for every other
        // kind.
        EXPECT_EQ(got.kind == Command::Kind::Invalid, !got.error.empty());
    }
}

// With XDG_CONFIG_HOME set, the usage text must name the settings file beneath it, here
// /elsewhere/settings/muralto/muralto.conf, as the second of its choices.
TEST(CommandLineUsage, NamesTheSettingsFileThisSystemReads) {
    testsupport::ScopedEnv env;
    env.set("XDG_CONFIG_HOME", "/elsewhere/settings");
    EXPECT_NE(commandline::usage().find("or /elsewhere/settings/muralto/muralto.conf.\n"), std::string::npos)
        << commandline::usage();
}

// What one run of the program left: its exit code, its standard output and its standard error.
struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
    // Splits the standard output at each newline; a final newline adds no empty line.
    std::vector<std::string> lines() const {
        std::vector<std::string> v;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) {
            v.push_back(l);
        }
        return v;
    }
};

// Runs the program with "TEMP" in a temporary folder, pointed at the simulator, never at a real desktop.
class CommandLineRun : public ::testing::Test {
protected:
    // Each test calls this before run, so the program's environment points at this simulator.
    void start(const std::vector<std::string>& serviceOptions) {
        service_ = std::make_unique<PhotoService>(serviceOptions);
    }

    // Starts from the base environment, then sets each NAME=value in extraEnv over it. An entry
    // such as "NAME=" gives the variable an empty value. Waits up to 60 seconds and reads both
    // outputs once the program has ended.
    Outcome run(const QStringList& args, const QStringList& extraEnv = {}) {
        QProcess p;
        QProcessEnvironment env = apptest::programEnvironment(tmp_, service_.get());
        for (const QString& kv : extraEnv) {
            // Splits at the first '=' only, so "A=b=c" sets A to "b=c".
            env.insert(kv.section('=', 0, 0), kv.section('=', 1));
        }
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MURALTO_BIN), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        // A crash gives -1, so it can never pass for the exit codes 0, 1 or 2 that the tests
        // expect.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
                p.readAllStandardError().toStdString()};
    }

    // Relies on tmp_.path() ending in a separator.
    std::string folder() const { return tmp_.path() + "Muralto/"; }

    TempDir tmp_;
    std::unique_ptr<PhotoService> service_;
};

TEST_F(CommandLineRun, ImportTwiceImportsOnceAndTheTableLastsBetweenRuns) {
    start({"--photos", "6"});
    Outcome first = run({"import"});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    // One "Downloading to" line, then a name line and an "OK." line for each of the six photos,
    // then the separator: 1 + 12 + 1 = 14.
    EXPECT_EQ(first.lines().size(), 1u + 6 * 2 + 1) << first.out;
    EXPECT_EQ(platform::files::list(folder(), "*_o.jpg").size(), 6u);

    Outcome second = run({"import"});
    EXPECT_EQ(second.exitCode, 0);
    // A second run finds nothing new and prints only the first and last lines.
    EXPECT_EQ(second.lines(),
              (std::vector<std::string>{"Downloading to " + folder(), "------------------------------"}));

    library::WallpaperDataSet table;
    library::loadTableFile(table, folder() + "WallpaperDB_093.wdb");
    // The table file written by the first run is read back with six rows, so the second run added
    // none.
    EXPECT_EQ(table.rowCount(), 6u);
}

TEST_F(CommandLineRun, ListWritesThePageAndDecodesTextForTheTerminal) {
    start({"--photos", "6"});
    Outcome r = run({"list"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto lines = r.lines();
    // Five heading lines (page, pages, per page, total, column titles), then two lines for each
    // photo, then the separator: 5 + 12 + 1 = 18.
    ASSERT_EQ(lines.size(), 5u + 6 * 2 + 1);
    EXPECT_EQ(lines[3], "Total  : 6");
    // The non-ASCII photo's title is UTF-8 on the wire, Windows-1252 inside, UTF-8 again on the terminal.
    const std::string& line = lines.at(5 + 2 * testsupport::positionOf(testsupport::Quirk::NonAscii));
    EXPECT_EQ(line.rfind(testsupport::photoIdOf(testsupport::Quirk::NonAscii) + "     - ", 0), 0u) << line;
    // Either accented letter is accepted; what matters is that the title arrives as valid UTF-8.
    EXPECT_TRUE(QString::fromUtf8(line.c_str()).contains(QChar(0xE9)) ||
                QString::fromUtf8(line.c_str()).contains(QChar(0xFC)))
        << line;
}

TEST_F(CommandLineRun, NextInstallsAFittingPhotoAndRotates) {
    // Only the photos before the one without sizes, which would end the import.
    start({"--photos", std::to_string(testsupport::positionOf(testsupport::Quirk::NoSizes))});
    ASSERT_EQ(run({"import"}).exitCode, 0);
    const std::string record = tmp_.path() + "wallpapers.txt";
    const std::string script = tmp_.path() + "record-wallpaper";
    // The script appends its first argument, the path the program asks it to install, as one line
    // of the record file.
    testsupport::writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + record + "\"\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    // A fixed screen size means no display is needed, and the simulator's photos fit the screen.
    const QStringList env = {"MURALTO_WALLPAPER_COMMAND=" + QString::fromStdString(script) + " {file}",
                             "MURALTO_SCREEN_SIZE=1600x1000"};
    Outcome a = run({"next"}, env);
    Outcome b = run({"next"}, env);
    EXPECT_EQ(a.exitCode, 0) << a.out << a.err;
    EXPECT_EQ(b.exitCode, 0) << b.out << b.err;
    std::istringstream in(testsupport::readFile(record));
    std::vector<std::string> installed;
    for (std::string l; std::getline(in, l);) {
        installed.push_back(l);
    }
    ASSERT_EQ(installed.size(), 2u);
    // Two runs must install two different photos.
    EXPECT_NE(installed[0], installed[1]);
    for (const auto& path : installed) {
        EXPECT_EQ(path.rfind(folder(), 0), 0u);
        // The installed file lies in the data folder and is the original's name with ".bmp" added;
        // "_o.jpg.bmp" is ten characters long.
        EXPECT_EQ(path.substr(path.size() - 10), "_o.jpg.bmp");
    }
    // Only the active wallpaper's bitmap survives the exit clean-up.
    EXPECT_EQ(platform::files::list(folder(), "*.bmp").size(), 1u);
    EXPECT_TRUE(platform::files::isFile(installed[1]));
}

// A GNOME session whose settings store nothing (no session bus behind dconf, as under cron): fake gsettings and
// gdbus on PATH. The first change is stored and read back; the second is not, which is an error line, and the
// bitmap the desktop still names outlives the clean-up while the table's active row stays the first photo.
TEST_F(CommandLineRun, NextThatTheDesktopDoesNotTakeIsAnErrorAndKeepsWhatItShows) {
    start({"--photos", std::to_string(testsupport::positionOf(testsupport::Quirk::NoSizes))});
    ASSERT_EQ(run({"import"}).exitCode, 0);
    const std::string bin = tmp_.path() + "bin/";
    ASSERT_TRUE(platform::files::createFolderWithParents(bin));
    const std::string store = tmp_.path() + "dconf-value";
    // The fake gsettings reports picture-uri among its keys. It stores the value given to "set"
    // only while FAKE_DCONF_WRITES is non-empty, and "get" prints what is stored, or "''" while
    // nothing has been stored yet.
    testsupport::writeFile(bin + "gsettings", "#!/bin/sh\n"
                                              "case \"$1\" in\n"
                                              "list-keys) echo picture-uri ;;\n"
                                              "set) [ -n \"$FAKE_DCONF_WRITES\" ] && printf '%s\\n' \"$4\" > '" +
                                                  store +
                                                  "' ;;\n"
                                                  "get) cat '" +
                                                  store +
                                                  "' 2>/dev/null || echo \"''\" ;;\n"
                                                  "esac\nexit 0\n");
    testsupport::writeFile(bin + "gdbus", "#!/bin/sh\necho \"('fake',)\"\n");
    for (const char* tool : {"gsettings", "gdbus"}) {
        ASSERT_EQ(::chmod((bin + tool).c_str(), 0755), 0);
    }
    // The fake tools come first on PATH, so they shadow any real ones. The session bus address
    // names a socket that does not exist, and the wallpaper command is set empty.
    QStringList env = {"PATH=" + QString::fromStdString(bin) + ":" + qEnvironmentVariable("PATH"),
                       "XDG_CURRENT_DESKTOP=GNOME", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus",
                       "MURALTO_WALLPAPER_COMMAND=", "MURALTO_SCREEN_SIZE=1600x1000"};

    const Outcome stored = run({"next"}, env + QStringList{"FAKE_DCONF_WRITES=1"});
    EXPECT_EQ(stored.exitCode, 0) << stored.out << stored.err;
    const auto bitmaps = platform::files::list(folder(), "*.bmp");
    ASSERT_EQ(bitmaps.size(), 1u);
    const std::string shown = bitmaps[0];
    // The stored picture-uri names the bitmap that was kept.
    EXPECT_NE(testsupport::readFile(store).find(shown), std::string::npos);

    // Without FAKE_DCONF_WRITES, "set" stores nothing and "get" still returns the first run's
    // path.
    const Outcome lost = run({"next"}, env);
    EXPECT_EQ(lost.exitCode, 1) << lost.out << lost.err;
    EXPECT_EQ(lost.out.rfind("Error: the wallpaper did not take: gsettings set org.gnome.desktop.background "
                             "picture-uri",
                             0),
              0u)
        << lost.out;
    EXPECT_NE(lost.out.find(shown), std::string::npos) << "names what the desktop holds: " << lost.out;
    // The bitmap still named by the store is the only one left in the folder.
    EXPECT_EQ(platform::files::list(folder(), "*.bmp"), std::vector<std::string>{shown});

    library::WallpaperDataSet table;
    library::loadTableFile(table, folder() + "WallpaperDB_093.wdb");
    // Exactly one row may be marked active, and it must be the photo whose bitmap is still shown.
    int active = 0;
    for (auto row : table.rowsInOrder()) {
        if (table.intValue(row, library::field::isActive) == 1) {
            ++active;
            EXPECT_EQ(table.text(row, library::field::filename) + ".bmp", shown);
        }
    }
    EXPECT_EQ(active, 1);
}

// The toolkit ends the process when it cannot open the display it is told of; the program finds out first.
TEST_F(CommandLineRun, WithoutAReachableDisplayOneLineSaysWhatToDo) {
    start({"--photos", "2"});
    struct Case {
        const char* name;
        QStringList env;
    };
    const Case cases[] = {
        {"an X display that is gone", {"DISPLAY=:4242"}},
        {"a Wayland session without its compositor", {"WAYLAND_DISPLAY=wayland-4242"}},
        {"both", {"DISPLAY=:4242", "WAYLAND_DISPLAY=wayland-4242"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // QT_QPA_PLATFORM is given an empty value in every case, so only DISPLAY and
        // WAYLAND_DISPLAY differ.
        const QStringList env = c.env + QStringList{"QT_QPA_PLATFORM="};
        const Outcome next = run({"next"}, env);
        EXPECT_EQ(next.exitCode, 1) << next.out << next.err;
        EXPECT_EQ(next.out.rfind("Error: the screen's size is unknown: ", 0), 0u) << next.out;
        EXPECT_NE(next.out.find("MURALTO_SCREEN_SIZE"), std::string::npos) << next.out;
        // With the size set, the display is not needed.
        const Outcome sized = run({"next"}, env + QStringList{"MURALTO_SCREEN_SIZE=1920x1080"});
        EXPECT_EQ(sized.exitCode, 0) << sized.out << sized.err;
        // No import ran in this test, so "next" has nothing to install but still succeeds.
        EXPECT_NE(sized.out.find("Nothing installed"), std::string::npos) << sized.out;
        // The window says why it cannot open.
        const Outcome window = run({}, env);
        EXPECT_EQ(window.exitCode, 1) << window.out << window.err;
        EXPECT_NE(window.err.find("muralto: no display to show the window on: "), std::string::npos) << window.err;
    }
}

// A new user's first run against the service with a key it refuses: the error line says where to set it.
TEST_F(CommandLineRun, ARefusedKeyNamesTheSettingInTheErrorLine) {
    start({"--photos", "6"});
    // The simulator refuses the key given here.
    Outcome refused = run({"list"}, {"MURALTO_API_KEY=0000"});
    EXPECT_EQ(refused.exitCode, 1);
    const std::string line = refused.lines().at(0);
    EXPECT_EQ(line.rfind("Error: 100=Invalid API Key", 0), 0u) << line;
    // The error line must name the environment variable, the settings-file entry and the settings
    // file's full path under the temporary folder.
    for (const std::string& part : {std::string("MURALTO_API_KEY"), std::string("api_key under [service] in "),
                                    tmp_.path() + "config/muralto/muralto.conf"}) {
        EXPECT_NE(line.find(part), std::string::npos) << part << " not in: " << line;
    }
}

// Exit status 1 means the run failed, 2 means the command line was wrong (with the usage text on
// standard error), and 0 is given for --version, whose output is checked exactly.
TEST_F(CommandLineRun, ExitStatusTellsErrorsAndWrongCommandLines) {
    // Every call to the simulator's REST interface fails with status 500.
    start({"--faults-on", "rest", "--fail-status", "500"});
    Outcome failed = run({"list"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.lines().at(0).rfind("Error: ", 0), 0u);
    Outcome wrong = run({"frobnicate"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_NE(wrong.err.find("Usage: muralto"), std::string::npos);
    Outcome version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "Muralto 0.93 (beta)\n");
}

} // namespace
