// The two checks the emulated firmware computes over flash data, written from the wire
// format and never taken from the driver, so a wrong sum on the driver's side shows as a
// refused commit: the XOR check byte seeded with 0x5A (a key layer, the configuration block)
// and the 16-bit chunk sum seeded with 0xFA21 over the little-endian words at even offsets
// (a committed chunk of the mouse and the boot loader; an odd last byte counts alone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace telvik::sim {

inline std::uint8_t flashCheckByte(std::span<const std::uint8_t> bytes) {
    std::uint8_t c = 0x5A;
    for (std::uint8_t b : bytes) c ^= b;
    return c;
}

inline std::uint16_t flashChunkSum(std::span<const std::uint8_t> bytes) {
    std::uint16_t sum = 0xFA21;
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) sum = static_cast<std::uint16_t>(sum + (bytes[i] | (bytes[i + 1] << 8)));
    if (i < bytes.size()) sum = static_cast<std::uint16_t>(sum + bytes[i]);
    return sum;
}

}  // namespace telvik::sim
