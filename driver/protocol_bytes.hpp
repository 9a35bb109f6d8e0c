// Byte helpers every family's pure protocol uses to build requests and read answers. Reads past
// the end of an answer give 0, so a short answer decodes to zeros instead of reading beyond it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "driver/records.hpp"

namespace telvik::driver::bytes {

inline std::uint8_t at(std::span<const std::uint8_t> b, std::size_t i) { return i < b.size() ? b[i] : 0; }

inline std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t i) {
    return static_cast<std::uint16_t>(at(b, i) | at(b, i + 1) << 8);
}
inline std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t i) {
    return static_cast<std::uint16_t>(at(b, i) << 8 | at(b, i + 1));
}
inline std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t i) {
    return static_cast<std::uint32_t>(le16(b, i)) | static_cast<std::uint32_t>(le16(b, i + 2)) << 16;
}
inline std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t i) {
    return static_cast<std::uint32_t>(be16(b, i)) << 16 | static_cast<std::uint32_t>(be16(b, i + 2));
}

// Writes v little-endian at bytes at and at + 1 (the caller's offsets are constants inside the report).
inline void putLE16(std::span<std::uint8_t> r, std::size_t at, std::uint16_t v) {
    r[at] = static_cast<std::uint8_t>(v & 0xFF);
    r[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace telvik::driver::bytes

