// The emulated dongle driven through the emulator backend with request bytes written out by
// hand: its own answers, the relays to its paired mouse model, link reports, the radio link.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "sim/dongle/dongle_firmware.hpp"
#include "sim/emulator.hpp"

namespace telvik::sim::dongle {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A 16-byte request from its leading bytes.
Bytes request(std::initializer_list<std::uint8_t> head) {
    // The command codes and arguments sit at the front, so the rest can be zero. A head longer
    // than 16 bytes would be cut here without notice.
    Bytes r(head);
    r.resize(16, 0);
    return r;
}

// Bytes from up to but not including to. The range is not checked, so b must hold at least to
// bytes.
Bytes slice(const Bytes& b, std::size_t from, std::size_t to) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}

// Each test gets its own emulated bus with one paired dongle, opened as the host would open it.
// Tests act on both ends: host carries the raw reports, while dongle.firmware, dongle.mouse and
// dongle.config change or inspect the emulated side.
class EmulatedDongle : public ::testing::Test {
protected:
    void SetUp() override { open(plugDongle(backend)); }

    void open(PluggedDongle d) {
        dongle = std::move(d);
        auto opened = backend.Open(dongle.config->info().Path);
        ASSERT_TRUE(opened.device) << opened.error;
        host = std::move(opened.device);
    }

    // The next input report within the wait, or nothing. With no radio latency every answer
    // is queued before the write returns, so a wait of 0 finds it.
    std::optional<Bytes> next(int waitMs = 0) {
        // The buffer is larger than the 32-byte reports so that r.bytes shows the real length, and
        // the result is shrunk to it. A read error and an empty queue both come back as nothing.
        Bytes buffer(64, 0);
        auto r = host->Read(buffer, waitMs);
        if (!r.ok() || r.bytes == 0) return std::nullopt;
        buffer.resize(static_cast<std::size_t>(r.bytes));
        return buffer;
    }

    // Returns the oldest queued report, which is the answer only if earlier reports have been
    // read. Tests that provoke an unasked report therefore call next() before they ask again. The
    // write itself must succeed even where no answer is expected.
    std::optional<Bytes> ask(const Bytes& req, int waitMs = 0) {
        EXPECT_TRUE(host->Write(req).ok());
        return next(waitMs);
    }

    EmulatorBackend backend;
    PluggedDongle dongle;
    std::unique_ptr<driver::hid::HidDevice> host;
};

TEST_F(EmulatedDongle, OwnCommandsAnswerTheirIdentitiesAndLinkState) {
    struct Case {
        Bytes req;
        std::size_t from, to;
        Bytes want;
    };
    // The firmware id bytes 71 00 06 01 read as the halves 0x0071 and 0x0106. The mouse's own
    // relayed answer to 0x61 gives the same id high byte first, as 00 71 01 06.
    const Case cases[] = {
        {request({0x0E, 0x21}), 0, 20, {0x0E, 0x21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x66, 0x00, 0x03, 0x06, 0x02}},
        {request({0x0E, 0x20}), 0, 12, {0x0E, 0x20, 0, 0, 0, 0, 0, 0, 0x4A, 0x80, 0x32, 0x80}},
        // Peer identities: device id little-endian, firmware id as two little-endian halves,
        // version big-endian.
        {request({0x0E, 0x2D}), 0, 14, {0x0E, 0x2D, 0x41, 0x9B, 0x2A, 0x3C, 0, 0, 0x71, 0x00, 0x06, 0x01, 0x04, 0x04}},
        {request({0x0E, 0x2E}), 0, 14, {0x0E, 0x2E, 0x91, 0x22, 0x0D, 0x4B, 0, 0, 0x96, 0x00, 0x25, 0x00, 0x09, 0x02}},
    };
    for (const auto& c : cases) {
        auto a = ask(c.req);
        ASSERT_TRUE(a);
        ASSERT_EQ(a->size(), 32u);
        EXPECT_EQ(slice(*a, c.from, c.to), c.want);
    }
    EXPECT_FALSE(ask(request({0x0E, 0x33})));  // unknown commands go unanswered
    EXPECT_FALSE(ask(request({0x0D, 0x21})));
}

TEST_F(EmulatedDongle, BootNeedsItsPatternAndThenLeavesTheBus) {
    // The last pattern byte is wrong here. The refusal has to be tried first, since the accepted
    // request takes the dongle off the bus.
    auto refused = ask(request({0x0E, 0x1E, 0x5C, 0xA3, 0x42, 0x00}));
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)[2], 0);
    EXPECT_FALSE(dongle.firmware->state().BootRequested);

    auto accepted = ask(request({0x0E, 0x1E, 0x5C, 0xA3, 0x42, 0x4C}));
    ASSERT_TRUE(accepted);
    EXPECT_EQ((*accepted)[2], 1);
    EXPECT_TRUE(dongle.firmware->state().BootRequested);
    // The answer arrives before the device goes, so the unplugging is polled for, up to 500 times
    // 10 ms.
    for (int i = 0; i < 500 && dongle.config->plugged(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(dongle.config->plugged());
}

TEST_F(EmulatedDongle, RelaysReachTheMouseUnderTheRaisedCode) {
    auto model = ask(request({0x0E, 0x61}));
    ASSERT_TRUE(model);
    EXPECT_EQ(slice(*model, 0, 2), (Bytes{0x0E, 0x61}));
    EXPECT_EQ(slice(*model, 14, 20), (Bytes{0x00, 0x71, 0x01, 0x06, 0x04, 0x04}));

    auto dpi = ask(request({0x0E, 0x62, 0x00}));
    ASSERT_TRUE(dpi);
    EXPECT_EQ(slice(*dpi, 0, 11), (Bytes{0x0E, 0x62, 16, 0x10, 0x18, 0x20, 0x30, 0x40, 0xFF, 0xFF, 0xFF}));

    // Report rates: USB 3, 3, 2, 1 and wireless 1 in every mode; the stage of each mode stays.
    auto rates = ask(request({0x0E, 0x60, 0x00, 0xF0, 0xD0, 0xD0, 0x90, 0x50}));
    ASSERT_TRUE(rates);
    // In bytes 4 to 7, one per mode, the top two bits are the USB rate, the next two the wireless
    // rate and the low four the stage. 0x90 is USB 2, wireless 1; it comes back as 0x91 because
    // stage 1 was kept.
    EXPECT_EQ(slice(*rates, 0, 8), (Bytes{0x0E, 0x60, 0x00, 0x00, 0xD1, 0xD1, 0x91, 0x51}));
    EXPECT_EQ(dongle.mouse->state().Modes[2].USBRate, 2);

    // Mode select.
    auto mode = ask(request({0x0E, 0x60, 0x22}));
    ASSERT_TRUE(mode);
    // Leaving mode 0 here is what makes the reset's return to mode 0 visible below.
    EXPECT_EQ((*mode)[2], 2);
    EXPECT_EQ(dongle.mouse->state().Mode, 2);

    // The mouse's reset, unanswered.
    EXPECT_FALSE(ask(request({0x0E, 0x5F, 0x5C, 0xA3})));
    EXPECT_EQ(dongle.mouse->state().Mode, 0);
    EXPECT_EQ(dongle.mouse->state().ResetCount, 1u);
}

TEST_F(EmulatedDongle, RelayedFlashWriteAndReadInTwelveBytePieces) {
    Bytes block(256);
    // Since 7 is odd, the 256 values are all different, so a piece stored at the wrong offset
    // cannot go unnoticed.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7 + 3);

    auto erased = ask(request({0x0E, 0x53, 0x10, 0xEF, 0x5C, 0xA3}));
    ASSERT_TRUE(erased);
    EXPECT_EQ(slice(*erased, 0, 5), (Bytes{0x0E, 0x53, 0x10, 0xEF, 0x01}));

    // A 16-byte request has 4 bytes of header, which leaves 12 for data. The 256 bytes take 22
    // pieces: 21 full ones and a last one of 4 bytes at offset 252, so the offset always fits its
    // single byte.
    for (std::size_t off = 0; off < block.size(); off += 12) {
        const std::size_t n = std::min<std::size_t>(12, block.size() - off);
        Bytes piece = {0x0E, 0x51, static_cast<std::uint8_t>(off), static_cast<std::uint8_t>(n)};
        piece.insert(piece.end(), block.begin() + static_cast<std::ptrdiff_t>(off),
                     block.begin() + static_cast<std::ptrdiff_t>(off + n));
        piece.resize(16, 0);
        auto echoed = ask(piece);
        ASSERT_TRUE(echoed) << off;
        EXPECT_EQ(slice(*echoed, 0, 4 + n), slice(piece, 0, 4 + n));
    }

    // The checksum adds the block's little-endian 16-bit words to a fixed start value and wraps at
    // 16 bits. The first word is 0x0A03, so the sum goes from 0xFA21 to 0x0424. It is sent low
    // byte first.
    std::uint16_t sum = 0xFA21;
    for (std::size_t i = 0; i < block.size(); i += 2) sum = static_cast<std::uint16_t>(sum + (block[i] | block[i + 1] << 8));
    auto committed = ask(request({0x0E, 0x50, 0x00, 0x10, 0x00, 0xA7, static_cast<std::uint8_t>(sum),
                                  static_cast<std::uint8_t>(sum >> 8)}));
    ASSERT_TRUE(committed);
    EXPECT_EQ((*committed)[5], 1);
    const Bytes flash = dongle.mouse->flash();
    EXPECT_EQ(slice(flash, 0x1000, 0x1100), block);

    // Reads 27 bytes from 0x10E0, address low byte first. After the 5-byte header they exactly
    // fill the 32-byte report.
    auto read = ask(request({0x0E, 0x52, 0xE0, 0x10, 27}));
    ASSERT_TRUE(read);
    EXPECT_EQ(slice(*read, 0, 5), (Bytes{0x0E, 0x52, 0xE0, 0x10, 27}));
    EXPECT_EQ(slice(*read, 5, 32), slice(block, 0xE0, 0xFB));
}

TEST_F(EmulatedDongle, FIFOPiecesLongerThanTheRequestAreRefused) {
    const auto before = dongle.mouse->state().Reports;
    // The length byte claims 13 while only 12 data bytes fit. The unchanged report count shows
    // that the request never reached the mouse.
    EXPECT_FALSE(ask(request({0x0E, 0x51, 0x00, 13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})));
    EXPECT_EQ(dongle.mouse->state().Reports, before);
    EXPECT_TRUE(ask(Bytes{0x0E, 0x51}));  // cut short: an empty piece at 0, relayed and echoed
    EXPECT_EQ(dongle.mouse->state().Reports, before + 1);
}

TEST_F(EmulatedDongle, LinkChangesSendLinkReports) {
    dongle.firmware->setMouseBattery(73, true);
    auto battery = next();
    ASSERT_TRUE(battery);
    // 0xC9 is the level 73 (0x49) with the top bit set by the true argument; the next byte, 0x80,
    // says the mouse is online.
    EXPECT_EQ(slice(*battery, 0, 12), (Bytes{0x0E, 0x20, 0, 0, 0, 0, 0, 0, 0xC9, 0x80, 0x32, 0x80}));

    dongle.firmware->setKeyboardLink({false, true, 20});
    auto kb = next();
    ASSERT_TRUE(kb);
    // A link report carries both devices: the mouse's bytes are unchanged, and the keyboard's are
    // 20 with the top bit set (0x94), then 0x00 for offline.
    EXPECT_EQ(slice(*kb, 8, 12), (Bytes{0xC9, 0x80, 0x94, 0x00}));

    // Nothing changed, nothing sent.
    const auto reports = dongle.firmware->state().LinkReports;
    dongle.firmware->setMouseBattery(73, true);
    EXPECT_FALSE(next());
    EXPECT_EQ(dongle.firmware->state().LinkReports, reports);
}

TEST_F(EmulatedDongle, AMouseOutOfRangeGoesOfflineAndAnswersNothing) {
    dongle.firmware->setMouseInRange(false);
    auto gone = next();
    ASSERT_TRUE(gone);
    // Only the online byte drops to zero; the last known level stays.
    EXPECT_EQ(slice(*gone, 8, 10), (Bytes{0x4A, 0x00}));

    const auto before = dongle.mouse->state().Reports;
    EXPECT_FALSE(ask(request({0x0E, 0x61})));
    EXPECT_FALSE(ask(request({0x0E, 0x53, 0x00, 0xFF, 0x5C, 0xA3})));
    EXPECT_EQ(dongle.mouse->state().Reports, before);
    // Its own reports are lost in the air too.
    dongle.mouse->pressDPIButton(dongle.firmware->mouseRadio());
    EXPECT_FALSE(next());
    // The dongle itself still answers.
    auto link = ask(request({0x0E, 0x20}));
    ASSERT_TRUE(link);
    EXPECT_EQ((*link)[9], 0x00);

    dongle.firmware->setMouseInRange(true);
    // Coming back sends a link report unasked. It must be read here, or the next ask() would take
    // it for its answer.
    auto back = next();
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[9], 0x80);
    EXPECT_TRUE(ask(request({0x0E, 0x61})));
}

TEST_F(EmulatedDongle, TheMouseOwnReportsArriveAsMouseStateReports) {
    dongle.mouse->pressModeButton(dongle.firmware->mouseRadio());
    auto r = next();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 32u);
    // Byte 2 is the mode after the press, one up from the initial 0.
    EXPECT_EQ(slice(*r, 0, 3), (Bytes{0x0E, 0x60, 0x01}));
}

TEST_F(EmulatedDongle, AnswersCrossTheRadioWithItsLatency) {
    dongle.firmware->radio().setLatency(std::chrono::milliseconds(1));
    ASSERT_TRUE(host->Write(request({0x0E, 0x61})).ok());
    // With latency the answer is no longer queued when the write returns, so the read has to wait.
    // The 5 seconds are only an upper bound.
    auto a = next(5000);
    ASSERT_TRUE(a);
    EXPECT_EQ(slice(*a, 0, 2), (Bytes{0x0E, 0x61}));
    EXPECT_EQ((*a)[17], 0x06);

    dongle.mouse->pressDPIButton(dongle.firmware->mouseRadio());
    auto state = next(5000);
    ASSERT_TRUE(state);
    EXPECT_EQ(slice(*state, 0, 2), (Bytes{0x0E, 0x60}));
    // The answer to 0x61 and the report from the DPI button both count as relayed.
    EXPECT_EQ(dongle.firmware->state().RelayedReports, 2u);
}

TEST_F(EmulatedDongle, LostRadioFramesAndInterfaceFaults) {
    // Exactly one frame is lost, so the same request succeeds when repeated.
    dongle.firmware->radio().dropFrames(1);
    EXPECT_FALSE(ask(request({0x0E, 0x61})));
    EXPECT_TRUE(ask(request({0x0E, 0x61})));
    // With an instant radio, a relayed answer is the interface's answer: its faults apply.
    dongle.config->dropAnswers(1);
    EXPECT_FALSE(ask(request({0x0E, 0x62})));
    EXPECT_TRUE(ask(request({0x0E, 0x62})));
}

TEST(EmulatedDongleUnpaired, NoMouseNoRelaysAndAZeroIdentity) {
    EmulatorBackend backend;
    // The last argument leaves out the mouse. The fixture always plugs a paired dongle, so this
    // test builds its own.
    PluggedDongle d = plugDongle(backend, "sim/dongle1", {}, std::nullopt);
    auto opened = backend.Open("sim/dongle1/cfg");
    ASSERT_TRUE(opened.device);
    auto& host = *opened.device;
    auto ask = [&](Bytes req) -> std::optional<Bytes> {
        req.resize(16, 0);
        EXPECT_TRUE(host.Write(req).ok());
        Bytes buffer(32, 0);
        auto r = host.Read(buffer, 0);
        if (!r.ok() || r.bytes == 0) return std::nullopt;
        return buffer;
    };
    auto id = ask({0x0E, 0x2D});
    ASSERT_TRUE(id);
    // An unpaired dongle still answers the identity request, with zeros, whereas a relayed command
    // gets no answer at all.
    EXPECT_EQ(slice(*id, 2, 14), Bytes(12, 0));
    auto link = ask({0x0E, 0x20});
    ASSERT_TRUE(link);
    EXPECT_EQ((*link)[9], 0x00);
    EXPECT_FALSE(ask({0x0E, 0x61}));
    // Coming into range means nothing without a mouse.
    d.firmware->setMouseInRange(true);
    EXPECT_EQ(d.firmware->state().LinkReports, 0u);
}

}  // namespace
}  // namespace telvik::sim::dongle
