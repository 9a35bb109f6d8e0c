// The emulated boot loaders driven with requests written out by hand, so that what they
// accept and refuse does not depend on the driver's encoders.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/bootloader/boot_fixture.hpp"

namespace telvik::sim::bootloader {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 33 bytes: 00 0E, then `from2` from byte 2 on.
Bytes request(Bytes from2) {
    Bytes r(33, 0);
    r[1] = 0x0E;
    std::copy(from2.begin(), from2.end(), r.begin() + 2);
    return r;
}

class EmulatedBootLoader : public testing::BootLoaderFixture {
protected:
    // Writes one request and returns the answer (empty when none came). The emulated boot
    // loader answers within the write, so nothing is waited for.
    Bytes ask(const Bytes& raw) {
        EXPECT_TRUE(handle->Write(raw).ok());
        Bytes answer(32, 0);
        auto got = handle->Read(answer, 0);
        if (!got.ok() || got.bytes == 0) return {};
        answer.resize(static_cast<std::size_t>(got.bytes));
        return answer;
    }
    std::uint8_t statusOf(const Bytes& raw, std::size_t index) {
        Bytes a = ask(raw);
        return a.size() > index ? a[index] : 0xEE;
    }
    // Stages 01 02 and commits it at `address` with this checksum and write-enable byte.
    std::uint8_t commitTwoBytes(std::uint16_t address, std::uint16_t checksum, std::uint8_t enable = 0xA7) {
        EXPECT_EQ(ask(request({0x11, 0x00, 0x02, 0x01, 0x02})).size(), 32u);
        return statusOf(request({0x10, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8), 0x02,
                                 enable, static_cast<std::uint8_t>(checksum), static_cast<std::uint8_t>(checksum >> 8)}),
                        5);
    }
};

TEST_F(EmulatedBootLoader, NamesItselfPerFamily) {
    plug(mouseBootLoader());
    EXPECT_EQ(ask(request({0x20})), (Bytes{0x0E, 0x20, 0x01, 0xFF, 0x71, 0x00, 0x01, 0x03, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(device->info().ProductID, 0x001B);
    EXPECT_EQ(device->info().UsagePage, 0xFF0E);

    struct Case {
        BootLoaderModel model;
        Bytes identity;
    } cases[] = {{dongleBootLoader(), {0x02, 0xFF, 0x66, 0x01}}, {keyboardBootLoader(), {0x01, 0x00, 0x96, 0x00}}};
    for (const auto& c : cases) {
        BootLoaderFirmware fw(c.model, {});
        struct Collect final : Bus {
            Bytes last;
            void sendInputReport(std::vector<std::uint8_t> r) override { last = std::move(r); }
            void detach() override {}
        } bus;
        fw.onOutputReport(request({0x20}), bus);
        ASSERT_EQ(bus.last.size(), 32u);
        EXPECT_EQ(Bytes(bus.last.begin() + 2, bus.last.begin() + 6), c.identity);
    }
}

TEST_F(EmulatedBootLoader, UnlockRefusedWithAWrongPattern) {
    plug(mouseBootLoader(), Bytes(0xC800, 0x11));
    EXPECT_EQ(statusOf(request({0x13, 0x6B, 0x95}), 5), 0);
    EXPECT_EQ(statusOf(request({0x13, 0x94, 0x6B}), 5), 0);
    // Not begun: commits are refused and the flash is untouched.
    EXPECT_EQ(commitTwoBytes(0x0000, 0xFC22), 0);
    EXPECT_EQ(firmware->flash()[0], 0x11);
    EXPECT_EQ(firmware->state().RefusedUnlocks, 2u);

    EXPECT_EQ(statusOf(request({0x13, 0x6B, 0x94}), 5), 1);
    EXPECT_EQ(firmware->flash()[0], 0xFF);  // begin erases the whole flash
    EXPECT_EQ(firmware->flash()[0xC7FF], 0xFF);
    EXPECT_EQ(commitTwoBytes(0x0000, 0xFC22), 1);
    EXPECT_EQ(firmware->flash()[0], 0x01);
    EXPECT_EQ(firmware->flash()[1], 0x02);

    // CMD_App demands the same pattern.
    EXPECT_EQ(statusOf(request({0x1E, 0x6B, 0x00}), 2), 0);
    EXPECT_FALSE(firmware->state().AppStarted);
}

TEST_F(EmulatedBootLoader, EveryChunkChecksumAndTheWriteEnableByteAreChecked) {
    plug(keyboardBootLoader());  // keyboards write without a begin
    EXPECT_EQ(commitTwoBytes(0x0100, 0xFC23), 0);
    EXPECT_EQ(commitTwoBytes(0x0100, 0xFC22, 0xA6), 0);
    EXPECT_EQ(firmware->flash()[0x100], 0xFF);
    EXPECT_EQ(commitTwoBytes(0x0100, 0xFC22), 1);
    EXPECT_EQ(firmware->flash()[0x100], 0x01);
    EXPECT_EQ(firmware->state().RefusedCommits, 2u);
    // Beyond the flash, and a staging write past the keyboard's 128-byte buffer.
    EXPECT_EQ(commitTwoBytes(0x7FFF, 0xFC22), 0);
    EXPECT_TRUE(ask(request({0x11, 0x70, 0x1C})).empty());
}

TEST_F(EmulatedBootLoader, ReadsFlashAndCorruptsOnRequest) {
    Bytes flash(0xC800, 0xFF);
    for (std::size_t i = 0; i < 40; ++i) flash[0x10 + i] = static_cast<std::uint8_t>(i);
    plug(mouseBootLoader(), flash);
    Bytes a = ask(request({0x12, 0x10, 0x00, 0x06}));
    ASSERT_EQ(a.size(), 32u);
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 10), (Bytes{0x0E, 0x12, 0x10, 0x00, 0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(ask(request({0x12, 0x10, 0x00, 29})).empty());   // more than 28
    EXPECT_TRUE(ask(request({0x12, 0xFF, 0xC7, 0x02})).empty()); // past the end

    firmware->corruptReadBack(0x12);
    a = ask(request({0x12, 0x10, 0x00, 0x04}));
    EXPECT_EQ(Bytes(a.begin() + 4, a.begin() + 8), (Bytes{0, 1, 0xFD, 3}));
    EXPECT_EQ(firmware->flash()[0x12], 2);  // the flash itself is right
}

TEST_F(EmulatedBootLoader, EndChecksumsAreVerifiedBeforeTheApplicationStarts) {
    plug(mouseBootLoader());
    ASSERT_EQ(statusOf(request({0x13, 0x6B, 0x94}), 5), 1);
    ASSERT_EQ(commitTwoBytes(0x0000, 0xFC22), 1);
    // Erased flash with 01 02 in its first word.
    const std::uint16_t app = static_cast<std::uint16_t>(0xFA21 + 0x57FF * 0xFFFF + 0x0201);
    const std::uint16_t all = static_cast<std::uint16_t>(0xFA21 + 0x63FF * 0xFFFF + 0x0201);
    auto end = [&](std::uint16_t a, std::uint16_t f) {
        return request({0x14, 0x00, 0xB0, 0x00, 0xC8, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a >> 8),
                        static_cast<std::uint8_t>(f), static_cast<std::uint8_t>(f >> 8)});
    };
    Bytes wrong = ask(end(app, static_cast<std::uint16_t>(all + 1)));
    ASSERT_EQ(wrong.size(), 32u);
    EXPECT_EQ(wrong[8], static_cast<std::uint8_t>(all));  // it answers with what it computed
    EXPECT_EQ(statusOf(request({0x1E, 0x6B, 0x94}), 2), 0);  // half an upgrade never starts

    const Bytes raw = end(app, all);
    EXPECT_EQ(ask(raw), (Bytes(raw.begin() + 1, raw.end())));
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(statusOf(request({0x1E, 0x6B, 0x94}), 2), 1);
    EXPECT_TRUE(firmware->state().AppStarted);
    EXPECT_FALSE(device->plugged());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0][0], 0x01);
}

TEST_F(EmulatedBootLoader, TheAcknowledgementOfALeavingWriteIsStillRead) {
    plug(keyboardBootLoader());
    ASSERT_TRUE(handle->Write(request({0x1E, 0x6B, 0x94})).ok());
    EXPECT_FALSE(device->plugged());
    Bytes answer(32, 0);
    auto got = handle->Read(answer, 0);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.bytes, 32);
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 4), (Bytes{0x0E, 0x1E, 0x01, 0x94}));
    // Then the interface is gone.
    EXPECT_EQ(handle->Read(answer, 0).error, kErrUnplugged);
    EXPECT_FALSE(handle->Write(request({0x20})).ok());
}

TEST_F(EmulatedBootLoader, RefusedCommitsAndVanishing) {
    plug(keyboardBootLoader());
    firmware->refuseCommits(1);
    EXPECT_EQ(commitTwoBytes(0x0000, 0xFC22), 0);
    EXPECT_EQ(commitTwoBytes(0x0000, 0xFC22), 1);

    firmware->vanishAtCommit(1);  // one chunk is in flash: the next commit is never answered
    EXPECT_EQ(ask(request({0x11, 0x00, 0x02, 0x05, 0x06})).size(), 32u);
    ASSERT_TRUE(handle->Write(request({0x10, 0x80, 0x00, 0x02, 0xA7, 0x26, 0x00})).ok());
    Bytes answer(32, 0);
    EXPECT_EQ(handle->Read(answer, 0).error, kErrUnplugged);
    EXPECT_FALSE(device->plugged());
    EXPECT_TRUE(started.empty());  // vanished, not restarted
    EXPECT_EQ(firmware->flash()[0x80], 0xFF);

    // Back on the bus it is the same boot loader with the same flash.
    device->replug();
    open();
    EXPECT_EQ(firmware->flash()[0], 0x01);
    EXPECT_EQ(ask(request({0x10, 0x80, 0x00, 0x02, 0xA7, 0x26, 0x00}))[5], 1);
}

TEST(EmulatedBootLoaderFlash, DongleKeepsItsPairingPage) {
    const Bytes image(0x100, 0x3C);
    Bytes flash = dongleFlash(image);
    ASSERT_EQ(flash.size(), 0xC800u);
    EXPECT_EQ(flash[0xFF], 0x3C);
    EXPECT_EQ(flash[0x100], 0xFF);
    EXPECT_EQ(Bytes(flash.begin() + 0xB700, flash.begin() + 0xB800), factoryPairingPage());
    EXPECT_NE(factoryPairingPage(), Bytes(256, 0xFF));
}

}  // namespace
}  // namespace telvik::sim::bootloader
