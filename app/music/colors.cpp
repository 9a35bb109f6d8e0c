/*
 * Computes the colours of the music lighting and the text form its frames carry. Fractions are cut
 * off rather than rounded, and truncInt guards the conversions whose input may be unbounded.
 */
#include "app/music/colors.hpp"

#include <cmath>
#include <numbers>

namespace telvik::app::music {

std::int64_t truncInt(double v) {
    // Casting NaN or an out-of-range double to an integer is undefined behaviour, so both are
    // dealt with before the cast.
    if (std::isnan(v)) return 0;
    constexpr double kLimit = 9.2e18;  // inside the int64 range
    if (v >= kLimit) return static_cast<std::int64_t>(kLimit);
    if (v <= -kLimit) return -static_cast<std::int64_t>(kLimit);
    return static_cast<std::int64_t>(v);
}

RGB rainbowColor(double h) {
    const double a = static_cast<double>(truncInt(h) % 360) / 360 * 2 * std::numbers::pi;
    const double third = 2 * std::numbers::pi / 3;
    // Maps a sine of -1 to 1 onto 0 to 254, so hue 0 gives red 127, green 17, blue 236.
    auto channel = [](double s) { return static_cast<std::uint8_t>(static_cast<int>((s + 1) * 127)); };
    return {channel(std::sin(a)), channel(std::sin(a - third)), channel(std::sin(a + third))};
}

RGB dimmed(RGB c, double f) {
    auto scale = [f](std::uint8_t v) { return static_cast<std::uint8_t>(static_cast<int>(v * f)); };
    return {scale(c.r), scale(c.g), scale(c.b)};
}

std::string hexColor(RGB c) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s(7, '#');
    const std::uint8_t bytes[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i) {
        s[1 + 2 * i] = kDigits[bytes[i] >> 4];
        s[2 + 2 * i] = kDigits[bytes[i] & 15];
    }
    return s;
}

}  // namespace telvik::app::music
