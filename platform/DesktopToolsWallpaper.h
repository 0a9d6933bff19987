#pragma once

#include "platform/CommandRunner.h"
#include "platform/DesktopWallpaper.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The facts about the running desktop that decide how the wallpaper is set.
struct DesktopEnvironment {
    std::string currentDesktop; // XDG_CURRENT_DESKTOP: colon-separated names, any case
    std::string display;        // DISPLAY: set when an X server is reachable
    // Reads both from the process environment.
    static DesktopEnvironment fromProcess();
};

// Hands a bitmap to the desktop as its wallpaper, through the desktop's own tools:
//   GNOME, Unity, Budgie: gsettings org.gnome.desktop.background picture-uri and picture-uri-dark (file URI)
//   Cinnamon: gsettings org.cinnamon.desktop.background picture-uri (file URI)
//   MATE: gsettings org.mate.background picture-filename (plain path)
//   KDE: plasma-apply-wallpaperimage, else the PlasmaShell script through qdbus
//   XFCE: xfconf-query, every /backdrop/.../last-image property
//   LXQt, LXDE: pcmanfm-qt / pcmanfm --set-wallpaper
//   sway: swaymsg output * bg PATH fill
//   any other desktop with an X display: feh --no-fehbg --bg-fill
// The wallpaper style (fill, tile, ...) stays as the user has it, except where the tool needs one (sway,
// feh). A wallpaper command, when set, replaces all of these: it is split into words (see
// splitCommandWords) and every "{file}" in a word is replaced by the bitmap's path, so the path is always
// part of one argument; a command without "{file}" gets the path as its last argument. Commands run with an
// argument vector, never through a shell. The path handed on is made absolute.
class DesktopToolsWallpaper : public DesktopWallpaper {
public:
    // Real commands and the process environment.
    explicit DesktopToolsWallpaper(std::string wallpaperCommand = {});
    // Commands go to runner; the desktop is described by env.
    DesktopToolsWallpaper(std::string wallpaperCommand, std::shared_ptr<CommandRunner> runner, DesktopEnvironment env);

    // Makes the bitmap at bmpPath the wallpaper. Throws std::runtime_error: "no way to set the wallpaper on
    // this desktop: ..." when no method applies or its tool is missing; naming the command with its exit
    // status and error output when it fails or runs past the time limit.
    void set(const std::string& bmpPath) override;

private:
    // Runs one command; throws when it cannot start, fails or runs too long.
    CommandResult run(const std::vector<std::string>& argv);
    void setKde(const std::string& path);
    void setXfce(const std::string& path);

    std::string wallpaperCommand_;
    std::shared_ptr<CommandRunner> runner_;
    DesktopEnvironment env_;
    // How long one command may run before it is killed.
    static constexpr std::chrono::milliseconds kTimeout{30000};
};

// Splits a command line into words. Words are separated by blanks (spaces, tabs). Inside a word, text in
// single quotes is taken literally; text in double quotes is taken literally except that a backslash
// before " or \ stands for that character; outside quotes a backslash makes the next character literal.
// "" or '' make an empty word. Throws std::runtime_error on an unterminated quote or a trailing backslash.
std::vector<std::string> splitCommandWords(const std::string& commandLine);

// The file:// URI of an absolute path, every byte other than unreserved characters and "/" percent-encoded.
std::string fileUri(const std::string& absolutePath);

} // namespace platform
