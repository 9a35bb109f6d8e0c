// Handing back the resident pages of read-only data mapped from the program's file once
// it is no longer needed for a while: they stay in the file, and come back when touched.
#pragma once

#include <cstddef>

namespace telvik::platform {

// Drops this process's resident copy of the whole pages inside [data, data + size). Only
// for constant data of the program (never written, so nothing is lost); where the system
// cannot, nothing happens.
void releaseReadOnlyPages(const void* data, std::size_t size);

}  // namespace telvik::platform
