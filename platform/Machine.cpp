/*
 * Physical memory is the page count times the page size, or 0 when either is not positive.
 */
#include "platform/Machine.h"

#include <unistd.h>

namespace platform {

std::uint64_t physicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
}

} // namespace platform
