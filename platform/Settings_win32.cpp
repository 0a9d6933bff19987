#include "platform/Settings.h"

#include "platform/Utf16_win32.h"

namespace platform {

std::string Settings::configFilePath() {
    // The user's roaming application data; without it, beside the current folder as elsewhere.
    std::string base = win32::environment(L"APPDATA");
    if (base.empty()) {
        base = ".";
    }
    if (base.back() != '\\' && base.back() != '/') {
        base += '\\';
    }
    return base + "muralto\\muralto.ini";
}

} // namespace platform
