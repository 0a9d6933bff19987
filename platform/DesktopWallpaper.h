#pragma once

#include <memory>
#include <string>

namespace platform {

// Hands a bitmap to the desktop as its wallpaper (DesktopToolsWallpaper: through the desktop's own tools).
class DesktopWallpaper {
public:
    virtual ~DesktopWallpaper() = default;
    // Makes the bitmap at bmpPath the wallpaper. Throws std::runtime_error when the desktop cannot be given it.
    virtual void set(const std::string& bmpPath) = 0;
};

// The system's way of setting the wallpaper: on Windows SystemParametersWallpaper, elsewhere
// DesktopToolsWallpaper; a wallpaper command, when set, replaces either (DesktopToolsWallpaper runs it).
std::shared_ptr<DesktopWallpaper> systemWallpaper(const std::string& wallpaperCommand);

} // namespace platform
