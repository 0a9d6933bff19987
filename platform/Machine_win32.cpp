#include "platform/Machine.h"

#include <windows.h>

namespace platform {

std::uint64_t physicalMemoryBytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return ::GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

LargeBuffer allocateLargeBuffer(std::uint64_t bytes) {
    // Large pages need a privilege a normal user lacks: plain memory, freed with std::free as elsewhere.
    if (bytes == 0 || bytes > SIZE_MAX) {
        return nullptr;
    }
    return LargeBuffer(static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(bytes))));
}

} // namespace platform
