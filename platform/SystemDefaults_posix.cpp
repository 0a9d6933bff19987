// The system's implementations of the platform interfaces on Linux and other POSIX systems.
#include "platform/DefaultBrowser.h"
#include "platform/DesktopToolsWallpaper.h"
#include "platform/ProcessLauncher.h"

namespace platform {

std::shared_ptr<DefaultBrowser> systemDefaultBrowser() {
    return std::make_shared<XdgDefaultBrowser>();
}

std::shared_ptr<ProcessLauncher> systemProcessLauncher() {
    return std::make_shared<SpawnProcessLauncher>();
}

std::shared_ptr<DesktopWallpaper> systemWallpaper(const std::string& wallpaperCommand) {
    return std::make_shared<DesktopToolsWallpaper>(wallpaperCommand);
}

} // namespace platform
