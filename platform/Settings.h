#pragma once

#include <optional>
#include <string>

namespace platform {

// The program's settings. Each value comes from its environment variable, else from the INI file
// $XDG_CONFIG_HOME/muralto/muralto.conf (~/.config when unset; on Windows %APPDATA%\muralto\muralto.ini), else
// from the built-in default.
struct Settings {
    std::string apiKey;
    std::string sharedSecret;
    std::string restEndpoint;                      // scheme, host and port, no trailing "/"
    std::string imageHost;                         // scheme, host and port, no trailing "/"
    std::string wallpaperCommand;                  // empty: chosen by desktop; "{file}" stands for the bitmap's path
    std::optional<std::pair<int, int>> screenSize; // width, height; empty: asked of the display
    long connectTimeoutSeconds = 30;
    long stallTimeoutSeconds = 60;

    // Reads the environment and the settings file; malformed numbers fall back to the default.
    static Settings load();
    // The settings file that load() reads.
    static std::string configFilePath();
};

// Parses "1920x1080" (also "1920X1080"); empty when malformed or not positive.
std::optional<std::pair<int, int>> parseScreenSize(const std::string& text);

} // namespace platform
