// The mouse's flash image as pure functions over bytes: the 4096-byte key map with its macro
// blocks (four layers of 1024 bytes, one per onboard mode) and the 256-byte configuration
// block (snipe resolutions and DPI indicator colours). Writing it to the mouse is the shared
// flash writer's work (driver/session/flash_writer.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "driver/records.hpp"

namespace telvik::driver::mouse {

// Configuration block bytes holding the register codes of the snipe resolutions.
inline constexpr std::size_t kConfigSnipePlus = 2;
inline constexpr std::size_t kConfigSnipeSub = 3;

// The longest pause one macro step can hold; longer delays are clamped to it.
inline constexpr std::uint32_t kMaxMacroDelayMs = 32766;

// The 4096-byte key-map image of a profile. Never fails: malformed keys are skipped and a
// macro that does not fit its layer stops that layer's remaining keys.
std::vector<std::uint8_t> encodeFlashData(const Profile& profile);

// One macro step as its 16-bit op; 0x0000 for a step the mouse cannot play.
std::uint16_t encodeMacroOP(const MacroContent& step);

// Writes the record into a 256-byte configuration block read from the mouse, keeping every
// byte it does not own; a block of any other size is left as it is.
void encodeConfigData(std::vector<std::uint8_t>& block, const ConfigData& config);

// The record held by a configuration block (the check byte is not verified).
ConfigData decodeConfigData(std::span<const std::uint8_t> block);

}  // namespace telvik::driver::mouse

