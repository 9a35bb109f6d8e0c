/*
 * Draws keyboard lighting frames from an audio spectrum. newLightingState turns an LED map into a
 * grid that lives across frames; processLE advances its hue phase, picks a mode function and
 * returns what that function painted. The mode functions decide which cells light up, while
 * Painter supplies levels and colours, drops cells outside the grid or without an LED, and
 * collects the rest. Two modes, 105 and 110, also keep history and index in the state, so the same
 * LightingState must be passed for each frame in order.
 */
#include "app/music/lighting.hpp"

#include <algorithm>
#include <array>

#include "app/music/colors.hpp"

namespace telvik::app::music {
namespace {

// Positive remainder (levels are never negative; this keeps hostile values in range too).
std::int64_t mod(std::int64_t a, std::int64_t m) { return ((a % m) + m) % m; }

// One frame under construction, with the rules every mode shares.
class Painter {
public:
    Painter(const LightingState& s, const std::vector<double>& spectrum) : s_(s), spectrum_(spectrum) {
        // Needs positive rows and cols, which processLE checks before it builds a Painter. This is
        // only a size hint; a mode that lists a cell twice may go beyond it.
        frame_.reserve(static_cast<std::size_t>(s.rows * s.cols));
    }

    double bin(std::int64_t k) const {
        return k >= 0 && static_cast<std::size_t>(k) < spectrum_.size() ? spectrum_[static_cast<std::size_t>(k)] : 0;
    }
    // The odd bins: column (or row) i reads bin 2i + 1.
    double level(std::int64_t i) const { return bin(2 * i + 1); }
    // Averages one odd bin per column: with 15 columns, bins 1, 3 and so on to 29. Bins missing
    // from a short spectrum count as 0 and pull the mean down.
    double meanLevel() const {
        double sum = 0;
        for (std::int64_t x = 0; x < s_.cols; ++x) sum += level(x);
        return sum / static_cast<double>(s_.cols);
    }

    // The table colour, or the rainbow spread over `span` positions and drifting with step.
    RGB colorAt(double position, double span) const {
        // The table's last entry is 0, so choice 7 fails this test and falls through to the
        // rainbow.
        if (const auto c = COLORS[s_.color & 7]) return tableColor(c);
        // A single position has no spread; it takes the hue of position 0.
        const double spread = span > 1 ? position * 360 / (span - 1) : 0;
        // With a span of 15, position 0 has spread 0, position 7 has 180 and position 14 has 360,
        // so both ends share a hue. Subtracting step makes the colours drift toward higher
        // positions as step grows.
        return rainbowColor(spread - s_.step);
    }
    // The table colour, or the rainbow at a hue that moves with time alone.
    RGB colorAtHue(double hue) const {
        if (const auto c = COLORS[s_.color & 7]) return tableColor(c);
        return rainbowColor(hue);
    }

    // Lists the cell when it lies in the matrix and has an LED.
    void put(std::int64_t row, std::int64_t col, RGB c) {
        const std::int64_t led = s_.cell(row, col);
        if (led >= 0) frame_.push_back({static_cast<std::uint64_t>(led), hexColor(c)});
    }
    // The bar modes' fill rule: beyond 1 full colour, above 0.5 dimmed by f, else dark.
    void fill(std::int64_t row, std::int64_t col, RGB c, double f) {
        // A NaN level fails both comparisons and leaves the cell dark.
        if (f > 1) {
            put(row, col, c);
        } else if (f > 0.5) {
            put(row, col, dimmed(c, f));
        }
    }
    // A vertical bar of height `level` (100 fills the column) rising from the bottom row.
    void columnBar(std::int64_t col, double levelValue, RGB c) {
        // With 6 rows one LED stands for about 16.7. A level of 45 is 2.7 LEDs: the bottom row
        // gets 2.7 and the next 1.7, both full, the third 0.7 and so dimmed, and the fourth is
        // negative and dark.
        const double perLED = 100.0 / static_cast<double>(s_.rows);
        for (std::int64_t y = 0; y < s_.rows; ++y) fill(y, col, c, levelValue / perLED - static_cast<double>(s_.rows - y - 1));
    }

    // Leaves the painter's frame moved out, so it has to be the last call on it.
    Frame take() { return std::move(frame_); }

private:
    // Held by reference: the state and spectrum must outlive the painter, and a mode's changes to
    // the state are seen by later colour and cell lookups.
    const LightingState& s_;
    const std::vector<double>& spectrum_;
    Frame frame_;
};

void columnBars(const LightingState& s, Painter& p) {  // 101
    for (std::int64_t x = 0; x < s.cols; ++x) p.columnBar(x, p.level(x), p.colorAt(static_cast<double>(x), static_cast<double>(s.cols)));
}

void rings(const LightingState& s, Painter& p) {  // 102
    const double m = p.meanLevel();
    // At least 8 rings even on a narrow grid. With 8 rings a mean of 45 gives 3.6, so rings 0 to 2
    // are full, ring 3 is dimmed by 0.6 and the others stay dark.
    const std::int64_t r = s.cols - 7 > 8 ? s.cols - 7 : 8;
    for (std::int64_t i = 0; i < r; ++i) {
        const double f = m / (100.0 / static_cast<double>(r)) - static_cast<double>(i);
        RGB c = p.colorAt(static_cast<double>(i), static_cast<double>(r));
        if (!(f > 0.5)) continue;
        if (f <= 1) c = dimmed(c, f);
        for (std::int64_t x = std::max<std::int64_t>(kCentreCol - i, 0); x <= std::min(kCentreCol + i, s.cols - 1); ++x) {
            // The ring is a diamond: column and row distance from the centre add up to i. Ring 3
            // at two columns from the centre therefore lights the rows one above and one below.
            const std::int64_t dy = i - (x > kCentreCol ? x - kCentreCol : kCentreCol - x);
            p.put(kRingRow - dy, x, c);
            // At the diamond's left and right tips both rows are the same cell, which would
            // otherwise be listed twice.
            if (dy != 0) p.put(kRingRow + dy, x, c);
        }
    }
}

void rowBars(const LightingState& s, Painter& p) {  // 103
    // A level of 100 fills the whole row, from column 0 rightward; each row reads its own odd bin.
    const double perLED = 100.0 / static_cast<double>(s.cols);
    for (std::int64_t y = 0; y < s.rows; ++y) {
        const double l = p.level(y);
        for (std::int64_t x = 0; x < s.cols; ++x) {
            p.fill(y, x, p.colorAt(static_cast<double>(x), static_cast<double>(s.cols)), l / perLED - static_cast<double>(x));
        }
    }
}

void flood(const LightingState& s, Painter& p) {  // 104
    double b = p.meanLevel() / 100;
    // Keeps the keyboard at 30% or more in silence. The negated test also catches NaN, which would
    // pass a plain b < 0.3.
    if (!(b >= 0.3)) b = 0.3;
    if (b > 1) b = 1;
    const RGB c = dimmed(p.colorAtHue(s.step), b);
    for (std::int64_t x = 0; x < s.cols; ++x)
        for (std::int64_t y = 0; y < s.rows; ++y) p.put(y, x, c);
}

void scrollingHistory(LightingState& s, Painter& p) {  // 105
    const double m = p.meanLevel();
    const auto len = static_cast<std::int64_t>(s.history.size());
    if (len == 0) return;
    s.index += 1;
    // Index counts half slots, so each slot is written in two successive frames and the picture
    // moves one column every second frame. The reset also brings back an index left too large by
    // other use of the state.
    if (s.index >= 2 * len || s.index < 0) s.index = 0;
    s.history[static_cast<std::size_t>(s.index / 2)] = m;
    for (std::int64_t x = 0; x < s.cols; ++x) {
        // Column 0 shows the newest mean and higher columns older ones. With 15 slots and index 5,
        // column 0 reads slot 2, column 2 slot 0, and column 3 wraps from -1 to slot 14.
        std::int64_t k = s.index / 2 - x;
        if (k < 0) k += len;
        if (k < 0 || k >= len) continue;  // only when a layout is wider than its history
        p.columnBar(x, s.history[static_cast<std::size_t>(k)], p.colorAt(static_cast<double>(x), static_cast<double>(s.cols)));
    }
}

void squares(const LightingState& s, Painter& p) {  // 106
    const double perLED = 100.0 / static_cast<double>(s.rows);
    const std::pair<std::int64_t, double> squares[] = {{12, s.step}, {24, s.step + 120}};
    for (const auto& [binIndex, hue] : squares) {
        const double l = p.bin(binIndex);
        // The level sets both place and size. On 6 rows and 15 columns a level of 40 starts at
        // column 10, row 4 with side 2, covering columns 10 to 11 and rows 4 to 5.
        const std::int64_t whole = truncInt(l);
        const std::int64_t c = mod(whole, s.cols);
        const std::int64_t r = mod(whole, s.rows);
        const std::int64_t n = truncInt(l / perLED);
        if (n <= 0) continue;
        const RGB colour = p.colorAtHue(hue);
        // Clipped to the matrix before looping, so a huge level costs nothing.
        const std::int64_t lastCol = std::min(s.cols - 1, c + std::min(n, s.cols) - 1);
        const std::int64_t lastRow = std::min(s.rows - 1, r + std::min(n, s.rows) - 1);
        for (std::int64_t x = c; x <= lastCol; ++x)
            for (std::int64_t y = r; y <= lastRow; ++y) p.put(y, x, colour);
    }
}

void profileBars(const LightingState& s, Painter& p) {  // 107
    static constexpr std::array<double, 18> kProfile = {1.0, 0.8, 0.6, 0.4, 0.6, 0.8, 0.9, 0.9, 0.8,
                                                        0.6, 0.4, 0.2, 0.4, 0.6, 0.8, 1.0, 1.2, 1.4};
    const double m = p.meanLevel();
    // Columns beyond the 18 profile entries stay dark, while the rainbow is still spread over the
    // full width.
    const std::int64_t cols = std::min<std::int64_t>(s.cols, kProfile.size());
    for (std::int64_t x = 0; x < cols; ++x) {
        p.columnBar(x, kProfile[static_cast<std::size_t>(x)] * m, p.colorAt(static_cast<double>(x), static_cast<double>(s.cols)));
    }
}

void offsetRowBars(const LightingState& s, Painter& p) {  // 108
    const double perLED = 100.0 / static_cast<double>(s.cols);
    for (std::int64_t y = 0; y < s.rows; ++y) {
        const double l = p.level(y);
        const std::int64_t o = mod(truncInt(static_cast<double>(y) * l), s.rows);
        for (std::int64_t x = o; x < s.cols; ++x) {
            // The fill is counted from the row's start column o, so shifting a bar keeps its
            // length until the right edge cuts it off.
            p.fill(y, x, p.colorAt(static_cast<double>(x), static_cast<double>(s.cols)), l / perLED - static_cast<double>(x - o));
        }
    }
}

void mirroredRowBars(const LightingState& s, Painter& p) {  // 109
    // Each side gets half the row. With 15 columns a level of 64 is 4.8 cells: the centre and
    // three cells on each side are full, and the fourth is dimmed by 0.8.
    const double perLED = 200.0 / static_cast<double>(s.cols);
    const double cols = static_cast<double>(s.cols);
    // Past this distance neither side is inside the matrix.
    const std::int64_t reach = std::max<std::int64_t>(kCentreCol, s.cols - 1 - kCentreCol);
    for (std::int64_t y = 0; y < s.rows; ++y) {
        const double b = p.level(y) / perLED;
        const std::int64_t last = std::min(truncInt(b), reach);
        for (std::int64_t x = 0; x <= last; ++x) {
            const double f = b - static_cast<double>(x);
            p.fill(y, kCentreCol - x, p.colorAt(static_cast<double>(kCentreCol - x), cols), f);
            // Distance 0 is the centre column itself, already painted by the line above.
            if (x != 0) p.fill(y, kCentreCol + x, p.colorAt(static_cast<double>(kCentreCol + x), cols), f);
        }
    }
}

void travellingWave(LightingState& s, Painter& p) {  // 110
    s.index = mod(s.index + 1, 48);
    if (s.history.empty()) return;
    // Slot 0 holds a running mean here: a fifth of the old value and four fifths of the new, so
    // the wave's height does not jump with every frame.
    s.history[0] = 0.2 * s.history[0] + 0.8 * p.meanLevel();
    // The wave's height in rows, even unless the cap below applies. With 6 rows and a smoothed
    // mean of 60 it is 2 * trunc(2.3) = 4, centred from row 1.
    std::int64_t a = 2 * truncInt(0.5 + s.history[0] / (200.0 / static_cast<double>(s.rows)));
    if (a <= 0) return;
    if (a > s.rows) a = s.rows;
    const std::int64_t o = (s.rows - a) / 2;
    const std::int64_t phase = (s.index / 2) % (2 * a);
    // The phase runs down and back up the band. For a height of 4, phases 0 to 3 start at y 0 to 3
    // and phases 4 to 7 at y 3 to 0, so the start moves one row every second frame.
    std::int64_t y = phase < a ? phase : 2 * a - phase - 1;
    std::int64_t direction = phase < a ? -1 : 1;
    for (std::int64_t x = 0; x < s.cols; ++x) {
        const std::int64_t row = o + y;
        y += direction;
        // At either edge y is held for one more column before turning, which matches the repeated
        // end rows of the phase above.
        if (y >= a) {
            y = a - 1;
            direction = -1;
        }
        if (y < 0) {
            y = 0;
            direction = 1;
        }
        p.put(row, x, p.colorAt(static_cast<double>(x), static_cast<double>(s.cols)));
    }
}

}  // namespace

std::optional<LightingState> newLightingState(const driver::LEDMap& map) {
    // Checked before any allocation, so rows * cols stays at 65536 or less. Zero or negative sizes
    // pass and leave the matrix empty.
    if (map.Rows > kMaxLEDGrid || map.Cols > kMaxLEDGrid) return std::nullopt;
    LightingState s;
    s.rows = map.Rows;
    s.cols = map.Cols;
    if (s.rows > 0 && s.cols > 0) s.matrix.assign(static_cast<std::size_t>(s.rows * s.cols), -1);
    s.history.assign(static_cast<std::size_t>(std::max<std::int64_t>(s.cols, 0)), 0.0);
    if (map.LEDSet && !s.matrix.empty()) {
        for (const auto& led : *map.LEDSet) {
            if (led.Row < 0 || led.Row >= s.rows || led.Col < 0 || led.Col >= s.cols) continue;
            s.matrix[static_cast<std::size_t>(led.Row * s.cols + led.Col)] = led.Value;
        }
    }
    return s;
}

FramePtr processLE(LightingState& s, const std::vector<double>& spectrum) {
    if (s.rows <= 0 || s.cols <= 0) return nullptr;
    s.step += s.speed;
    // Restarts at 0 instead of carrying the excess: 357 plus a speed of 7 gives 0, not 4. A
    // negative speed wraps to 360, the same hue as 0.
    if (s.step >= 360) s.step = 0;
    if (s.step < 0) s.step = 360;
    Painter p(s, spectrum);
    switch (s.mode) {
    case 101: columnBars(s, p); break;
    case 102: rings(s, p); break;
    case 103: rowBars(s, p); break;
    case 104: flood(s, p); break;
    case 105: scrollingHistory(s, p); break;
    case 106: squares(s, p); break;
    case 107: profileBars(s, p); break;
    case 108: offsetRowBars(s, p); break;
    case 109: mirroredRowBars(s, p); break;
    case 110: travellingWave(s, p); break;
    default: break;
    }
    return std::make_shared<const Frame>(p.take());
}

}  // namespace telvik::app::music
