// Frame generation: the colours, the common rules and the ten modes against golden frames
// worked out from the formulas by hand (6 × 18 grid, LED index = row × 18 + column).
#include "app/music/lighting.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "app/music/colors.hpp"
#include "music/music_fixture.hpp"

namespace telvik::app::music {
namespace {

using namespace testing;
using driver::LEDDefine;

constexpr std::uint8_t kRed = 0, kBlue = 2, kPink = 3, kRainbow = 7;

std::uint64_t led(std::int64_t row, std::int64_t col) { return static_cast<std::uint64_t>(row * 18 + col); }

TEST(RainbowColor, KnownHues) {
    EXPECT_EQ(hexColor(rainbowColor(0)), "#7f11ec");
    // 120°: red sin(2π/3), green sin 0, blue sin(4π/3).
    EXPECT_EQ(hexColor(rainbowColor(120)), "#ec7f11");
    // Negative hues keep their sign through the remainder: −240° is the same angle as 120°.
    EXPECT_EQ(hexColor(rainbowColor(-240)), "#ec7f11");
    // Truncated to whole degrees first.
    EXPECT_EQ(rainbowColor(0.9), rainbowColor(0));
}

TEST(Lighting, MatrixFromTheMap) {
    driver::LEDMap map{6, 18, std::vector<driver::LEDConfig>{{0, 0, 7, "Esc"}, {6, 0, 9, "off grid"},
                                                             {0, 18, 9, "off grid"}, {-1, 3, 9, ""},
                                                             {2, 7, 40, "U"}, {2, 7, 41, "U again"}}};
    const auto s = newLightingState(map);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->rows, 6);
    EXPECT_EQ(s->cols, 18);
    EXPECT_EQ(s->history, std::vector<double>(18, 0.0));
    EXPECT_EQ(s->cell(0, 0), 7);
    EXPECT_EQ(s->cell(2, 7), 41);  // the later entry wins
    int lit = 0;
    for (std::int64_t v : s->matrix) lit += v >= 0;
    EXPECT_EQ(lit, 2);
    // A grid no keyboard has is refused rather than allocated.
    EXPECT_FALSE(newLightingState({kMaxLEDGrid + 1, 18, std::nullopt}));
    EXPECT_FALSE(newLightingState({6, std::int64_t{1} << 40, std::nullopt}));
}

TEST(Lighting, StepAdvancesAndWrapsToZero) {
    struct Case {
        double step, speed, next;
    } cases[] = {{359, 1, 0}, {357, 3, 0}, {358, 3, 0}, {10, 1, 11}, {0, 3, 3}};
    for (const auto& c : cases) {
        LightingState s = fullState(6, 18, 101, kRed);
        s.step = c.step;
        s.speed = c.speed;
        processLE(s, levels({}));
        EXPECT_EQ(s.step, c.next) << c.step << " + " << c.speed;
    }
}

TEST(Lighting, EmptyGridDrawsNothingAndKeepsItsPhase) {
    LightingState s = *newLightingState({0, 18, std::nullopt});
    s.mode = 101;
    s.speed = 1;
    EXPECT_EQ(processLE(s, levels({{0, 100}})), nullptr);
    EXPECT_EQ(s.step, 0);
}

TEST(Lighting, UnknownModeGivesAnEmptyFrame) {
    for (std::uint8_t mode : {0, 31, 100, 111}) {
        LightingState s = fullState(6, 18, mode, kRed);
        const auto f = processLE(s, uniformLevels(18, 100));
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->empty()) << int(mode);
    }
}

TEST(Mode101, ColumnBarsRiseFromTheBottom) {
    LightingState s = fullState(6, 18, 101, kRed);
    // Column 0 at 50: fills 3, 2, 1, 0, −1, −2 from the bottom, so three LEDs, the third
    // through the dimming branch with f = 1. Column 1 at 2.75 LEDs: the top one at 75 %.
    const auto f = processLE(s, levels({{0, 50}, {1, 2.75 * 100 / 6}}));
    const Frame want = {{led(3, 0), "#ff0000"}, {led(4, 0), "#ff0000"}, {led(5, 0), "#ff0000"},
                        {led(3, 1), "#bf0000"}, {led(4, 1), "#ff0000"}, {led(5, 1), "#ff0000"}};
    EXPECT_EQ(*f, want);
}

TEST(Mode101, SingleColumnRainbowTakesTheHueOfPositionZero) {
    LightingState s = fullState(6, 1, 101, kRainbow);
    const auto f = processLE(s, levels({{0, 100}}));
    ASSERT_EQ(f->size(), 6u);
    // step is 1 after the advance: rainbowColor(−1) = (124, 18, 238).
    for (const auto& e : *f) EXPECT_EQ(e.Value, "#7c12ee");
}

TEST(Mode101, ShortSpectrumAndWideLayoutReadMissingBinsAsZero) {
    LightingState s = fullState(6, 18, 101, kRed);
    EXPECT_EQ(processLE(s, {0, 100, 0})->size(), 6u);  // only column 0 has a level
    LightingState wide = fullState(2, 200, 101, kRed);
    EXPECT_TRUE(processLE(wide, uniformLevels(128, 100))->size() == 256u);
}

TEST(Mode102, RingsAroundTheUKey) {
    LightingState s = fullState(6, 18, 102, kBlue);
    // R = 11; mean 45 gives f = 4.95 − i: rings 0 … 3 full, ring 4 at 95 %, ring 5 dark.
    const auto got = byIndex(*processLE(s, uniformLevels(18, 45)));
    std::map<std::uint64_t, std::string> want;
    for (std::int64_t y = 0; y < 6; ++y)
        for (std::int64_t x = 0; x < 18; ++x) {
            const auto d = std::abs(x - 7) + std::abs(y - 2);
            if (d <= 3) want[led(y, x)] = "#0055ff";
            if (d == 4) want[led(y, x)] = "#0050f2";  // 0x55 × 0.95, 0xff × 0.95
        }
    EXPECT_EQ(got, want);
}

TEST(Mode102, ElevenRingsOnEighteenColumns) {
    for (double mean : {100.0, 1000.0}) {
        LightingState s = fullState(6, 18, 102, kBlue);
        const auto f = processLE(s, uniformLevels(18, mean));
        std::set<std::uint64_t> got;
        for (const auto& e : *f) got.insert(e.Index);
        std::set<std::uint64_t> want;
        for (std::int64_t y = 0; y < 6; ++y)
            for (std::int64_t x = 0; x < 18; ++x)
                if (std::abs(x - 7) + std::abs(y - 2) <= 10) want.insert(led(y, x));
        EXPECT_EQ(got, want) << mean;
        EXPECT_EQ(f->size(), want.size()) << "each ring cell once";
    }
    // Ring 0 alone is the single centre key.
    LightingState s = fullState(6, 18, 102, kBlue);
    const auto f = processLE(s, uniformLevels(18, 1.2 * 100 / 11));
    EXPECT_EQ(*f, (Frame{{led(2, 7), "#0055ff"}}));
}

TEST(Mode103, RowBarsGrowFromTheLeft) {
    LightingState s = fullState(6, 18, 103, kRed);
    // Row 0 reads bin 1: 4.75 LEDs of 18.
    const auto f = processLE(s, levels({{0, 4.75 * 100 / 18}}));
    const Frame want = {{led(0, 0), "#ff0000"}, {led(0, 1), "#ff0000"}, {led(0, 2), "#ff0000"},
                        {led(0, 3), "#ff0000"}, {led(0, 4), "#bf0000"}};
    EXPECT_EQ(*f, want);
}

TEST(Mode104, FloodBrightnessFollowsTheMeanLevel) {
    struct Case {
        double mean;
        const char* colour;
    } cases[] = {{0, "#4c0000"}, {50, "#7f0000"}, {100, "#ff0000"}, {400, "#ff0000"}};
    for (const auto& c : cases) {
        LightingState s = fullState(6, 18, 104, kRed);
        const auto f = processLE(s, uniformLevels(18, c.mean));
        ASSERT_EQ(f->size(), 108u);
        EXPECT_EQ(f->front().Index, led(0, 0));
        EXPECT_EQ((*f)[1].Index, led(1, 0));  // column by column
        for (const auto& e : *f) EXPECT_EQ(e.Value, c.colour) << c.mean;
    }
    // Only cells with an LED are listed.
    driver::LEDMap holes{6, 18, std::vector<driver::LEDConfig>{{0, 0, 3, ""}, {5, 17, 99, ""}}};
    LightingState s = *newLightingState(holes);
    s.mode = 104;
    s.color = kRainbow;
    s.speed = 1;
    const auto f = processLE(s, levels({}));
    // The rainbow at the time's hue (step 1), at 30 %: rainbowColor(1) = (129, 15, 235).
    const RGB hue = rainbowColor(1);
    EXPECT_EQ(hue, (RGB{129, 15, 235}));
    EXPECT_EQ(*f, (Frame{{3, "#260446"}, {99, "#260446"}}));
}

TEST(Mode105, HistoryScrollsEverySecondFrame) {
    LightingState s = fullState(6, 18, 105, kRed);
    // Frame 1: index 1, slot 0 = 50: column 0 three LEDs.
    auto f = processLE(s, uniformLevels(18, 50));
    EXPECT_EQ(byIndex(*f), (std::map<std::uint64_t, std::string>{
                               {led(3, 0), "#ff0000"}, {led(4, 0), "#ff0000"}, {led(5, 0), "#ff0000"}}));
    // Frame 2: index 2, slot 1 = 100: column 0 full, column 1 shows slot 0.
    f = processLE(s, uniformLevels(18, 100));
    EXPECT_EQ(f->size(), 9u);
    EXPECT_EQ(s.history[0], 50);
    EXPECT_EQ(s.history[1], 100);
    // Frame 3: index 3 writes slot 1 again.
    f = processLE(s, uniformLevels(18, 0));
    EXPECT_EQ(s.history[1], 0);
    EXPECT_EQ(byIndex(*f), (std::map<std::uint64_t, std::string>{
                               {led(3, 1), "#ff0000"}, {led(4, 1), "#ff0000"}, {led(5, 1), "#ff0000"}}));
    // The counter wraps at twice the history's length.
    s.index = 35;
    processLE(s, uniformLevels(18, 20));
    EXPECT_EQ(s.index, 0);
    EXPECT_EQ(s.history[0], 20);
}

TEST(Mode106, TwoSquaresFromBinsTwelveAndTwentyFour) {
    LightingState s = fullState(6, 18, 106, kPink);
    std::vector<double> spectrum(256, 0.0);
    spectrum[12] = 40;  // column 40 mod 18 = 4, row 40 mod 6 = 4, size trunc(2.4) = 2
    spectrum[24] = 20;  // column 2, row 2, size 1
    const Frame want = {{led(4, 4), "#ff55ff"}, {led(5, 4), "#ff55ff"}, {led(4, 5), "#ff55ff"},
                        {led(5, 5), "#ff55ff"}, {led(2, 2), "#ff55ff"}};
    EXPECT_EQ(*processLE(s, spectrum), want);
    spectrum[12] = 0;
    EXPECT_EQ(*processLE(s, spectrum), (Frame{{led(2, 2), "#ff55ff"}}));
    // A huge level is clipped to the matrix, not looped over.
    spectrum[12] = 1e300;
    EXPECT_LE(processLE(s, spectrum)->size(), 109u);
}

TEST(Mode107, ProfileScalesTheMeanLevel) {
    LightingState s = fullState(6, 20, 107, kRed);
    const auto got = byIndex(*processLE(s, uniformLevels(20, 50)));
    auto column = [&](std::int64_t x) {
        std::map<std::int64_t, std::string> rows;
        for (std::int64_t y = 0; y < 6; ++y)
            if (auto it = got.find(static_cast<std::uint64_t>(y * 20 + x)); it != got.end()) rows[y] = it->second;
        return rows;
    };
    using Rows = std::map<std::int64_t, std::string>;
    EXPECT_EQ(column(0), (Rows{{3, "#ff0000"}, {4, "#ff0000"}, {5, "#ff0000"}}));   // 1.0 × 50: 3 LEDs
    EXPECT_EQ(column(3), (Rows{{5, "#ff0000"}}));                                   // 0.4: 1.2 LEDs
    EXPECT_EQ(column(6), (Rows{{3, "#b20000"}, {4, "#ff0000"}, {5, "#ff0000"}}));   // 0.9: 2.7 LEDs
    EXPECT_EQ(column(11), (Rows{{5, "#990000"}}));                                  // 0.2: 0.6 LEDs
    EXPECT_EQ(column(17).size(), 4u);                                               // 1.4: 4.2 LEDs
    EXPECT_TRUE(column(18).empty());                                                // beyond the profile
    EXPECT_TRUE(column(19).empty());
}

TEST(Mode108, RowBarsStartAtALevelDependentColumn) {
    LightingState s = fullState(6, 18, 108, kRed);
    // Row 1 at 10.5: start trunc(1 × 10.5) mod 6 = 4; fills 1.89, 0.89.
    const auto f = processLE(s, levels({{1, 10.5}}));
    EXPECT_EQ(*f, (Frame{{led(1, 4), "#ff0000"}, {led(1, 5), "#e20000"}}));
}

TEST(Mode109, BarsSpreadBothWaysFromColumnSeven) {
    LightingState s = fullState(6, 18, 109, kRed);
    // Row 2 at 30: B = 2.7, fills 2.7 (column 7), 1.7 (6 and 8), 0.7 (5 and 9).
    const auto f = processLE(s, levels({{2, 30}}));
    const Frame want = {{led(2, 7), "#ff0000"}, {led(2, 6), "#ff0000"}, {led(2, 8), "#ff0000"},
                        {led(2, 5), "#b20000"}, {led(2, 9), "#b20000"}};
    EXPECT_EQ(*f, want);
    // A huge level lights each row once across, whatever its size.
    EXPECT_EQ(processLE(s, uniformLevels(6, 1e300))->size(), 108u);
}

TEST(Mode110, WaveHeightZeroIsAnEmptyFrame) {
    LightingState s = fullState(6, 18, 110, kRed);
    // history[0] becomes 0.8 × 20 = 16 < 100 / 6: height 0.
    const auto f = processLE(s, uniformLevels(18, 20));
    EXPECT_TRUE(f->empty());
    EXPECT_EQ(s.history[0], 0.8 * 20);
    EXPECT_EQ(s.index, 1);
}

TEST(Mode110, ZigZagRepeatsTheTurningRow) {
    LightingState s = fullState(6, 18, 110, kRed);
    s.index = 3;  // becomes 4: phase 2
    // history[0] = 0.8 × 75 = 60: A = 2 × trunc(0.5 + 1.8) = 4, offset 1.
    const auto f = processLE(s, uniformLevels(18, 75));
    const std::int64_t ys[18] = {2, 1, 0, 0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3, 3, 2, 1};
    Frame want;
    for (std::int64_t x = 0; x < 18; ++x) want.push_back({led(1 + ys[x], x), "#ff0000"});
    EXPECT_EQ(*f, want);
}

}  // namespace
}  // namespace telvik::app::music
