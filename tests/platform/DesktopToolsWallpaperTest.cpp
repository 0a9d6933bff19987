/*
 * Tests DesktopToolsWallpaper::set with a fake command runner that records each command and
 * answers from scripts. setWallpaper turns a Scene (wallpaper command, desktop name, display, bus
 * address, configuration folder, running processes) into a DesktopEnvironment with no settle time,
 * calls set, and catches a std::runtime_error into Outcome. The tests check which commands each
 * desktop gets and in what order, how each change is read back, and what the errors say. Refusals
 * before anything is run begin "the wallpaper was not changed: ", changes the read-back does not
 * show begin "the wallpaper did not take: ", and a desktop with no known way begins "no way to set
 * the wallpaper on this desktop: ". The command splitter and the file URI builder are tested last.
 */
#include "platform/DesktopToolsWallpaper.h"

#include "platform/DesktopReadback.h"
#include "support/TempDir.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <QSettings>
#include <QString>

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <stdexcept>

using platform::CommandResult;
using platform::DesktopEnvironment;
using platform::DesktopToolsWallpaper;
using Argv = std::vector<std::string>;

namespace {

// Records every command; programs not in `installed` are not found; a command answers from `handler` when
// it gives an answer, else from `replies` (keyed by its words joined with spaces), else succeeds with no
// output.
class RecordingRunner : public platform::CommandRunner {
public:
    // The checks run in a fixed order: a program not installed never started and has only an error
    // text; a handler answer beats a scripted reply; and anything else succeeds silently.
    CommandResult run(const Argv& argv, std::chrono::milliseconds) override {
        calls.push_back(argv);
        CommandResult result;
        if (installed.count(argv.at(0)) == 0) {
            result.err = "No such file or directory";
            return result;
        }
        if (handler) {
            // A handler that returns std::nullopt lets the call fall through to the scripted
            // replies, so a fake can watch every call but answer only a few.
            if (auto answer = handler(argv)) {
                return *answer;
            }
        }
        // The reply key is the words joined by single spaces, e.g. "gsettings get
        // org.gnome.desktop.background picture-uri"; a path with blanks simply stays inside the
        // key.
        std::string key;
        for (const std::string& word : argv) {
            key += (key.empty() ? "" : " ") + word;
        }
        if (auto it = replies.find(key); it != replies.end()) {
            return it->second;
        }
        result.started = true;
        result.exitStatus = 0;
        return result;
    }
    bool available(const std::string& program) override { return installed.count(program) != 0; }

    std::set<std::string> installed;
    std::map<std::string, CommandResult> replies;
    std::function<std::optional<CommandResult>(const Argv&)> handler;
    std::vector<Argv> calls;
};

CommandResult succeeded(const std::string& out) {
    CommandResult r;
    r.started = true;
    r.exitStatus = 0;
    r.out = out;
    return r;
}

// A tool that started and failed with the given status and error output; timedOut marks a run that
// was stopped for taking too long.
CommandResult failed(int status, const std::string& err, bool timedOut = false) {
    CommandResult r;
    r.started = true;
    r.exitStatus = status;
    r.err = err;
    r.timedOut = timedOut;
    return r;
}

// A tool that says why on its standard output, as swaymsg does (a JSON list of results).
CommandResult refusedOnOutput(int status, const std::string& out) {
    // The error output stays empty so that only the standard output can carry the tool's words.
    CommandResult r = failed(status, "");
    r.out = out;
    return r;
}

// A path with a blank and both quotes, so that every way of handing it on is put to the test.
const std::string kPath = "/data/my walls/it's \"x\".jpg.bmp";
// Blank, apostrophe and double quote are %20, %27 and %22, so the URI holds no quote and plain
// single quotes make it a gsettings value.
const std::string kUri = "'file:///data/my%20walls/it%27s%20%22x%22.jpg.bmp'"; // as a gsettings value

// The list holds picture-uri-dark, so the GNOME route sets and reads back both picture keys.
const std::string kGnomeKeys = "color-shading-type\npicture-options\npicture-uri\npicture-uri-dark\n";
// Two last-image properties, one per monitor, among properties that are not; only the last-image
// ones are expected to be written.
const std::string kXfceProperties = "/backdrop/screen0/monitor0/image-style\n"
                                    "/backdrop/screen0/monitor0/workspace0/last-image\n"
                                    "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n"
                                    "/desktop-icons/style\n";

// Cases build scenes by aggregate initialisation, so the field order here is the order the tests
// write them in.
struct Scene {
    std::string command; // the wallpaper command setting
    std::string desktop; // XDG_CURRENT_DESKTOP
    std::string display; // DISPLAY
    std::set<std::string> installed;
    std::map<std::string, CommandResult> replies;
    std::function<std::optional<CommandResult>(const Argv&)> handler = {};
    // A plausible bus address, so the bus check is run rather than refused outright.
    std::string sessionBus = "unix:path=/run/user/1000/bus";
    std::string configHome = "/nonexistent/config";
    // What the desktop environment reports as running processes, each as its argument list.
    std::vector<Argv> processes = {};
};

struct Outcome {
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    std::string error; // empty: set() succeeded
};

// An exception with empty text still becomes a non-empty error, so an empty error always means
// that set() returned normally.
Outcome setWallpaper(const Scene& s, const std::string& path = kPath) {
    Outcome o;
    o.runner->installed = s.installed;
    o.runner->replies = s.replies;
    o.runner->handler = s.handler;
    // The process list is captured by copy, so the lambda keeps working after the Scene is gone.
    DesktopEnvironment env{s.desktop, s.display, s.sessionBus, s.configHome, [p = s.processes] { return p; }};
    env.settleTime = std::chrono::milliseconds(0); // the fakes answer at once
    DesktopToolsWallpaper wallpaper(s.command, o.runner, env);
    try {
        wallpaper.set(path);
    } catch (const std::runtime_error& e) {
        o.error = e.what();
        if (o.error.empty()) {
            o.error = "(an error without text)";
        }
    }
    return o;
}

} // namespace

// GetId on the bus daemon itself: the first command run for each desktop that is set through the
// session bus.
const Argv kBusCheck = {"gdbus",
                        "call",
                        "--session",
                        "--dest",
                        "org.freedesktop.DBus",
                        "--object-path",
                        "/org/freedesktop/DBus",
                        "--method",
                        "org.freedesktop.DBus.GetId"};

// gsettings ends what it prints with a newline, so the fake does too.
CommandResult printed(const std::string& gvariant) {
    return succeeded(gvariant + "\n");
}

TEST(DesktopToolsWallpaper, CommandsChosenByDesktopAndReadBack) {
    const std::set<std::string> all = {"gdbus",        "gsettings",  "plasma-apply-wallpaperimage",
                                       "xfconf-query", "pcmanfm-qt", "pcmanfm",
                                       "swaymsg",      "hyprctl",    "feh"};
    const Argv gnomeKeys = {"gsettings", "list-keys", "org.gnome.desktop.background"};
    const auto gset = [](const std::string& schema, const std::string& key, const std::string& value) {
        return Argv{"gsettings", "set", schema, key, value};
    };
    const auto gget = [](const std::string& schema, const std::string& key) {
        return Argv{"gsettings", "get", schema, key};
    };
    const std::string bg = "org.gnome.desktop.background";
    // GNOME: bus check, key list, then each picture key is set and read back at once, in the order
    // picture-uri and then picture-uri-dark.
    const std::vector<Argv> gnome = {kBusCheck,
                                     gnomeKeys,
                                     gset(bg, "picture-uri", kUri),
                                     gget(bg, "picture-uri"),
                                     gset(bg, "picture-uri-dark", kUri),
                                     gget(bg, "picture-uri-dark")};
    const std::map<std::string, CommandResult> gnomeReplies = {
        {"gsettings list-keys org.gnome.desktop.background", succeeded(kGnomeKeys)},
        {"gsettings get org.gnome.desktop.background picture-uri", printed(kUri)},
        {"gsettings get org.gnome.desktop.background picture-uri-dark", printed(kUri)}};
    // MATE's picture-filename holds a plain path; since it has both quotes the GVariant text is
    // single-quoted with the apostrophe escaped.
    const std::string matePath = "'/data/my walls/it\\'s \"x\".jpg.bmp'";
    const auto xfce = [](const std::string& property, const std::string& value) {
        return Argv{"xfconf-query", "-c", "xfce4-desktop", "-p", property, "-s", value};
    };
    const auto xfceGet = [](const std::string& property) {
        return Argv{"xfconf-query", "-c", "xfce4-desktop", "-p", property};
    };
    const std::string xfce0 = "/backdrop/screen0/monitor0/workspace0/last-image";
    const std::string xfce1 = "/backdrop/screen0/monitorHDMI-1/workspace0/last-image";
    const Argv hyprSet = {"hyprctl", "hyprpaper", "wallpaper", "," + kPath};
    const Argv hyprList = {"hyprctl", "hyprpaper", "listactive"};

    struct Case {
        const char* desktop;
        const char* display;
        std::map<std::string, CommandResult> replies;
        std::vector<Argv> expected;
    };
    // Each row runs with every tool installed. Each GNOME-like name, including lists that carry
    // GNOME, takes the GNOME route; Cinnamon and MATE use their own schema with no key list. XFCE
    // clears each last-image property to "" before setting and reading it. Hyprland preloads the
    // image, sets it with an empty monitor name before the comma, and reads every active monitor
    // back. With no known desktop but a display, feh is used.
    const Case cases[] = {
        {"GNOME", "", gnomeReplies, gnome},
        {"ubuntu:GNOME", ":0", gnomeReplies, gnome},
        {"Budgie:GNOME", "", gnomeReplies, gnome},
        {"unity", "", gnomeReplies, gnome},
        {"Pantheon", "", gnomeReplies, gnome},
        {"GNOME:KDE", "", gnomeReplies, gnome},
        // A schema from before the dark style has no picture-uri-dark.
        {"GNOME",
         "",
         {{"gsettings list-keys org.gnome.desktop.background", succeeded("picture-options\npicture-uri\n")},
          {"gsettings get org.gnome.desktop.background picture-uri", printed(kUri)}},
         {kBusCheck, gnomeKeys, gset(bg, "picture-uri", kUri), gget(bg, "picture-uri")}},
        {"X-Cinnamon",
         "",
         {{"gsettings get org.cinnamon.desktop.background picture-uri", printed(kUri)}},
         {kBusCheck, gset("org.cinnamon.desktop.background", "picture-uri", kUri),
          gget("org.cinnamon.desktop.background", "picture-uri")}},
        {"MATE",
         "",
         {{"gsettings get org.mate.background picture-filename", printed(matePath)}},
         {kBusCheck, gset("org.mate.background", "picture-filename", matePath),
          gget("org.mate.background", "picture-filename")}},
        // Without a qdbus to read the shell's configuration, the tool's exit status is all there is.
        {"KDE", ":0", {}, {kBusCheck, {"plasma-apply-wallpaperimage", kPath}}},
        {"XFCE",
         ":0",
         {{"xfconf-query -c xfce4-desktop -l", succeeded(kXfceProperties)},
          {"xfconf-query -c xfce4-desktop -p " + xfce0, succeeded(kPath + "\n")},
          {"xfconf-query -c xfce4-desktop -p " + xfce1, succeeded(kPath + "\n")}},
         {kBusCheck,
          {"xfconf-query", "-c", "xfce4-desktop", "-l"},
          xfce(xfce0, ""),
          xfce(xfce0, kPath),
          xfceGet(xfce0),
          xfce(xfce1, ""),
          xfce(xfce1, kPath),
          xfceGet(xfce1)}},
        {"Hyprland",
         "",
         {{"hyprctl hyprpaper listactive", succeeded("DP-1 = " + kPath + "\nHDMI-A-1 = " + kPath + "\n")}},
         {{"hyprctl", "hyprpaper", "preload", kPath}, hyprSet, hyprList}},
        // feh writes ~/.fehbg, so the wallpaper comes back at the next login.
        {"", ":0", {}, {{"feh", "--bg-fill", kPath}}},
        {"Deepin", ":1", {}, {{"feh", "--bg-fill", kPath}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("XDG_CURRENT_DESKTOP=") + c.desktop + " DISPLAY=" + c.display);
        // No wallpaper command, so the desktop name and display alone choose the route.
        const Outcome o = setWallpaper({"", c.desktop, c.display, all, c.replies});
        // Success means not only no error but exactly the expected commands, as the next check
        // compares the whole list.
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(o.runner->calls, c.expected);
    }
}

// Each desktop, told of the bitmap but holding on to another one (a session without a bus, an old schema, a
// desktop process that ignores the request): an error that says what was tried and what the desktop holds.
TEST(DesktopToolsWallpaper, ChangeTheDesktopDoesNotShowIsAnError) {
    // A stored value that differs from the path is an error even when every command exited 0. In
    // the GNOME row the set exits 0 with a dconf warning, and the message must name both the set
    // command with that warning and the old URI that was read.
    const std::string old = "/data/old.bmp";
    const std::string xfce0 = "/backdrop/screen0/monitor0/workspace0/last-image";
    struct Case {
        const char* desktop;
        std::map<std::string, CommandResult> replies;
        std::vector<Argv> processes;
        std::vector<std::string> expectedParts;
    };
    // Sway is read back from the running swaybg process's -i argument: an old image is named in
    // the error, and no swaybg at all is "holds no wallpaper". Hyprland fails when any one monitor
    // lists the old image.
    const Case cases[] = {
        {"GNOME",
         {{"gsettings list-keys org.gnome.desktop.background", succeeded("picture-uri\n")},
          {"gsettings set org.gnome.desktop.background picture-uri " + kUri,
           failed(0, "(process:1): dconf-WARNING **: unable to commit\n")},
          {"gsettings get org.gnome.desktop.background picture-uri", printed("'" + platform::fileUri(old) + "'")}},
         {},
         {"gsettings set org.gnome.desktop.background picture-uri", "dconf-WARNING **: unable to commit",
          "gsettings get org.gnome.desktop.background picture-uri", "file:///data/old.bmp"}},
        {"MATE",
         {{"gsettings get org.mate.background picture-filename", failed(1, "No such schema")}},
         {},
         {"gsettings set org.mate.background picture-filename", "holds no wallpaper"}},
        {"XFCE",
         {{"xfconf-query -c xfce4-desktop -l", succeeded(xfce0 + "\n")},
          {"xfconf-query -c xfce4-desktop -p " + xfce0, succeeded(old + "\n")}},
         {},
         {"xfconf-query -c xfce4-desktop -p " + xfce0, old}},
        {"sway", {}, {{"/usr/bin/swaybg", "-o", "*", "-i", old, "-m", "fill"}}, {"swaymsg", "swaybg", old}},
        {"sway", {}, {}, {"swaymsg", "holds no wallpaper"}},
        {"Hyprland",
         {{"hyprctl hyprpaper listactive", succeeded("DP-1 = " + kPath + "\nDP-2 = " + old + "\n")}},
         {},
         {"hyprctl hyprpaper wallpaper", "listactive", old}},
    };
    const std::set<std::string> all = {"gsettings", "xfconf-query", "swaymsg", "hyprctl"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        Scene scene{"", c.desktop, ":0", all, c.replies};
        scene.processes = c.processes;
        const Outcome o = setWallpaper(scene);
        // rfind at position 0 tests that the error begins with this prefix.
        ASSERT_EQ(o.error.rfind("the wallpaper did not take: ", 0), 0u) << o.error;
        for (const std::string& part : c.expectedParts) {
            EXPECT_NE(o.error.find(part), std::string::npos) << "\"" << part << "\" not in: " << o.error;
        }
    }
}

// The known causes of a change that stores nothing are recognised before the tool is called at all.
TEST(DesktopToolsWallpaper, NoSessionBusOrNoDesktopProcessIsRecognisedFirst) {
    // A disabled bus address, a bus that the check cannot reach, or a pcmanfm process without
    // --desktop is reported before any wallpaper tool runs. The message names the missing piece
    // and the tool that would have been used.
    struct Case {
        const char* name;
        const char* desktop;
        const char* bus;
        std::map<std::string, CommandResult> replies;
        std::vector<Argv> processes;
        std::vector<std::string> expectedParts;
    };
    const std::string busCheck = "gdbus call --session --dest org.freedesktop.DBus --object-path "
                                 "/org/freedesktop/DBus --method org.freedesktop.DBus.GetId";
    // In the LXQt row pcmanfm-qt runs but not as a desktop, and the message tells how to start
    // one; an empty bus address in the MATE row is settled by the failing gdbus check.
    const Case cases[] = {
        {"bus disabled", "GNOME", "disabled:", {}, {}, {"no session bus", "gsettings", "disabled:"}},
        {"bus unreachable",
         "MATE",
         "",
         {{busCheck, failed(1, "Error: Cannot autolaunch D-Bus without X11 $DISPLAY\n")}},
         {},
         {"no session bus", "gsettings", "Cannot autolaunch D-Bus without X11 $DISPLAY"}},
        {"XFCE without a bus", "XFCE", "disabled:", {}, {}, {"no session bus", "xfconf-query"}},
        {"KDE without a bus", "KDE", "disabled:", {}, {}, {"no session bus", "Plasma"}},
        {"LXQt without its desktop",
         "LXQt",
         "unix:path=/b",
         {},
         {{"pcmanfm-qt"}, {"/usr/bin/lxqt-panel"}},
         {"no pcmanfm-qt desktop is running", "pcmanfm-qt --desktop"}},
        {"LXDE without its desktop", "LXDE", "", {}, {{"pcmanfm", "--profile=LXDE"}}, {"no pcmanfm desktop"}},
    };
    const std::set<std::string> all = {"gdbus", "gsettings",  "xfconf-query", "plasma-apply-wallpaperimage",
                                       "qdbus", "pcmanfm-qt", "pcmanfm"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene{"", c.desktop, ":0", all, c.replies};
        scene.sessionBus = c.bus;
        scene.processes = c.processes;
        const Outcome o = setWallpaper(scene);
        ASSERT_EQ(o.error.rfind("the wallpaper was not changed: ", 0), 0u) << o.error;
        for (const std::string& part : c.expectedParts) {
            EXPECT_NE(o.error.find(part), std::string::npos) << "\"" << part << "\" not in: " << o.error;
        }
        // Only the bus check may have run; any other program in the calls means a wallpaper tool
        // was started despite the refusal.
        for (const Argv& call : o.runner->calls) {
            EXPECT_TRUE(call[0] == "gdbus") << "the tool was called: " << call[0];
        }
    }
}

// Paths that every way of handing them on must survive.
const std::string kAwkwardPaths[] = {
    kPath,
    "/home/j\xC3\xBCrgen/it's $HOME and $x/a  b\\c;d,e[f]{g}*?~#.bmp",
};

// pcmanfm-qt and pcmanfm keep the wallpaper in their desktop process's profile; the fakes store it there as
// the real ones do, in their own file formats.
TEST(DesktopToolsWallpaper, PcmanfmDesktopsAreReadBackFromTheirProfile) {
    // Both paths are tried with both programs. The profile comes from the desktop process's
    // --profile=lxqt, and the fake writes the wallpaper to configHome/<program>/lxqt in that
    // program's own format: an INI file through QSettings for pcmanfm-qt, and a key file with
    // doubled backslashes for pcmanfm.
    for (const std::string& path : kAwkwardPaths) {
        for (const bool qt : {true, false}) {
            SCOPED_TRACE(path + (qt ? " pcmanfm-qt" : " pcmanfm"));
            testsupport::TempDir config;
            const std::string program = qt ? "pcmanfm-qt" : "pcmanfm";
            const std::string folder = config.path() + program + "/lxqt/";
            std::filesystem::create_directories(folder);
            Scene scene{"", qt ? "LXQt" : "LXDE", ":0", {program, "gdbus"}, {}};
            // The temporary folder's path ends in "/", which is cut off here so the folder is
            // handed on without a trailing slash.
            scene.configHome = config.path().substr(0, config.path().size() - 1);
            scene.processes = {{"/usr/bin/" + program, "--desktop", "--profile=lxqt"}};
            scene.handler = [&](const Argv& argv) -> std::optional<CommandResult> {
                if (argv[0] == program && argv.size() == 3 && argv[1] == "--set-wallpaper") {
                    if (qt) {
                        QSettings ini(QString::fromStdString(folder + "settings.conf"), QSettings::IniFormat);
                        ini.setValue("Desktop/Wallpaper", QString::fromStdString(argv[2]));
                    } else {
                        std::string escaped;
                        for (char ch : argv[2]) {
                            escaped += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
                        }
                        testsupport::writeFile(folder + "desktop-items-0.conf",
                                               "[*]\nwallpaper_mode=crop\nwallpaper=" + escaped + "\n");
                    }
                }
                return std::nullopt;
            };
            const Outcome o = setWallpaper(scene, path);
            EXPECT_EQ(o.error, "");
            ASSERT_FALSE(o.runner->calls.empty());
            // The set command is the last call, so the value is read back from the profile file
            // and not by running another command.
            EXPECT_EQ(o.runner->calls.back(), (Argv{program, "--set-wallpaper", path}));
        }
    }
}

// sway splits its command at blanks, ";" and "," and expands the path as a shell word: the word it gets
// must come back as the path, which a shell's own expansion of the same word shows.
TEST(DesktopToolsWallpaper, SwayGetsAWordThatExpandsToThePath) {
    // The test takes the swaymsg command apart: "output * bg " is 12 characters and " fill" is 5,
    // so what lies between is the word handed on for the path. Every listed blank, separator or
    // shell character in it must follow a backslash, and sh's printf of the word must give back
    // the path exactly.
    for (const std::string& path : kAwkwardPaths) {
        SCOPED_TRACE(path);
        std::string shown;
        testsupport::TempDir config;
        Scene scene{"", "sway", "", {"swaymsg"}, {}};
        scene.configHome = config.path() + "cfg";
        scene.handler = [&](const Argv& argv) -> std::optional<CommandResult> {
            if (argv[0] == "swaymsg") {
                const std::string command = argv.at(1);
                EXPECT_EQ(command.rfind("output * bg ", 0), 0u);
                EXPECT_EQ(command.substr(command.size() - 5), " fill");
                const std::string word = command.substr(12, command.size() - 12 - 5);
                // Every blank, separator and shell character is escaped.
                for (size_t i = 0; i < word.size(); ++i) {
                    if (word[i] == '\\') {
                        ++i;
                    } else {
                        EXPECT_EQ(std::string(" ;,'\"$[]{}*?~#").find(word[i]), std::string::npos) << word;
                    }
                }
                shown = platform::ProcessCommandRunner()
                            .run({"sh", "-c", "printf %s " + word}, std::chrono::seconds(10))
                            .out;
            }
            return std::nullopt;
        };
        // The swaybg that sway starts names the path as sway understood it.
        Outcome o;
        o.runner->installed = scene.installed;
        o.runner->handler = scene.handler;
        // The process list captures shown by reference and is read after swaymsg ran, so the
        // swaybg it reports names the path as the shell expanded it.
        DesktopEnvironment env{"sway", "", "", scene.configHome, [&] {
                                   return std::vector<Argv>{{"swaybg", "-o", "*", "-i", shown, "-m", "fill"}};
                               }};
        env.settleTime = std::chrono::milliseconds(0);
        EXPECT_NO_THROW(DesktopToolsWallpaper("", o.runner, env).set(path));
        EXPECT_EQ(shown, path);
        // The command is kept for sway's configuration to include, so that a reload keeps it, naming a link to
        // the bitmap (sway's configuration takes quotes in a path apart).
        const std::string link = scene.configHome + "/muralto/sway-wallpaper.bmp";
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), path);
        EXPECT_EQ(testsupport::readFile(scene.configHome + "/muralto/sway-wallpaper"),
                  "# Written by muralto: the wallpaper it set last.\noutput * bg " + link + " fill\n");
    }
}

// A fake plasmashell: plasma-apply-wallpaperimage refuses a path with a quote, as the real one does; the
// shell script sets and reports each desktop's image.
TEST(DesktopToolsWallpaper, KdeFallsBackToTheShellScriptAndReadsItBack) {
    // The fake plasma-apply-wallpaperimage fails on any path with an apostrophe. The plain path
    // goes through it with no script write, the awkward path falls back to a PlasmaShell script,
    // and with only qdbus-qt5 the script is the sole route. image holds what the fake stored last,
    // and decoding it as a URI must give the path.
    struct Case {
        std::string path;
        std::set<std::string> installed;
        bool expectScriptWrite;
    };
    const std::string plain = "/data/walls/w 1.bmp";
    const Case cases[] = {
        {plain, {"plasma-apply-wallpaperimage", "qdbus"}, false},
        {kAwkwardPaths[1], {"plasma-apply-wallpaperimage", "qdbus"}, true},
        {kPath, {"qdbus-qt5"}, true}, // older Plasma: no plasma-apply-wallpaperimage
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string image = "file:///old.bmp";
        bool scriptWrote = false;
        Scene scene{"", "KDE", ":0", c.installed, {}};
        scene.handler = [&](const Argv& argv) -> std::optional<CommandResult> {
            if (argv[0] == "plasma-apply-wallpaperimage") {
                if (argv[1].find('\'') != std::string::npos) {
                    return failed(255, "", false);
                }
                image = "file://" + argv[1];
                return succeeded("Successfully applied new wallpaper image\n");
            }
            if (argv.size() == 5 && argv[3] == "org.kde.PlasmaShell.evaluateScript") {
                const std::string& script = argv[4];
                const size_t write = script.find("writeConfig(\"Image\", \"");
                if (write != std::string::npos) {
                    // 22 is the length of writeConfig("Image", " so start points at the first
                    // character of the image value.
                    const size_t start = write + 22;
                    image = script.substr(start, script.find('"', start) - start);
                    scriptWrote = true;
                    return succeeded("");
                }
                EXPECT_NE(script.find("readConfig(\"Image\")"), std::string::npos);
                // The read script's reply gives a plugin and image per desktop, tab-separated,
                // with a blank line between desktops; both desktops here report the same image.
                return succeeded("org.kde.image\t" + image + "\n\norg.kde.image\t" + image + "\n");
            }
            return std::nullopt;
        };
        const Outcome o = setWallpaper(scene, c.path);
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(scriptWrote, c.expectScriptWrite);
        EXPECT_EQ(platform::readback::pathOfUri(image), c.path);
    }
    // Neither route takes: the error names both.
    Scene refusing{"", "KDE", ":0", {"plasma-apply-wallpaperimage", "qdbus"}, {}};
    // The tool always refuses and the script reports the old image whatever it is asked, so both
    // routes fail. The error must name the script route, the tool's earlier failure, and the old
    // image.
    refusing.handler = [](const Argv& argv) -> std::optional<CommandResult> {
        if (argv[0] == "plasma-apply-wallpaperimage") {
            return failed(255, "", false);
        }
        return succeeded("org.kde.image\tfile:///old.bmp\n");
    };
    const Outcome o = setWallpaper(refusing, kPath);
    EXPECT_EQ(o.error.rfind("the wallpaper did not take: the PlasmaShell script (after setting the wallpaper failed: "
                            "plasma-apply-wallpaperimage",
                            0),
              0u)
        << o.error;
    EXPECT_NE(o.error.find("/old.bmp"), std::string::npos) << o.error;
}

// A command replaces {file} wherever it stands, also inside quotes or between other characters.
// Without {file} the path is added as the last word, and blanks and tabs around the command are
// ignored. Only that command runs, not the desktop's own tools.
TEST(DesktopToolsWallpaper, WallpaperCommandOverridesTheDesktop) {
    struct Case {
        const char* command;
        Argv expected;
    };
    const Case cases[] = {
        {"my-setter --image={file} \"{file}\" 'a b' x{file}y",
         {"my-setter", "--image=" + kPath, kPath, "a b", "x" + kPath + "y"}},
        {"set-bg --fill", {"set-bg", "--fill", kPath}}, // no {file}: the path comes last
        {"  '/opt/my tools/bg'\t{file}  ", {"/opt/my tools/bg", kPath}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The command's program is installed next to gsettings and feh, so the GNOME or feh route
        // would be possible if the command were not preferred.
        const Outcome o = setWallpaper({c.command, "GNOME", ":0", {c.expected[0], "gsettings", "feh"}, {}});
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(o.runner->calls, std::vector<Argv>{c.expected});
    }
}

TEST(DesktopToolsWallpaper, RelativePathIsHandedOnAbsolute) {
    // "walls/../w 1.bmp" is made absolute against the current folder with "walls/.." removed,
    // giving current folder / "w 1.bmp".
    const Outcome o = setWallpaper({"show {file}", "", "", {"show"}, {}}, "walls/../w 1.bmp");
    ASSERT_EQ(o.runner->calls.size(), 1u);
    EXPECT_EQ(o.runner->calls[0][1], (std::filesystem::current_path() / "w 1.bmp").string());
}

TEST(DesktopToolsWallpaper, FailuresAreClearErrors) {
    const std::string noWay = "no way to set the wallpaper on this desktop: ";
    struct Case {
        const char* name;
        Scene scene;
        std::vector<std::string> expectedParts; // each must be in the message
    };
    // Rows whose first part is the "no way" prefix fail before anything runs, because of an
    // unknown desktop with no display, a missing tool or property, or a command not found. The
    // rest fail while running: a non-zero exit with its status and words, a timeout, or an
    // unbalanced quote.
    const Case cases[] = {
        {"no known desktop and no X display", {"", "Enlightenment", "", {"feh"}, {}}, {noWay, "Enlightenment"}},
        {"X11 without feh", {"", "", ":0", {}, {}}, {noWay, "\"feh\""}},
        {"MATE without gsettings", {"", "MATE", ":0", {}, {}}, {noWay, "\"gsettings\""}},
        {"KDE without its tools", {"", "KDE", ":0", {}, {}}, {noWay, "plasma-apply-wallpaperimage"}},
        {"XFCE without a backdrop property",
         {"", "XFCE", ":0", {"xfconf-query"}, {{"xfconf-query -c xfce4-desktop -l", succeeded("/x/y\n")}}},
         {noWay, "last-image"}},
        {"wallpaper command not found",
         {"no-such-tool {file}", "GNOME", ":0", {"gsettings"}, {}},
         {noWay, "\"no-such-tool\""}},
        {"command fails",
         {"",
          "LXQt",
          ":0",
          {"pcmanfm-qt"},
          {{"pcmanfm-qt --set-wallpaper " + kPath, failed(3, "cannot connect to the desktop\n")}},
          {},
          "unix:path=/b",
          "/c",
          {{"pcmanfm-qt", "--desktop"}}},
         {"pcmanfm-qt --set-wallpaper", "exit status 3", "cannot connect to the desktop"}},
        {"sway refuses: its own words come from its reply on standard output",
         {"",
          "sway",
          "",
          {"swaymsg"},
          {{"swaymsg output * bg " + platform::readback::swayWord(kPath) + " fill",
            refusedOnOutput(
                2, "[ { \"success\": false, \"parse_error\": true, \"error\": \"Invalid syntax (j\u00fcrgen)\" } ]")}}},
         {"swaymsg", "exit status 2", "Invalid syntax (j\xC3\xBCrgen)"}},
        {"second step fails",
         {"",
          "GNOME",
          "",
          {"gsettings"},
          {{"gsettings list-keys org.gnome.desktop.background", succeeded(kGnomeKeys)},
           {"gsettings get org.gnome.desktop.background picture-uri", printed(kUri)},
           {"gsettings set org.gnome.desktop.background picture-uri-dark " + kUri, failed(1, "not writable")}}},
         {"picture-uri-dark", "exit status 1", "not writable"}},
        {"command runs too long",
         {"", "", ":0", {"feh"}, {{"feh --bg-fill " + kPath, failed(137, "", true)}}},
         {"feh", "did not finish", "stopped"}},
        {"unbalanced quote in the command", {"setter '{file}", "", ":0", {"setter", "feh"}, {}}, {"quote"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = setWallpaper(c.scene);
        ASSERT_NE(o.error, "") << "no error";
        for (const std::string& part : c.expectedParts) {
            EXPECT_NE(o.error.find(part), std::string::npos) << "\"" << part << "\" not in: " << o.error;
        }
        // The "no way" prefix must appear exactly when a row expects it first, so errors from
        // commands that did run never carry it.
        const bool cannot = o.error.rfind(noWay, 0) == 0;
        EXPECT_EQ(cannot, c.expectedParts.front() == noWay) << o.error;
    }
}

TEST(DesktopToolsWallpaper, CommandWordsSplitWithSimpleQuoting) {
    struct Case {
        const char* line;
        Argv words;
    };
    const Case cases[] = {
        {"a b\tc", {"a", "b", "c"}},
        {"  lead  and trail  ", {"lead", "and", "trail"}},
        {"'single $HOME \\n \"x\"'", {"single $HOME \\n \"x\""}},
        {"\"double \\\" \\\\ \\n 'x'\"", {"double \" \\ \\n 'x'"}},
        {"a\\ b c\\'d", {"a b", "c'd"}},
        {"pre'mid dle'post\"!\"", {"premid dlepost!"}},
        {"'' \"\" x", {"", "", "x"}},
        {"", {}},
        {" \t ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(platform::splitCommandWords(c.line), c.words);
    }
    // An unclosed quote, a backslash at the very end, and a closing double quote that is escaped
    // each throw.
    for (const char* bad : {"'open", "\"open", "trail\\", "\"escaped end\\\""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(platform::splitCommandWords(bad), std::runtime_error);
    }
}

TEST(DesktopToolsWallpaper, FileUriIsPercentEncoded) {
    struct Case {
        const char* path;
        const char* uri;
    };
    // Letters, digits, "-", ".", "_", "~" and "/" are kept; every other byte becomes "%" with two
    // uppercase hex digits, so a multi-byte character gives one escape per byte and "%" itself
    // becomes %25.
    const Case cases[] = {
        {"/plain/Path-1.2_x~.bmp", "file:///plain/Path-1.2_x~.bmp"},
        {"/a b/c%d#e?f&g", "file:///a%20b/c%25d%23e%3Ff%26g"},
        {"/q'\"\\", "file:///q%27%22%5C"},
        {"/caf\xC3\xA9", "file:///caf%C3%A9"},
        {"/tab\tnl\n", "file:///tab%09nl%0A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::fileUri(c.path), c.uri);
    }
}
