// Every family's decoders of device reports and answers: the first byte picks the decoder,
// the rest is what the device sent (a hostile or broken device sends anything, of any length).
#include <cstddef>
#include <cstdint>
#include <span>

#include "driver/bootloader/bootloader_protocol.hpp"
#include "driver/dongle/dongle_protocol.hpp"
#include "driver/keyboard/keyboard_protocol.hpp"
#include "driver/mouse/mouse_protocol.hpp"

namespace d = telvik::driver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t pick = data[0];
    std::span<const std::uint8_t> in(data + 1, size - 1);
    const std::size_t length = in.empty() ? 0 : in[0];  // a requested length for the flash reads
    switch (pick % 16) {
    case 0: (void)d::mouse::parseDeviceInfo(in); break;
    case 1: (void)d::mouse::decodeModelInfo(in); break;
    case 2: (void)d::mouse::decodeDPIInfo(in); break;
    case 3: (void)d::mouse::decodeFlashRead(in); (void)d::mouse::isStatusReport(in); break;
    case 4: (void)d::keyboard::parseDeviceInfo(in); (void)d::keyboard::isStateReport(in); break;
    case 5: (void)d::keyboard::decodeFlashRead(in, length); break;
    case 6: (void)d::keyboard::acceptsAnswer(d::keyboard::requestGetDeviceInfo(), in); break;
    case 7: (void)d::dongle::parseDeviceInfo(in); (void)d::dongle::classifyReport(in); break;
    case 8: (void)d::dongle::decodeModelInfo(in); break;
    case 9: (void)d::dongle::decodePeerInfo(in); break;
    case 10: (void)d::dongle::parseMouseDeviceInfo(in); break;
    case 11: (void)d::dongle::decodeDPIInfo(in); (void)d::dongle::decodeFlashRead(in); break;
    case 12: (void)d::bootloader::decodeBootIdentity(in); break;
    case 13: (void)d::bootloader::decodeFlashRead(in, length); break;
    case 14: {
        // The application's identity read through the boot loader: every flash read answers
        // with the fuzzer's bytes (or nothing once they run out).
        if (in.size() < 4) break;
        const std::uint32_t boot = std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 |
                                   std::uint32_t(in[3]) << 24;
        auto rest = in.subspan(4);
        std::size_t at = 0;
        (void)d::bootloader::identifyApplication(
            boot, [&](std::uint16_t, std::size_t n) -> std::optional<std::vector<std::uint8_t>> {
                if (at >= rest.size()) return std::nullopt;
                const std::size_t take = std::min(n, rest.size() - at);
                std::vector<std::uint8_t> out(rest.begin() + at, rest.begin() + at + take);
                at += take;
                return out;
            });
        break;
    }
    case 15: {
        // Chunks and staging writes of a file of any size and any FIFO size.
        const std::size_t fifo = length;
        for (const auto& c : d::bootloader::flashChunks(in, fifo, 0x100)) (void)d::bootloader::stageChunk(c.data);
        break;
    }
    }
    return 0;
}
