/*
 * Computes flash check values by folding bytes or 16-bit words into a fixed seed, so empty input
 * returns the seed itself.
 */
#include "driver/flash_checks.hpp"

namespace telvik::driver {

std::uint8_t xorCheckByte(std::span<const std::uint8_t> bytes) {
    std::uint8_t check = kCheckByteSeed;
    for (std::uint8_t b : bytes) check ^= b;
    return check;
}

std::uint16_t chunkChecksum(std::span<const std::uint8_t> bytes) {
    std::uint16_t sum = kChecksumSeed;
    std::size_t i = 0;
    // Bytes 01 02 03 give 0xFA21 + 0x0201 + 0x03 = 0xFC25. Comparing i + 1 with the size avoids an
    // unsigned underflow on empty input.
    for (; i + 1 < bytes.size(); i += 2) sum = static_cast<std::uint16_t>(sum + (bytes[i] | (bytes[i + 1] << 8)));
    if (i < bytes.size()) sum = static_cast<std::uint16_t>(sum + bytes[i]);
    return sum;
}

// Offsets advance by one, not two: 01 02 03 04 adds 0x0201 and 0x0302, giving 0xFF24.
std::uint16_t halfChunkChecksum(std::span<const std::uint8_t> bytes) {
    std::uint16_t sum = kChecksumSeed;
    // i + 1 <= n/2 < n for every n >= 2, so the word never reaches past the chunk.
    for (std::size_t i = 0; i < bytes.size() / 2; ++i)
        sum = static_cast<std::uint16_t>(sum + (bytes[i] | (bytes[i + 1] << 8)));
    return sum;
}

}  // namespace telvik::driver
