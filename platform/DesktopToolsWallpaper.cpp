#include "platform/DesktopToolsWallpaper.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace platform {
namespace {

const char* const kNoWay = "no way to set the wallpaper on this desktop: ";

enum class Desktop { Gnome, Cinnamon, Mate, Kde, Xfce, Lxqt, Lxde, Sway, None };

// The first name of XDG_CURRENT_DESKTOP that we know ("ubuntu:GNOME" is GNOME).
Desktop desktopOf(const std::string& currentDesktop) {
    size_t start = 0;
    while (start <= currentDesktop.size()) {
        size_t end = currentDesktop.find(':', start);
        if (end == std::string::npos) {
            end = currentDesktop.size();
        }
        std::string name = currentDesktop.substr(start, end - start);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name == "gnome" || name == "unity" || name == "budgie" || name == "budgie-desktop" ||
            name == "gnome-classic" || name == "gnome-flashback") {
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
        start = end + 1;
    }
    return Desktop::None;
}

// A GVariant string literal, so gsettings takes the value as text whatever it holds.
std::string gvariantString(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "'";
}

// sway parses the words of its command again, so the path is quoted for it to stay one word.
std::string swayQuoted(const std::string& text) {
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
        if (word.empty() || word.find_first_of(" \t\"'\\") != std::string::npos) {
            text += swayQuoted(word);
        } else {
            text += word;
        }
    }
    return text;
}

std::string trimmed(std::string text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
    return text;
}

std::string replaceFile(const std::string& word, const std::string& path) {
    static const std::string kToken = "{file}";
    std::string result;
    size_t start = 0;
    for (size_t at; (at = word.find(kToken, start)) != std::string::npos; start = at + kToken.size()) {
        result.append(word, start, at - start).append(path);
    }
    return result.append(word, start, std::string::npos);
}

} // namespace

DesktopEnvironment DesktopEnvironment::fromProcess() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const char* display = std::getenv("DISPLAY");
    return {desktop ? desktop : "", display ? display : ""};
}

DesktopToolsWallpaper::DesktopToolsWallpaper(std::string wallpaperCommand)
    : DesktopToolsWallpaper(std::move(wallpaperCommand), std::make_shared<ProcessCommandRunner>(),
                            DesktopEnvironment::fromProcess()) {}

DesktopToolsWallpaper::DesktopToolsWallpaper(std::string wallpaperCommand, std::shared_ptr<CommandRunner> runner,
                                             DesktopEnvironment env)
    : wallpaperCommand_(std::move(wallpaperCommand)), runner_(std::move(runner)), env_(std::move(env)) {}

void DesktopToolsWallpaper::set(const std::string& bmpPath) {
    // The desktop's services do not share our working folder, and an absolute path never looks like an option.
    const std::string path = std::filesystem::absolute(bmpPath).lexically_normal().string();

    std::vector<std::string> words = splitCommandWords(wallpaperCommand_);
    if (!words.empty()) {
        const bool hasFile = std::any_of(words.begin(), words.end(),
                                         [](const std::string& w) { return w.find("{file}") != std::string::npos; });
        for (std::string& word : words) {
            word = replaceFile(word, path);
        }
        if (!hasFile) {
            words.push_back(path); // a command that does not say where the path goes gets it last
        }
        run(words);
        return;
    }

    const std::string uri = gvariantString(fileUri(path));
    switch (desktopOf(env_.currentDesktop)) {
    case Desktop::Gnome: {
        run({"gsettings", "set", "org.gnome.desktop.background", "picture-uri", uri});
        // The dark style's picture exists from GNOME 42 on; older schemas do not have the key.
        const std::string keys = run({"gsettings", "list-keys", "org.gnome.desktop.background"}).out;
        if (("\n" + keys).find("\npicture-uri-dark\n") != std::string::npos) {
            run({"gsettings", "set", "org.gnome.desktop.background", "picture-uri-dark", uri});
        }
        return;
    }
    case Desktop::Cinnamon:
        run({"gsettings", "set", "org.cinnamon.desktop.background", "picture-uri", uri});
        return;
    case Desktop::Mate:
        run({"gsettings", "set", "org.mate.background", "picture-filename", gvariantString(path)});
        return;
    case Desktop::Kde:
        setKde(path);
        return;
    case Desktop::Xfce:
        setXfce(path);
        return;
    case Desktop::Lxqt:
        run({"pcmanfm-qt", "--set-wallpaper", path});
        return;
    case Desktop::Lxde:
        run({"pcmanfm", "--set-wallpaper", path});
        return;
    case Desktop::Sway:
        run({"swaymsg", "output", "*", "bg", swayQuoted(path), "fill"});
        return;
    case Desktop::None:
        break;
    }
    if (env_.display.empty()) {
        throw std::runtime_error(std::string(kNoWay) + "the desktop \"" + env_.currentDesktop +
                                 "\" is not one we know and there is no X display; set the wallpaper command");
    }
    run({"feh", "--no-fehbg", "--bg-fill", path});
}

void DesktopToolsWallpaper::setKde(const std::string& path) {
    if (runner_->available("plasma-apply-wallpaperimage")) {
        run({"plasma-apply-wallpaperimage", path});
        return;
    }
    // Older Plasma: its shell's script interface, through whichever qdbus is installed. The file URI is
    // percent-encoded, so it holds no quote that could end the script's string.
    for (const char* qdbus : {"qdbus6", "qdbus-qt6", "qdbus", "qdbus-qt5"}) {
        if (runner_->available(qdbus)) {
            const std::string script = "var all = desktops();"
                                       "for (var i = 0; i < all.length; i++) {"
                                       " var d = all[i];"
                                       " d.wallpaperPlugin = \"org.kde.image\";"
                                       " d.currentConfigGroup = Array(\"Wallpaper\", \"org.kde.image\", \"General\");"
                                       " d.writeConfig(\"Image\", \"" +
                                       fileUri(path) + "\"); }";
            run({qdbus, "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript", script});
            return;
        }
    }
    throw std::runtime_error(std::string(kNoWay) + "neither plasma-apply-wallpaperimage nor qdbus was found");
}

void DesktopToolsWallpaper::setXfce(const std::string& path) {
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
        if (property.rfind("/backdrop/", 0) == 0 && property.size() > suffix.size() &&
            property.compare(property.size() - suffix.size(), suffix.size(), suffix) == 0) {
            properties.push_back(property);
        }
        start = end + 1;
    }
    if (properties.empty()) {
        throw std::runtime_error(std::string(kNoWay) + "xfconf-query lists no /backdrop/.../last-image property");
    }
    for (const std::string& property : properties) {
        // XFCE redraws only when the value changes, and it may already name this same file.
        run({"xfconf-query", "-c", "xfce4-desktop", "-p", property, "-s", ""});
        run({"xfconf-query", "-c", "xfce4-desktop", "-p", property, "-s", path});
    }
}

CommandResult DesktopToolsWallpaper::run(const std::vector<std::string>& argv) {
    const CommandResult result = runner_->run(argv, kTimeout);
    if (!result.started) {
        throw std::runtime_error(std::string(kNoWay) + "cannot run \"" + argv.front() + "\" (" +
                                 (result.err.empty() ? "not found" : result.err) + ")");
    }
    const std::string failed = "setting the wallpaper failed: " + describe(argv);
    const std::string errorText = trimmed(result.err);
    const std::string detail = errorText.empty() ? "" : ": " + errorText;
    if (result.timedOut) {
        throw std::runtime_error(failed + " did not finish within " + std::to_string(kTimeout.count() / 1000.0) +
                                 " s and was stopped" + detail);
    }
    if (result.exitStatus != 0) {
        throw std::runtime_error(failed + " ended with exit status " + std::to_string(result.exitStatus) + detail);
    }
    return result;
}

std::vector<std::string> splitCommandWords(const std::string& commandLine) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (c == ' ' || c == '\t') {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
            continue;
        }
        inWord = true;
        if (c == '\\') {
            if (++i == commandLine.size()) {
                throw std::runtime_error("the wallpaper command ends with a backslash");
            }
            word += commandLine[i];
        } else if (c == '\'' || c == '"') {
            const size_t close = [&] {
                for (size_t j = i + 1; j < commandLine.size(); ++j) {
                    if (commandLine[j] == c) {
                        return j;
                    }
                    if (c == '"' && commandLine[j] == '\\' && j + 1 < commandLine.size() &&
                        (commandLine[j + 1] == '"' || commandLine[j + 1] == '\\')) {
                        ++j;
                    }
                }
                return std::string::npos;
            }();
            if (close == std::string::npos) {
                throw std::runtime_error(std::string("the wallpaper command has an unterminated ") + c + " quote");
            }
            for (size_t j = i + 1; j < close; ++j) {
                if (c == '"' && commandLine[j] == '\\' && (commandLine[j + 1] == '"' || commandLine[j + 1] == '\\')) {
                    ++j;
                }
                word += commandLine[j];
            }
            i = close;
        } else {
            word += c;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

std::string fileUri(const std::string& absolutePath) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : absolutePath) {
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (alnum || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri;
}

} // namespace platform
