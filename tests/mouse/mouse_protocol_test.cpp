// Request layouts and answer decoding of the wired mouse, checked byte by byte.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "driver/mouse/mouse_family.hpp"
#include "driver/flash_checks.hpp"
#include "driver/guards.hpp"
#include "driver/macro_keys.hpp"
#include "driver/mouse/mouse_protocol.hpp"

namespace telvik::driver::mouse {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Indexes are not checked and must stay below 32. If an index is listed twice, the later value
// stands.
Bytes report(std::initializer_list<std::pair<std::size_t, std::uint8_t>> set) {
    Bytes r(32, 0);
    for (auto [i, v] : set) r[i] = v;
    return r;
}

// Every request: 32 bytes, report ID, code, and exactly the listed bytes set.
void expectRequest(const Command& c, std::uint8_t code, std::initializer_list<std::pair<std::size_t, std::uint8_t>> set) {
    // The two header bytes are written after the list, so they replace anything listed at 0 or 1.
    // The whole report is compared, which makes a stray nonzero byte fail just as a missing one
    // does.
    Bytes want = report(set);
    want[0] = 0x0E;
    want[1] = code;
    EXPECT_EQ(Bytes(c.request.begin(), c.request.end()), want);
}

TEST(MouseDriverInfo, ClaimsTheConfigurationInterface) {
    DriverInfo info = mouseFamily().info();
    EXPECT_EQ(info.Name, "Mouse");
    // The table is checked for presence and then for its size, since front() on a missing or empty
    // one would be undefined.
    ASSERT_TRUE(info.IDTtable);
    ASSERT_EQ(info.IDTtable->size(), 1u);
    const HIDDeviceID& id = info.IDTtable->front();
    EXPECT_EQ(id.VendorID, 0x32C2);
    EXPECT_EQ(id.ProductID, 0x0024);
    EXPECT_EQ(id.UsagePage, 0xFF0F);
    EXPECT_EQ(id.Usage, 0x0001);
}

TEST(MouseRequest, LayoutsAndAnswerRules) {
    expectRequest(requestGetModelInfo(), 0x21, {});
    EXPECT_EQ(requestGetModelInfo().K, 2u);

    expectRequest(requestGetDeviceInfo(0x22, 0), 0x20, {{2, 0x22}});
    expectRequest(requestGetDeviceInfo(0x80, 0), 0x20, {{2, 0x80}});

    // Each level keeps its low three bits: 9 becomes 1 and 0x103 becomes 3, while 7 just fits.
    const std::vector<std::uint64_t> levels = {1, 9, 7, 0x100 | 3};
    expectRequest(requestSetDPILevels(levels), 0x20, {{3, 0x0F}, {4, 1}, {5, 1}, {6, 7}, {7, 3}});
    // Not exactly four levels: the mask alone.
    expectRequest(requestSetDPILevels(std::vector<std::uint64_t>{1, 2, 3}), 0x20, {{3, 0x0F}});

    // One byte per mode holds both rates, USB in bits 6 and 7 and wireless in bits 4 and 5. For
    // the second mode, 1 << 6 and 2 << 4 give 0x60. The last USB rate, 7, is cut to 3 and gives
    // 0xC0. An empty list leaves its bits zero, as the next two requests show.
    const std::vector<std::uint64_t> usb = {0, 1, 2, 7}, wl = {3, 2, 1, 0};
    expectRequest(requestSetReportRate(usb, wl), 0x20, {{3, 0xF0}, {4, 0x30}, {5, 0x60}, {6, 0x90}, {7, 0xC0}});
    expectRequest(requestSetReportRate(usb, {}), 0x20, {{3, 0xF0}, {5, 0x40}, {6, 0x80}, {7, 0xC0}});
    expectRequest(requestSetReportRate({}, wl), 0x20, {{3, 0xF0}, {4, 0x30}, {5, 0x20}, {6, 0x10}});

    // Each pair of sleep values shares a byte, deep sleep in the high half, with three bits
    // apiece: 2 and 9 give 0x12, 0x0F and 5 give 0x57. The altitude keeps two bits, so 6 becomes
    // 2, and the two flags add 0x20 and 0x80 to make 0xA2.
    AdvanceSetting adv;
    adv.WLPrimarySleep = 2;
    adv.WLDeepSleep = 9;  // its fourth bit is lost
    adv.BLEPrimarySleep = 0x0F;
    adv.BLEDeepSleep = 5;
    adv.SilentAltitude = 6;
    adv.UltraLowPower = true;
    adv.MoveWakeUp = true;
    expectRequest(requestSetAdvanceSetting(adv), 0x20, {{2, 0x40}, {12, 0x12}, {13, 0x57}, {14, 0xA2}});

    // Byte 8 is 0xC0 with the direction at bit 5 and the mode below it: 0xC0 + 0x20 + 5 = 0xE5.
    // Byte 10 is 0x88 with the speed from bit 4 and the brightness in the low three bits: 0x88 +
    // 0x20 + 7 = 0xAF. Gain and Smooth have no place in the report, so their 9s leave no trace.
    LEDEffect led;
    led.BLMode = 5;
    led.BLDirection = 1;
    led.Brightness = 7;
    led.Speed = 2;
    led.Color = 3;
    led.Gain = 9;
    led.Smooth = 9;
    expectRequest(requestSetLEDEffect(led), 0x20, {{8, 0xE5}, {10, 0xAF}, {11, 0x0B}});
    // An empty effect shows the bits that are set whatever the fields hold.
    expectRequest(requestSetLEDEffect(LEDEffect{}), 0x20, {{8, 0xC0}, {10, 0x88}, {11, 0x08}});

    const std::array<std::uint8_t, 8> codes = {1, 2, 3, 4, 5, 0xFF, 0xFF, 0xFF};
    expectRequest(requestGetDPIInfo(0x80, codes), 0x22,
                  {{2, 0x80}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {7, 5}, {8, 0xFF}, {9, 0xFF}, {10, 0xFF}});
    expectRequest(requestGetDPIInfo(0x00), 0x22, {});
    // The codes go in as a full set of eight or not at all; with seven, byte 2 is all that
    // remains.
    expectRequest(requestGetDPIInfo(0x80, std::span(codes).first(7)), 0x22, {{2, 0x80}});
}

TEST(MouseRequest, FlashCommands) {
    const Bytes data = {9, 8, 7};
    auto fifo = requestWriteFIFO(56, data);
    ASSERT_TRUE(fifo);
    expectRequest(*fifo, 0x11, {{2, 56}, {3, 3}, {4, 9}, {5, 8}, {6, 7}});
    EXPECT_EQ(fifo->K, 7u);
    EXPECT_EQ(fifo->statusByte, -1);
    // Four header bytes and 28 data bytes fill the 32-byte report exactly. A 29th byte has no
    // room, so the result is empty rather than a shortened request.
    EXPECT_TRUE(requestWriteFIFO(0, Bytes(28, 1)));
    EXPECT_EQ(requestWriteFIFO(0, Bytes(28, 1))->K, 32u);
    EXPECT_FALSE(requestWriteFIFO(0, Bytes(29, 1)));

    // A 256-byte chunk sends length 0.
    auto commit = requestWriteFlash(0x1000, 256, 0xBEEF);
    // The address and the checksum both go low byte first: 0x1000 as 00 10 and 0xBEEF as EF BE.
    expectRequest(commit, 0x10, {{2, 0x00}, {3, 0x10}, {4, 0x00}, {5, guards::kWriteEnable}, {6, 0xEF}, {7, 0xBE}});
    EXPECT_EQ(commit.K, 5u);
    EXPECT_EQ(commit.statusByte, 5);

    auto read = requestReadFlash(0x0123, 27);
    ASSERT_TRUE(read);
    expectRequest(*read, 0x12, {{2, 0x23}, {3, 0x01}, {4, 27}});
    EXPECT_EQ(read->K, 5u);
    // The data of a read answer starts at byte 5, which leaves 32 - 5 = 27 bytes; one more is
    // refused.
    EXPECT_FALSE(requestReadFlash(0, 28));

    auto erase = requestEraseFlash(16);
    // The bank number is followed by its complement: 0x10, then 0xEF.
    expectRequest(erase, 0x13, {{2, 0x10}, {3, 0xEF}, {4, guards::kUnlockPattern[0]}, {5, guards::kUnlockPattern[1]}});
    EXPECT_EQ(erase.K, 3u);
    EXPECT_EQ(erase.statusByte, 4);

    auto boot = requestBoot();
    expectRequest(boot, 0x1E,
                  {{2, guards::kBootEntryPattern[0]}, {3, guards::kBootEntryPattern[1]},
                   {4, guards::kBootEntryPattern[2]}, {5, guards::kBootEntryPattern[3]}});
    EXPECT_EQ(boot.K, 2u);
    EXPECT_EQ(boot.statusByte, 2);
    // The boot-entry pattern begins with the unlock pattern.
    EXPECT_EQ(boot.request[2], guards::kUnlockPattern[0]);
    EXPECT_EQ(boot.request[3], guards::kUnlockPattern[1]);

    // This request is a bare array and not a Command, so it is compared directly, with its two
    // header bytes listed by hand.
    auto reset = requestReset();
    Bytes want = report({{0, 0x0E}, {1, 0x1F}, {2, guards::kUnlockPattern[0]}, {3, guards::kUnlockPattern[1]}});
    EXPECT_EQ(Bytes(reset.begin(), reset.end()), want);
}

TEST(MouseDecode, ModelInfoIsBigEndian) {
    // The ID is read from bytes 14 to 17 and the version from 18 and 19, high byte first: E9 02
    // gives 0xE902. The DPI levels are left unset, not zero, because this answer does not carry
    // them.
    Bytes a = report({{0, 0x0E}, {1, 0x21}, {14, 0x00}, {15, 0x71}, {16, 0x00}, {17, 0x12}, {18, 0xE9}, {19, 0x02}});
    DeviceInfo info = decodeModelInfo(a);
    EXPECT_EQ(info.FWID, 0x00710012u);
    EXPECT_EQ(info.FWVersion, 0xE902);
    EXPECT_FALSE(info.DPILevels);
}

TEST(MouseDecode, StatusReport) {
    // Unrelated bits are set on purpose, so a missing mask shows up. Byte 4, 0xD3, is 11 01 0 011
    // in binary: USB rate 3, wireless rate 1, DPI level 3. Byte 2, 0xFE, gives mode 2 from its low
    // two bits.
    Bytes r = report({{0, 0x0E}, {1, 0x20}, {2, 0xFE}, {3, 0xFF}, {4, 0xD3}, {5, 0x25}, {6, 0x00}, {7, 0xFF},
                      {8, 0xF7}, {9, 0xFF}, {10, 0xB6}, {11, 0xFD}, {12, 0x93}, {13, 0x71}, {14, 0x53},
                      {28, 0x78}, {29, 0x56}, {30, 0x34}, {31, 0x12}});
    DeviceInfo info = parseDeviceInfo(r);
    EXPECT_EQ(info.Mode, 2);
    EXPECT_EQ(*info.DPILevels, (std::vector<std::uint64_t>{3, 5, 0, 7}));
    EXPECT_EQ(*info.WLReports, (std::vector<std::uint64_t>{1, 2, 0, 3}));
    EXPECT_EQ(*info.USBReports, (std::vector<std::uint64_t>{3, 0, 0, 3}));
    EXPECT_EQ(info.LEDEffect, (LEDEffect{0x17, 1, 6, 3, 5, 0, 0}));
    EXPECT_EQ(info.AdvanceSetting, (AdvanceSetting{3, 1, 1, 7, 3, true, false, true, false}));
    // Bytes 28 to 31 are read low byte first, the opposite of the model answer.
    EXPECT_EQ(info.Mouse.DeviceID, 0x12345678u);
    EXPECT_EQ(info.FWID, 0u);
    EXPECT_FALSE(info.SensorInfo);

    // Device input is untrusted: a short report decodes from what is there.
    DeviceInfo shortOne = parseDeviceInfo(std::span(r).first(5));
    // Five bytes end just after the first level's byte, so that level is still 3 and the second
    // reads as zero.
    EXPECT_EQ((*shortOne.DPILevels)[0], 3u);
    EXPECT_EQ((*shortOne.DPILevels)[1], 0u);
    EXPECT_EQ(shortOne.Mouse.DeviceID, 0u);

    EXPECT_TRUE(isStatusReport(r));
    // Recognising a status report is stricter than parsing one: it needs all 32 bytes and code
    // 0x20, whereas the parser takes a short span.
    EXPECT_FALSE(isStatusReport(std::span(r).first(31)));
    r[1] = 0x21;
    EXPECT_FALSE(isStatusReport(r));
}

TEST(MouseDecode, DPIInfoAndFlashRead) {
    // The eight codes lie in bytes 3 to 10. A zero or 0xFF among them is passed on as it is and
    // does not end the list.
    Bytes a = report({{0, 0x0E}, {1, 0x22}, {2, 3}, {3, 0x10}, {7, 0x50}, {8, 0xFF}, {10, 0xFF}});
    DPIInfo d = decodeDPIInfo(a);
    EXPECT_EQ(d.SensorID, 3);
    EXPECT_EQ(d.DPIValues, (std::vector<std::uint8_t>{0x10, 0, 0, 0, 0x50, 0xFF, 0, 0xFF}));

    Bytes f(32, 0);
    // Each byte holds its own index, so the first and last values returned show which part of the
    // report was taken.
    for (std::size_t i = 5; i < 32; ++i) f[i] = static_cast<std::uint8_t>(i);
    Bytes data = decodeFlashRead(f);
    ASSERT_EQ(data.size(), 27u);
    EXPECT_EQ(data.front(), 5);
    EXPECT_EQ(data.back(), 31);
    // One data byte arrived; the result is still 27 long, filled up with zeros.
    EXPECT_EQ(decodeFlashRead(std::span(f).first(6)), Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                              0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(FlashChecks, SeedsAndWords) {
    // With no data the check byte is its seed, 0x5A, and the chunk checksum below is its own,
    // 0xFA21.
    EXPECT_EQ(xorCheckByte({}), 0x5A);
    const Bytes b = {0x81, 0x41, 0x82, 0x41};
    EXPECT_EQ(xorCheckByte(b), 0x5A ^ 0x81 ^ 0x41 ^ 0x82 ^ 0x41);
    // The two bytes form one word, low byte first: 0xFA21 + 0x0201 = 0xFC22.
    EXPECT_EQ(chunkChecksum(Bytes{0x01, 0x02}), 0xFC22);
    EXPECT_EQ(chunkChecksum({}), 0xFA21);
    // Words at even offsets only, wrapping at 16 bits.
    EXPECT_EQ(chunkChecksum(Bytes{0xFF, 0xFF, 0x01, 0x00}), static_cast<std::uint16_t>(0xFA21 + 0xFFFF + 1));
    // Adding 0xFFFF is the same as subtracting one at 16 bits, so 128 such words give 0xFA21 -
    // 0x80 = 0xF9A1.
    EXPECT_EQ(chunkChecksum(Bytes(256, 0xFF)), static_cast<std::uint16_t>(0xFA21 + 128 * 0xFFFF));
}

TEST(MacroKeys, TableRows) {
    auto table = macroKeyTable();
    ASSERT_EQ(table.size(), 104u);
    // Sets drop duplicates, so their sizes match the table's only if each name and each code
    // occurs once.
    std::set<std::string_view> names;
    std::set<std::uint16_t> codes;
    for (const auto& k : table) {
        names.insert(k.Name);
        codes.insert(k.Code);
        EXPECT_EQ(macroKeyCode(k.Name), k.Code);
    }
    EXPECT_EQ(names.size(), 104u);
    EXPECT_EQ(codes.size(), 104u);
    EXPECT_EQ(macroOPMap().size(), 104u);

    // Ordinary keys have their USB HID keyboard usage as code. The modifiers use bits of the high
    // byte instead, and the left-hand ones add 0x1000: MetaRight is 0x0800 and MetaLeft 0x1800.
    const std::pair<const char*, std::uint16_t> rows[] = {
        {"KeyA", 0x04},       {"KeyZ", 0x1D},         {"Digit1", 0x1E},       {"Digit0", 0x27},
        {"Enter", 0x28},      {"Backslash", 0x31},    {"Semicolon", 0x33},    {"CapsLock", 0x39},
        {"F1", 0x3A},         {"F12", 0x45},          {"PrintScreen", 0x46},  {"ArrowUp", 0x52},
        {"NumLock", 0x53},    {"NumpadEnter", 0x58},  {"Numpad1", 0x59},      {"Numpad0", 0x62},
        {"NumpadDecimal", 0x63}, {"ContextMenu", 0x65}, {"ControlLeft", 0x1100}, {"MetaLeft", 0x1800},
        {"ShiftRight", 0x0200}, {"MetaRight", 0x0800},
    };
    for (auto [name, code] : rows) EXPECT_EQ(macroKeyCode(name), code) << name;
    // Names are matched with their case, and an unknown name gives an empty result rather than
    // code 0.
    EXPECT_FALSE(macroKeyCode("keya"));
    EXPECT_FALSE(macroKeyCode("IntlBackslash"));
    // The two codes are gaps in the row of usages, next to Backslash at 0x31 and NumpadDecimal at
    // 0x63.
    EXPECT_FALSE(codes.count(0x32));
    EXPECT_FALSE(codes.count(0x64));
}

}  // namespace
}  // namespace telvik::driver::mouse
