#include "platform/DataFolder.h"

#include "platform/Files.h"

namespace platform {

std::string dataFolderFor(const std::string& temp, const std::string& fallbackBase) {
    std::string base = temp.empty() ? fallbackBase : temp;
    if (base.empty() || base.back() != '/') {
        base += '/';
    }
    return base + "Muralto/";
}

std::string dataFolderFromEnvironment() {
    std::string fallback = files::env("XDG_CACHE_HOME");
    if (fallback.empty()) {
        std::string home = files::env("HOME");
        fallback = home.empty() ? std::string("/tmp") : home + "/.cache";
    }
    return dataFolderFor(files::env("TEMP"), fallback);
}

} // namespace platform
