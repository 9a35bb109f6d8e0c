// The check a firmware image passes before a device is switched into its boot loader: once
// the device has left its application, a wrong file can only be refused by the boot loader
// (too long) or, worse, written (another model's firmware). So the image is checked first:
// it is there, it fits the family's application area, and it carries the model's identity
// where the boot loader will read it. Pure: the caller reads the file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "driver/bootloader/bootloader_protocol.hpp"

namespace telvik::driver::bootloader {

enum class ImageCheck {
    Ok,
    Missing,        // no file (the caller could not read one)
    TooLarge,       // longer than the family's application area
    NoIdentity,     // too short to reach the identity
    WrongIdentity,  // another model's firmware
};

// The boot loader family of a model's device type as the model list writes it ("Mouse",
// "Keyboard", "Dongle"); nothing for other types.
std::optional<BootFamily> familyOfType(std::string_view type);

// The application identity the boot loader will find in this image (FWID and FWVersion
// only); nothing when the image is too short to hold it.
std::optional<DeviceInfo> imageIdentity(std::span<const std::uint8_t> image, BootFamily family);

// image: the file's bytes, or nothing when it does not exist or cannot be read.
ImageCheck checkFirmwareImage(const std::optional<std::span<const std::uint8_t>>& image, BootFamily family,
                              std::uint32_t modelFWID);

}  // namespace telvik::driver::bootloader
