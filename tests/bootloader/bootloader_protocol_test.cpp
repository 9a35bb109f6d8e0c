// The boot loader's requests byte by byte, its decoders, parameters, identification rules,
// checksums, verification and progress arithmetic.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "driver/bootloader/bootloader_family.hpp"
#include "driver/bootloader/bootloader_protocol.hpp"

namespace telvik::driver::bootloader {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const Command& c) { return Bytes(c.request.begin(), c.request.end()); }

// 33 bytes: 00 0E, then the listed bytes from byte 2 on, zero after them.
Bytes request(Bytes from2) {
    // The copy below starts at byte 2 and checks no length, so at most 31 bytes may be listed.
    Bytes r(33, 0);
    r[1] = 0x0E;
    std::copy(from2.begin(), from2.end(), r.begin() + 2);
    return r;
}

// An unnumbered report still goes out with a leading zero for the report ID, hence 33 bytes
// written against 32 read, and offsets in an answer one lower than in a request.
TEST(BootDriverInfo, ClaimsTheBootLoaderInterface) {
    DriverInfo info = bootLoaderFamily().info();
    EXPECT_EQ(info.Name, "BootV1");
    ASSERT_TRUE(info.IDTtable);
    ASSERT_EQ(info.IDTtable->size(), 1u);
    const HIDDeviceID& id = info.IDTtable->front();
    EXPECT_EQ(id.VendorID, 0x32C2);
    EXPECT_EQ(id.ProductID, 0x001B);
    EXPECT_EQ(id.UsagePage, 0xFF0E);
    EXPECT_EQ(id.Usage, 0x0001);
    EXPECT_EQ(kFraming.inputLength, 32u);
    EXPECT_EQ(kFraming.outputLength, 33u);
    EXPECT_EQ(kFraming.reportID, 0);
    EXPECT_TRUE(kFraming.unnumbered);
}

// Multi-byte fields go out low byte first: address 0xAF00 becomes 00 AF. The commit has a single
// length byte, so 256 is sent as 00 and 232 as E8. A statusByte of -1 marks a command whose answer
// has no accept flag; otherwise it is that flag's index.
TEST(BootRequest, EveryRequestByteByByte) {
    const Bytes data = {0x01, 0x02, 0x03};
    struct Case {
        std::string name;
        Command command;
        Bytes bytes;
        std::size_t K;
        int statusByte;
    } cases[] = {
        {"GetDeviceInfo", requestGetDeviceInfo(), request({0x20}), 2, -1},
        {"WriteFIFO", *requestWriteFIFO(0x38, data), request({0x11, 0x38, 0x03, 0x01, 0x02, 0x03}), 3, -1},
        {"WriteFlash 256 bytes", requestWriteFlash(0xAF00, 256, 0xFC22),
         request({0x10, 0x00, 0xAF, 0x00, 0xA7, 0x22, 0xFC}), 5, 5},
        {"WriteFlash 232 bytes", requestWriteFlash(0x0300, 232, 0x1234),
         request({0x10, 0x00, 0x03, 0xE8, 0xA7, 0x34, 0x12}), 5, 5},
        {"ReadFlash", *requestReadFlash(0x6FF0, 6), request({0x12, 0xF0, 0x6F, 0x06}), 2, -1},
        {"BeginUpgrade", requestBeginUpgrade(), request({0x13, 0x6B, 0x94}), 2, 5},
        {"EndUpgrade", requestEndUpgrade(0xB000, 0xC800, 0x1234, 0xABCD),
         request({0x14, 0x00, 0xB0, 0x00, 0xC8, 0x34, 0x12, 0xCD, 0xAB}), 10, -1},
        {"App", requestApp(), request({0x1E, 0x6B, 0x94}), 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bytesOf(c.command), c.bytes);
        EXPECT_EQ(c.command.K, c.K);
        EXPECT_EQ(c.command.statusByte, c.statusByte);
    }
}

// Five bytes precede the staged data (00, 0E, command, offset, length), which leaves 33 - 5 = 28.
// A longer piece yields no request instead of a shortened one, so callers must split first.
TEST(BootRequest, OversizedPiecesAreRefused) {
    const Bytes piece28(28, 0x5A), piece29(29, 0x5A);
    ASSERT_TRUE(requestWriteFIFO(0, piece28));
    EXPECT_EQ(requestWriteFIFO(0, piece28)->request[32], 0x5A);  // the last byte of the report
    EXPECT_FALSE(requestWriteFIFO(0, piece29));
    EXPECT_TRUE(requestReadFlash(0, 28));
    EXPECT_FALSE(requestReadFlash(0, 29));
}

// For a command without a status byte the check is empty and must not be called. One answer is
// altered step by step: byte 5 satisfies the commit alone, then byte 2 satisfies the start as
// well.
TEST(BootRequest, StatusRules) {
    Bytes answer(32, 0);
    EXPECT_FALSE(statusCheck(requestGetDeviceInfo()));
    auto commit = statusCheck(requestWriteFlash(0, 256, 0));
    auto app = statusCheck(requestApp());
    EXPECT_FALSE(commit(answer));
    answer[5] = 1;
    EXPECT_TRUE(commit(answer));
    EXPECT_FALSE(app(answer));
    answer[2] = 1;
    EXPECT_TRUE(app(answer));
    EXPECT_FALSE(commit(Bytes(5, 1)));  // too short to hold the status byte
}

// The two fields differ in byte order: 01 FF 71 00 is read low byte first as 0x0071FF01, while 01
// 03 is read high byte first as 0x0103.
TEST(BootAnswer, IdentityAndFlashData) {
    const Bytes answer = {0x0E, 0x20, 0x01, 0xFF, 0x71, 0x00, 0x01, 0x03};
    DeviceInfo id = decodeBootIdentity(answer);
    EXPECT_EQ(id.FWID, 0x0071FF01u);
    EXPECT_EQ(id.FWVersion, 0x0103);
    EXPECT_EQ(decodeBootIdentity(Bytes{0x0E, 0x20, 0x01}).FWID, 0x01u);  // short: zeros

    Bytes read(32, 0);
    for (std::size_t i = 0; i < read.size(); ++i) read[i] = static_cast<std::uint8_t>(i);
    // Data starts at byte 4, and the requested length is cut to what the answer holds: 40 becomes
    // 32 - 4 = 28.
    EXPECT_EQ(decodeFlashRead(read, 3), (Bytes{4, 5, 6}));
    EXPECT_EQ(decodeFlashRead(read, 40).size(), 28u);
    EXPECT_EQ(decodeFlashRead(Bytes{0, 1, 2, 3, 4, 5}, 6), (Bytes{4, 5}));
    EXPECT_TRUE(decodeFlashRead(Bytes{0, 1}, 6).empty());
}

// Two kinds of nothing are kept apart: an absent identity gives the silent loader's parameters,
// while one that fits no family gives none. Mouse and dongle loaders have FF in the second-lowest
// byte and keyboards 00, so 0x00710012 and 0x0096FF00 are turned down.
TEST(BootParameters, ByBootLoaderIdentity) {
    const UpgradeParameters mouse{0xC800, 0xB000, 256, true, true, false};
    const UpgradeParameters dongle{0xC800, 0xB000, 256, true, true, true};
    const UpgradeParameters keyboard{0, 0x7000, 128, false, true, false};
    const UpgradeParameters silent{0, 0xB000, 256, false, false, false};
    EXPECT_EQ(upgradeParameters(0x0071FF00u), mouse);
    EXPECT_EQ(upgradeParameters(0x0071FF37u), mouse);  // the low byte is the loader's own
    EXPECT_EQ(upgradeParameters(0x0166FF02u), dongle);
    EXPECT_EQ(upgradeParameters(0x00920001u), keyboard);
    EXPECT_EQ(upgradeParameters(0x00960000u), keyboard);
    EXPECT_EQ(upgradeParameters(std::nullopt), silent);
    EXPECT_EQ(upgradeParameters(0x00710012u), std::nullopt);  // an application identity
    EXPECT_EQ(upgradeParameters(0x0096FF00u), std::nullopt);
    for (auto f : {BootFamily::Mouse, BootFamily::Dongle, BootFamily::Keyboard})
        EXPECT_EQ(bootFamily(familyBootIdentity(f)), f);
}

// A flash read from a sparse map of address -> bytes; unmapped reads fail.
struct FakeFlash {
    std::map<std::uint16_t, Bytes> at;
    std::vector<std::uint16_t> asked;
    FlashReader reader() {
        // The address is recorded before the lookup, so failed reads show up in asked as well. The
        // lambda holds a pointer to this object, which must outlive the reader.
        return [this](std::uint16_t address, std::size_t length) -> std::optional<Bytes> {
            asked.push_back(address);
            auto it = at.find(address);
            if (it == at.end()) return std::nullopt;
            Bytes b = it->second;
            b.resize(length, 0xFF);
            return b;
        };
    }
};

// Both families share address and byte order: 12 00 71 00 becomes 0x00710012, while the version 05
// 02 is read high byte first. A failed read gives no result at all.
TEST(BootIdentify, MouseAndDongleReadLittleEndianAt0x10) {
    FakeFlash flash;
    flash.at[0x0010] = {0x12, 0x00, 0x71, 0x00, 0x05, 0x02};
    for (std::uint32_t boot : {0x0071FF01u, 0x0166FF00u}) {
        auto info = identifyApplication(boot, flash.reader());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->FWID, 0x00710012u);
        EXPECT_EQ(info->FWVersion, 0x0502);
    }
    FakeFlash empty;
    EXPECT_FALSE(identifyApplication(0x0071FF01u, empty.reader()));
}

TEST(BootIdentify, SilentBootLoaderReadsBigEndian) {
    FakeFlash flash;
    flash.at[0x0010] = {0x00, 0x71, 0x00, 0x12, 0x05, 0x02};
    auto info = identifyApplication(std::nullopt, flash.reader());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->FWID, 0x00710012u);
    EXPECT_EQ(info->FWVersion, 0x0502);
}

// A usable identity at 0x6FF0, 16 bytes below the end of the 0x7000-byte area, ends the search, so
// no pattern address is read.
TEST(BootIdentify, KeyboardIdentityAt0x6FF0) {
    FakeFlash flash;
    flash.at[0x6FF0] = {0x25, 0x00, 0x96, 0x00, 0x09, 0x02};
    auto info = identifyApplication(0x00960001u, flash.reader());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->FWID, 0x00960025u);
    EXPECT_EQ(info->FWVersion, 0x0902);
    EXPECT_EQ(flash.asked, (std::vector<std::uint16_t>{0x6FF0}));
}

// An unknown loader gives a zeroed result, not an empty one, and its flash is not read.
TEST(BootIdentify, UnknownBootLoaderIsNotListed) {
    FakeFlash flash;
    flash.at[0x0010] = {0x12, 0x00, 0x71, 0x00, 0x05, 0x02};
    auto info = identifyApplication(0x12345600u, flash.reader());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->FWID, 0u);
    EXPECT_EQ(info->FWVersion, 0);
    EXPECT_TRUE(flash.asked.empty());
}

// Without an identity at 0x6FF0 a keyboard is recognised by code bytes at 0x01C0 and version bytes
// at 0x0D80. C and D settle the version alone. After A or B the second read decides: F means
// 0x0302 after A but 0x0402 after B, and unrecognised bytes leave the version 0 with the model
// still named.
TEST(BootIdentify, OldKeyboardPatterns) {
    const Bytes A = {0xFF, 0x28, 0x00, 0x15, 0x48, 0x4C}, B = {0xFF, 0x15, 0x48, 0x31, 0x00, 0x4C},
                C = {0xFF, 0x28, 0x20, 0x15, 0x48, 0x4C}, D = {0xFF, 0x15, 0x48, 0x31, 0x20, 0x4C},
                E = {0xED, 0xE7, 0xF2, 0xE7, 0x2C, 0x7C, 0xEA, 0xE7},
                F = {0xED, 0xE7, 0xF2, 0xE7, 0x41, 0x0D, 0x30, 0x28}, other = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        std::string name;
        Bytes code, version;
        std::uint32_t FWID;
        std::uint16_t FWVersion;
    } cases[] = {
        {"A+E", A, E, 0x00960006, 0x0202}, {"A+F", A, F, 0x00960006, 0x0302},
        {"B+E", B, E, 0x00960007, 0x0202}, {"B+F", B, F, 0x00960007, 0x0402},
        {"A+other", A, other, 0x00960006, 0}, {"B+other", B, other, 0x00960007, 0},
        {"C", C, other, 0x00960006, 0x0702},  {"D", D, other, 0x00960007, 0x0502},
        {"none", other, E, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFlash flash;
        flash.at[0x6FF0] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // no identity word
        flash.at[0x01C0] = c.code;
        flash.at[0x0D80] = c.version;
        auto info = identifyApplication(0x00920000u, flash.reader());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->FWID, c.FWID);
        EXPECT_EQ(info->FWVersion, c.FWVersion);
    }
    // A failed read at any step gives nothing.
    FakeFlash noCode;
    // The identity read succeeds, so the unmapped 0x01C0 causes the failure; noVersion adds that
    // entry and fails at 0x0D80. Unrecognised bytes would still give a result.
    noCode.at[0x6FF0] = Bytes(6, 0xFF);
    EXPECT_FALSE(identifyApplication(0x00920000u, noCode.reader()));
    FakeFlash noVersion = noCode;
    noVersion.at[0x01C0] = A;
    EXPECT_FALSE(identifyApplication(0x00920000u, noVersion.reader()));
}

// (Chunks, pieces and their checksums go out through the flash writer: boot_flash_write_test.cpp.)
TEST(BootWrite, ReadPieces) {
    auto reads = readPieces(0, 1000);
    ASSERT_EQ(reads.size(), 36u);  // 35 x 28 + 20
    EXPECT_EQ(reads[35].address, 980);
    EXPECT_EQ(reads[35].length, 20u);
    EXPECT_TRUE(readPieces(0, 0).empty());
}

// Passing false skips bytes 0 to 7 only: a change in byte 8 or a read-back one byte short still
// fails.
TEST(BootVerify, ChackAllFalseIgnoresBytesZeroToSeven) {
    Bytes file(100, 0x42);
    Bytes header = file;
    for (int i = 0; i < 8; ++i) header[i] = 0;
    Bytes body = file;
    body[8] ^= 1;
    EXPECT_TRUE(verifyReadBack(file, file, true));
    EXPECT_FALSE(verifyReadBack(header, file, true));
    EXPECT_TRUE(verifyReadBack(header, file, false));
    EXPECT_FALSE(verifyReadBack(body, file, false));
    EXPECT_FALSE(verifyReadBack(Bytes(99, 0x42), file, false));
    EXPECT_TRUE(verifyReadBack(Bytes(5, 0), Bytes(5, 1), false));  // shorter than the header
}

TEST(BootEnd, ChecksumsOverThePaddedFlash) {
    const UpgradeParameters mouse = familyParameters(BootFamily::Mouse);
    // An empty application area: 0xB000 / 2 words of 0xFFFF on top of the seed, then 0xC800.
    const std::uint16_t appErased = static_cast<std::uint16_t>(0xFA21 + 0x5800 * 0xFFFF);
    // Sums are kept to 16 bits, where adding 0xFFFF is the same as subtracting one. That gives
    // 0xFA21 - 0x5800 = 0xA221 for the erased application area and 0xFA21 - 0x6400 = 0x9621 for
    // the whole flash.
    const std::uint16_t flashErased = static_cast<std::uint16_t>(0xFA21 + 0x6400 * 0xFFFF);
    EXPECT_EQ(endUpgradeChecksums({}, mouse), (EndChecksums{appErased, flashErased}));
    // One word 01 02 in place of an erased one.
    const std::uint16_t delta = static_cast<std::uint16_t>(0x0201 - 0xFFFF);
    // The bytes 01 02 form the word 0x0201, which replaces 0xFFFF and so raises both sums by
    // 0x0202, to 0xA423 and 0x9823.
    EXPECT_EQ(endUpgradeChecksums(Bytes{0x01, 0x02}, mouse),
              (EndChecksums{static_cast<std::uint16_t>(appErased + delta), static_cast<std::uint16_t>(flashErased + delta)}));

    // The dongle's kept page stands at 0xB700: in the flash checksum, not the application's.
    const UpgradeParameters dongle = familyParameters(BootFamily::Dongle);
    // Clearing one word of the page takes 0xFFFF off the flash sum, which in 16 bits adds one:
    // 0x9823 becomes 0x9824. The application sum stops at 0xB000 and stays at 0xA423.
    Bytes page(256, 0xFF);
    page[0] = 0x00;
    page[1] = 0x00;
    auto image = wholeFlashImage(Bytes{0x01, 0x02}, dongle, page);
    ASSERT_EQ(image.size(), 0xC800u);
    EXPECT_EQ(image[0xB6FF], 0xFF);
    EXPECT_EQ(image[0xB700], 0x00);
    EXPECT_EQ(endUpgradeChecksums(Bytes{0x01, 0x02}, dongle, page),
              (EndChecksums{static_cast<std::uint16_t>(appErased + delta),
                            static_cast<std::uint16_t>(flashErased + delta - 0xFFFF)}));
}

TEST(BootProgress, ZeroToFiftyWritingThenToHundredReading) {
    // Each phase fills half the scale and fractions are dropped: 256 of 1000 is 12.8, shown as 12,
    // and the first 28 bytes read give 50 + 1.4, shown as 51. A total of zero reports the end of
    // its phase.
    EXPECT_EQ(writeProgress(256, 1000), 12);
    EXPECT_EQ(writeProgress(1000, 1000), 50);
    EXPECT_EQ(readProgress(28, 1000), 51);
    EXPECT_EQ(readProgress(1000, 1000), 100);
    EXPECT_EQ(writeProgress(0, 0), 50);
    EXPECT_EQ(readProgress(0, 0), 100);

    // Repeats are dropped, but the first value gets through even when it is 0.
    ProgressFilter filter;
    std::vector<int> reported;
    for (int p : {0, 0, 12, 12, 25, 50, 50, 100})
        if (auto v = filter.next(p)) reported.push_back(*v);
    EXPECT_EQ(reported, (std::vector<int>{0, 12, 25, 50, 100}));
}

}  // namespace
}  // namespace telvik::driver::bootloader
