/*
 * Picks the settings file: $XDG_CONFIG_HOME, else $HOME/.config, else a ".config" relative to the
 * current folder, each followed by "/muralto/muralto.conf".
 */
#include "platform/Settings.h"

#include "platform/Files.h"

namespace platform {

std::string Settings::configFilePath() {
    std::string base = files::env("XDG_CONFIG_HOME");
    if (base.empty()) {
        const std::string home = files::env("HOME");
        base = home.empty() ? std::string(".config") : home + "/.config";
    }
    return base + "/muralto/muralto.conf";
}

} // namespace platform
