/*
 * Plain functions without shared state that rework a block's vectors in place. A table or previous
 * spectrum of another length skips its step instead of failing. So a session's first block, whose
 * old spectrum is still empty, passes unblended.
 */
#include "app/music/spectrum.hpp"

#include <cmath>
#include <numbers>

namespace telvik::app::music {

std::vector<double> blackmanWindow(std::size_t size) {
    std::vector<double> w(size);
    if (size == 1) w[0] = 1;  // the formula divides by N − 1
    const double n1 = static_cast<double>(size) - 1;
    for (std::size_t i = 0; size > 1 && i < size; ++i) {
        const double x = static_cast<double>(i);
        w[i] = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * x / n1) + 0.08 * std::cos(4 * std::numbers::pi * x / n1);
    }
    return w;
}

// With size 256, offset 0.04 and scale 0.5 the ramp runs from 0.04 to about 0.538.
std::vector<double> nrmlWindow(std::size_t size, double offset, double scale) {
    std::vector<double> r(size);
    for (std::size_t i = 0; i < size; ++i) r[i] = static_cast<double>(i) / static_cast<double>(size) * scale + offset;
    return r;
}

void applyWindow(std::vector<double>& data, const std::vector<double>& table) {
    if (data.size() != table.size()) return;
    for (std::size_t i = 0; i < data.size(); ++i) data[i] *= table[i];
}

void processDecay(std::vector<double>& fresh, const std::vector<double>& old, std::int64_t decay) {
    if (fresh.size() != old.size()) return;
    const double d = static_cast<double>(decay);
    // Decay 16, old 10 and fresh 20 give (160 + 1680) / 100 = 18.4.
    for (std::size_t k = 0; k < fresh.size(); ++k) fresh[k] = (old[k] * d + (100 - d) * fresh[k]) / 100;
}

void processAverage(std::vector<double>& d, std::int64_t mode, std::int64_t size) {
    constexpr std::int64_t n = kSpectrumBins;
    if (mode != 1 || d.size() != kSpectrumBins || size < 0 || 2 * size + 1 > n) return;
    const std::int64_t s = size;
    // For size 4, bin 0 averages bins 0 to 4 and bin 255 averages 251 to 255; each step inward
    // takes one more.
    for (std::int64_t i = 0; i < s; ++i) {
        const std::int64_t c = i + s + 1;
        double left = 0, right = 0;
        for (std::int64_t j = 0; j <= i + s; ++j) left += d[j];
        for (std::int64_t j = n - 1 - (i + s); j <= n - 1; ++j) right += d[j];
        d[i] = left / static_cast<double>(c);
        d[n - 1 - i] = right / static_cast<double>(c);
    }
    // On a flat spectrum of 1 with size 4, bin 4 becomes 9/9 + 1 = 2, then bin 5 reads that 2 and
    // becomes 10/9 + 1, about 2.11.
    for (std::int64_t i = s; i < n - s; ++i) {
        double t = d[i];
        for (std::int64_t j = 1; j <= s; ++j) t += d[i - j] + d[i + j];
        d[i] = t / static_cast<double>(2 * s + 1) + d[i];
    }
}

}  // namespace telvik::app::music
