// The keyboard's flash data as pure functions over bytes: the 4096-byte key map with its
// macro blocks (four layers of 1024 bytes), the 256-byte custom lighting block, and the
// 240-byte live LED frame. The commit checksum of a 128-byte chunk is halfChunkChecksum
// (driver/flash_checks.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "driver/records.hpp"

namespace telvik::driver::keyboard {

inline constexpr std::size_t kKeySlots = 120;       // keys and LEDs 0 to 119
inline constexpr std::size_t kLEDFrameSize = 2 * kKeySlots;  // 240
// The longest pause one macro step can hold: 255 counts of 250 ms.
inline constexpr std::uint32_t kMaxMacroDelayMs = 255 * 250;

// The 4096-byte key-map image of a profile. Never fails: malformed keys are skipped and a
// macro that does not fit its layer stops that layer's remaining keys.
std::vector<std::uint8_t> encodeFlashData(const Profile& profile);

// One macro step as its 16-bit op; 0x0000 for a step the keyboard cannot play.
std::uint16_t encodeMacroOP(const MacroContent& step);

// The 15-bit colour word of a "#rrggbb" text (the first character is not examined), or
// nothing when the text is not seven characters with six hex digits.
std::optional<std::uint16_t> colourWord(std::string_view value);

// The 256-byte custom lighting block: a colour word per LED, check byte and marker.
std::vector<std::uint8_t> encodeCustomLE(std::span<const LEDDefine> leds);
// The 120 colours of a valid block ("#rrggbb", lower case), or nothing when the size, the
// marker or the check byte is wrong.
std::optional<std::vector<LEDDefine>> decodeCustomLE(std::span<const std::uint8_t> block);

// The 240-byte LED frame: the colour words alone.
std::vector<std::uint8_t> encodeUpdateLE(std::span<const LEDDefine> leds);

}  // namespace telvik::driver::keyboard
