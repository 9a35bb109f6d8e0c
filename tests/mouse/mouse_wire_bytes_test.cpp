// Every request the mouse driver sends and every guard value it carries, as the literal bytes
// on the wire. The rows are written out by hand, not built from the driver's constants: a
// wrong code or guard byte in the driver (which the emulator, holding its own values, would
// refuse at run time) fails here by name.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/guards.hpp"
#include "driver/mouse/mouse_protocol.hpp"

namespace telvik::driver::mouse {
namespace {

using Bytes = std::vector<std::uint8_t>;

// "0e 21 ..." -> the bytes, zero-filled to the 32-byte report.
Bytes wire(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    out.resize(32, 0);
    return out;
}

Bytes bytesOf(const Command& c) { return Bytes(c.request.begin(), c.request.end()); }

struct Row {
    const char* name;
    Command command;
    const char* bytes;  // the leading bytes; the rest of the 32 are zero
    std::size_t K;      // answer bytes that must echo the request
    int statusByte;     // answer byte that must read 1, or -1
};

AdvanceSetting advance() {
    AdvanceSetting s;
    s.WLPrimarySleep = 2;
    s.WLDeepSleep = 3;
    s.BLEPrimarySleep = 1;
    s.BLEDeepSleep = 5;
    s.SilentAltitude = 2;
    s.UltraLowDelay = true;
    s.RippleControl = true;
    s.MoveWakeUp = true;
    return s;
}

LEDEffect lighting() {
    LEDEffect e;
    e.BLMode = 3;
    e.BLDirection = 1;
    e.Brightness = 4;
    e.Speed = 2;
    e.Color = 5;
    return e;
}

TEST(MouseWireBytes, EveryRequest) {
    const std::vector<std::uint64_t> levels = {1, 9, 7, 0x103}, usb = {0, 1, 2, 7}, wl = {3, 2, 1, 0};
    const std::array<std::uint8_t, 8> codes = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::array<std::uint8_t, 3> piece = {0xAA, 0xBB, 0xCC};
    const Row rows[] = {
        {"model info", requestGetModelInfo(), "0e 21", 2, -1},
        {"status read", requestGetDeviceInfo(0x00, 0), "0e 20 00 00", 2, -1},
        {"select mode 2", requestGetDeviceInfo(0x22, 0), "0e 20 22", 2, -1},
        {"take flash into use", requestGetDeviceInfo(0x80, 0), "0e 20 80", 2, -1},
        {"DPI levels", requestSetDPILevels(levels), "0e 20 00 0f 01 01 07 03", 2, -1},
        {"report rates", requestSetReportRate(usb, wl), "0e 20 00 f0 30 60 90 c0", 2, -1},
        {"advanced settings", requestSetAdvanceSetting(advance()),
         "0e 20 40 00 00 00 00 00 00 00 00 00 32 51 d2", 2, -1},
        {"lighting", requestSetLEDEffect(lighting()), "0e 20 00 00 00 00 00 00 e3 00 ac 0d", 2, -1},
        {"DPI table read", requestGetDPIInfo(0x00), "0e 22 00", 2, -1},
        {"DPI table write", requestGetDPIInfo(0x80, codes), "0e 22 80 01 02 03 04 05 06 07 08", 2, -1},
        {"FIFO piece", *requestWriteFIFO(0x1C, piece), "0e 11 1c 03 aa bb cc", 7, -1},
        {"flash commit", requestWriteFlash(0x1000, 256, 0xBEEF), "0e 10 00 10 00 a7 ef be", 5, 5},
        {"flash read", *requestReadFlash(0x0FFE, 27), "0e 12 fe 0f 1b", 5, -1},
        {"bank erase", requestEraseFlash(0x10), "0e 13 10 ef 5c a3", 3, 4},
        {"boot loader entry", requestBoot(), "0e 1e 5c a3 42 4c", 2, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(bytesOf(r.command), wire(r.bytes));
        EXPECT_EQ(r.command.K, r.K);
        EXPECT_EQ(r.command.statusByte, r.statusByte);
    }
    const Report reset = requestReset();
    EXPECT_EQ(Bytes(reset.begin(), reset.end()), wire("0e 1f 5c a3")) << "reset (no answer)";
}

TEST(MouseWireBytes, GuardValues) {
    struct Guard {
        const char* name;
        Bytes value;
        const char* bytes;
    };
    const Guard guards[] = {
        {"write enable", {guards::kWriteEnable}, "a7"},
        {"unlock", {guards::kUnlockPattern.begin(), guards::kUnlockPattern.end()}, "5c a3"},
        {"boot entry", {guards::kBootEntryPattern.begin(), guards::kBootEntryPattern.end()}, "5c a3 42 4c"},
        {"boot loader unlock", {guards::kBootLoaderUnlockPattern.begin(), guards::kBootLoaderUnlockPattern.end()},
         "6b 94"},
    };
    for (const Guard& g : guards) {
        SCOPED_TRACE(g.name);
        Bytes want = wire(g.bytes);
        want.resize(g.value.size());
        EXPECT_EQ(g.value, want);
    }
}

}  // namespace
}  // namespace telvik::driver::mouse
