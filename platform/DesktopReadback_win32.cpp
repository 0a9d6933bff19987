#include "platform/DesktopReadback.h"

namespace platform::readback {

// Windows has no desktop programs to ask: its wallpaper is the system's own setting.
std::vector<std::vector<std::string>> userProcesses() {
    return {};
}

} // namespace platform::readback
