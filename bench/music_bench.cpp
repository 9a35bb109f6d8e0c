// One captured block through the whole music lighting path: 512 samples -> window, FFT,
// magnitudes, ramp, blend, smoothing -> a frame for the 6 x 18 keyboard map.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "app/music/lighting.hpp"
#include "app/music/music_le.hpp"

namespace {

using namespace telvik;

driver::LEDMap keyboardMap() {
    driver::LEDMap m{6, 18, std::vector<driver::LEDConfig>{}};
    for (std::int64_t r = 0; r < 6; ++r)
        for (std::int64_t c = 0; c < 18; ++c) m.LEDSet->push_back({r, c, r * 18 + c, ""});
    return m;
}

// Three tones: enough level for every mode to light most of the keyboard.
std::vector<float> block(std::size_t first) {
    std::vector<float> v(512);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(first + i) / 12800;
        v[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 100 * t) +
                                  0.2 * std::sin(2 * std::numbers::pi * 450 * t) +
                                  0.1 * std::sin(2 * std::numbers::pi * 1000 * t));
    }
    return v;
}

void BM_MusicBlock(benchmark::State& state) {
    auto session = app::music::NewMusicLE(keyboardMap(), {});
    session->SetMusicLE({static_cast<std::uint8_t>(state.range(0)), 0, 0, 0, 7, 100, 8});
    session->Start();  // builds the window and ramp; no capture factory, so no audio
    const auto samples = block(0);
    for (auto _ : state) {
        session->processAudio(samples.data(), samples.size());
        benchmark::DoNotOptimize(session->GetLEData());
    }
}
BENCHMARK(BM_MusicBlock)->Arg(101)->Arg(102)->Arg(104)->Arg(110)->Unit(benchmark::kMicrosecond);

}  // namespace
