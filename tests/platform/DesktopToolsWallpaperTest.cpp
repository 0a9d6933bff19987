#include "platform/DesktopToolsWallpaper.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <stdexcept>

using platform::CommandResult;
using platform::DesktopEnvironment;
using platform::DesktopToolsWallpaper;
using Argv = std::vector<std::string>;

namespace {

// Records every command; programs not in `installed` are not found; a command answers from `replies`
// (keyed by its words joined with spaces) or else succeeds with no output.
class RecordingRunner : public platform::CommandRunner {
public:
    CommandResult run(const Argv& argv, std::chrono::milliseconds) override {
        calls.push_back(argv);
        CommandResult result;
        if (installed.count(argv.at(0)) == 0) {
            result.err = "No such file or directory";
            return result;
        }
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
    std::vector<Argv> calls;
};

CommandResult succeeded(const std::string& out) {
    CommandResult r;
    r.started = true;
    r.exitStatus = 0;
    r.out = out;
    return r;
}

CommandResult failed(int status, const std::string& err, bool timedOut = false) {
    CommandResult r;
    r.started = true;
    r.exitStatus = status;
    r.err = err;
    r.timedOut = timedOut;
    return r;
}

// A path with a blank and both quotes, so that every way of handing it on is put to the test.
const std::string kPath = "/data/my walls/it's \"x\".jpg.bmp";
const std::string kUri = "'file:///data/my%20walls/it%27s%20%22x%22.jpg.bmp'"; // as a gsettings value

const std::string kGnomeKeys = "color-shading-type\npicture-options\npicture-uri\npicture-uri-dark\n";
const std::string kXfceProperties = "/backdrop/screen0/monitor0/image-style\n"
                                    "/backdrop/screen0/monitor0/workspace0/last-image\n"
                                    "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n"
                                    "/desktop-icons/style\n";

struct Scene {
    std::string command; // the wallpaper command setting
    std::string desktop; // XDG_CURRENT_DESKTOP
    std::string display; // DISPLAY
    std::set<std::string> installed;
    std::map<std::string, CommandResult> replies;
};

struct Outcome {
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    std::string error; // empty: set() succeeded
};

Outcome setWallpaper(const Scene& s, const std::string& path = kPath) {
    Outcome o;
    o.runner->installed = s.installed;
    o.runner->replies = s.replies;
    DesktopToolsWallpaper wallpaper(s.command, o.runner, DesktopEnvironment{s.desktop, s.display});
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

TEST(DesktopToolsWallpaper, CommandsChosenByDesktop) {
    const std::set<std::string> all = {
        "gsettings", "plasma-apply-wallpaperimage", "qdbus", "xfconf-query", "pcmanfm-qt", "pcmanfm", "swaymsg", "feh"};
    const Argv gnomeUri = {"gsettings", "set", "org.gnome.desktop.background", "picture-uri", kUri};
    const Argv gnomeKeys = {"gsettings", "list-keys", "org.gnome.desktop.background"};
    const Argv gnomeDark = {"gsettings", "set", "org.gnome.desktop.background", "picture-uri-dark", kUri};
    const std::map<std::string, CommandResult> gnomeReplies = {
        {"gsettings list-keys org.gnome.desktop.background", succeeded(kGnomeKeys)}};
    const Argv feh = {"feh", "--no-fehbg", "--bg-fill", kPath};
    const auto xfce = [](const std::string& property, const std::string& value) {
        return Argv{"xfconf-query", "-c", "xfce4-desktop", "-p", property, "-s", value};
    };
    const std::string xfce0 = "/backdrop/screen0/monitor0/workspace0/last-image";
    const std::string xfce1 = "/backdrop/screen0/monitorHDMI-1/workspace0/last-image";

    struct Case {
        const char* desktop;
        const char* display;
        std::map<std::string, CommandResult> replies;
        std::vector<Argv> expected;
    };
    const Case cases[] = {
        {"GNOME", "", gnomeReplies, {gnomeUri, gnomeKeys, gnomeDark}},
        {"ubuntu:GNOME", ":0", gnomeReplies, {gnomeUri, gnomeKeys, gnomeDark}},
        {"Budgie:GNOME", "", gnomeReplies, {gnomeUri, gnomeKeys, gnomeDark}},
        {"unity", "", gnomeReplies, {gnomeUri, gnomeKeys, gnomeDark}},
        {"GNOME:KDE", "", gnomeReplies, {gnomeUri, gnomeKeys, gnomeDark}},
        // A schema from before the dark style has no picture-uri-dark.
        {"GNOME",
         "",
         {{"gsettings list-keys org.gnome.desktop.background", succeeded("picture-options\npicture-uri\n")}},
         {gnomeUri, gnomeKeys}},
        {"X-Cinnamon", "", {}, {{"gsettings", "set", "org.cinnamon.desktop.background", "picture-uri", kUri}}},
        {"MATE",
         "",
         {},
         {{"gsettings", "set", "org.mate.background", "picture-filename", "'/data/my walls/it\\'s \"x\".jpg.bmp'"}}},
        {"KDE", ":0", {}, {{"plasma-apply-wallpaperimage", kPath}}},
        {"XFCE",
         ":0",
         {{"xfconf-query -c xfce4-desktop -l", succeeded(kXfceProperties)}},
         {{"xfconf-query", "-c", "xfce4-desktop", "-l"},
          xfce(xfce0, ""),
          xfce(xfce0, kPath),
          xfce(xfce1, ""),
          xfce(xfce1, kPath)}},
        {"LXQt", ":0", {}, {{"pcmanfm-qt", "--set-wallpaper", kPath}}},
        {"LXDE", ":0", {}, {{"pcmanfm", "--set-wallpaper", kPath}}},
        {"sway", "", {}, {{"swaymsg", "output", "*", "bg", "\"/data/my walls/it's \\\"x\\\".jpg.bmp\"", "fill"}}},
        {"", ":0", {}, {feh}},
        {"Hyprland", ":1", {}, {feh}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("XDG_CURRENT_DESKTOP=") + c.desktop + " DISPLAY=" + c.display);
        const Outcome o = setWallpaper({"", c.desktop, c.display, all, c.replies});
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(o.runner->calls, c.expected);
    }
}

TEST(DesktopToolsWallpaper, OlderPlasmaGetsTheShellScriptThroughQdbus) {
    const Outcome o = setWallpaper({"", "KDE", ":0", {"qdbus-qt5"}, {}});
    ASSERT_EQ(o.error, "");
    ASSERT_EQ(o.runner->calls.size(), 1u);
    const Argv& call = o.runner->calls[0];
    ASSERT_EQ(call.size(), 5u);
    EXPECT_EQ(Argv(call.begin(), call.begin() + 4),
              (Argv{"qdbus-qt5", "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript"}));
    // The path reaches the script only as its encoded URI, inside the script's string quotes.
    EXPECT_NE(call[4].find("\"file:///data/my%20walls/it%27s%20%22x%22.jpg.bmp\""), std::string::npos) << call[4];
    EXPECT_EQ(call[4].find(kPath), std::string::npos);
}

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
        const Outcome o = setWallpaper({c.command, "GNOME", ":0", {c.expected[0], "gsettings", "feh"}, {}});
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(o.runner->calls, std::vector<Argv>{c.expected});
    }
}

TEST(DesktopToolsWallpaper, RelativePathIsHandedOnAbsolute) {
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
    const Case cases[] = {
        {"no known desktop and no X display", {"", "Hyprland", "", {"feh"}, {}}, {noWay, "Hyprland"}},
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
          {{"pcmanfm-qt --set-wallpaper " + kPath, failed(3, "cannot connect to the desktop\n")}}},
         {"pcmanfm-qt --set-wallpaper", "exit status 3", "cannot connect to the desktop"}},
        {"second step fails",
         {"",
          "GNOME",
          "",
          {"gsettings"},
          {{"gsettings list-keys org.gnome.desktop.background", succeeded(kGnomeKeys)},
           {"gsettings set org.gnome.desktop.background picture-uri-dark " + kUri, failed(1, "not writable")}}},
         {"picture-uri-dark", "exit status 1", "not writable"}},
        {"command runs too long",
         {"", "", ":0", {"feh"}, {{"feh --no-fehbg --bg-fill " + kPath, failed(137, "", true)}}},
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
