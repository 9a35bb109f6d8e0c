// The colours of the music lighting: the table of seven fixed colours plus the rainbow, and
// the "#rrggbb" form the frames carry.
#pragma once

#include <cstdint>
#include <string>

namespace telvik::app::music {

struct RGB {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const RGB&) const = default;
};

// Indexed by the colour choice's low three bits; 0 selects the rainbow.
inline constexpr std::uint32_t COLORS[8] = {0xFF0000, 0x00FF00, 0x0055FF, 0xFF55FF, 0xFFFF00, 0x00FFFF, 0xFFFFFF, 0};

inline RGB tableColor(std::uint32_t rgb) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
}

// The hue h (degrees, truncated to whole degrees, any sign) as three phase-shifted sines.
RGB rainbowColor(double h);

// Each byte multiplied by f and truncated (f within 0 … 1).
RGB dimmed(RGB c, double f);

// "#" and six lower-case hex digits.
std::string hexColor(RGB c);

// A double truncated toward zero into a signed 64-bit value; NaN gives 0 and values beyond
// the range saturate (levels come from untrusted audio).
std::int64_t truncInt(double v);

}  // namespace telvik::app::music
