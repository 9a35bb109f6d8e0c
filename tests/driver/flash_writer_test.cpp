// The shared flash writer under the layouts of the families that use it: the requests it
// sends (erase, stage, commit, read) in order, and where it stops on a failure. The mouse's
// own layout is driven end to end against the emulated mouse in tests/mouse.
#include "driver/session/flash_writer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

namespace telvik::driver::session {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A device's flash and staging buffer behind a transport; the test layout's requests carry
// their arguments as text so the model can both act on them and record them in order.
struct FlashModel {
    Bytes flash = Bytes(0x2000, 0xFF);
    Bytes buffer;
    std::vector<std::string> calls;
    int failAt = -1;  // the call with this number is not answered

    static Command text(const std::string& t, Bytes data = {}) {
        Command c;
        c.request.assign(t.begin(), t.end());
        c.request.push_back(0);
        c.request.insert(c.request.end(), data.begin(), data.end());
        return c;
    }

    FlashTransport transport() {
        return [this](const Command& c) -> std::optional<Bytes> {
            const std::string t(reinterpret_cast<const char*>(c.request.data()));
            const Bytes data(c.request.begin() + static_cast<std::ptrdiff_t>(t.size() + 1), c.request.end());
            calls.push_back(t);
            if (static_cast<int>(calls.size()) - 1 == failAt) return std::nullopt;
            unsigned a = 0, b = 0, sum = 0;
            if (std::sscanf(t.c_str(), "stage %u+%u", &a, &b) == 2) {
                if (buffer.size() < a + b) buffer.resize(a + b);
                std::copy(data.begin(), data.end(), buffer.begin() + a);
            } else if (std::sscanf(t.c_str(), "commit %u+%u %u", &a, &b, &sum) == 3) {
                std::copy_n(buffer.begin(), b, flash.begin() + a);
                buffer.clear();
            } else if (std::sscanf(t.c_str(), "read %u+%u", &a, &b) == 2) {
                return Bytes(flash.begin() + a, flash.begin() + a + b);
            }
            return Bytes{1};
        };
    }
};

std::uint16_t byteCount(std::span<const std::uint8_t> chunk) { return static_cast<std::uint16_t>(chunk.size()); }

FlashLayout layout(std::size_t chunk, std::size_t piece, std::size_t bank, bool erase, std::size_t readPiece) {
    FlashLayout l;
    l.chunkSize = chunk;
    l.pieceSize = piece;
    l.bankSize = bank;
    l.eraseBanks = erase;
    l.readPieceSize = readPiece;
    l.checksum = byteCount;
    l.requests.erase = [](std::uint32_t bank) { return std::optional(FlashModel::text("erase " + std::to_string(bank))); };
    l.requests.stage = [](std::size_t offset, std::span<const std::uint8_t> p) {
        return std::optional(FlashModel::text("stage " + std::to_string(offset) + "+" + std::to_string(p.size()),
                                              Bytes(p.begin(), p.end())));
    };
    l.requests.commit = [](std::uint32_t address, std::size_t length, std::uint16_t sum) {
        return std::optional(FlashModel::text("commit " + std::to_string(address) + "+" + std::to_string(length) + " " +
                                              std::to_string(sum)));
    };
    l.requests.read = [](std::uint32_t address, std::size_t length) {
        return std::optional(FlashModel::text("read " + std::to_string(address) + "+" + std::to_string(length)));
    };
    l.requests.readData = [](std::span<const std::uint8_t> answer) { return Bytes(answer.begin(), answer.end()); };
    return l;
}

Bytes pattern(std::size_t n) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), std::uint8_t{1});
    return b;
}

TEST(FlashWriter, CallsOfEachFamilysLayout) {
    struct Row {
        const char* family;
        FlashLayout layout;
        std::uint32_t address;
        std::size_t length;
        std::size_t erases, stages, commits;
    };
    const Row rows[] = {
        // 512 bytes: two banks, each 10 FIFO pieces (9 x 28 + 4).
        {"mouse", layout(256, 28, 256, true, 27), 0x1000, 512, 2, 20, 2},
        // Through the dongle's relay: 22 pieces per bank (21 x 12 + 4).
        {"mouse behind a dongle", layout(256, 12, 256, true, 27), 0x0000, 512, 2, 44, 2},
        // The keyboard: 128-byte chunks, no erase; 300 bytes end with a short chunk.
        {"keyboard", layout(128, 64, 0, false, 32), 0x0100, 300, 0, 5, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.family);
        FlashModel m;
        const Bytes data = pattern(r.length);
        FlashWriter writer(r.layout, m.transport());
        ASSERT_TRUE(writer.write(r.address, data));
        std::size_t erases = 0, stages = 0, commits = 0;
        for (const auto& c : m.calls) {
            erases += c.rfind("erase", 0) == 0;
            stages += c.rfind("stage", 0) == 0;
            commits += c.rfind("commit", 0) == 0;
        }
        EXPECT_EQ(erases, r.erases);
        EXPECT_EQ(stages, r.stages);
        EXPECT_EQ(commits, r.commits);
        EXPECT_EQ(Bytes(m.flash.begin() + r.address, m.flash.begin() + r.address + r.length), data);
        auto back = writer.read(r.address, r.length);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, data);
    }
}

TEST(FlashWriter, OrderOfOneMouseBank) {
    FlashModel m;
    FlashWriter writer(layout(256, 28, 256, true, 27), m.transport());
    ASSERT_TRUE(writer.write(0x0100, pattern(60)));
    EXPECT_EQ(m.calls, (std::vector<std::string>{"erase 1", "stage 0+28", "stage 28+28", "stage 56+4", "commit 256+60 60"}));
}

TEST(FlashWriter, StopsAtTheFirstFailureAndRefusesWhatDoesNotFit) {
    FlashModel m;
    m.failAt = 3;  // the third staging write
    FlashWriter writer(layout(256, 28, 256, true, 27), m.transport());
    EXPECT_FALSE(writer.write(0, pattern(512)));
    EXPECT_EQ(m.calls.size(), 4u);  // nothing after the failure, nothing committed

    FlashModel none;
    FlashWriter bounded(layout(256, 28, 256, true, 27), none.transport());
    EXPECT_FALSE(bounded.write(0xFF00, pattern(0x101)));  // beyond 16-bit addresses
    EXPECT_FALSE(bounded.stage(pattern(257)));             // more than the device's buffer
    EXPECT_FALSE(bounded.read(0xFFF0, 0x20));
    EXPECT_TRUE(none.calls.empty());

    FlashModel reads;
    reads.failAt = 1;
    FlashWriter reader(layout(256, 28, 256, true, 27), reads.transport());
    EXPECT_FALSE(reader.read(0, 54));
    EXPECT_EQ(reads.calls.size(), 2u);
}

}  // namespace
}  // namespace telvik::driver::session
