/*
 * Chooses the fallback for an empty TEMP: XDG_CACHE_HOME, else HOME plus "/.cache", else "/tmp"
 * when HOME is empty too.
 */
#include "platform/DataFolder.h"

#include "platform/Files.h"

namespace platform {

std::string dataFolderFromEnvironment() {
    std::string fallback = files::env("XDG_CACHE_HOME");
    if (fallback.empty()) {
        std::string home = files::env("HOME");
        fallback = home.empty() ? std::string("/tmp") : home + "/.cache";
    }
    return dataFolderFor(files::env("TEMP"), fallback);
}

} // namespace platform
