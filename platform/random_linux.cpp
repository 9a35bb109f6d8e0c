/*
 * Fills a buffer from the kernel's random generator through getrandom.
 */
#include "platform/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace telvik::platform {

void fillSecureRandom(unsigned char* out, std::size_t bytes) {
    std::size_t done = 0;
    while (done < bytes) {
        // May return fewer bytes than asked, or be interrupted by a signal, hence the loop.
        ssize_t n = ::getrandom(out + done, bytes - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("getrandom failed");
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace telvik::platform
