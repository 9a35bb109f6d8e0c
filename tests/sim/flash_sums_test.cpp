// The emulated firmware's own flash checks against values worked out by hand from the wire
// format, so neither the emulators nor the driver can agree with a wrong sum of the other.
#include "sim/flash_sums.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(FlashSums, CheckByteAndChunkSumFromTheWireFormat) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::uint8_t check;
        std::uint16_t sum;
    } cases[] = {
        {"empty: the seeds", {}, 0x5A, 0xFA21},
        {"one word, little-endian", {0x34, 0x12}, 0x5A ^ 0x34 ^ 0x12, 0x0C55},  // 0xFA21 + 0x1234, wrapped
        {"an odd last byte counts as a low byte", {0x01, 0x02, 0x03}, 0x5A ^ 0x01 ^ 0x02 ^ 0x03, 0xFA21 + 0x0201 + 0x0003},
        {"the sum wraps at 16 bits", {0xFF, 0xFF, 0xE0, 0x05}, 0x5A ^ 0xE0 ^ 0x05, 0x0000},  // 0xFA21 + 0xFFFF + 0x05E0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(telvik::sim::flashCheckByte(c.bytes), c.check) << c.what;
        EXPECT_EQ(telvik::sim::flashChunkSum(c.bytes), c.sum) << c.what;
    }
}

}  // namespace
