// The macro key table: key code names (as keyboard events name them: "KeyA", "Digit1",
// "ShiftLeft") to the 16-bit key codes that macro steps carry. Ordinary keys carry their USB
// usage ID on the Keyboard/Keypad page; modifiers carry bits 8-11 (Control, Shift, Alt, Meta)
// with bit 12 marking the left-hand key. One table serves the mouse, the keyboard and the
// mouse behind a dongle.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace telvik::driver {

struct MacroKey {
    std::string_view Name;
    std::uint16_t Code;
};

inline constexpr std::size_t kMacroKeyCount = 104;

// The rows in their fixed order.
std::span<const MacroKey> macroKeyTable();

// The code of a key code name (exact, case-sensitive), or nothing for an unknown name.
std::optional<std::uint16_t> macroKeyCode(std::string_view name);

// The table as a map, for drivers that hold their own copy.
std::map<std::string, std::uint16_t> macroOPMap();

}  // namespace telvik::driver
