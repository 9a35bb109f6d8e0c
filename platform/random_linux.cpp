/*
 * Draws random bytes from the kernel with getrandom and writes them as hex, and compares texts
 * without stopping at the first difference.
 */
#include "platform/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace telvik::platform {

std::string secureRandomHex(std::size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    std::size_t done = 0;
    while (done < bytes) {
        // A call may deliver fewer bytes than asked, so the loop goes on from done.
        ssize_t n = ::getrandom(buf.data() + done, bytes - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("getrandom failed");
        }
        done += static_cast<std::size_t>(n);
    }
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char c : buf) {
        // High half first: 0xa3 gives 10, then 3, written "a3".
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

bool constantTimeEqual(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differing bits pile up in diff, which stays 0 only if all bytes match.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace telvik::platform
