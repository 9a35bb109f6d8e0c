/*
 * Wraps two glibc malloc controls; with any other C library both functions have empty bodies.
 */
#include "platform/free_memory.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace telvik::platform {

void releaseFreeMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void limitHeapArenas() {
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, 2);
#endif
}

}  // namespace telvik::platform
