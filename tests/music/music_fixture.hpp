// Shared pieces of the music lighting tests: LED maps, spectra with chosen levels, tones.
#pragma once

#include <chrono>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "app/music/lighting.hpp"
#include "driver/records.hpp"
#include "support/eventually.hpp"

namespace telvik::app::music::testing {

using namespace std::chrono_literals;

using telvik::testing::eventually;
// Waits are generous: they bound a hang, they do not measure speed.
inline constexpr auto kBound = telvik::testing::kEventuallyBound;

// A full grid whose LED index is row × cols + col.
inline driver::LEDMap fullMap(std::int64_t rows, std::int64_t cols) {
    driver::LEDMap m{rows, cols, std::vector<driver::LEDConfig>{}};
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t c = 0; c < cols; ++c) m.LEDSet->push_back({r, c, r * cols + c, ""});
    return m;
}

inline LightingState fullState(std::int64_t rows, std::int64_t cols, std::uint8_t mode, std::uint8_t color) {
    LightingState s = *newLightingState(fullMap(rows, cols));
    s.mode = mode;
    s.color = color;
    s.speed = 1;
    return s;
}

// 256 bins, all 0 but the levels given per column (bin 2x + 1).
inline std::vector<double> levels(const std::map<std::int64_t, double>& byColumn) {
    std::vector<double> s(256, 0.0);
    for (const auto& [x, l] : byColumn) s[static_cast<std::size_t>(2 * x + 1)] = l;
    return s;
}
inline std::vector<double> uniformLevels(std::int64_t cols, double level) {
    std::map<std::int64_t, double> m;
    for (std::int64_t x = 0; x < cols; ++x) m[x] = level;
    return levels(m);
}

// A frame as LED index -> colour, for comparisons that ignore listing order.
inline std::map<std::uint64_t, std::string> byIndex(const Frame& f) {
    std::map<std::uint64_t, std::string> m;
    for (const auto& led : f) m[led.Index] = led.Value;
    return m;
}

// n samples of a sine of the given frequency and amplitude at 12800 Hz.
inline std::vector<float> tone(double hz, std::size_t n, double amplitude = 0.5, std::size_t first = 0) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(first + i) / 12800.0));
    }
    return v;
}

}  // namespace telvik::app::music::testing
