#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace platform {

// The machine's physical memory in bytes; 0 when the system does not say.
std::uint64_t physicalMemoryBytes();

struct FreeWithStdFree {
    void operator()(unsigned char* p) const { std::free(p); }
};
using LargeBuffer = std::unique_ptr<unsigned char[], FreeWithStdFree>;

// A block of at least `bytes` bytes for a whole picture, in huge pages where the system grants them: a
// picture read across its rows then costs far fewer address-translation misses, and filling it far fewer
// page faults. Null when there is no memory for it.
LargeBuffer allocateLargeBuffer(std::uint64_t bytes);

} // namespace platform
