// The keyboard's request layouts, answer rules and decoders, checked byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/keyboard/keyboard_family.hpp"
#include "driver/flash_checks.hpp"
#include "driver/keyboard/keyboard_protocol.hpp"
#include "keyboard/bytes.hpp"

namespace telvik::driver::keyboard {
namespace {

using testing_kb::Bytes;
using testing_kb::counting;
using testing_kb::report;

// Copies the request into a vector, so that a mismatch is compared and printed against the same
// Bytes type that report() builds.
Bytes bytesOf(const Command& c) { return Bytes(c.request.begin(), c.request.end()); }

TEST(KeyboardDriverInfo, ClaimsTheConfigurationInterface) {
    DriverInfo info = keyboardFamily().info();
    EXPECT_EQ(info.Name, "KB");
    ASSERT_TRUE(info.IDTtable);
    ASSERT_EQ(info.IDTtable->size(), 1u);
    const HIDDeviceID& id = info.IDTtable->front();
    EXPECT_EQ(id.VendorID, 0x32C2);
    EXPECT_EQ(id.ProductID, 0x0015);
    EXPECT_EQ(id.UsagePage, 0xFF0F);
    EXPECT_EQ(id.Usage, 0x0001);
}

// Every request the keyboard understands, with its answer rule.
TEST(KeyboardRequest, EveryRequestByteForByte) {
    // Mode 37 is 0x25, but only its low five bits travel, so 5 is sent. Byte 8 is 0xC0 (markers) |
    // 1 << 5 | 5 = 0xE5, byte 10 is 0x88 | 5 << 4 | 3 = 0xDB, and byte 11 is 0x08 | 6 = 0x0E.
    const LEDEffect effect37{37, 1, 3, 5, 6, 10, 1};  // Gain and Smooth are not sent
    // K is how many leading bytes an answer must repeat from the request, with 0 for a command
    // that gets no answer. statusByte is the index of the answer byte that reports success, or -1
    // when there is none.
    struct Row {
        std::string name;
        Command cmd;
        Bytes want;
        std::size_t K;
        int statusByte;
    };
    // Rows that dereference a builder's result must stay within its limits, since an empty
    // optional would be dereferenced before any check runs. For a FIFO write K is the four header
    // bytes plus the data: 4 + 28 = 32 and 4 + 2 = 6. In the "wide fields" row each value is cut
    // to its own bits, so 9 becomes 1 and 8 becomes 0, giving 0x89, and no value spills into a
    // neighbour or a marker.
    const std::vector<Row> rows = {
        {"GetDeviceInfo", requestGetDeviceInfo(), report("0F 20"), 2, -1},
        {"SetLEDEffect mode 37", requestSetLEDEffect(effect37), report("0F 20 00 00 00 00 00 00 E5 00 DB 0E"), 2, -1},
        {"SetLEDEffect zero", requestSetLEDEffect({}), report("0F 20 00 00 00 00 00 00 C0 00 88 08"), 2, -1},
        {"SetLEDEffect wide fields", requestSetLEDEffect({0xFF, 2, 9, 8, 15, 0, 0}),
         report("0F 20 00 00 00 00 00 00 DF 00 89 0F"), 2, -1},
        {"WriteFIFO 28 bytes", *requestWriteFIFO(0x54, counting(28, 1)),
         report("0F 11 54 1C 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C"), 32,
         -1},
        {"WriteFIFO 2 bytes", *requestWriteFIFO(0x00, Bytes{0xAA, 0xBB}), report("0F 11 00 02 AA BB"), 6, -1},
        {"WriteFlash", requestWriteFlash(0x1080, 128, 0xBEEF), report("0F 10 80 10 80 A7 EF BE"), 5, 5},
        {"ReadFlash", *requestReadFlash(0x10F3, 13), report("0F 12 F3 10 0D"), 5, -1},
        {"Boot", requestBoot(), report("0F 1E 5C A3 42 4C"), 2, 2},
        {"Reset", requestReset(), report("0F 1F 5C A3"), 0, -1},
        {"UpdateLE piece 0", *requestUpdateLE(0, counting(30, 0x40)),
         report("0F 30 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D"), 0,
         -1},
        {"UpdateLE piece 9 is 0x31", *requestUpdateLE(9, Bytes(30, 0x11)),
         report("0F 31 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11"), 0,
         -1},
        {"UpdateLE piece 7", *requestUpdateLE(7, Bytes(30, 0)), report("0F 37"), 0, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(bytesOf(r.cmd), r.want);
        EXPECT_EQ(r.cmd.K, r.K);
        EXPECT_EQ(r.cmd.answered(), r.K > 0);
        EXPECT_EQ(r.cmd.statusByte, r.statusByte);
        // The wait is the same for every row, including the commands that expect no answer.
        EXPECT_EQ(r.cmd.waitMs, 100);
    }
}

TEST(KeyboardRequest, OversizedPiecesAreRefusedBeforeAnythingIsSent) {
    // A 32-byte report leaves 28 data bytes after the four-byte FIFO header. An empty write is
    // still a valid request.
    EXPECT_FALSE(requestWriteFIFO(0, Bytes(29, 1)));
    EXPECT_TRUE(requestWriteFIFO(0, Bytes{}));
    // A read answer has a five-byte header, one more than a FIFO write, so 27 bytes is the most
    // one read can return.
    EXPECT_FALSE(requestReadFlash(0x1000, 28));
    // A frame piece must be exactly 30 bytes: shorter ones are refused, not padded.
    for (std::size_t n : {0u, 29u, 31u, 240u}) EXPECT_FALSE(requestUpdateLE(0, Bytes(n, 1))) << n;
}

TEST(KeyboardRequest, PiecesOfFrames) {
    // (Chunks and reads go out through the flash writer: keyboard_roundtrip_test.cpp.)

    // A frame goes out in pieces of 30; a short last piece is nothing, and the sender stops.
    struct FrameCase {
        std::size_t length;
        std::vector<int> codes;  // -1: no report for that piece
    };
    const std::vector<FrameCase> frames = {
        {240, {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37}},
        {60, {0x30, 0x31}},
        {45, {0x30, -1}},
        {270, {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x30}},
        {0, {}},
    };
    for (const FrameCase& f : frames) {
        SCOPED_TRACE(f.length);
        const Bytes frame = counting(f.length, 0);
        const auto pieces = requestsUpdateLE(frame);
        ASSERT_EQ(pieces.size(), f.codes.size());
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            if (f.codes[k] < 0) {
                EXPECT_FALSE(pieces[k]);
                continue;
            }
            ASSERT_TRUE(pieces[k]);
            EXPECT_EQ(pieces[k]->request[1], f.codes[k]);
            EXPECT_EQ(pieces[k]->request[2], static_cast<std::uint8_t>(30 * k));
        }
    }
}

TEST(KeyboardAnswer, EchoAndStatusRules) {
    // Here K and statusByte are both 5: bytes 0 to 4 must echo the request, and byte 5, just
    // behind them, carries the result.
    const Command commit = requestWriteFlash(0x1000, 128, 0x2201);
    const Bytes committed = report("0F 10 00 10 80 01");
    EXPECT_TRUE(acceptsAnswer(commit, committed));
    EXPECT_TRUE(statusCheck(commit)(committed));
    // The first five bytes match but the keyboard refused the commit.
    EXPECT_FALSE(acceptsAnswer(commit, report("0F 10 00 10 80 00")));
    EXPECT_FALSE(statusCheck(commit)(report("0F 10 00 10 80 00")));
    // The status is good, but byte 3, the high half of the address, differs, so this answers some
    // other commit.
    EXPECT_FALSE(acceptsAnswer(commit, report("0F 10 00 11 80 01")));

    EXPECT_TRUE(acceptsAnswer(requestBoot(), report("0F 1E 01")));
    EXPECT_FALSE(acceptsAnswer(requestBoot(), report("0F 1E 00")));

    // A 0x20 request takes any state report as its answer; the status rule is empty.
    EXPECT_TRUE(acceptsAnswer(requestGetDeviceInfo(), report("0F 20 00 00 00 00 00 00 05")));
    // With no status byte the returned check is itself empty, so callers must test it before
    // calling it.
    EXPECT_FALSE(statusCheck(requestGetDeviceInfo()));
    EXPECT_FALSE(acceptsAnswer(requestGetDeviceInfo(), report("0F 21")));
    EXPECT_FALSE(acceptsAnswer(requestGetDeviceInfo(), Bytes{0x0F}));  // shorter than K

    const Command fifo = *requestWriteFIFO(0, Bytes{0xAA, 0xBB});
    EXPECT_TRUE(acceptsAnswer(fifo, report("0F 11 00 02 AA BB")));
    // The echo covers the data as well: K is 6 here, and only the last of those bytes differs.
    EXPECT_FALSE(acceptsAnswer(fifo, report("0F 11 00 02 AA BC")));

    // Commands without an answer accept none.
    EXPECT_FALSE(acceptsAnswer(requestReset(), report("0F 1F 5C A3")));
}

TEST(KeyboardDecode, StateReport) {
    // Identity low byte first, version high byte first; unnamed bits are not decoded.
    const Bytes answer = report("0F 20 FF FF FF FF FF FF E5 FF DB FE FF FF 25 00 96 00 09 02 FF FF");
    // The marker bits are set in this answer and must be masked off: 0xE5 gives mode 5 and
    // direction 1, 0xDB gives 3 and 5, and 0xFE gives 6.
    auto info = parseDeviceInfo(answer);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->FWID, 0x00960025u);
    EXPECT_EQ(info->FWVersion, 0x0902);
    EXPECT_EQ(info->LEDEffect, (LEDEffect{5, 1, 3, 5, 6, 0, 0}));
    EXPECT_EQ(info->RealFWID, 0u);
    EXPECT_EQ(info->Mode, 0);
    EXPECT_EQ(info->SensorID, 0);
    EXPECT_FALSE(info->SensorInfo);
    EXPECT_FALSE(info->DPILevels);
    EXPECT_FALSE(info->USBReports);
    EXPECT_FALSE(info->WLReports);
    EXPECT_EQ(info->AdvanceSetting, AdvanceSetting{});
    EXPECT_EQ(info->Mouse, RFDeviceInfo{});
    EXPECT_EQ(info->KB, RFDeviceInfo{});

    // Twenty bytes are enough; fewer are not a report.
    EXPECT_TRUE(parseDeviceInfo(Bytes(answer.begin(), answer.begin() + 20)));
    // The version's low byte is byte 19, so a 19-byte answer cuts it off.
    EXPECT_FALSE(parseDeviceInfo(Bytes(answer.begin(), answer.begin() + 19)));
    EXPECT_FALSE(parseDeviceInfo(Bytes{}));

    // This test is stricter about length than parseDeviceInfo: it wants exactly 32 bytes, so a
    // 33-byte report fails despite its correct first two bytes.
    EXPECT_TRUE(isStateReport(report("0F 20")));
    EXPECT_FALSE(isStateReport(Bytes(31, 0x0F)));
    EXPECT_FALSE(isStateReport(report("0F 21")));
    EXPECT_FALSE(isStateReport(report("0E 20")));
    EXPECT_FALSE(isStateReport(testing_kb::hex("0F 20", 33)));
}

TEST(KeyboardDecode, FlashReadKeepsTheAskedBytes) {
    const Bytes answer = report("0F 12 00 10 0D 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
    // The data starts at byte 5, after the echoed header. Asking for 99 bytes is held to the 27
    // that remain in the report, and an answer that ends early is filled up with zeros.
    EXPECT_EQ(decodeFlashRead(answer, 13), counting(13, 1));
    EXPECT_EQ(decodeFlashRead(answer, 99).size(), 27u);
    // A short answer never reads past its end.
    EXPECT_EQ(decodeFlashRead(testing_kb::hex("0F 12 00 10 0D 01 02"), 4), (Bytes{1, 2, 0, 0}));
}

TEST(KeyboardChecksum, OverlappingWordsOverTheFirstHalf) {
    struct Case {
        Bytes chunk;
        std::uint16_t sum;
    };
    // The sum starts at 0xFA21 and adds one little-endian word for each offset below size / 2,
    // modulo 0x10000. A single byte has no such offset and leaves the start value; three bytes
    // have one, so 0xFA21 + 0x0201 = 0xFC22.
    const std::vector<Case> cases = {
        {{}, 0xFA21},
        {{0x01}, 0xFA21},
        {{0x01, 0x02, 0x03}, 0xFC22},               // one word: 0x0201
        {{0x01, 0x02, 0x03, 0x04}, 0xFF24},         // 0x0201 + 0x0302
        {counting(128, 0), 0x2201},                 // 64 words at offsets 0..63
    };
    for (const Case& c : cases) EXPECT_EQ(halfChunkChecksum(c.chunk), c.sum) << c.chunk.size();
    // Not the mouse's sum over even offsets.
    EXPECT_EQ(chunkChecksum(counting(128, 0)), 0x09E1);
    // Bytes past the first half do not count.
    Bytes changed = counting(128, 0);
    // Byte 65 is the first that does not count. The last word starts at offset 63 and takes in
    // byte 64, so changing that one would alter the sum.
    changed[65] ^= 0xFF;
    EXPECT_EQ(halfChunkChecksum(changed), 0x2201);
}

}  // namespace
}  // namespace telvik::driver::keyboard
