/*
 * Sets the desktop wallpaper by running the desktop's own command-line tools, then reading the
 * setting back until it names the bitmap. set() uses a configured command when there is one.
 * Otherwise desktopOf picks a desktop from XDG_CURRENT_DESKTOP, and that desktop's set method
 * runs. Every command goes through run(), which turns a failed start, a timeout or a nonzero exit
 * into std::runtime_error. confirm() polls a reader until it matches or env_.settleTime passes.
 * The runner, the environment variables and the process list all come from the constructor's
 * arguments, so the second constructor can replace each of them.
 */
#include "platform/DesktopToolsWallpaper.h"

#include "platform/AtomicFile.h"
#include "platform/DesktopReadback.h"
#include "platform/Files.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace platform {
namespace {

// Message prefixes, one for each kind of failure the header lists: no method applies, a known
// cause would make the tool store nothing, or the read-back does not match.
const char* const kNoWay = "no way to set the wallpaper on this desktop: ";
const char* const kNotChanged = "the wallpaper was not changed: ";
const char* const kDidNotTake = "the wallpaper did not take: ";

// None means no name in XDG_CURRENT_DESKTOP matched, which sends set() to the feh fallback.
enum class Desktop { Gnome, Cinnamon, Mate, Kde, Xfce, Lxqt, Lxde, Sway, Hyprland, None };

// The first name of XDG_CURRENT_DESKTOP that we know ("ubuntu:GNOME" is GNOME).
Desktop desktopOf(const std::string& currentDesktop) {
    size_t start = 0;
    // The loop condition includes start == size, so a trailing empty name is tried too. For
    // "ubuntu:GNOME" the names are "ubuntu", then "gnome", and the second returns Gnome. Empty
    // input gives one empty name and then None.
    while (start <= currentDesktop.size()) {
        size_t end = currentDesktop.find(':', start);
        if (end == std::string::npos) {
            end = currentDesktop.size();
        }
        std::string name = currentDesktop.substr(start, end - start);
        // Lowercasing makes the match ignore case, so "KDE" and "kde" both give Kde.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name == "gnome" || name == "unity" || name == "budgie" || name == "budgie-desktop" ||
            name == "gnome-classic" || name == "gnome-flashback" || name == "pantheon") {
            return Desktop::Gnome;
        }
        if (name == "x-cinnamon" || name == "cinnamon") {
            return Desktop::Cinnamon;
        }
        if (name == "mate") {
            return Desktop::Mate;
        }
        if (name == "kde") {
            return Desktop::Kde;
        }
        if (name == "xfce") {
            return Desktop::Xfce;
        }
        if (name == "lxqt") {
            return Desktop::Lxqt;
        }
        if (name == "lxde") {
            return Desktop::Lxde;
        }
        if (name == "sway") {
            return Desktop::Sway;
        }
        if (name == "hyprland") {
            return Desktop::Hyprland;
        }
        // end is either a colon or the string's end; stepping past the end makes start exceed size
        // and stops the loop.
        start = end + 1;
    }
    return Desktop::None;
}

// A GVariant string literal, so gsettings takes the value as text whatever it holds.
std::string gvariantString(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // Example: it's becomes 'it\'s', and a backslash is doubled the same way.
        if (c == '\'' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "'";
}

// A word in double quotes, for messages.
std::string inQuotes(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

// The command as text for messages: words with blanks or quotes in double quotes.
std::string describe(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& word : argv) {
        if (!text.empty()) {
            text += ' ';
        }
        // An empty word is quoted so it still shows as an argument: {"a", ""} becomes a "".
        if (word.empty() || word.find_first_of(" \t\"'\\") != std::string::npos) {
            text += inQuotes(word);
        } else {
            text += word;
        }
    }
    return text;
}

std::string trimmed(std::string text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    // Leading blanks go first, then trailing ones. base() of the reverse iterator points just past
    // the last non-blank character, so an all-blank string becomes empty.
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
    return text;
}

std::string replaceFile(const std::string& word, const std::string& path) {
    static const std::string kToken = "{file}";
    std::string result;
    size_t start = 0;
    // Each match appends the text before it plus the path, and the search then resumes after the
    // token in word. A path that itself contains "{file}" is therefore never expanded again.
    // Example: "--img={file}" with "/a.bmp" gives "--img=/a.bmp".
    for (size_t at; (at = word.find(kToken, start)) != std::string::npos; start = at + kToken.size()) {
        result.append(word, start, at - start).append(path);
    }
    return result.append(word, start, std::string::npos);
}

std::string basename(const std::string& path) {
    // Only '/' counts as a separator; a path ending in a slash gives an empty name.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool hasWord(const std::vector<std::string>& argv, const std::string& word) {
    // The search starts after argv[0], so the program name never counts as a word; argv must hold
    // at least one element.
    return std::find(argv.begin() + 1, argv.end(), word) != argv.end();
}

// Of several values, the first that differs from expected; expected when all match; nothing when none.
std::optional<std::string> agreed(const std::vector<std::string>& values, const std::string& expected) {
    // Example: {"/a", "/b"} with expected "/a" gives "/b". An empty list is read by confirm as
    // "holds no wallpaper".
    if (values.empty()) {
        return std::nullopt;
    }
    for (const std::string& v : values) {
        if (v != expected) {
            return v;
        }
    }
    return expected;
}

} // namespace

DesktopEnvironment DesktopEnvironment::fromProcess() {
    // An unset variable reads as empty, so no field can tell unset from empty.
    const auto var = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    DesktopEnvironment env;
    env.currentDesktop = var("XDG_CURRENT_DESKTOP");
    env.display = var("DISPLAY");
    env.sessionBus = var("DBUS_SESSION_BUS_ADDRESS");
    env.configHome = var("XDG_CONFIG_HOME");
    // HOME/.config is used only when XDG_CONFIG_HOME is empty and HOME is set; with neither,
    // configHome stays empty, which setSway checks before writing.
    if (env.configHome.empty() && !var("HOME").empty()) {
        env.configHome = var("HOME") + "/.config";
    }
    return env;
}

// The environment is read once, here; later changes to it are not seen.
DesktopToolsWallpaper::DesktopToolsWallpaper(std::string wallpaperCommand)
    : DesktopToolsWallpaper(std::move(wallpaperCommand), std::make_shared<ProcessCommandRunner>(),
                            DesktopEnvironment::fromProcess()) {}

DesktopToolsWallpaper::DesktopToolsWallpaper(std::string wallpaperCommand, std::shared_ptr<CommandRunner> runner,
                                             DesktopEnvironment env)
    : wallpaperCommand_(std::move(wallpaperCommand)), runner_(std::move(runner)), env_(std::move(env)) {}

void DesktopToolsWallpaper::set(const std::string& bmpPath) {
    // The desktop's services do not share our working folder, and an absolute path never looks like an option.
    const std::string path = std::filesystem::absolute(bmpPath).lexically_normal().string();

    // When splitting yields no words, the desktop detection below is used instead.
    std::vector<std::string> words = splitCommandWords(wallpaperCommand_);
    if (!words.empty()) {
        // The token is looked for before the words are rewritten, since afterwards it remains only
        // inside a path that happens to contain it.
        const bool hasFile = std::any_of(words.begin(), words.end(),
                                         [](const std::string& w) { return w.find("{file}") != std::string::npos; });
        for (std::string& word : words) {
            word = replaceFile(word, path);
        }
        if (!hasFile) {
            words.push_back(path); // a command that does not say where the path goes gets it last
        }
        // Only run()'s exit-status checks apply to a configured command; nothing is read back.
        run(words);
        return;
    }

    switch (desktopOf(env_.currentDesktop)) {
    case Desktop::Gnome: {
        requireSessionBus("gsettings");
        std::vector<std::string> keys = {"picture-uri"};
        // The dark style's picture exists from GNOME 42 on; older schemas do not have the key.
        const std::string listed = run({"gsettings", "list-keys", "org.gnome.desktop.background"}).out;
        // The added leading newline lets the first line match like the others, and the newlines on
        // both sides stop a longer key that merely contains this name from matching.
        if (("\n" + listed).find("\npicture-uri-dark\n") != std::string::npos) {
            keys.push_back("picture-uri-dark");
        }
        // GNOME and Cinnamon take a file URI, while MATE below takes the plain path, so each
        // read-back expects that same form.
        setGsettings("org.gnome.desktop.background", keys, fileUri(path));
        return;
    }
    case Desktop::Cinnamon:
        requireSessionBus("gsettings");
        setGsettings("org.cinnamon.desktop.background", {"picture-uri"}, fileUri(path));
        return;
    case Desktop::Mate:
        requireSessionBus("gsettings");
        setGsettings("org.mate.background", {"picture-filename"}, path);
        return;
    case Desktop::Kde:
        setKde(path);
        return;
    case Desktop::Xfce:
        setXfce(path);
        return;
    case Desktop::Lxqt:
        setPcmanfm("pcmanfm-qt", path);
        return;
    case Desktop::Lxde:
        setPcmanfm("pcmanfm", path);
        return;
    case Desktop::Sway:
        setSway(path);
        return;
    case Desktop::Hyprland:
        setHyprland(path);
        return;
    case Desktop::None:
        break;
    }
    // Reached only for Desktop::None; without an X display feh has nothing to draw on.
    if (env_.display.empty()) {
        throw std::runtime_error(std::string(kNoWay) + "the desktop \"" + env_.currentDesktop +
                                 "\" is not one we know and there is no X display; set the wallpaper command");
    }
    // feh writes ~/.fehbg, the script that X sessions run at login to put the wallpaper back.
    run({"feh", "--bg-fill", path});
}

std::vector<std::vector<std::string>> DesktopToolsWallpaper::processes() const {
    // A process list given in env_ takes precedence; otherwise readback::userProcesses is asked,
    // which on Windows returns an empty list.
    return env_.processes ? env_.processes() : readback::userProcesses();
}

void DesktopToolsWallpaper::requireSessionBus(const std::string& tool) {
    const std::string why = "no session bus can be reached, and without one " + tool + " stores nothing";
    // rfind at position 0 is a prefix test: it matches only when the address starts with
    // "disabled:".
    if (env_.sessionBus.rfind("disabled:", 0) == 0) {
        throw std::runtime_error(kNotChanged + why + " (DBUS_SESSION_BUS_ADDRESS is \"" + env_.sessionBus + "\")");
    }
    // gdbus comes with gsettings; where it is missing, reading the change back still tells.
    if (!runner_->available("gdbus")) {
        return;
    }
    // This bus call succeeds only when the session bus answers within ten seconds; any other
    // outcome throws below with the tool's own words.
    const CommandResult r =
        runner_->run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                      "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetId"},
                     std::chrono::seconds(10));
    if (r.started && !r.timedOut && r.exitStatus == 0) {
        return;
    }
    const std::string words = readback::toolWords(r);
    // The bus address is added only when it is set, and the tool's words only when there are any.
    throw std::runtime_error(kNotChanged + why + (env_.sessionBus.empty() ? "" : " (" + env_.sessionBus + ")") +
                             (words.empty() ? "" : ": " + words));
}

void DesktopToolsWallpaper::confirm(const std::string& tried, const std::string& where,
                                    const std::function<std::optional<std::string>()>& read,
                                    const std::string& expected) {
    // The deadline is fixed before the first read, so a settleTime of zero still reads once;
    // further reads come every 100 ms.
    const auto deadline = std::chrono::steady_clock::now() + env_.settleTime;
    std::optional<std::string> shown;
    for (;;) {
        shown = read();
        // The optional equals expected only when it holds that string, so nullopt keeps the loop
        // polling until the deadline.
        if (shown == expected || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (shown == expected) {
        return;
    }
    throw std::runtime_error(kDidNotTake + tried + " reported no error, but " + where +
                             (shown ? " holds " + inQuotes(*shown) : " holds no wallpaper") + " instead of " +
                             inQuotes(expected));
}

void DesktopToolsWallpaper::setGsettings(const std::string& schema, const std::vector<std::string>& keys,
                                         const std::string& value) {
    for (const std::string& key : keys) {
        // The value goes in as a quoted GVariant string, so a path with blanks or quotes is not
        // parsed as some other type.
        const std::vector<std::string> argv = {"gsettings", "set", schema, key, gvariantString(value)};
        const CommandResult set = run(argv);
        // What gsettings said on the way (dconf's warnings) is the likeliest reason when the value is not there.
        const std::string said = readback::toolWords(set);
        // Each key is set and confirmed in turn, so a failure on picture-uri stops before
        // picture-uri-dark is touched.
        confirm(
            describe(argv) + (said.empty() ? "" : " (it said: " + said + ")"), "gsettings get " + schema + " " + key,
            [&]() -> std::optional<std::string> {
                const CommandResult got = runner_->run({"gsettings", "get", schema, key}, kTimeout);
                if (!got.started || got.exitStatus != 0) {
                    return std::nullopt;
                }
                // If the output does not parse as a GVariant string, the raw output is compared,
                // which fails the match and shows in the message.
                return readback::parseGVariantString(got.out).value_or(got.out);
            },
            value);
    }
}

void DesktopToolsWallpaper::setKde(const std::string& path) {
    requireSessionBus("Plasma");
    std::string qdbus;
    // The first installed candidate wins, in this order; when none is installed qdbus stays empty,
    // and the image can then be set only by plasma-apply-wallpaperimage, without read-back.
    for (const char* candidate : {"qdbus6", "qdbus-qt6", "qdbus", "qdbus-qt5"}) {
        if (runner_->available(candidate)) {
            qdbus = candidate;
            break;
        }
    }
    const auto evaluate = [&](const std::string& script) {
        return run({qdbus, "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript", script});
    };
    // Each desktop's wallpaper plugin and image, one line each.
    const auto shown = [&]() -> std::optional<std::string> {
        const std::string out = evaluate("var all = desktops();"
                                         "for (var i = 0; i < all.length; i++) {"
                                         " var d = all[i];"
                                         " d.currentConfigGroup = Array(\"Wallpaper\", \"org.kde.image\", \"General\");"
                                         " print(d.wallpaperPlugin + \"\\t\" + d.readConfig(\"Image\") + \"\\n\"); }")
                                    .out;
        std::vector<std::string> images;
        // Each line is "plugin<TAB>image". For org.kde.image the URI becomes a path that can equal
        // path; any other plugin keeps its whole line, which never equals path and so is reported
        // as the mismatch.
        for (size_t start = 0; start < out.size();) {
            size_t end = out.find('\n', start);
            end = end == std::string::npos ? out.size() : end;
            const std::string line = out.substr(start, end - start);
            const size_t tab = line.find('\t');
            if (tab != std::string::npos) {
                images.push_back(line.substr(0, tab) == "org.kde.image" ? readback::pathOfUri(line.substr(tab + 1))
                                                                        : line);
            }
            start = end + 1;
        }
        return agreed(images, path);
    };
    const std::string where = "the Plasma desktops' configuration";

    std::string toolFailed;
    if (runner_->available("plasma-apply-wallpaperimage")) {
        // A failure here is kept, not thrown: the script is tried next, and the message is either
        // rethrown when qdbus is missing or quoted in the script's confirm message.
        try {
            run({"plasma-apply-wallpaperimage", path});
            if (qdbus.empty()) {
                return; // nothing to read it back with: its exit status is all we know
            }
            confirm("plasma-apply-wallpaperimage", where, shown, path);
            return;
        } catch (const std::runtime_error& e) {
            toolFailed = e.what();
        }
    }
    if (qdbus.empty()) {
        throw std::runtime_error(toolFailed.empty()
                                     ? std::string(kNoWay) + "neither plasma-apply-wallpaperimage nor qdbus was found"
                                     : toolFailed);
    }
    // Its shell's script interface: older Plasma, and paths that plasma-apply-wallpaperimage mishandles (it
    // refuses a quote). The file URI is percent-encoded, so it holds no quote that could end the string.
    const std::string script = "var all = desktops();"
                               "for (var i = 0; i < all.length; i++) {"
                               " var d = all[i];"
                               " d.wallpaperPlugin = \"org.kde.image\";"
                               " d.currentConfigGroup = Array(\"Wallpaper\", \"org.kde.image\", \"General\");"
                               " d.writeConfig(\"Image\", \"" +
                               fileUri(path) + "\"); }";
    evaluate(script);
    confirm("the PlasmaShell script" + (toolFailed.empty() ? std::string() : " (after " + toolFailed + ")"), where,
            shown, path);
}

void DesktopToolsWallpaper::setXfce(const std::string& path) {
    requireSessionBus("xfconf-query");
    // -l lists every property of the channel, one per line.
    const std::string list = run({"xfconf-query", "-c", "xfce4-desktop", "-l"}).out;
    std::vector<std::string> properties;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        const std::string property = trimmed(list.substr(start, end - start));
        const std::string suffix = "/last-image";
        // Keeps only properties that start with /backdrop/ and end with /last-image, e.g.
        // "/backdrop/screen0/monitor0/workspace0/last-image"; the size check rejects a bare
        // "/last-image".
        if (property.rfind("/backdrop/", 0) == 0 && property.size() > suffix.size() &&
            property.compare(property.size() - suffix.size(), suffix.size(), suffix) == 0) {
            properties.push_back(property);
        }
        start = end + 1;
    }
    // With no such property there is nothing to set, so this throws before any value is written.
    if (properties.empty()) {
        throw std::runtime_error(std::string(kNoWay) + "xfconf-query lists no /backdrop/.../last-image property");
    }
    for (const std::string& property : properties) {
        // XFCE redraws only when the value changes, and it may already name this same file.
        run({"xfconf-query", "-c", "xfce4-desktop", "-p", property, "-s", ""});
        const std::vector<std::string> argv = {"xfconf-query", "-c", "xfce4-desktop", "-p", property, "-s", path};
        run(argv);
        confirm(
            describe(argv), "xfconf-query -c xfce4-desktop -p " + property,
            [&]() -> std::optional<std::string> {
                const CommandResult got =
                    runner_->run({"xfconf-query", "-c", "xfce4-desktop", "-p", property}, kTimeout);
                if (!got.started || got.exitStatus != 0) {
                    return std::nullopt;
                }
                std::string value = got.out;
                // Only one trailing newline is removed before the comparison.
                if (!value.empty() && value.back() == '\n') {
                    value.pop_back();
                }
                return value;
            },
            path);
    }
}

void DesktopToolsWallpaper::setPcmanfm(const std::string& program, const std::string& path) {
    const bool qt = program == "pcmanfm-qt";
    if (qt) {
        requireSessionBus(program); // it finds its running desktop over the bus
    }
    // The desktop process keeps the wallpaper; without it --set-wallpaper stores nothing.
    std::optional<std::string> profile;
    // Only a process whose program name equals program and that was started with --desktop or -d
    // counts. The first such process decides the profile, which is "default" when it names none.
    for (const auto& argv : processes()) {
        if (basename(argv[0]) == program && (hasWord(argv, "--desktop") || hasWord(argv, "-d"))) {
            profile = readback::optionValue(argv, "--profile", "-p").value_or("default");
            break;
        }
    }
    if (!profile) {
        throw std::runtime_error(kNotChanged + std::string("no ") + program + " desktop is running (" + program +
                                 " --desktop), and without it " + program + " --set-wallpaper stores nothing");
    }
    const std::vector<std::string> argv = {program, "--set-wallpaper", path};
    run(argv);
    // The settings file lies under the profile found above, so confirm reads the file of the
    // desktop process that is running.
    const std::string folder = env_.configHome + "/" + program + "/" + *profile + "/";
    const std::string file = folder + (qt ? "settings.conf" : "desktop-items-0.conf");
    confirm(
        describe(argv), file,
        [&] {
            return qt ? readback::qtIniValue(file, "Desktop", "Wallpaper")
                      : readback::keyFileValue(file, "*", "wallpaper");
        },
        path);
}

void DesktopToolsWallpaper::setSway(const std::string& path) {
    // swayWord makes the path a single word of sway's command language; fill is the style that the
    // bg command requires.
    const std::string command = "output * bg " + readback::swayWord(path) + " fill";
    const std::vector<std::string> argv = {"swaymsg", command};
    run(argv);
    // sway keeps no readable record of it, but hands it to the swaybg it starts.
    confirm(
        describe(argv), "the running swaybg",
        [&] {
            std::vector<std::string> images;
            for (const auto& p : processes()) {
                if (basename(p[0]) == "swaybg") {
                    // The bound stops one short of the end so that p[i + 1] exists; every
                    // -i/--image value of every swaybg is collected.
                    for (size_t i = 1; i + 1 < p.size(); ++i) {
                        if (p[i] == "-i" || p[i] == "--image") {
                            images.push_back(p[i + 1]);
                        }
                    }
                }
            }
            return agreed(images, path);
        },
        path);
    // A reload of sway's configuration forgets what swaymsg said; a configuration that includes our file keeps
    // it. The file names a link to the bitmap: sway's configuration takes quotes in a path apart, and the link's
    // path is ours to choose. Failing here leaves the wallpaper shown, so it is not an error.
    const std::string folder = env_.configHome + "/muralto";
    // From here on any trouble returns quietly, since the wallpaper has already been confirmed as
    // shown.
    if (env_.configHome.empty() || !files::createFolderWithParents(folder)) {
        return;
    }
    const std::string link = folder + "/sway-wallpaper.bmp";
    std::error_code ec;
    // The link is built under a .new name and renamed over the old one, which replaces it in one
    // step; a leftover .new is removed first because create_symlink fails on an existing name.
    std::filesystem::remove(link + ".new", ec);
    std::filesystem::create_symlink(path, link + ".new", ec);
    if (!ec) {
        std::filesystem::rename(link + ".new", link, ec);
    }
    // The include file is written only when the link was made and its path holds no quote; the
    // reason for a failed write is ignored.
    if (!ec && link.find_first_of("'\"") == std::string::npos) {
        std::string reason;
        writeFileAtomically(folder + "/sway-wallpaper",
                            "# Written by muralto: the wallpaper it set last.\noutput * bg " +
                                readback::swayWord(link) + " fill\n",
                            reason);
    }
}

void DesktopToolsWallpaper::setHyprland(const std::string& path) {
    run({"hyprctl", "hyprpaper", "preload", path});
    // The monitor part before the comma is left empty; the read-back then expects every listed
    // monitor to show path.
    const std::vector<std::string> argv = {"hyprctl", "hyprpaper", "wallpaper", "," + path};
    run(argv);
    confirm(
        describe(argv), "hyprctl hyprpaper listactive",
        [&] {
            // One line per monitor: "NAME = PATH".
            const std::string out = run({"hyprctl", "hyprpaper", "listactive"}).out;
            std::vector<std::string> images;
            for (size_t start = 0; start < out.size();) {
                size_t end = out.find('\n', start);
                end = end == std::string::npos ? out.size() : end;
                const std::string line = out.substr(start, end - start);
                if (const size_t eq = line.find(" = "); eq != std::string::npos) {
                    // eq + 3 skips the " = " separator, leaving the path; lines without it are
                    // ignored.
                    images.push_back(line.substr(eq + 3));
                }
                start = end + 1;
            }
            return agreed(images, path);
        },
        path);
}

CommandResult DesktopToolsWallpaper::run(const std::vector<std::string>& argv) {
    const CommandResult result = runner_->run(argv, kTimeout);
    // started false means the program could not be launched; the runner's err text explains why,
    // or "not found" when err is empty.
    if (!result.started) {
        throw std::runtime_error(std::string(kNoWay) + "cannot run \"" + argv.front() + "\" (" +
                                 (result.err.empty() ? "not found" : result.err) + ")");
    }
    const std::string failed = "setting the wallpaper failed: " + describe(argv);
    const std::string words = readback::toolWords(result);
    const std::string detail = words.empty() ? "" : ": " + words;
    if (result.timedOut) {
        // kTimeout of 30000 ms gives 30.0, which std::to_string prints as "30.000000".
        throw std::runtime_error(failed + " did not finish within " + std::to_string(kTimeout.count() / 1000.0) +
                                 " s and was stopped" + detail);
    }
    if (result.exitStatus != 0) {
        // Any nonzero status counts as failure, with the tool's own words appended when it gave
        // any.
        throw std::runtime_error(failed + " ended with exit status " + std::to_string(result.exitStatus) + detail);
    }
    return result;
}

} // namespace platform
