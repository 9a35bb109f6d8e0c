/*
 * Turns bytes from fillSecureRandom into hex text, and compares two texts without stopping at the
 * first difference.
 */
#include "platform/random.hpp"

#include <vector>

namespace telvik::platform {

std::string secureRandomHex(std::size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    fillSecureRandom(buf.data(), bytes);
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char c : buf) {
        // High half first: 0xAF gives "af".
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

bool constantTimeEqual(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // A differing bit stays set in diff, so the loop needs no early exit.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace telvik::platform
