#include "platform/free_memory.hpp"

// A C library header first: it is what defines __GLIBC__, which the lines below test.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace telvik::platform {

void releaseFreeMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void shareOneHeap() {
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace telvik::platform
