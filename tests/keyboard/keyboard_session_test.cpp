// The keyboard session against the emulated keyboard: what each operation leaves in the
// keyboard, what it costs in reports, and its reader.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include "driver/keyboard/keyboard_device.hpp"
#include "driver/family/family_driver.hpp"
#include "driver/keyboard/keyboard_family.hpp"
#include "driver/keyboard/keyboard_image.hpp"
#include "sim/emulator.hpp"
#include "sim/keyboard/keyboard_firmware.hpp"
#include "tests/keyboard/bytes.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/recording_notifier.hpp"

namespace telvik::driver::keyboard {
namespace {

using telvik::testing::eventually;
using telvik::testing::RecordingNotifier;
using telvik::testing_kb::Bytes;

// The emulator's handle, counting what the session does with it.
class CountingHandle final : public hid::HidDevice {
public:
    // Takes ownership of the real handle and forwards each call to it. The counters go up before
    // the call, so a read that times out or a write that fails is counted too.
    explicit CountingHandle(std::unique_ptr<hid::HidDevice> inner) : inner_(std::move(inner)) {}
    hid::IoResult Write(std::span<const std::uint8_t> report) override {
        ++writes;
        return inner_->Write(report);
    }
    hid::IoResult Read(std::span<std::uint8_t> buffer, int timeoutMs) override {
        ++reads;
        return inner_->Read(buffer, timeoutMs);
    }
    void Close() override { inner_->Close(); }

    // Atomic, because the test thread loads the counters while the session's reader may be inside
    // Read.
    std::atomic<int> writes{0};
    std::atomic<int> reads{0};

private:
    std::unique_ptr<hid::HidDevice> inner_;
};

KeyDefine key(std::uint64_t index, std::string value) {
    KeyDefine k;
    k.Index = index;
    k.Value = std::move(value);
    return k;
}

// Four layers of plain keys and macros with every kind of step.
Profile fourLayerProfile() {
    const std::vector<MacroContent> steps = {{"KeyDown", "", "ControlLeft", ""}, {"KeyDown", "", "KeyC", ""},
                                             {"Delay", "", "1000", ""},         {"KeyUp", "", "KeyC", ""},
                                             {"KeyUp", "", "ControlLeft", ""},  {"MouseDown", "", "0", ""},
                                             {"Delay", "", "40", ""},           {"MouseUp", "", "0", ""}};
    Profile p;
    p.KeySet.emplace();
    // Even layers get 0x4181 and odd ones 0x2004, so two neighbouring layers swapped in the flash
    // would show up in the comparison.
    for (int L = 0; L < 4; ++L) {
        std::vector<KeyDefine> keys;
        for (std::uint64_t k = 0; k < 120; k += 7) keys.push_back(key(k, L % 2 ? "0x2004" : "0x4181"));
        // The macro sits at index 5, 6, 7 or 8 depending on the layer. In layer 2 index 7 already
        // has a plain key from the loop above, so that list holds two entries for one index, with
        // the macro last.
        KeyDefine m = key(5 + L, "0x8000");
        m.Macro = std::make_shared<MacroDefine>();
        // The layers get types 0, 1, 2 and 0 again, which puts three macro types into one image.
        // Each layer has its own macro object, unlike a profile that shares one.
        m.Macro->Type = std::to_string(L % 3);
        m.Macro->Cycles = "3";
        m.Macro->Content = steps;
        keys.push_back(m);
        p.KeySet->push_back(keys);
    }
    return p;
}

// Gives each of the 120 LEDs a colour that survives the flash unchanged. The mask 0xF8 clears the
// three bits the block does not keep, so a test can compare the text directly. LED 100 gives 200,
// 155 and 700, which become c8, 98 and b8.
std::vector<LEDDefine> rainbow() {
    std::vector<LEDDefine> leds;
    for (std::uint64_t i = 0; i < 120; ++i) {
        // Room for the hash sign, six digits and the terminating zero. The mask also keeps i * 7,
        // which reaches 833, within two hex digits.
        char colour[8];
        std::snprintf(colour, sizeof colour, "#%02x%02x%02x", static_cast<unsigned>((i * 2) & 0xF8),
                      static_cast<unsigned>((255 - i) & 0xF8), static_cast<unsigned>((i * 7) & 0xF8));
        leds.push_back(LEDDefine{i, colour});
    }
    return leds;
}

// Puts the counting handle between the session and the emulator. Tests can then check three
// things: what the flash holds, which reports were written and how often the session read.
class KeyboardSession : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = backend.Open(kb.config->info().Path);
        ASSERT_TRUE(opened.device) << opened.error;
        auto counting = std::make_unique<CountingHandle>(std::move(opened.device));
        // The raw pointer has to be taken before the unique_ptr is moved into the session. It
        // stays usable only as long as the session keeps the handle.
        handle = counting.get();
        keyboard = std::make_shared<KBDevice>(kb.config->info(), std::move(counting));
        // Drops anything written so far, so the counts in a test start at zero.
        kb.config->clearWrites();
    }
    void TearDown() override {
        // The notifier is declared after the keyboard and so is destroyed before it. A reader
        // still running at that point could call a notifier that is gone, so it is stopped here.
        if (keyboard && keyboard->IsRun()) keyboard->Stop();
    }
    std::vector<Bytes> writes() const { return kb.config->writes(); }
    Bytes flash(std::size_t at, std::size_t n) const {
        // Works on one copy of the flash, so both iterators belong to the same vector.
        Bytes f = kb.firmware->flash();
        return Bytes(f.begin() + static_cast<std::ptrdiff_t>(at), f.begin() + static_cast<std::ptrdiff_t>(at + n));
    }

    sim::EmulatorBackend backend;
    sim::PluggedKeyboard kb = sim::plugWiredKeyboard(backend, "sim/kb0");
    CountingHandle* handle = nullptr;
    std::shared_ptr<KBDevice> keyboard;
    RecordingNotifier notifier;
};

TEST_F(KeyboardSession, DriverClaimsOnlyTheConfigurationInterfaceAndOpensAKBDevice) {
    auto driver = NewFamilyDriver(backend, keyboardFamily());
    DriverInfo info = driver->Info();
    EXPECT_EQ(info.Name, "KB");
    ASSERT_EQ(info.IDTtable->size(), 1u);
    EXPECT_EQ(info.IDTtable->front().UsagePage, kb.config->info().UsagePage);
    EXPECT_NE(info.IDTtable->front().UsagePage, kb.typing->info().UsagePage);

    auto opened = driver->Open(kb.config->info());
    ASSERT_TRUE(opened.device) << opened.error;
    EXPECT_TRUE(std::dynamic_pointer_cast<KBDevice>(opened.device));
    EXPECT_FALSE(opened.device->IsRun());

    HidDeviceInfo missing = kb.config->info();
    missing.Path = "sim/nothing";
    auto none = driver->Open(missing);
    EXPECT_FALSE(none.device);
    EXPECT_EQ(none.error, "hidapi: failed to open device");
}

TEST_F(KeyboardSession, GetDeviceInfoIsIdentityVersionAndEffect) {
    auto info = keyboard->GetDeviceInfo();
    ASSERT_TRUE(info);
    const sim::keyboard::KeyboardFactory& f = kb.firmware->factory();
    EXPECT_EQ(info->FWID, f.FWID);
    EXPECT_EQ(info->FWVersion, f.FWVersion);
    EXPECT_EQ(info->LEDEffect.BLMode, f.LED.Mode);
    EXPECT_EQ(info->LEDEffect.Brightness, f.LED.Brightness);
    EXPECT_EQ(info->LEDEffect.Speed, f.LED.Speed);
    EXPECT_FALSE(info->DPILevels);
    // Identity, version and lighting effect come from a single request.
    EXPECT_EQ(writes().size(), 1u);
}

TEST_F(KeyboardSession, SetKeyDefineWritesExactlyTheImageIn32Chunks) {
    const Profile p = fourLayerProfile();
    const Bytes image = encodeFlashData(p);
    // The custom lighting block begins at 0x1000, right where the 4096-byte key map ends. A write
    // that ran one chunk too far would change it.
    const Bytes customBefore = flash(0x1000, 256);

    ASSERT_TRUE(keyboard->SetKeyDefine(p));
    EXPECT_EQ(flash(0, 4096), image);
    EXPECT_EQ(flash(0x1000, 256), customBefore);
    for (std::size_t l = 0; l < 4; ++l) EXPECT_TRUE(kb.firmware->layerValid(l)) << l;

    // 32 chunks of five FIFO pieces (28, 28, 28, 28, 16 bytes) and a commit; nothing after.
    const auto w = writes();
    ASSERT_EQ(w.size(), 32u * 6);
    for (std::size_t c = 0; c < 32; ++c) {
        SCOPED_TRACE(c);
        const std::uint8_t sizes[5] = {28, 28, 28, 28, 16};
        for (std::size_t i = 0; i < 5; ++i) {
            const Bytes& piece = w[c * 6 + i];
            EXPECT_EQ(piece[1], 0x11);
            // The offset within the FIFO starts again at 0 for each chunk and runs 0, 28, 56, 84,
            // 112. The last piece of 16 bytes ends at 128.
            EXPECT_EQ(piece[2], 28 * i);
            EXPECT_EQ(piece[3], sizes[i]);
        }
        const Bytes& commit = w[c * 6 + 5];
        EXPECT_EQ(commit[1], 0x10);
        // The flash address is stored low byte first. Chunk 5 starts at 640, or 0x0280, so its
        // commit carries 0x80 and then 0x02.
        EXPECT_EQ(commit[2] | commit[3] << 8, static_cast<int>(c * 128));
        EXPECT_EQ(commit[4], 128);
    }
    EXPECT_EQ(kb.firmware->state().RefusedCommits, 0u);
    // One read for each of the 192 reports: each answer came at the first attempt, with no extra
    // polling.
    EXPECT_EQ(handle->reads.load(), 192);
}

TEST_F(KeyboardSession, CustomLightingRoundTripsThroughTheFlash) {
    // Never written: the block reads as absent, after ten reads of 27 bytes (the last 13).
    EXPECT_TRUE(keyboard->GetCustomLE().empty());
    auto w = writes();
    ASSERT_EQ(w.size(), 10u);
    EXPECT_EQ(w.back()[1], 0x12);
    // Nine reads of 27 bytes cover 243, or 0xF3, so the tenth starts at 0x10F3 and takes the
    // remaining 13.
    EXPECT_EQ(w.back()[2] | w.back()[3] << 8, 0x10F3);
    EXPECT_EQ(w.back()[4], 13);

    kb.config->clearWrites();
    const std::vector<LEDDefine> leds = rainbow();
    ASSERT_TRUE(keyboard->SetCustomLE(leds));
    EXPECT_EQ(writes().size(), 12u);  // two chunks
    EXPECT_EQ(flash(0x1000, 256), encodeCustomLE(leds));

    const std::vector<LEDDefine> back = keyboard->GetCustomLE();
    ASSERT_EQ(back.size(), 120u);
    for (std::size_t i = 0; i < 120; ++i) {
        EXPECT_EQ(back[i].Index, i);
        EXPECT_EQ(back[i].Value, leds[i].Value) << i;
    }

    // A block whose check byte is off reads as absent again.
    const Bytes bad = {static_cast<std::uint8_t>(flash(0x1000 + 254, 1)[0] ^ 1)};
    // Flipping one bit gives a byte that differs from the stored one whatever its value was. The
    // colours themselves stay intact, so the rejection comes from the check alone.
    kb.firmware->pokeFlash(0x1000 + 254, bad);
    EXPECT_TRUE(keyboard->GetCustomLE().empty());
}

TEST_F(KeyboardSession, UpdateLECostsEightWritesAndNoReads) {
    const std::vector<LEDDefine> leds = rainbow();
    ASSERT_TRUE(keyboard->UpdateLE(leds));
    const auto w = writes();
    ASSERT_EQ(w.size(), 8u);
    // The eight pieces are told apart by their command byte, 0x30 to 0x37, and have to leave in
    // that order.
    for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(w[k][1], 0x30 + k);
    // Nothing is read back, so a true result says that the reports were sent, not that the
    // keyboard showed them.
    EXPECT_EQ(handle->reads.load(), 0);
    const auto s = kb.firmware->state();
    EXPECT_EQ(s.Frames, 1u);
    EXPECT_EQ(s.LastFrame, encodeUpdateLE(leds));
}

TEST_F(KeyboardSession, SetLEDEffectIsTrueOnlyWhenTheAnswerCarriesAllSevenFields) {
    LEDEffect e;
    e.BLMode = 7;
    e.BLDirection = 1;
    e.Brightness = 3;
    e.Speed = 5;
    e.Color = 6;
    EXPECT_TRUE(keyboard->SetLEDEffect(e));
    EXPECT_EQ(kb.firmware->state().LED, (sim::keyboard::Lighting{7, 1, 3, 5, 6}));

    // The keyboard takes the effect but its answer has no Gain: the session cannot confirm it.
    e.BLMode = 9;
    e.Gain = 10;
    // False here does not mean that nothing changed: the next line shows the new mode already in
    // the keyboard. A caller must not take false as proof that the old effect is still active.
    EXPECT_FALSE(keyboard->SetLEDEffect(e));
    EXPECT_EQ(kb.firmware->state().LED.Mode, 9);
}

TEST_F(KeyboardSession, LightingKeyReachesTheNotifierAndUnpluggedReaderRunsUntilStop) {
    ASSERT_EQ(keyboard->Start(&notifier), "");
    // A second Start is refused with an error text and leaves the running reader alone, as the key
    // press below shows.
    EXPECT_EQ(keyboard->Start(&notifier), "device already started");
    kb.firmware->pressLightingKey(sim::keyboard::LightingKey::NextEffect, *kb.config);
    ASSERT_TRUE(notifier.waitReports(1));
    auto r = notifier.reports();
    EXPECT_EQ(r[0].first, "sim/kb0/cfg");
    EXPECT_EQ(r[0].second.LEDEffect.BLMode, kb.firmware->state().LED.Mode);
    EXPECT_EQ(r[0].second.FWID, kb.firmware->factory().FWID);

    // A report of another type or length is dropped: the next state report is the second.
    kb.config->inject(telvik::testing_kb::report("0F 21"));
    kb.config->inject(telvik::testing_kb::hex("0F 20", 31));
    kb.firmware->pressLightingKey(sim::keyboard::LightingKey::BrightnessUp, *kb.config);
    // Reports are handled in order. Had one of the two injected ones been passed on, it would take
    // the second place and the brightness check or the final count would fail.
    ASSERT_TRUE(notifier.waitReports(2));
    EXPECT_EQ(notifier.reports()[1].second.LEDEffect.Brightness, kb.firmware->state().LED.Brightness);

    // Unplugged: the handle says its device is gone, so the reader ends (the manager opens
    // the interface anew when it comes back) without a panic.
    kb.config->unplug();
    ASSERT_TRUE(eventually([&] { return !keyboard->IsRun(); }));
    // Stop also succeeds after the reader has ended by itself, so a caller need not find out first
    // which of the two happened.
    EXPECT_EQ(keyboard->Stop(), "");
    EXPECT_FALSE(keyboard->IsRun());
    EXPECT_EQ(notifier.reports().size(), 2u);
    EXPECT_EQ(notifier.panics(), 0);
}

TEST_F(KeyboardSession, ResetBootUnsupportedAndClosed) {
    EXPECT_TRUE(keyboard->Reset());
    EXPECT_EQ(kb.firmware->state().ResetCount, 1u);
    // Clears the reset command, so the empty list below speaks for the unsupported calls alone.
    kb.config->clearWrites();

    EXPECT_FALSE(keyboard->GetConfigData());
    EXPECT_TRUE(keyboard->GetDPI().empty());
    EXPECT_FALSE(keyboard->SetDPI({}, {1, 1, 1, 1}));
    EXPECT_FALSE(keyboard->SetMode(1));
    EXPECT_FALSE(keyboard->SetReportRate({1, 1, 1, 1}, {1, 1, 1, 1}));
    EXPECT_FALSE(keyboard->SetAdvanceSetting(AdvanceSetting{}));
    EXPECT_FALSE(keyboard->SetConfigData(ConfigData{}));
    EXPECT_TRUE(writes().empty());

    EXPECT_EQ(keyboard->Close(), "");
    // The text is compared exactly, so this spelling is part of what callers see.
    EXPECT_EQ(keyboard->Close(), "drvice already close");
    // After Close the operations fail before anything reaches the bus, which the empty write list
    // confirms.
    EXPECT_FALSE(keyboard->GetDeviceInfo());
    EXPECT_FALSE(keyboard->SetCustomLE(rainbow()));
    EXPECT_FALSE(keyboard->UpdateLE(rainbow()));
    EXPECT_TRUE(writes().empty());
}

TEST_F(KeyboardSession, UpgradeSwitchesToTheBootLoader) {
    EXPECT_TRUE(keyboard->UpgradeFireware("ignored.bin", nullptr));
    EXPECT_TRUE(kb.firmware->state().BootRequested);
    // The interface disappears some time after the call returns, so the test has to wait for it.
    EXPECT_TRUE(eventually([&] { return !kb.config->plugged(); }));
}

TEST_F(KeyboardSession, RefusedCommitEndsTheWriteAfterThreeAttempts) {
    kb.firmware->refuseCommits(3);
    EXPECT_FALSE(keyboard->SetCustomLE(rainbow()));
    // The staged pieces are not sent again between attempts; only the commit is repeated. The
    // second chunk is never started, otherwise there would be more than eight reports.
    EXPECT_EQ(writes().size(), 5u + 3u);  // the first chunk's pieces, its commit three times
}

}  // namespace
}  // namespace telvik::driver::keyboard
