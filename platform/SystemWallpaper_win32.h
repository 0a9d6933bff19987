#pragma once

#include "platform/DesktopWallpaper.h"

#include <string>

namespace platform {

// The wallpaper of Windows: SystemParametersInfoW with SPI_SETDESKWALLPAPER, the bitmap's full path and
// SPIF_UPDATEINIFILE alone (the system keeps the path; the wallpaper style stays as the user set it).
class SystemParametersWallpaper : public DesktopWallpaper {
public:
    // Sets the wallpaper and reads it back with SPI_GETDESKWALLPAPER; throws std::runtime_error naming the
    // path when the system does not report it as the wallpaper afterwards.
    void set(const std::string& bmpPath) override;
    // The wallpaper's path as the system reports it (UTF-8); empty when none is set.
    static std::string current();
};

} // namespace platform
