#include <windows.h>

#include <bcrypt.h>

#include <stdexcept>
#include <vector>

#include "platform/random.hpp"

namespace telvik::platform {

std::string secureRandomHex(std::size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    std::size_t done = 0;
    while (done < bytes) {
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes - done, 1u << 20));
        if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, buf.data() + done, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            throw std::runtime_error("BCryptGenRandom failed");
        done += chunk;
    }
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char c : buf) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

bool constantTimeEqual(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace telvik::platform
