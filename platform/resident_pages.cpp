#include "platform/resident_pages.hpp"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace telvik::platform {

void releaseReadOnlyPages(const void* data, std::size_t size) {
#if defined(__linux__)
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0 || data == nullptr) return;
    const auto p = static_cast<std::uintptr_t>(page);
    // Only pages wholly inside the range: the neighbours' data is not ours to judge.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + p - 1) / p * p;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) / p * p;
    if (end <= begin) return;
    // Read-only private file pages refill from the file on the next touch.
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace telvik::platform
