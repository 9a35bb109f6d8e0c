/*
 * Judges a firmware image by presence, size and identity, in that order, with identifyApplication
 * reading the image through a bounds-checked reader in place of flash.
 */
#include "driver/bootloader/firmware_image.hpp"

namespace telvik::driver::bootloader {

// The match is exact and case-sensitive, so "mouse" gives nothing.
std::optional<BootFamily> familyOfType(std::string_view type) {
    if (type == "Mouse") return BootFamily::Mouse;
    if (type == "Keyboard") return BootFamily::Keyboard;
    if (type == "Dongle") return BootFamily::Dongle;
    return std::nullopt;
}

std::optional<DeviceInfo> imageIdentity(std::span<const std::uint8_t> image, BootFamily family) {
    // The boot loader's own reading of its flash, over the image instead.
    const FlashReader read = [image](std::uint16_t address, std::size_t length) -> std::optional<std::vector<std::uint8_t>> {
        // Testing the address first keeps the subtraction from wrapping. With 100 bytes, a read of
        // 8 at address 96 is refused because 8 > 4.
        if (address > image.size() || length > image.size() - address) return std::nullopt;
        const auto piece = image.subspan(address, length);
        return std::vector<std::uint8_t>(piece.begin(), piece.end());
    };
    return identifyApplication(familyBootIdentity(family), read);
}

ImageCheck checkFirmwareImage(const std::optional<std::span<const std::uint8_t>>& image, BootFamily family,
                              std::uint32_t modelFWID) {
    // This must come first, because the later lines dereference image.
    if (!image) return ImageCheck::Missing;
    if (image->size() > familyParameters(family).appSize) return ImageCheck::TooLarge;
    auto id = imageIdentity(*image, family);
    if (!id) return ImageCheck::NoIdentity;
    return id->FWID == modelFWID ? ImageCheck::Ok : ImageCheck::WrongIdentity;
}

}  // namespace telvik::driver::bootloader
