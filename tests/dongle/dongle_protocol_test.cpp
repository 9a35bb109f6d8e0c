// The dongle's requests byte by byte, its answer rules, and its decoders on literal answers.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/dongle/dongle_family.hpp"
#include "driver/dongle/dongle_protocol.hpp"
#include "driver/mouse/mouse_protocol.hpp"

namespace telvik::driver::dongle {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Taking a byte vector makes both sides of the comparisons below the same type, so a failure
// prints whole requests.
Bytes bytes(const Bytes& r) { return r; }

// A 32-byte report with the listed bytes from offset 0 and zeros after them.
Bytes answer(std::initializer_list<std::pair<std::size_t, std::uint8_t>> set) {
    // Parentheses matter: they make 32 zero bytes, while braces would make a two-byte vector
    // holding 32 and 0.
    Bytes a(32, 0);
    // Offsets are not checked, so they must stay below 32; if one is listed twice, the later value
    // wins.
    for (auto [i, v] : set) a[i] = v;
    return a;
}

// Used in both directions, as the input of the "advanced settings" request and as the expected
// result of decoding a mouse state. Both carry it in bytes 12 to 14: sleep pairs pack as deep << 4
// | primary, so 5 and 2 give 0x52, 1 and 7 give 0x17, and altitude 2 with both flags set gives
// 0xA2.
AdvanceSetting advance() {
    AdvanceSetting a;
    a.WLPrimarySleep = 2;
    a.WLDeepSleep = 5;
    a.BLEPrimarySleep = 7;
    a.BLEDeepSleep = 1;
    a.SilentAltitude = 2;
    a.UltraLowPower = true;
    a.MoveWakeUp = true;
    return a;
}

// Brightness 7 and speed 2 share request byte 10 as 0xAF, each nibble being the value with 8
// added; colour 3 becomes 0x0B the same way. Gain and Smooth are nonzero so that they would show
// up if they leaked into the request.
LEDEffect effect() {
    LEDEffect e;
    e.BLMode = 5;
    e.BLDirection = 1;
    e.Brightness = 7;
    e.Speed = 2;
    e.Color = 3;
    e.Gain = 9;  // never sent
    e.Smooth = 9;
    return e;
}

// The builder is stored and run inside the loop. Its optional return type lets builders that can
// refuse and builders that return a plain Command share one table. A statusByte of -1 means the
// answer has no status byte to check.
struct RequestCase {
    std::string name;
    std::function<std::optional<Command>()> make;
    Bytes request;  // all 16 bytes
    std::size_t K;
    int statusByte;
    int waitMs;
};

TEST(DongleRequest, EveryRequestByteByByte) {
    // Values out of range show the narrowing: 9 goes out as 1 and 0x103 as 3, the low three bits.
    // Rates pack per mode as USB << 6 | wireless << 4, so 3 and 1 give 0xD0, and 2 and 1 give
    // 0x90.
    const std::vector<std::uint64_t> levels = {1, 9, 7, 0x103}, usb = {3, 3, 2, 1}, wl = {1, 1, 1, 1};
    const Bytes sixCodes = {0x10, 0x18, 0x20, 0x30, 0x40, 0x50, 0xFF, 0xFF};
    // Twelve bytes fill the 16-byte request exactly after its four leading bytes; the shorter
    // piece takes the first four and leaves zeros behind them.
    const Bytes piece = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Some builders capture the lists above by reference, so those must outlive this table.
    // Multi-byte numbers go out low byte first: address 0x0123 as 23 01, checksum 0xBEEF as EF BE.
    // A commit length of 256 wraps to 0 in its single byte, and an erase sends the bank with its
    // complement, 2 and 0xFD.
    const std::vector<RequestCase> cases = {
        {"model", [] { return requestGetModelInfo(); },
         {0x0E, 0x21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, -1, 100},
        {"link state", [] { return requestGetDeviceInfo(); },
         {0x0E, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, -1, 100},
        {"mouse id", [] { return requestGetMouseID(); },
         {0x0E, 0x2D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, -1, 100},
        {"keyboard id", [] { return requestGetKBID(); },
         {0x0E, 0x2E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, -1, 100},
        {"boot", [] { return requestBoot(); },
         {0x0E, 0x1E, 0x5C, 0xA3, 0x42, 0x4C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 2, 100},
        {"mouse state", [] { return relayMouseCommand(mouse::requestGetDeviceInfo(0, 0)); },
         {0x0E, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, -1, 300},
        {"select mode 2", [] { return relayMouseCommand(mouse::requestGetDeviceInfo(0x22, 0)); },
         {0x0E, 0x60, 0x22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, -1, 300},
        {"take flash into use", [] { return relayMouseCommand(mouse::requestGetDeviceInfo(0x80, 0)); },
         {0x0E, 0x60, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, -1, 300},
        {"DPI stages", [&] { return relayMouseCommand(mouse::requestSetDPILevels(levels)); },
         {0x0E, 0x60, 0x00, 0x0F, 0x01, 0x01, 0x07, 0x03, 0, 0, 0, 0, 0, 0, 0, 0}, 2, -1, 300},
        {"report rates", [&] { return relayMouseCommand(mouse::requestSetReportRate(usb, wl)); },
         {0x0E, 0x60, 0x00, 0xF0, 0xD0, 0xD0, 0x90, 0x50, 0, 0, 0, 0, 0, 0, 0, 0}, 2, -1, 300},
        {"advanced settings", [] { return relayMouseCommand(mouse::requestSetAdvanceSetting(advance())); },
         {0x0E, 0x60, 0x40, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x52, 0x17, 0xA2, 0}, 2, -1, 300},
        {"lighting", [] { return relayMouseCommand(mouse::requestSetLEDEffect(effect())); },
         {0x0E, 0x60, 0, 0, 0, 0, 0, 0, 0xE5, 0, 0xAF, 0x0B, 0, 0, 0, 0}, 2, -1, 300},
        {"mouse model", [] { return relayMouseCommand(mouse::requestGetModelInfo()); },
         {0x0E, 0x61, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, -1, 300},
        {"read DPI table", [] { return relayMouseCommand(mouse::requestGetDPIInfo(0)); },
         {0x0E, 0x62, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, -1, 300},
        {"write DPI table", [&] { return relayMouseCommand(mouse::requestGetDPIInfo(0x80, sixCodes)); },
         {0x0E, 0x62, 0x80, 0x10, 0x18, 0x20, 0x30, 0x40, 0x50, 0xFF, 0xFF, 0, 0, 0, 0, 0}, 2, -1, 300},
        {"FIFO piece of 12", [&] { return requestWriteMouseFIFO(0xF0, piece); },
         {0x0E, 0x51, 0xF0, 0x0C, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 16, -1, 300},
        {"FIFO piece of 4", [&] { return requestWriteMouseFIFO(252, std::span(piece).first(4)); },
         {0x0E, 0x51, 0xFC, 0x04, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}, 8, -1, 300},
        {"commit a full chunk", [] { return requestWriteMouseFlash(0x1000, 256, 0xBEEF); },
         {0x0E, 0x50, 0x00, 0x10, 0x00, 0xA7, 0xEF, 0xBE, 0, 0, 0, 0, 0, 0, 0, 0}, 5, 5, 300},
        {"read flash", [] { return requestReadMouseFlash(0x0123, 27); },
         {0x0E, 0x52, 0x23, 0x01, 0x1B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 5, -1, 300},
        {"erase bank 2", [] { return requestEraseMouseFlash(2); },
         {0x0E, 0x53, 0x02, 0xFD, 0x5C, 0xA3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3, 4, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cmd = c.make();
        // The checks below dereference the command, so an empty one ends the whole test here and
        // later rows do not run.
        ASSERT_TRUE(cmd);
        EXPECT_EQ(bytes(cmd->request), c.request);
        EXPECT_EQ(cmd->K, c.K);
        EXPECT_EQ(cmd->statusByte, c.statusByte);
        EXPECT_EQ(cmd->waitMs, c.waitMs);
    }
    // The reset, never answered, relayed as the mouse's commands object sends it.
    const mouse::Report reset = mouse::requestReset();
    Command resetCommand;
    resetCommand.request.assign(reset.begin(), reset.end());
    resetCommand.K = 0;
    // The extra parentheses around the expected bytes keep their commas from being read as
    // separate macro arguments.
    EXPECT_EQ(bytes(relayMouseCommand(resetCommand).request),
              (Bytes{0x0E, 0x5F, 0x5C, 0xA3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Pieces the request cannot hold. (Lists that would go out as zero stages or rates are
// refused by the mouse's session before any request: dongle_session_test.cpp.)
TEST(DongleRequest, RefusedWithoutARequest) {
    // One byte more than the twelve that fit.
    const Bytes thirteen(13, 0x55);
    EXPECT_FALSE(requestWriteMouseFIFO(0, thirteen));
    // An answer of 32 bytes has room for 27 data bytes from offset 5, so 28 is the first length
    // refused.
    EXPECT_FALSE(requestReadMouseFlash(0, 28));
}

TEST(DongleRequest, StatusRuleLooksAtItsByte) {
    const Command erase = requestEraseMouseFlash(2);
    auto check = statusCheck(erase);
    ASSERT_TRUE(check);
    // This answer and the next differ only in byte 4, the erase command's status byte, so that
    // byte alone decides.
    EXPECT_TRUE(check(answer({{0, 0x0E}, {1, 0x53}, {2, 0x02}, {4, 0x01}})));
    EXPECT_FALSE(check(answer({{0, 0x0E}, {1, 0x53}, {2, 0x02}, {4, 0x00}})));
    EXPECT_FALSE(check(Bytes{0x0E, 0x53, 0x02}));  // too short to hold it
    // A command whose statusByte is -1 yields no check at all, rather than one that accepts
    // everything.
    EXPECT_FALSE(statusCheck(relayMouseCommand(mouse::requestGetModelInfo())));
}

TEST(DongleDriverInfo, ClaimsTheReceiversConfigurationInterface) {
    DriverInfo info = dongleFamily().info();
    EXPECT_EQ(info.Name, "Dongle");
    // Presence and size are asserted first because front() needs a table with an entry in it.
    ASSERT_TRUE(info.IDTtable);
    ASSERT_EQ(info.IDTtable->size(), 1u);
    const HIDDeviceID& id = info.IDTtable->front();
    EXPECT_EQ(id.VendorID, 0x32C2);
    EXPECT_EQ(id.ProductID, 0x0027);
    EXPECT_EQ(id.UsagePage, 0xFF0F);
    EXPECT_EQ(id.Usage, 0x0001);
}

TEST(DongleDecode, PeerIdentity) {
    // The device number is low byte first in bytes 2 to 5. The firmware number is two
    // low-byte-first words with the high word leading, 71 00 then 12 00, while the version is high
    // byte first. Bytes 6 and 7 are filled to show that they reach no field.
    const Bytes a = {0x0E, 0x2D, 0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB, 0x71, 0x00, 0x12, 0x00, 0xE9, 0x02};
    RFDeviceInfo peer = decodePeerInfo(a);
    EXPECT_EQ(peer.DeviceID, 0x12345678u);
    EXPECT_EQ(peer.FWID, 0x00710012u);
    EXPECT_EQ(peer.FWVersion, 0xE902);
    EXPECT_EQ(peer.RealFWID, 0u);
    EXPECT_FALSE(peer.Online);
    EXPECT_FALSE(peer.Charge);
    EXPECT_EQ(peer.Battery, 0);
    // A cut answer reads as zeros past its end.
    EXPECT_EQ(decodePeerInfo(Bytes{0x0E, 0x2D, 0x78, 0x56}), (RFDeviceInfo{0x5678}));
}

TEST(DongleDecode, LinkState) {
    struct Case {
        Bytes report;
        RFDeviceInfo mouse, kb;
    };
    // Each peer has two bytes, the mouse at 8 and the keyboard at 10. The first holds charging in
    // its top bit and the battery below it, so 0xE4 is charging at 100; the second means online
    // only by its top bit, so 0x7F is offline and 0x80 online.
    const Case cases[] = {
        {answer({{0, 0x0E}, {1, 0x20}, {8, 0xE4}, {9, 0x80}, {10, 0x32}, {11, 0x00}}),
         {0, 0, 0, 0, true, true, 100}, {0, 0, 0, 0, false, false, 50}},
        {answer({{0, 0x0E}, {1, 0x20}, {8, 0x64}, {9, 0x80}}), {0, 0, 0, 0, true, false, 100}, {}},
        {answer({{0, 0x0E}, {1, 0x20}, {8, 0x00}, {9, 0x7F}, {10, 0x8A}, {11, 0xFF}}),
         {0, 0, 0, 0, false, false, 0}, {0, 0, 0, 0, true, true, 10}},
        {Bytes{0x0E, 0x20, 0, 0, 0, 0, 0, 0, 0x4A, 0x80}, {0, 0, 0, 0, true, false, 74}, {}},  // cut short
    };
    for (const auto& c : cases) {
        DeviceInfo info = parseDeviceInfo(c.report);
        EXPECT_EQ(info.Mouse, c.mouse);
        EXPECT_EQ(info.KB, c.kb);
        // A link report carries no firmware number or stages, so these stay at their defaults.
        EXPECT_EQ(info.FWID, 0u);
        EXPECT_FALSE(info.DPILevels);
    }
}

TEST(DongleDecode, ModelAnswer) {
    DeviceInfo info = decodeModelInfo(
        answer({{0, 0x0E}, {1, 0x61}, {14, 0x00}, {15, 0x71}, {16, 0x01}, {17, 0x06}, {18, 0x04}, {19, 0x02}}));
    // Here the number is plain high byte first, 00 71 01 06, unlike the word order in a peer's
    // identity.
    EXPECT_EQ(info.FWID, 0x00710106u);
    EXPECT_EQ(info.FWVersion, 0x0402);
    EXPECT_EQ(info.Mouse, RFDeviceInfo{});
}

TEST(DongleDecode, MouseStateLeavesTheRadioIdentityZero) {
    const Bytes r = answer({{0, 0x0E}, {1, 0x60}, {2, 0x01}, {4, 0xD1}, {5, 0x52}, {6, 0x93}, {7, 0x14},
                            {8, 0x25}, {10, 0x34}, {11, 0x03}, {12, 0x52}, {13, 0x17}, {14, 0xA2},
                            {28, 0x41}, {29, 0x9B}, {30, 0x2A}, {31, 0x3C}});
    // Bytes 4 to 7 hold one mode each: 0xD1 is USB rate 3 in the top two bits, wireless rate 1 in
    // the next two and stage 1 in the low bits.
    DeviceInfo info = parseMouseDeviceInfo(r);
    EXPECT_EQ(info.Mode, 1);
    EXPECT_EQ(*info.DPILevels, (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(*info.WLReports, (std::vector<std::uint64_t>{1, 1, 1, 1}));
    EXPECT_EQ(*info.USBReports, (std::vector<std::uint64_t>{3, 1, 2, 0}));
    EXPECT_EQ(info.LEDEffect, (LEDEffect{5, 1, 4, 3, 3, 0, 0}));
    EXPECT_EQ(info.AdvanceSetting, advance());
    // Bytes 28 to 31 were filled in the answer, so this fails if they are taken for the radio
    // identity.
    EXPECT_EQ(info.Mouse, RFDeviceInfo{});
    EXPECT_EQ(info.FWID, 0u);
    EXPECT_EQ(info.SensorID, 0);
}

TEST(DongleDecode, DPIAnswer) {
    const Bytes a = {0x0E, 0x62, 0x10, 0x10, 0x18, 0x20, 0x30, 0x40, 0x50, 0x64, 0xFF};
    DPIInfo d = decodeDPIInfo(a);
    // The sensor number is byte 2, and the eight codes start right after it; an unused 0xFF code
    // is kept, not trimmed.
    EXPECT_EQ(d.SensorID, 16);
    EXPECT_EQ(d.DPIValues, (Bytes{0x10, 0x18, 0x20, 0x30, 0x40, 0x50, 0x64, 0xFF}));
}

TEST(DongleDecode, FlashReadKeepsTheDataBytes) {
    Bytes a(32, 0);
    // Each byte holds its own offset, so the first and last values below show exactly which range
    // was kept.
    for (std::size_t i = 5; i < 32; ++i) a[i] = static_cast<std::uint8_t>(i);
    Bytes data = decodeFlashRead(a);
    ASSERT_EQ(data.size(), 27u);
    EXPECT_EQ(data.front(), 5);
    EXPECT_EQ(data.back(), 31);
    // A cut answer still gives 27 bytes, all zero here, so the size alone does not reveal a short
    // read.
    EXPECT_EQ(decodeFlashRead(Bytes{0x0E, 0x52}), Bytes(27, 0));
}

TEST(DongleReports, OnlyFullLinkAndMouseStateReportsAreHandedOn) {
    struct Case {
        Bytes report;
        ReportKind kind;
    };
    // One byte short of a full report but with a valid link state head, so only its length can
    // rule it out.
    Bytes short20(31, 0);
    short20[0] = 0x0E;
    short20[1] = 0x20;
    const Case cases[] = {
        {answer({{0, 0x0E}, {1, 0x20}}), ReportKind::LinkState},
        {answer({{0, 0x0E}, {1, 0x60}}), ReportKind::MouseState},
        {answer({{0, 0x0E}, {1, 0x21}}), ReportKind::Other},
        {answer({{0, 0x0D}, {1, 0x20}}), ReportKind::Other},
        {short20, ReportKind::Other},
        {Bytes{}, ReportKind::Other},
    };
    // The empty report is in the table too, so the length has to be tested before the first two
    // bytes are read.
    for (const auto& c : cases) EXPECT_EQ(classifyReport(c.report), c.kind);
}

}  // namespace
}  // namespace telvik::driver::dongle
