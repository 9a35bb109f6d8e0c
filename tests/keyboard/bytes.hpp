// Reports written as hex text in the tests: "0F 20 00 ..." with the rest zero.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace telvik::testing_kb {

using Bytes = std::vector<std::uint8_t>;

// The bytes of space-separated hex pairs, zero-padded to `size` when it is larger.
inline Bytes hex(std::string_view text, std::size_t size = 0) {
    Bytes out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    if (out.size() < size) out.resize(size, 0);
    return out;
}

// A 32-byte report beginning with these bytes.
inline Bytes report(std::string_view text) { return hex(text, 32); }

// n bytes counting up from `first`.
inline Bytes counting(std::size_t n, std::uint8_t first) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
    return b;
}

}  // namespace telvik::testing_kb
