#include "tools/firmware_images/firmware_image.hpp"

#include <algorithm>

namespace telvik::tools {
namespace {

// Header: "TVKF", family letter, format version 1, two reserved bytes, image length
// (32-bit little-endian), entry offset (32-bit little-endian).
constexpr std::uint8_t kMagic[4] = {'T', 'V', 'K', 'F'};
// Trailer, the last 8 bytes: "TVKE", the check word over everything before it
// (little-endian), then 0x00 0x00.
constexpr std::uint8_t kTrailerMagic[4] = {'T', 'V', 'K', 'E'};
constexpr std::size_t kTrailerSize = 8;
constexpr std::size_t kBodyStart = 0x20;

void putLE32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

char familyLetter(FirmwareFamily f) {
    switch (f) {
        case FirmwareFamily::Mouse: return 'M';
        case FirmwareFamily::Keyboard: return 'K';
        case FirmwareFamily::Dongle: return 'D';
    }
    return '?';
}

}  // namespace

std::optional<FirmwareFamily> firmwareFamilyFromType(std::string_view type) {
    if (type == "Mouse") return FirmwareFamily::Mouse;
    if (type == "Keyboard") return FirmwareFamily::Keyboard;
    if (type == "Dongle") return FirmwareFamily::Dongle;
    return std::nullopt;
}

std::size_t identityOffset(FirmwareFamily family) {
    return family == FirmwareFamily::Keyboard ? 0x6FF0 : 0x0010;
}

std::size_t applicationSizeLimit(FirmwareFamily family) {
    return family == FirmwareFamily::Keyboard ? 0x7000 : 0xB000;
}

std::size_t firmwareImageSize(FirmwareFamily family) {
    switch (family) {
        case FirmwareFamily::Mouse: return 0x9000;     // 36 KiB of the 44 KiB area
        case FirmwareFamily::Keyboard: return 0x7000;  // the whole area: the identity sits at its end
        case FirmwareFamily::Dongle: return 0x8000;    // 32 KiB, clear of the pairing page at 0xB700
    }
    return 0;
}

std::uint16_t firmwareChecksum(std::span<const std::uint8_t> data) {
    std::uint16_t sum = 0xFA21;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        sum = static_cast<std::uint16_t>(sum + (data[i] | (data[i + 1] << 8)));
    return sum;
}

std::vector<std::uint8_t> makeFirmwareImage(FirmwareFamily family, FirmwareIdentity id) {
    const std::size_t size = firmwareImageSize(family);
    std::vector<std::uint8_t> img(size, 0xFF);

    std::copy(std::begin(kMagic), std::end(kMagic), img.begin());
    img[4] = static_cast<std::uint8_t>(familyLetter(family));
    img[5] = 1;
    img[6] = img[7] = 0;
    putLE32(img, 8, static_cast<std::uint32_t>(size));
    putLE32(img, 12, static_cast<std::uint32_t>(kBodyStart));

    // Synthetic code: a xorshift stream seeded by the identity, so every model and release
    // has an image of its own. The last quarter before the trailer stays erased (0xFF), as
    // an application that does not fill its area leaves it.
    std::uint32_t x = id.FWID ^ (std::uint32_t{id.FWVersion} << 16) ^ 0x9E3779B9u;
    if (x == 0) x = 0x2545F491u;
    const std::size_t codeEnd = kBodyStart + (size - kBodyStart - kTrailerSize) * 3 / 4;
    for (std::size_t i = kBodyStart; i < codeEnd; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        img[i] = static_cast<std::uint8_t>(x >> 11);
    }

    const std::size_t at = identityOffset(family);
    putLE32(img, at, id.FWID);
    img[at + 4] = static_cast<std::uint8_t>(id.FWVersion >> 8);
    img[at + 5] = static_cast<std::uint8_t>(id.FWVersion);

    // The keyboard's identity sits in the last 16 bytes, so its trailer follows it; the
    // trailer's 8 bytes never overlap the identity (0x6FF0-0x6FF5 against 0x6FF8-0x6FFF).
    const std::size_t t = size - kTrailerSize;
    std::copy(std::begin(kTrailerMagic), std::end(kTrailerMagic), img.begin() + static_cast<std::ptrdiff_t>(t));
    const std::uint16_t check = firmwareChecksum(std::span(img).first(t));
    img[t + 4] = static_cast<std::uint8_t>(check);
    img[t + 5] = static_cast<std::uint8_t>(check >> 8);
    img[t + 6] = img[t + 7] = 0;
    return img;
}

std::optional<FirmwareIdentity> readFirmwareIdentity(FirmwareFamily family, std::span<const std::uint8_t> image) {
    const std::size_t at = identityOffset(family);
    if (image.size() < at + 6) return std::nullopt;
    FirmwareIdentity id;
    id.FWID = static_cast<std::uint32_t>(image[at]) | (static_cast<std::uint32_t>(image[at + 1]) << 8) |
              (static_cast<std::uint32_t>(image[at + 2]) << 16) | (static_cast<std::uint32_t>(image[at + 3]) << 24);
    id.FWVersion = static_cast<std::uint16_t>((image[at + 4] << 8) | image[at + 5]);
    return id;
}

bool firmwareImageIntact(std::span<const std::uint8_t> image) {
    if (image.size() < kBodyStart + kTrailerSize) return false;
    if (!std::equal(std::begin(kMagic), std::end(kMagic), image.begin())) return false;
    const std::size_t t = image.size() - kTrailerSize;
    if (!std::equal(std::begin(kTrailerMagic), std::end(kTrailerMagic), image.begin() + static_cast<std::ptrdiff_t>(t)))
        return false;
    const std::uint16_t check = firmwareChecksum(image.first(t));
    return image[t + 4] == static_cast<std::uint8_t>(check) && image[t + 5] == static_cast<std::uint8_t>(check >> 8);
}

}  // namespace telvik::tools
