// The image check made before a device leaves its application for the boot loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/bootloader/firmware_image.hpp"
#include "tools/firmware_images/firmware_image.hpp"

namespace telvik::driver::bootloader {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Span = std::span<const std::uint8_t>;

// Runs the driver's image check on images made by the image tool or assembled by hand, and expects
// one verdict for each. The cases cover the size of the application area, the identity stored in
// the image and its match with the expected model.
ImageCheck check(const Bytes& image, BootFamily family, std::uint32_t FWID) {
    return checkFirmwareImage(Span(image), family, FWID);
}

TEST(FirmwareImage, ShippedImagesPassForTheirModel) {
    struct Case {
        const char* type;
        tools::FirmwareFamily tool;
        std::uint32_t FWID;
        std::uint16_t FWVersion;
    } cases[] = {
        {"Mouse", tools::FirmwareFamily::Mouse, 0x00710012, 0x0502},
        {"Keyboard", tools::FirmwareFamily::Keyboard, 0x00960025, 0x0902},
        {"Dongle", tools::FirmwareFamily::Dongle, 0x01660003, 0x0602},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto family = familyOfType(c.type);
        ASSERT_TRUE(family);
        const Bytes image = tools::makeFirmwareImage(c.tool, {c.FWID, c.FWVersion});
        EXPECT_LE(image.size(), tools::applicationSizeLimit(c.tool));
        // The tool and the driver each state the size limit and the identity's position. If they
        // drifted apart, the tool would build images that the driver refuses or misreads.
        EXPECT_EQ(tools::applicationSizeLimit(c.tool), familyParameters(*family).appSize);
        EXPECT_EQ(tools::identityOffset(c.tool), identityAddress(*family));
        auto id = imageIdentity(image, *family);
        ASSERT_TRUE(id);
        EXPECT_EQ(id->FWID, c.FWID);
        EXPECT_EQ(id->FWVersion, c.FWVersion);
        EXPECT_EQ(check(image, *family, c.FWID), ImageCheck::Ok);
        EXPECT_EQ(check(image, *family, c.FWID + 1), ImageCheck::WrongIdentity);
    }
    EXPECT_FALSE(familyOfType("BootV1"));
}

TEST(FirmwareImage, RefusedBeforeAnyWrite) {
    Bytes mouse = tools::makeFirmwareImage(tools::FirmwareFamily::Mouse, {0x00710012, 0x0502});
    // Pads to exactly 0xB000 bytes, the largest size accepted, so the single byte added next
    // crosses the limit.
    mouse.resize(0xB000, 0xFF);
    EXPECT_EQ(check(mouse, BootFamily::Mouse, 0x00710012), ImageCheck::Ok);  // exactly the area
    mouse.push_back(0xFF);
    EXPECT_EQ(check(mouse, BootFamily::Mouse, 0x00710012), ImageCheck::TooLarge);

    const Bytes keyboard = tools::makeFirmwareImage(tools::FirmwareFamily::Keyboard, {0x00960025, 0x0902});
    Bytes keyboardOver = keyboard;
    // One byte is enough because the tool's keyboard image already fills the 0x7000 area, its
    // identity standing near the end at 0x6FF0.
    keyboardOver.push_back(0);
    EXPECT_EQ(check(keyboardOver, BootFamily::Keyboard, 0x00960025), ImageCheck::TooLarge);
    // A mouse image offered to a keyboard carries no keyboard identity.
    EXPECT_NE(check(Bytes(mouse.begin(), mouse.begin() + 0x7000), BootFamily::Keyboard, 0x00960025), ImageCheck::Ok);

    EXPECT_EQ(checkFirmwareImage(std::nullopt, BootFamily::Mouse, 0x00710012), ImageCheck::Missing);
    // An image that is present but empty counts as having no identity; only an absent one is
    // Missing.
    EXPECT_EQ(check({}, BootFamily::Mouse, 0x00710012), ImageCheck::NoIdentity);
    // Six bytes from 0x10 need 0x16 bytes, and this is one short. The expected identity is 0, so
    // reading the missing byte as zero would wrongly give Ok.
    EXPECT_EQ(check(Bytes(0x15, 0), BootFamily::Mouse, 0), ImageCheck::NoIdentity);  // identity cut short
    EXPECT_EQ(check(Bytes(0x6FF5, 0), BootFamily::Keyboard, 0), ImageCheck::NoIdentity);
}

TEST(FirmwareImage, OldKeyboardImageIsRecognisedAsTheBootLoaderWould) {
    // Filled with FF, the image has no identity word at 0x6FF0, so recognition falls back to the
    // code pattern at 0x01C0.
    Bytes image(0x7000, 0xFF);
    const Bytes C = {0xFF, 0x28, 0x20, 0x15, 0x48, 0x4C};
    std::copy(C.begin(), C.end(), image.begin() + 0x01C0);
    EXPECT_EQ(check(image, BootFamily::Keyboard, 0x00960006), ImageCheck::Ok);
    // WrongIdentity rather than NoIdentity, because the pattern did yield an identity, 0x00960006.
    EXPECT_EQ(check(image, BootFamily::Keyboard, 0x00960025), ImageCheck::WrongIdentity);
}

}  // namespace
}  // namespace telvik::driver::bootloader
