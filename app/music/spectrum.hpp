// The steps that turn a block of samples into the smoothed spectrum the lighting reads:
// window, normalisation ramp, blend with the previous spectrum and moving average.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace telvik::app::music {

// Blackman window: w[i] = 0.42 − 0.5·cos(2πi/(N−1)) + 0.08·cos(4πi/(N−1)).
std::vector<double> blackmanWindow(std::size_t size);
// Ramp r[i] = (i / L)·scale + offset, lifting the higher bins.
std::vector<double> nrmlWindow(std::size_t size, double offset, double scale);
// data[i] *= table[i] when both have the same length; otherwise data stays as it is.
void applyWindow(std::vector<double>& data, const std::vector<double>& table);
// Blends in the previous spectrum, weight `decay` percent, when the lengths match.
void processDecay(std::vector<double>& fresh, const std::vector<double>& old, std::int64_t decay);

// The spectrum length that processAverage smooths; any other length is left alone.
inline constexpr std::size_t kSpectrumBins = 256;
// Mode 1, half-width `size`: in place and in order, so later bins read the neighbours this
// pass already updated. Edge bins become plain means; middle bins their local mean plus
// their own value (the lighting's level scale relies on that).
void processAverage(std::vector<double>& data, std::int64_t mode, std::int64_t size);

}  // namespace telvik::app::music
