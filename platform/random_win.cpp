/*
 * Fills a buffer from the system's preferred random generator, piece by piece.
 */
#include <windows.h>

#include <bcrypt.h>

#include <stdexcept>

#include "platform/random.hpp"

namespace telvik::platform {

void fillSecureRandom(unsigned char* out, std::size_t bytes) {
    std::size_t done = 0;
    while (done < bytes) {
        // The call takes a 32-bit length, so a size_t count goes in pieces of at most 1 MiB.
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes - done, 1u << 20));
        if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, out + done, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            throw std::runtime_error("BCryptGenRandom failed");
        done += chunk;
    }
}

}  // namespace telvik::platform
