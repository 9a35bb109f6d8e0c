// Guard values the device firmware demands before it touches its flash, resets, or leaves the
// application for the boot loader. Every family (mouse, keyboard, dongle, boot loader) and
// every emulated device uses these constants; nothing else spells the values out.
#pragma once

#include <array>
#include <cstdint>

namespace telvik::driver::guards {

// Byte 5 of every flash commit request.
inline constexpr std::uint8_t kWriteEnable = 0xA7;

// Carried by erase and reset requests.
inline constexpr std::array<std::uint8_t, 2> kUnlockPattern = {0x5C, 0xA3};

// Carried by the boot command; it begins with the unlock pattern.
inline constexpr std::array<std::uint8_t, 4> kBootEntryPattern = {0x5C, 0xA3, 0x42, 0x4C};

// Demanded by the boot loader to begin an upgrade or to start the application.
inline constexpr std::array<std::uint8_t, 2> kBootLoaderUnlockPattern = {0x6B, 0x94};

static_assert(kBootEntryPattern[0] == kUnlockPattern[0] && kBootEntryPattern[1] == kUnlockPattern[1],
              "the boot-entry pattern begins with the unlock pattern");

}  // namespace telvik::driver::guards
