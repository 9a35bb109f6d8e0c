// The emulated keyboard, driven with request bytes written out by hand: the device side must
// refuse what a real keyboard refuses, whatever the driver's encoders believe.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <vector>

#include "keyboard/bytes.hpp"
#include "sim/emulator.hpp"
#include "sim/keyboard/keyboard_firmware.hpp"

namespace telvik::sim::keyboard {
namespace {

using testing_kb::Bytes;
using testing_kb::counting;
using testing_kb::hex;
using testing_kb::report;

// The cable: what the keyboard sent, and whether it left the bus.
struct Cable : Bus {
    std::deque<Bytes> reports;
    bool detached = false;
    void sendInputReport(Bytes r) override { reports.push_back(std::move(r)); }
    void detach() override { detached = true; }
};

class EmulatedKeyboard : public ::testing::Test {
protected:
    KeyboardFirmware fw;
    Cable cable;

    // Sends a request; returns the answer, or nothing when the keyboard stays silent.
    std::optional<Bytes> send(const Bytes& request) {
        fw.onOutputReport(request, cable);
        if (cable.reports.empty()) return std::nullopt;
        Bytes a = cable.reports.front();
        cable.reports.pop_front();
        EXPECT_TRUE(cable.reports.empty());
        return a;
    }
    Bytes flashAt(std::size_t at, std::size_t n) const {
        const Bytes f = fw.flash();
        return Bytes(f.begin() + static_cast<std::ptrdiff_t>(at), f.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
};

TEST_F(EmulatedKeyboard, IdentityAndLightingEffect) {
    // Factory effect 2, brightness 4, speed 2; identity low byte first, version high first.
    EXPECT_EQ(send(report("0F 20")), report("0F 20 00 00 00 00 00 00 02 00 24 00 00 00 25 00 96 00 09 02"));

    // With the marker bits the request writes; the answer carries the new state.
    EXPECT_EQ(send(report("0F 20 00 00 00 00 00 00 E5 00 DB 0E")),
              report("0F 20 00 00 00 00 00 00 25 00 53 06 00 00 25 00 96 00 09 02"));
    EXPECT_EQ(fw.state().LED, (Lighting{5, 1, 3, 5, 6}));

    // Without them it only reads, whatever the value bits say.
    EXPECT_EQ(send(report("0F 20 00 00 00 00 00 00 1F 00 77 07")),
              report("0F 20 00 00 00 00 00 00 25 00 53 06 00 00 25 00 96 00 09 02"));

    // Each group has its own marker.
    send(report("0F 20 00 00 00 00 00 00 00 00 00 0B"));
    EXPECT_EQ(fw.state().LED, (Lighting{5, 1, 3, 5, 3}));
}

TEST(EmulatedKeyboardIdentity, IsConfigurable) {
    KeyboardFirmware fw(KeyboardFactory{0x12345678, 0xABCD});
    Cable cable;
    fw.onOutputReport(report("0F 20"), cable);
    ASSERT_EQ(cable.reports.size(), 1u);
    EXPECT_EQ(Bytes(cable.reports[0].begin() + 14, cable.reports[0].begin() + 20), hex("78 56 34 12 AB CD"));
}

TEST_F(EmulatedKeyboard, CommitWithTheHalfChunkChecksum) {
    EXPECT_EQ(send(report("0F 11 00 04 01 02 03 04")), report("0F 11 00 04 01 02 03 04"));
    // 0xFA21 + 0x0201 + 0x0302 = 0xFF24.
    EXPECT_EQ(send(report("0F 10 00 10 04 A7 24 FF")), report("0F 10 00 10 04 01"));
    EXPECT_EQ(flashAt(0x1000, 6), hex("01 02 03 04 FF FF"));
    EXPECT_EQ(send(report("0F 12 00 10 06")), report("0F 12 00 10 06 01 02 03 04 FF FF"));

    // No erase: a commit overwrites what is there.
    send(report("0F 11 00 02 F0 0F"));
    EXPECT_EQ(send(report("0F 10 01 10 02 A7 11 0A")), report("0F 10 01 10 02 01"));  // 0xFA21 + 0x0FF0
    EXPECT_EQ(flashAt(0x1000, 4), hex("01 F0 0F 04"));
    EXPECT_EQ(fw.state().Commits, 2u);
}

TEST_F(EmulatedKeyboard, RefusedCommitsLeaveTheFlash) {
    send(report("0F 11 00 04 01 02 03 04"));
    const Bytes before = fw.flash();
    const std::vector<Bytes> refused = {
        report("0F 10 00 10 04 A7 25 00"),  // the mouse's sum over even offsets: 0x0025
        report("0F 10 00 10 04 A6 24 FF"),  // wrong write-enable byte
        report("0F 10 FE 10 04 A7 24 FF"),  // runs past the end of the flash
        report("0F 10 00 10 00 A7 21 FA"),  // nothing to commit
        report("0F 10 00 10 81 A7 21 FA"),  // more than the FIFO holds
    };
    for (const Bytes& r : refused) {
        auto a = send(r);
        ASSERT_TRUE(a);
        EXPECT_EQ(Bytes(a->begin(), a->begin() + 6), Bytes({r[0], r[1], r[2], r[3], r[4], 0x00}));
    }
    EXPECT_EQ(fw.flash(), before);
    EXPECT_EQ(fw.state().RefusedCommits, refused.size());

    // An injected flash fault refuses a good commit once.
    fw.refuseCommits(1);
    EXPECT_EQ(send(report("0F 10 00 10 04 A7 24 FF")), report("0F 10 00 10 04 00"));
    EXPECT_EQ(send(report("0F 10 00 10 04 A7 24 FF")), report("0F 10 00 10 04 01"));
}

TEST_F(EmulatedKeyboard, OversizedRequestsGoUnanswered) {
    const Bytes ok28 = report("0F 11 64 1C 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C");
    EXPECT_EQ(send(ok28), ok28);  // 100 + 28 = 128: the last FIFO byte
    EXPECT_FALSE(send(report("0F 11 00 1D 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C")));
    EXPECT_FALSE(send(report("0F 11 65 1C")));       // past the FIFO's end
    EXPECT_FALSE(send(report("0F 12 00 10 1C")));    // 28 bytes
    EXPECT_FALSE(send(report("0F 12 FF 10 02")));    // past the flash's end
    EXPECT_FALSE(send(report("0E 20")));             // another report ID
    EXPECT_FALSE(send(report("0F 13 00 FF 5C A3"))); // the keyboard has no erase command
    EXPECT_FALSE(send(hex("0F")));                   // a stump
}

TEST_F(EmulatedKeyboard, FactoryKeyMapIsValid) {
    for (std::size_t L = 0; L < 4; ++L) EXPECT_TRUE(fw.layerValid(L)) << L;
    EXPECT_EQ(fw.keySlot(0, 0), 0x0004);
    EXPECT_EQ(fw.keySlot(3, 119), 0x007B);
    // The colour block was never written.
    EXPECT_EQ(flashAt(0x1000, 256), Bytes(256, 0xFF));
    // A commit into a row without its check byte breaks the layer.
    send(report("0F 11 00 02 00 81"));
    send(report("0F 10 0A 00 02 A7 21 7B"));  // 0xFA21 + 0x8100
    EXPECT_EQ(fw.keySlot(0, 5), 0x8100);
    EXPECT_FALSE(fw.layerValid(0));
}

// Piece `code` (0x30 to 0x37) of an LED frame, every data byte `fill`.
Bytes piece(std::uint8_t code, std::uint8_t fill) {
    Bytes p(32, fill);
    p[0] = 0x0F;
    p[1] = code;
    return p;
}

TEST_F(EmulatedKeyboard, LEDFramesOfEightPiecesInOrder) {
    for (std::uint8_t k = 0; k < 8; ++k) {
        Bytes p = report("0F 30");
        p[1] = static_cast<std::uint8_t>(0x30 + k);
        for (std::size_t i = 0; i < 30; ++i) p[2 + i] = static_cast<std::uint8_t>(30 * k + i);
        EXPECT_FALSE(send(p)) << "pieces are not answered";
        if (k < 7) {
            EXPECT_EQ(fw.state().Frames, 0u);
        }
    }
    EXPECT_EQ(fw.state().Frames, 1u);
    EXPECT_EQ(fw.state().LastFrame, counting(240, 0));

    // A frame with a piece missing, or out of order, is not shown; the last complete one stays.
    for (std::uint8_t code : {0x30, 0x31, 0x32, 0x34, 0x35, 0x36, 0x37}) send(piece(code, 0xEE));
    for (std::uint8_t code : {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37}) send(piece(code, 0xEE));
    for (std::uint8_t code : {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x37, 0x36}) send(piece(code, 0xEE));
    EXPECT_EQ(fw.state().Frames, 1u);
    EXPECT_EQ(fw.state().LastFrame, counting(240, 0));

    // Piece 0 starts over: a broken frame followed by a whole one shows the whole one.
    send(piece(0x30, 0x11));
    send(piece(0x31, 0x11));
    for (std::uint8_t code = 0x30; code <= 0x37; ++code) send(piece(code, 0x22));
    EXPECT_EQ(fw.state().Frames, 2u);
    EXPECT_EQ(fw.state().LastFrame, Bytes(240, 0x22));
    // Frames never touch the flash.
    EXPECT_EQ(flashAt(0x1000, 256), Bytes(256, 0xFF));
}

TEST_F(EmulatedKeyboard, LightingKeysSendStateReports) {
    struct Case {
        LightingKey key;
        Bytes bytes8to11;  // bytes 8 to 11 of the report sent afterwards
    };
    // From the factory effect 2, brightness 4, speed 2, colour 0.
    const std::vector<Case> cases = {
        {LightingKey::NextEffect, hex("03 00 24 00")},   {LightingKey::BrightnessUp, hex("03 00 25 00")},
        {LightingKey::SpeedDown, hex("03 00 15 00")},    {LightingKey::NextColor, hex("03 00 15 01")},
        {LightingKey::Direction, hex("23 00 15 01")},    {LightingKey::BrightnessDown, hex("23 00 14 01")},
        {LightingKey::SpeedUp, hex("23 00 24 01")},
    };
    for (const Case& c : cases) {
        fw.pressLightingKey(c.key, cable);
        ASSERT_EQ(cable.reports.size(), 1u);
        const Bytes r = cable.reports.front();
        cable.reports.pop_front();
        ASSERT_EQ(r.size(), 32u);
        EXPECT_EQ(Bytes(r.begin(), r.begin() + 2), hex("0F 20"));
        EXPECT_EQ(Bytes(r.begin() + 8, r.begin() + 12), c.bytes8to11);
        EXPECT_EQ(Bytes(r.begin() + 14, r.begin() + 20), hex("25 00 96 00 09 02"));
    }
    // The effect key wraps after the last built-in effect; brightness stops at 7.
    for (int i = 0; i < 40; ++i) {
        fw.pressLightingKey(LightingKey::NextEffect, cable);
        fw.pressLightingKey(LightingKey::BrightnessUp, cable);
    }
    EXPECT_EQ(fw.state().LED.Mode, (3 + 40) % 18);
    EXPECT_EQ(fw.state().LED.Brightness, 7);
}

TEST_F(EmulatedKeyboard, ResetRestoresTheFactoryState) {
    send(report("0F 20 00 00 00 00 00 00 C7 00 88 08"));
    send(report("0F 11 00 02 F0 0F"));
    send(report("0F 10 00 10 02 A7 11 0A"));
    ASSERT_EQ(flashAt(0x1000, 2), hex("F0 0F"));

    EXPECT_FALSE(send(report("0F 1F 5C 00")));  // wrong unlock pattern: ignored
    EXPECT_EQ(fw.state().LED.Mode, 7);
    EXPECT_EQ(fw.state().ResetCount, 0u);

    EXPECT_FALSE(send(report("0F 1F 5C A3")));  // no answer
    EXPECT_EQ(fw.state().LED, fw.factory().LED);
    EXPECT_EQ(fw.flash(), factoryFlash());
    EXPECT_EQ(fw.state().ResetCount, 1u);
}

TEST_F(EmulatedKeyboard, BootDemandsItsPattern) {
    EXPECT_EQ(send(report("0F 1E 5C A3 42 00")), report("0F 1E 00"));
    EXPECT_FALSE(cable.detached);
    EXPECT_FALSE(fw.state().BootRequested);
    EXPECT_EQ(send(report("0F 1E 5C A3 42 4C")), report("0F 1E 01"));
    EXPECT_TRUE(cable.detached);
    EXPECT_TRUE(fw.state().BootRequested);
}

TEST(EmulatedKeyboardOnTheBus, InterfacesAndLeavingForTheBootLoader) {
    EmulatorBackend backend;
    KeyboardFactory factory;
    factory.RebootDelay = std::chrono::milliseconds(0);
    PluggedKeyboard kb = plugWiredKeyboard(backend, "sim/kb0", factory);
    const auto listed = backend.Enumerate(0x32C2, 0x0015);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(kb.config->info().UsagePage, 0xFF0F);
    EXPECT_EQ(kb.config->info().Usage, 0x0001);
    EXPECT_EQ(kb.typing->info().UsagePage, 0x0001);

    auto opened = backend.Open("sim/kb0/cfg");
    ASSERT_TRUE(opened.device) << opened.error;
    ASSERT_TRUE(opened.device->Write(report("0F 1E 5C A3 42 4C")).ok());
    EXPECT_FALSE(kb.config->plugged());
    EXPECT_TRUE(kb.typing->plugged());  // only the configuration interface is the firmware's

    // State reports of a lighting key reach every handle open on the interface.
    kb.config->replug();
    auto again = backend.Open("sim/kb0/cfg");
    ASSERT_TRUE(again.device) << again.error;
    kb.firmware->pressLightingKey(LightingKey::NextColor, *kb.config);
    Bytes buffer(32, 0);
    const auto read = again.device->Read(buffer, 1000);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.bytes, 32);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 2), hex("0F 20"));
    EXPECT_EQ(buffer[11], 0x01);
}

}  // namespace
}  // namespace telvik::sim::keyboard
