// The driver's pure rooms against the emulated keyboard over the emulated HID backend: an
// encoded image staged and committed report by report by the flash writer with the
// keyboard's layout, then read back.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "driver/keyboard/keyboard_commands.hpp"
#include "driver/keyboard/keyboard_image.hpp"
#include "driver/keyboard/keyboard_protocol.hpp"
#include "driver/session/exchange.hpp"
#include "sim/emulator.hpp"
#include "sim/keyboard/keyboard_firmware.hpp"
#include "tests/keyboard/bytes.hpp"

namespace telvik::driver::keyboard {
namespace {

using Bytes = std::vector<std::uint8_t>;

class KeyboardOverTheBus : public ::testing::Test {
protected:
    void SetUp() override {
        kb = sim::plugWiredKeyboard(backend, "sim/kb0");
        auto opened = backend.Open("sim/kb0/cfg");
        ASSERT_TRUE(opened.device) << opened.error;
        device = std::move(opened.device);
    }

    std::optional<Bytes> run(const Command& c) {
        return session::exchange(*device, kFraming, c.request, c.K, c.waitMs, statusCheck(c));
    }

    // The product's flash writer with the keyboard's layout, on the open interface.
    session::FlashWriter flash() { return session::FlashWriter(flashLayout(), session::exchangeOn(*device, kFraming)); }
    bool write(std::uint16_t address, const Bytes& data) { return flash().write(address, data); }
    std::optional<Bytes> read(std::uint16_t address, std::size_t length) { return flash().read(address, length); }

    sim::EmulatorBackend backend;
    sim::PluggedKeyboard kb;
    std::unique_ptr<hid::HidDevice> device;
};

// Covers the cases the encoder has to tell apart: a layer with keys, a layer without a list, and
// one macro object shared by keys on two layers.
Profile sampleProfile() {
    auto macro = std::make_shared<MacroDefine>();
    macro->Type = "0";
    macro->Cycles = "2";
    macro->Content = std::vector<MacroContent>{
        {"KeyDown", "", "ShiftLeft", ""}, {"Delay", "", "1000", ""}, {"KeyUp", "", "ShiftLeft", ""}};
    std::vector<KeyDefine> layer0, layer2;
    // Indexes 0, 7, 14 up to 119 give 18 plain keys. The macro key at 9 falls between them, so no
    // index repeats in this layer.
    for (std::uint64_t k = 0; k < 120; k += 7) layer0.push_back(KeyDefine{k, "", "0x2004", "", "", "", nullptr});
    layer0.push_back(KeyDefine{9, "", "0x8000", "", "", "", macro});
    layer2.push_back(KeyDefine{119, "", "0x0029", "", "", "", nullptr});
    layer2.push_back(KeyDefine{0, "", "0x8000", "", "", "", macro});
    Profile p;
    p.KeySet = std::vector<List<KeyDefine>>{layer0, std::nullopt, layer2};
    return p;
}

TEST_F(KeyboardOverTheBus, KeyMapImageWrittenAndReadBackEqual) {
    const Bytes image = encodeFlashData(sampleProfile());
    kb.config->clearWrites();
    ASSERT_TRUE(write(kKeyMapAddress, image));
    // 32 chunks of five FIFO pieces and a commit each, every one answered at the first try.
    EXPECT_EQ(kb.config->writes().size(), 32u * 6u);
    EXPECT_EQ(kb.firmware->state().RefusedCommits, 0u);

    const Bytes flash = kb.firmware->flash();
    // Vector equality compares sizes too, so this also proves that the image is exactly 4096 bytes
    // long.
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + 4096), image);
    EXPECT_EQ(read(kKeyMapAddress, image.size()), image);
    EXPECT_TRUE(kb.firmware->layerValid(0));
    EXPECT_TRUE(kb.firmware->layerValid(2));
    EXPECT_FALSE(kb.firmware->layerValid(1));  // no list: written blank
    // Both keys were given 0x8000 and the same macro, yet their slots differ. The stored value is
    // therefore not just the key's text turned into a number.
    EXPECT_EQ(kb.firmware->keySlot(0, 9), 0x8100);
    EXPECT_EQ(kb.firmware->keySlot(2, 0), 0x8900);
}

TEST_F(KeyboardOverTheBus, ChunksGoOutInPiecesAndComeBackInReadsOf27) {
    // A 128-byte chunk goes into the FIFO in five writes, then its commit.
    const Bytes chunk = testing_kb::counting(128, 0);
    kb.config->clearWrites();
    ASSERT_TRUE(write(kCustomLEAddress, chunk));
    auto sent = kb.config->writes();
    ASSERT_EQ(sent.size(), 6u);
    const std::size_t offsets[] = {0, 28, 56, 84, 112}, lengths[] = {28, 28, 28, 28, 16};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(sent[i][1], kCmdWriteFIFO);
        EXPECT_EQ(sent[i][2], offsets[i]);
        EXPECT_EQ(sent[i][3], lengths[i]);
        EXPECT_EQ(sent[i][4], offsets[i]);  // the piece's first byte
    }
    EXPECT_EQ(sent[5][1], kCmdWriteFlash);
    // More than the FIFO holds is refused before anything is sent.
    kb.config->clearWrites();
    EXPECT_FALSE(flash().stage(Bytes(129, 0)));
    EXPECT_TRUE(kb.config->writes().empty());

    // The custom lighting block comes back in nine reads of 27 bytes and one of 13.
    kb.config->clearWrites();
    ASSERT_TRUE(read(0x1000, 256));
    sent = kb.config->writes();
    ASSERT_EQ(sent.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        const std::size_t address = 0x1000 + 27 * i;
        EXPECT_EQ(sent[i][2], address & 0xFF);
        EXPECT_EQ(sent[i][3], address >> 8);
        EXPECT_EQ(sent[i][4], i < 9 ? 27 : 13);
    }
    EXPECT_EQ(sent[9], testing_kb::report("0F 12 F3 10 0D"));
    // A read past what 16-bit addresses reach sends nothing.
    kb.config->clearWrites();
    EXPECT_FALSE(read(0xFFF0, 32));
    EXPECT_TRUE(kb.config->writes().empty());
}

TEST_F(KeyboardOverTheBus, CustomLightingBlockRoundTrip) {
    // Never written: the block reads back as nothing.
    auto blank = read(kCustomLEAddress, kCustomLESize);
    // The read has to succeed before the decoder may report nothing, which keeps a failed exchange
    // apart from a blank block.
    ASSERT_TRUE(blank);
    EXPECT_FALSE(decodeCustomLE(*blank));

    const std::vector<LEDDefine> leds = {{0, "#ffffff"}, {64, "#FF0000"}, {119, "#0000ff"}};
    kb.config->clearWrites();
    ASSERT_TRUE(write(kCustomLEAddress, encodeCustomLE(leds)));
    EXPECT_EQ(kb.config->writes().size(), 2u * 6u);
    kb.config->clearWrites();
    auto back = read(kCustomLEAddress, kCustomLESize);
    // 256 bytes at 27 per read take nine full reads and one of 13.
    EXPECT_EQ(kb.config->writes().size(), 10u);
    ASSERT_TRUE(back);
    auto colours = decodeCustomLE(*back);
    ASSERT_TRUE(colours);
    // The low three bits of each colour channel are lost in the block: 0xff comes back as 0xf8.
    // LED 1 was not in the list and reads back black.
    EXPECT_EQ((*colours)[0].Value, "#f8f8f8");
    EXPECT_EQ((*colours)[64].Value, "#f80000");
    EXPECT_EQ((*colours)[119].Value, "#0000f8");
    EXPECT_EQ((*colours)[1].Value, "#000000");
}

TEST_F(KeyboardOverTheBus, IdentityEffectAndFrames) {
    auto answer = run(requestGetDeviceInfo());
    ASSERT_TRUE(answer);
    auto info = parseDeviceInfo(*answer);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->FWID, 0x00960025u);
    EXPECT_EQ(info->FWVersion, 0x0902);

    const LEDEffect music{31, 0, 4, 0, 0, 0, 0};
    answer = run(requestSetLEDEffect(music));
    ASSERT_TRUE(answer);
    EXPECT_EQ(parseDeviceInfo(*answer)->LEDEffect, music);

    kb.config->clearWrites();
    const Bytes frame = encodeUpdateLE(std::vector<LEDDefine>{{0, "#FF0000"}, {119, "#00ff00"}});
    for (const auto& piece : requestsUpdateLE(frame)) {
        ASSERT_TRUE(piece);
        // Frame pieces are sent without waiting for an answer, so the proof that they arrived is
        // the firmware's own copy of the frame, compared below.
        ASSERT_TRUE(session::sendWithoutAnswer(*device, piece->request));
    }
    EXPECT_EQ(kb.config->writes().size(), 8u);
    EXPECT_EQ(kb.firmware->state().LastFrame, frame);
}

}  // namespace
}  // namespace telvik::driver::keyboard
