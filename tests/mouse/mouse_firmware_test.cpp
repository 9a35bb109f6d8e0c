// The emulated mouse, driven report by report with the driver's own request builders: the
// device side must refuse what a real mouse refuses, or a faulty host would pass its tests.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "driver/flash_checks.hpp"
#include "driver/guards.hpp"
#include "driver/mouse/mouse_image.hpp"
#include "driver/mouse/mouse_protocol.hpp"
#include "sim/emulator.hpp"
#include "sim/mouse/mouse_firmware.hpp"

namespace telvik::sim::mouse {
namespace {

namespace dm = driver::mouse;
using Bytes = std::vector<std::uint8_t>;

// The cable: what the mouse sent, and whether it left the bus.
struct Cable : Bus {
    // Oldest report first: send() takes from the front, and the button test reads the front before
    // clearing the queue.
    std::deque<Bytes> reports;
    bool detached = false;
    void sendInputReport(Bytes r) override { reports.push_back(std::move(r)); }
    void detach() override { detached = true; }
};

// gtest builds a new fixture for each test, so every test starts with a fresh mouse and an empty
// cable, and no test depends on what another one staged or erased.
class EmulatedMouse : public ::testing::Test {
protected:
    MouseFirmware fw;
    Cable cable;

    // Sends a request; returns the answer, or nothing when the mouse stays silent.
    std::optional<Bytes> send(std::span<const std::uint8_t> request) {
        // The answer has to be in the queue by the time this call returns; nothing here waits, so
        // a late answer would count as silence.
        fw.onOutputReport(request, cable);
        if (cable.reports.empty()) return std::nullopt;
        Bytes a = cable.reports.front();
        cable.reports.pop_front();
        // One request gives at most one answer. A second report fails the test here instead of
        // being taken for the answer to the next request.
        EXPECT_TRUE(cable.reports.empty());
        return a;
    }
    std::optional<Bytes> send(const dm::Command& c) { return send(c.request); }

    // The answer passes the host's rule: K echoed bytes and the status byte.
    static bool accepted(const dm::Command& c, const std::optional<Bytes>& a) {
        // Silence counts as not accepted, so a false result from run() does not tell a refusal
        // from no answer. Tests that need the difference check send() directly.
        if (!a || a->size() != 32) return false;
        for (std::size_t i = 0; i < c.K; ++i)
            if ((*a)[i] != c.request[i]) return false;
        // A negative statusByte means the answer carries no status, as with FIFO writes; there the
        // echo is the whole check. Otherwise the byte must be exactly 1.
        return c.statusByte < 0 || (*a)[c.statusByte] == 1;
    }
    bool run(const dm::Command& c) { return accepted(c, send(c)); }

    // Fills the mouse's FIFO from offset 0 without touching flash; a later requestWriteFlash
    // commits it. The offset travels in one byte, so a chunk may be at most 256 bytes long.
    bool stage(std::span<const std::uint8_t> chunk) {
        // A request has 32 bytes, four of them header, which leaves 28 for data. A 256-byte chunk
        // takes ten requests: nine full ones and one of 4 bytes at offset 252.
        for (std::size_t off = 0; off < chunk.size(); off += 28) {
            auto piece = chunk.subspan(off, std::min<std::size_t>(28, chunk.size() - off));
            if (!run(*dm::requestWriteFIFO(static_cast<std::uint8_t>(off), piece))) return false;
        }
        return true;
    }
    Bytes readFlash(std::uint16_t address, std::size_t n) {
        Bytes out;
        for (std::size_t done = 0; done < n;) {
            // An answer has five header bytes, so at most 27 bytes of flash fit. Reading 256 bytes
            // takes nine full requests and one of 13.
            std::size_t len = std::min<std::size_t>(27, n - done);
            auto c = *dm::requestReadFlash(static_cast<std::uint16_t>(address + done), len);
            auto a = send(c);
            EXPECT_TRUE(accepted(c, a));
            // Without an answer there is nothing to decode and no progress; the short result then
            // fails the caller's comparison.
            if (!a) return out;
            auto piece = dm::decodeFlashRead(*a);
            // decodeFlashRead returns 27 bytes whatever length was asked for, so only the first
            // len belong to this read.
            out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(len));
            done += len;
        }
        return out;
    }
};

TEST_F(EmulatedMouse, IdentityAndStatus) {
    auto a = send(dm::requestGetModelInfo());
    ASSERT_TRUE(accepted(dm::requestGetModelInfo(), a));
    auto model = dm::decodeModelInfo(*a);
    EXPECT_EQ(model.FWID, fw.factory().FWID);
    EXPECT_EQ(model.FWVersion, fw.factory().FWVersion);

    a = send(dm::requestGetDeviceInfo(0, 0));
    ASSERT_TRUE(a);
    auto info = dm::parseDeviceInfo(*a);
    EXPECT_EQ(info.Mouse.DeviceID, fw.factory().DeviceID);
    EXPECT_EQ(*info.DPILevels, (std::vector<std::uint64_t>{1, 1, 1, 1}));
    EXPECT_EQ(*info.USBReports, (std::vector<std::uint64_t>{3, 3, 3, 3}));
    EXPECT_EQ(*info.WLReports, (std::vector<std::uint64_t>{1, 1, 1, 1}));
    EXPECT_EQ(*a, fw.statusReport());
}

TEST_F(EmulatedMouse, SettingsFollowTheRequestsMasksAndMarkers) {
    // The two rate lists run in opposite directions, so swapping the wired and wireless fields
    // would show up.
    const std::vector<std::uint64_t> levels = {0, 1, 2, 3}, usb = {0, 1, 2, 3}, wl = {3, 2, 1, 0};
    ASSERT_TRUE(run(dm::requestSetDPILevels(levels)));
    ASSERT_TRUE(run(dm::requestSetReportRate(usb, wl)));
    // Writing the rates leaves the stages alone and the other way round.
    auto info = dm::parseDeviceInfo(*send(dm::requestGetDeviceInfo(0, 0)));
    EXPECT_EQ(*info.DPILevels, levels);
    EXPECT_EQ(*info.USBReports, usb);
    EXPECT_EQ(*info.WLReports, wl);

    // The last two fields stay 0 because the request does not carry them; other values could not
    // come back equal.
    driver::LEDEffect led{5, 1, 7, 2, 3, 0, 0};
    info = dm::parseDeviceInfo(*send(dm::requestSetLEDEffect(led)));
    EXPECT_EQ(info.LEDEffect, led);
    // Without the marker bits the lighting is not touched.
    auto unmarked = dm::requestSetLEDEffect({1, 0, 1, 1, 1, 0, 0});
    // The builder sets marker bits 0xC0 in byte 8, 0x88 in byte 10 and 0x08 in byte 11. The three
    // masks clear just those and leave the new values in place, so the mouse has values to ignore.
    unmarked.request[8] &= 0x3F;
    unmarked.request[10] &= 0x77;
    unmarked.request[11] &= 0x07;
    EXPECT_EQ(dm::parseDeviceInfo(*send(unmarked)).LEDEffect, led);

    driver::AdvanceSetting adv{2, 5, 1, 7, 3, true, false, true, true};
    info = dm::parseDeviceInfo(*send(dm::requestSetAdvanceSetting(adv)));
    EXPECT_EQ(info.AdvanceSetting, adv);
    EXPECT_EQ(*info.DPILevels, levels);

    // In this byte 0x20 asks for a mode change and the low bits name the mode, here 2.
    info = dm::parseDeviceInfo(*send(dm::requestGetDeviceInfo(0x20 | 2, 0)));
    EXPECT_EQ(info.Mode, 2);
    EXPECT_EQ(fw.state().Mode, 2);
}

TEST_F(EmulatedMouse, DPITable) {
    // 0x00 in the first argument reads the table, 0x80 replaces it with the eight codes that
    // follow.
    auto read = dm::requestGetDPIInfo(0x00);
    auto a = send(read);
    ASSERT_TRUE(accepted(read, a));
    auto table = dm::decodeDPIInfo(*a);
    EXPECT_EQ(table.SensorID, fw.factory().SensorID);
    EXPECT_EQ(table.DPIValues, Bytes(fw.factory().DPICodes.begin(), fw.factory().DPICodes.end()));

    const Bytes codes = {0x10, 0x20, 0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    auto write = dm::requestGetDPIInfo(0x80, codes);
    a = send(write);
    ASSERT_TRUE(accepted(write, a));
    EXPECT_EQ(dm::decodeDPIInfo(*a).DPIValues, codes);
    // Reading again shows that the codes were stored and not just echoed in the answer to the
    // write.
    EXPECT_EQ(dm::decodeDPIInfo(*send(read)).DPIValues, codes);
}

TEST_F(EmulatedMouse, DPIButtonStepsThroughStagesInUseAndReports) {
    // Three codes are in use and 0xFF marks the other five stages as unused, so the button has to
    // go from stage 2 back to stage 0.
    fw.setDPICodes({0x10, 0x20, 0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_TRUE(run(dm::requestGetDeviceInfo(0x21, 0)));
    const std::uint64_t expected[] = {2, 0, 1, 2};  // mode 1 starts at stage 1
    for (std::uint64_t want : expected) {
        fw.pressDPIButton(cable);
        // The press sends a status report that no request asked for. It is taken straight from the
        // queue, which must be empty again before the next press.
        ASSERT_EQ(cable.reports.size(), 1u);
        auto info = dm::parseDeviceInfo(cable.reports.front());
        cable.reports.clear();
        EXPECT_TRUE(dm::isStatusReport(fw.statusReport()));
        EXPECT_EQ(info.Mode, 1);
        EXPECT_EQ((*info.DPILevels)[1], want);
        // Each mode keeps its own stage: mode 0 stays at 1 while the button moves mode 1.
        EXPECT_EQ((*info.DPILevels)[0], 1u);
    }
}

TEST_F(EmulatedMouse, FlashWriteNeedsEraseGuardsAndChecksum) {
    Bytes chunk(256);
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i);
    // Worked through: the low bytes of the 128 words add up to 0x3F80, the high bytes add a
    // multiple of 0x10000, and the seed is 0xFA21, so the sum wraps to 0x39A1.
    const std::uint16_t sum = driver::chunkChecksum(chunk);

    // Bank 0 holds the factory key map: committing without an erase is refused.
    ASSERT_TRUE(stage(chunk));
    EXPECT_FALSE(run(dm::requestWriteFlash(0x0000, 256, sum)));

    // An erase with a wrong complement or unlock pattern is refused and erases nothing.
    auto badComplement = dm::requestEraseFlash(0);
    // Byte 3 must be the bitwise complement of the number in byte 2. For 0 that is 0xFF, so 0xFE
    // is wrong by one bit.
    badComplement.request[3] = 0xFE;
    auto badUnlock = dm::requestEraseFlash(0);
    badUnlock.request[5] ^= 0xFF;
    EXPECT_FALSE(run(badComplement));
    EXPECT_FALSE(run(badUnlock));
    // 16, the configuration block at 0x1000, is the highest number accepted; 17 counts as the
    // third refused erase.
    EXPECT_FALSE(run(dm::requestEraseFlash(17)));
    EXPECT_EQ(fw.flash()[0], 0x81);
    EXPECT_EQ(fw.state().RefusedErases, 3u);

    ASSERT_TRUE(run(dm::requestEraseFlash(0)));
    const Bytes erased = fw.flash();
    EXPECT_EQ(Bytes(erased.begin(), erased.begin() + 256), Bytes(256, 0xFF));

    // Wrong checksum, wrong write-enable byte: refused with status 0.
    EXPECT_FALSE(run(dm::requestWriteFlash(0x0000, 256, static_cast<std::uint16_t>(sum + 1))));
    auto badEnable = dm::requestWriteFlash(0x0000, 256, sum);
    // The checksum in bytes 6 and 7 stays correct, so the write-enable byte alone causes this
    // refusal.
    badEnable.request[5] ^= 0x01;
    EXPECT_FALSE(run(badEnable));
    // The three are the commit without an erase, the one with the wrong checksum and the one with
    // the wrong write-enable byte.
    EXPECT_EQ(fw.state().RefusedCommits, 3u);

    // Nothing was staged again: the chunk from the start of the test is still in the FIFO after
    // the refused commits and the erase.
    ASSERT_TRUE(run(dm::requestWriteFlash(0x0000, 256, sum)));
    EXPECT_EQ(readFlash(0x0000, 256), chunk);
    // A repeated commit of the same data changes nothing and is accepted.
    EXPECT_TRUE(run(dm::requestWriteFlash(0x0000, 256, sum)));

    // A FIFO piece that is too long or runs past the FIFO gets no answer.
    auto piece = *dm::requestWriteFIFO(240, Bytes(20, 1));
    // 240 + 20 = 260 runs past the 256-byte FIFO. The check is on send(), since the mouse must
    // stay silent and not answer with status 0.
    EXPECT_FALSE(send(piece));
    // The builder refuses 29 bytes, so the length is patched in by hand. At offset 0 they would
    // fit the FIFO, but not the 28 data bytes of a request.
    piece.request[3] = 29;
    piece.request[2] = 0;
    EXPECT_FALSE(send(piece));
    EXPECT_FALSE(send(*dm::requestReadFlash(0x10F0, 27)));  // beyond the flash
}

TEST_F(EmulatedMouse, TakeIntoUseAndConfigurationBlock) {
    // The factory configuration block is intact, and its colours decode.
    Bytes block = readFlash(0x1000, 256);
    ASSERT_EQ(block.size(), 256u);
    // The check byte covers bytes 0 to 253; neither it nor byte 255 is part of the sum.
    EXPECT_EQ(block[254], driver::xorCheckByte(std::span(block).first(254)));
    EXPECT_EQ((*dm::decodeConfigData(block).DPILEDs)[0].Value, "#ff0000");

    driver::ConfigData c = dm::decodeConfigData(block);
    (*c.DPILEDs)[2].Value = "#102030";
    // Changes the block read from flash in place and renews its check byte, so bytes the driver
    // does not own go back as they were.
    dm::encodeConfigData(block, c);
    // The order is fixed: erase, stage, commit. Without the erase the commit would be refused, as
    // the block already holds data.
    ASSERT_TRUE(run(dm::requestEraseFlash(16)));
    ASSERT_TRUE(stage(block));
    ASSERT_TRUE(run(dm::requestWriteFlash(0x1000, 256, driver::chunkChecksum(block))));
    EXPECT_NE(fw.state().ConfigInUse, block);  // not in use until the mouse is told

    // Compared as a difference, so the count at power-up does not matter.
    const auto before = fw.state().TakeIntoUseCount;
    // 0x80 tells the mouse to take what is in flash into use; the commit alone changed only the
    // flash.
    ASSERT_TRUE(run(dm::requestGetDeviceInfo(0x80, 0)));
    MouseState s = fw.state();
    EXPECT_EQ(s.TakeIntoUseCount, before + 1);
    EXPECT_EQ(s.ConfigInUse, block);
    EXPECT_TRUE(s.ConfigValid);
    EXPECT_TRUE(s.LayerValid[0] && s.LayerValid[3]);
}

TEST_F(EmulatedMouse, ResetAndBootDemandTheirPatterns) {
    ASSERT_TRUE(run(dm::requestSetDPILevels(std::vector<std::uint64_t>{4, 4, 4, 4})));
    ASSERT_TRUE(run(dm::requestEraseFlash(2)));

    auto wrong = dm::requestReset();
    wrong[2] ^= 0xFF;
    EXPECT_FALSE(send(wrong));
    // Silence is the same for a refused and an accepted reset, so the state has to tell them
    // apart: stage 4 is still there.
    EXPECT_EQ(fw.state().Modes[0].DPIStage, 4);

    EXPECT_FALSE(send(dm::requestReset()));  // no answer
    // After the right pattern the stage is back at 1 and the flash is back at the factory image.
    EXPECT_EQ(fw.state().Modes[0].DPIStage, 1);
    EXPECT_EQ(fw.state().ResetCount, 1u);
    EXPECT_EQ(fw.flash(), factoryFlash());

    auto badBoot = dm::requestBoot();
    badBoot.request[5] ^= 0xFF;
    EXPECT_FALSE(run(badBoot));
    EXPECT_FALSE(cable.detached);
    EXPECT_TRUE(run(dm::requestBoot()));
    // An accepted boot request is answered and also takes the mouse off the bus; the refused one
    // above did neither.
    EXPECT_TRUE(cable.detached);
    EXPECT_TRUE(fw.state().BootRequested);
}

TEST(WiredMouse, Interfaces) {
    WiredMouse m = makeWiredMouse("sim/m7");
    EXPECT_EQ(m.config.Path, "sim/m7/cfg");
    EXPECT_EQ(m.config.VendorID, 0x32C2);
    EXPECT_EQ(m.config.ProductID, 0x0024);
    EXPECT_EQ(m.config.UsagePage, 0xFF0F);
    EXPECT_EQ(m.config.Usage, 1);
    EXPECT_NE(m.pointer.Path, m.config.Path);
    EXPECT_EQ(m.pointer.ProductID, 0x0024);
    // Both interfaces share the vendor and product ID, so the usage page is what tells the
    // configuration interface from the pointer.
    EXPECT_NE(m.pointer.UsagePage, 0xFF0F);
    ASSERT_TRUE(m.firmware && m.pointerFirmware);

    EmulatorBackend backend;
    PluggedMouse plugged = plugWiredMouse(backend, "sim/m8");
    EXPECT_EQ(backend.Enumerate(0x32C2, 0x0024).size(), 2u);
    EXPECT_EQ(plugged.config->info().UsagePage, 0xFF0F);
    // Compares addresses: the plugged device must drive the same firmware object the test holds,
    // or state read through one would miss changes made through the other.
    EXPECT_EQ(&plugged.config->firmware(), plugged.firmware.get());
}

}  // namespace
}  // namespace telvik::sim::mouse
