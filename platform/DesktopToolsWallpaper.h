#pragma once

#include "platform/CommandRunner.h"
#include "platform/CommandWords.h"
#include "platform/DesktopWallpaper.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The facts about the running desktop that decide how the wallpaper is set and read back.
struct DesktopEnvironment {
    std::string currentDesktop; // XDG_CURRENT_DESKTOP: colon-separated names, any case
    std::string display;        // DISPLAY: set when an X server is reachable
    std::string sessionBus;     // DBUS_SESSION_BUS_ADDRESS ("disabled:" says there is none)
    std::string configHome;     // XDG_CONFIG_HOME, else HOME/.config: where the desktops keep their settings
    // The argument vectors of the user's running processes; empty: read from /proc.
    std::function<std::vector<std::vector<std::string>>()> processes;
    // How long a desktop may take to show what it was told before the change counts as not taken.
    std::chrono::milliseconds settleTime{3000};
    // Reads the variables from the process environment.
    static DesktopEnvironment fromProcess();
};

// Hands a bitmap to the desktop as its wallpaper, through the desktop's own tools, and reads back what the
// desktop then holds where it lets us:
//   GNOME, Unity, Budgie, Pantheon: gsettings org.gnome.desktop.background picture-uri and picture-uri-dark
//     (file URI), read back with gsettings get
//   Cinnamon: gsettings org.cinnamon.desktop.background picture-uri (file URI), read back
//   MATE: gsettings org.mate.background picture-filename (plain path), read back
//   KDE: plasma-apply-wallpaperimage, else (or when it fails) the PlasmaShell script through qdbus; read back
//     through the script when a qdbus is installed
//   XFCE: xfconf-query, every /backdrop/.../last-image property, each read back
//   LXQt, LXDE: pcmanfm-qt / pcmanfm --set-wallpaper to the running desktop process, read back from that
//     process's settings file
//   sway: swaymsg output * bg PATH fill, read back from the swaybg process that sway starts; the same
//     command, naming the link $XDG_CONFIG_HOME/muralto/sway-wallpaper.bmp to the bitmap, is written to
//     $XDG_CONFIG_HOME/muralto/sway-wallpaper for sway's configuration to include
//   Hyprland: hyprctl hyprpaper preload and wallpaper, read back with listactive
//   any other desktop with an X display: feh --bg-fill (feh writes ~/.fehbg, which restores it at login)
// The desktops that keep their settings behind the session bus are not asked without one (they would
// store nothing), nor is pcmanfm-qt without its desktop process. The wallpaper style (fill, tile, ...)
// stays as the user has it, except where the tool needs one (sway, feh, hyprpaper). A wallpaper command,
// when set, replaces all of these: it is split into words (see splitCommandWords) and every "{file}" in a
// word is replaced by the bitmap's path, so the path is always part of one argument; a command without
// "{file}" gets the path as its last argument; its exit status is all that is known of it. Commands run
// with an argument vector, never through a shell. The path handed on is made absolute.
class DesktopToolsWallpaper : public DesktopWallpaper {
public:
    // Real commands and the process environment.
    explicit DesktopToolsWallpaper(std::string wallpaperCommand = {});
    // Commands go to runner; the desktop is described by env.
    DesktopToolsWallpaper(std::string wallpaperCommand, std::shared_ptr<CommandRunner> runner, DesktopEnvironment env);

    // Makes the bitmap at bmpPath the wallpaper. Throws std::runtime_error: "no way to set the wallpaper on
    // this desktop: ..." when no method applies or its tool is missing; "the wallpaper was not changed: ..."
    // when a known cause would make the tool do nothing; naming the command with its exit status and its own
    // words when it fails or runs past the time limit; "the wallpaper did not take: ..." when the desktop,
    // read back, does not name the bitmap.
    void set(const std::string& bmpPath) override;

private:
    // Runs one command; throws when it cannot start, fails or runs too long.
    CommandResult run(const std::vector<std::string>& argv);
    // Throws when the session bus cannot be reached: tool would then store nothing.
    void requireSessionBus(const std::string& tool);
    // Reads back until read() gives expected or the settle time has passed; then throws, naming what was
    // tried, where it was read and what was found there. read() gives what the desktop shows (the first value
    // that differs, when it keeps several), nothing when it holds none.
    void confirm(const std::string& tried, const std::string& where,
                 const std::function<std::optional<std::string>()>& read, const std::string& expected);
    std::vector<std::vector<std::string>> processes() const;
    void setGsettings(const std::string& schema, const std::vector<std::string>& keys, const std::string& value);
    void setKde(const std::string& path);
    void setXfce(const std::string& path);
    void setPcmanfm(const std::string& program, const std::string& path);
    void setSway(const std::string& path);
    void setHyprland(const std::string& path);

    std::string wallpaperCommand_;
    std::shared_ptr<CommandRunner> runner_;
    DesktopEnvironment env_;
    // How long one command may run before it is killed.
    static constexpr std::chrono::milliseconds kTimeout{30000};
};

} // namespace platform
