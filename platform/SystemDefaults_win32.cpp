// The system's implementations of the platform interfaces on Windows.
#include "platform/DefaultBrowser.h"
#include "platform/DesktopToolsWallpaper.h"
#include "platform/ProcessLauncher.h"
#include "platform/SystemWallpaper_win32.h"

namespace platform {

std::shared_ptr<DefaultBrowser> systemDefaultBrowser() {
    return std::make_shared<RegistryDefaultBrowser>();
}

std::shared_ptr<ProcessLauncher> systemProcessLauncher() {
    return std::make_shared<CreateProcessLauncher>();
}

std::shared_ptr<DesktopWallpaper> systemWallpaper(const std::string& wallpaperCommand) {
    // A wallpaper command set by the user still replaces the system's own setting.
    if (!wallpaperCommand.empty()) {
        return std::make_shared<DesktopToolsWallpaper>(wallpaperCommand);
    }
    return std::make_shared<SystemParametersWallpaper>();
}

} // namespace platform
