// The application images shipped for our devices, built from a model's identity. The same
// images serve the upgrade files in the program and the flash of the emulated devices, so an
// emulated device and the shipped file always agree on what the newest firmware looks like.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace telvik::tools {

enum class FirmwareFamily { Mouse, Keyboard, Dongle };

// "Mouse", "Keyboard" or "Dongle" as the model list writes it; nothing for other texts.
std::optional<FirmwareFamily> firmwareFamilyFromType(std::string_view type);

struct FirmwareIdentity {
    std::uint32_t FWID = 0;
    std::uint16_t FWVersion = 0;
    bool operator==(const FirmwareIdentity&) const = default;
};

// Where the boot loader reads the application identity: FWID little-endian, then the
// version big-endian (0x0010 for mice and receivers, 0x6FF0 for keyboards).
std::size_t identityOffset(FirmwareFamily family);
// The largest image the family's boot loader accepts (its application area).
std::size_t applicationSizeLimit(FirmwareFamily family);
// The size of the images built here.
std::size_t firmwareImageSize(FirmwareFamily family);

// A deterministic application image carrying the identity: header, identity, a body of
// synthetic code derived from the identity, and a trailer with the image check word.
std::vector<std::uint8_t> makeFirmwareImage(FirmwareFamily family, FirmwareIdentity identity);

// The identity at the family's identity offset; nothing when the image is too short.
std::optional<FirmwareIdentity> readFirmwareIdentity(FirmwareFamily family, std::span<const std::uint8_t> image);

// The 16-bit additive check the boot loaders use: starts at 0xFA21 and adds the
// little-endian words at even offsets.
std::uint16_t firmwareChecksum(std::span<const std::uint8_t> data);

// True when the image's trailer matches its contents (an image built by makeFirmwareImage).
bool firmwareImageIntact(std::span<const std::uint8_t> image);

}  // namespace telvik::tools
