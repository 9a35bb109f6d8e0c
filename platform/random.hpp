#pragma once

#include <cstddef>
#include <string>

namespace telvik::platform {

// `bytes` random bytes from the system's secure source, as lower-case hex.
std::string secureRandomHex(std::size_t bytes);

// Fills `out` with `bytes` random bytes from the system's secure source (random_linux.cpp,
// random_win.cpp); throws when the source fails.
void fillSecureRandom(unsigned char* out, std::size_t bytes);

// Compares two texts in time that depends only on their lengths (for secrets).
bool constantTimeEqual(const std::string& a, const std::string& b);

}  // namespace telvik::platform
