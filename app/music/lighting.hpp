// Music lighting frames: the keyboard's LED matrix, the state the modes carry from frame to
// frame, and processLE, which draws one frame of the chosen mode from a spectrum.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "driver/records.hpp"

namespace telvik::app::music {

// A keyboard grid larger than this in either direction is refused (the map is a file).
inline constexpr std::int64_t kMaxLEDGrid = 256;

// Where the ring mode centres its rings (the U key of the shipped layout), and the column
// the mirrored bars spread from.
inline constexpr std::int64_t kRingRow = 2;
inline constexpr std::int64_t kCentreCol = 7;

struct LightingState {
    std::int64_t rows = 0;
    std::int64_t cols = 0;
    // rows × cols, row by row: the LED index of each cell, -1 where no LED sits.
    std::vector<std::int64_t> matrix;
    std::uint8_t mode = 0;
    std::uint8_t color = 0;
    double step = 0;   // hue phase, degrees
    double speed = 0;  // hue phase advance per frame
    std::vector<double> history;
    std::int64_t index = 0;

    std::int64_t cell(std::int64_t row, std::int64_t col) const {
        if (row < 0 || row >= rows || col < 0 || col >= cols) return -1;
        return matrix[static_cast<std::size_t>(row * cols + col)];
    }
};

// The matrix from the map: entries outside the grid are skipped, a later entry for a cell
// replaces an earlier one. Absent for a grid beyond kMaxLEDGrid. A grid without rows or
// columns is kept (it simply never draws).
std::optional<LightingState> newLightingState(const driver::LEDMap& map);

using Frame = std::vector<driver::LEDDefine>;
using FramePtr = std::shared_ptr<const Frame>;

// The next frame of s.mode from the spectrum (missing bins read as 0). Null, and nothing
// advances, when the grid has no rows or columns. A mode outside 101 … 110 gives an empty
// frame.
FramePtr processLE(LightingState& s, const std::vector<double>& spectrum);

}  // namespace telvik::app::music
