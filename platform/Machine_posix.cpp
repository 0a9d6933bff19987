/*
 * Reports physical memory through sysconf and allocates buffers aligned to 2 MiB huge pages, which
 * LargeBuffer frees with std::free.
 */
#include "platform/Machine.h"

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

std::uint64_t physicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
}

LargeBuffer allocateLargeBuffer(std::uint64_t bytes) {
    constexpr std::uint64_t kHugePage = 2u << 20;
    // aligned_alloc needs a size that is a multiple of the alignment, so 3,000,000 bytes become
    // 4,194,304. A sum that wraps leaves rounded below bytes and is refused.
    const std::uint64_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (bytes == 0 || rounded < bytes || rounded > SIZE_MAX) {
        return nullptr;
    }
    void* p = std::aligned_alloc(kHugePage, static_cast<std::size_t>(rounded));
    if (p != nullptr) {
        ::madvise(p, static_cast<std::size_t>(rounded), MADV_HUGEPAGE); // only advice: fine when refused
    }
    return LargeBuffer(static_cast<unsigned char*>(p));
}

} // namespace platform
