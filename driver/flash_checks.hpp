// The two checks device flash images carry: an XOR check byte and a 16-bit additive chunk
// checksum. Shared by the mouse, the dongle's mouse, the keyboard and the boot loader, and by
// the emulated firmware that verifies them.
#pragma once

#include <cstdint>
#include <span>

namespace telvik::driver {

inline constexpr std::uint8_t kCheckByteSeed = 0x5A;
inline constexpr std::uint16_t kChecksumSeed = 0xFA21;

// 0x5A XOR every byte.
std::uint8_t xorCheckByte(std::span<const std::uint8_t> bytes);

// 0xFA21 plus every 16-bit little-endian word at even offsets 0, 2, 4, ..., wrapping at 16
// bits. Chunks have even length; a trailing odd byte counts as a word whose high byte is 0.
std::uint16_t chunkChecksum(std::span<const std::uint8_t> bytes);

// The keyboard's commit checksum: 0xFA21 plus the little-endian words that begin at every
// offset i = 0, 1, ..., n/2 - 1 of an n-byte chunk, wrapping at 16 bits. The words overlap
// and only the first half of the chunk (bytes 0 to n/2) enters the sum: the keyboard's
// firmware checks exactly this, so a commit with the whole-chunk sum is refused.
std::uint16_t halfChunkChecksum(std::span<const std::uint8_t> bytes);

}  // namespace telvik::driver
