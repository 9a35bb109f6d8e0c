// The wired keyboard: writing the key-map image to an emulated keyboard whose answers take
// 1 ms (about one USB frame), reported as the ratio of its wall time to the 192 answer waits
// it cannot avoid (target: at most 1.05; bench_mouse_flash measures this machine's floor of
// bare 1 ms timed waits); and one live LED frame, 120 colours to eight reports against a
// keyboard that answers at once (target: under 20 us of CPU).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "bench/key_map_profile.hpp"
#include "bench/timer_slack.hpp"
#include "driver/family/family_driver.hpp"
#include "driver/keyboard/keyboard_family.hpp"
#include "sim/emulator.hpp"
#include "sim/keyboard/keyboard_firmware.hpp"

using namespace telvik;
using namespace telvik::driver;

namespace {

constexpr int kExchangesPerKeyMap = 32 * 6;  // 32 chunks: five FIFO pieces and a commit

// Four layers of 120 keys, each layer with macros of 12, 40 and 100 steps.
Profile fullKeyboard() {
    Profile p;
    p.KeySet.emplace();
    for (int L = 0; L < 4; ++L) {
        std::vector<KeyDefine> keys;
        for (std::uint64_t i = 0; i < 117; ++i) {
            KeyDefine k;
            k.Index = i;
            k.Value = "0x20" + std::string(i % 2 ? "04" : "1E");
            keys.push_back(k);
        }
        const std::size_t sizes[] = {12, 40, 100};
        for (std::uint64_t i = 0; i < 3; ++i) {
            KeyDefine k = bench::macroKey(std::to_string(i), sizes[i]);
            k.Index = 117 + i;
            keys.push_back(k);
        }
        p.KeySet->push_back(keys);
    }
    return p;
}

std::vector<LEDDefine> colours() {
    std::vector<LEDDefine> leds;
    for (std::uint64_t i = 0; i < 120; ++i) {
        char c[8];
        std::snprintf(c, sizeof c, "#%02x%02x%02x", static_cast<unsigned>(i * 2), static_cast<unsigned>(255 - i),
                      static_cast<unsigned>((i * 7) & 0xFF));
        leds.push_back(LEDDefine{i, c});
    }
    return leds;
}

void BM_KeyboardKeyMapWriteAt1msLatency(benchmark::State& state) {
    sim::EmulatorBackend backend;
    sim::PluggedKeyboard kb = sim::plugWiredKeyboard(backend, "bench/kb");
    kb.config->setLatency(std::chrono::milliseconds(1));
    auto session = NewFamilyDriver(backend, keyboard::keyboardFamily())->Open(kb.config->info()).device;
    const Profile p = fullKeyboard();
    bench::tightTimers();

    std::chrono::nanoseconds total{0};
    bool ok = session != nullptr;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ok = ok && session->SetKeyDefine(p);
        total += std::chrono::steady_clock::now() - start;
    }
    if (!ok) state.SkipWithError("the key-map write failed");
    const double floor = static_cast<double>(state.iterations()) * kExchangesPerKeyMap * 1e6;  // ns
    state.counters["wall_per_answer_wait"] = static_cast<double>(total.count()) / floor;
}
BENCHMARK(BM_KeyboardKeyMapWriteAt1msLatency)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// CPU time per frame: encoding the 120 colours and writing the eight reports.
void BM_KeyboardLEDFrame(benchmark::State& state) {
    sim::EmulatorBackend backend;
    sim::PluggedKeyboard kb = sim::plugWiredKeyboard(backend, "bench/kb");
    auto session = NewFamilyDriver(backend, keyboard::keyboardFamily())->Open(kb.config->info()).device;
    const std::vector<LEDDefine> leds = colours();
    bool ok = session != nullptr;
    std::size_t frames = 0;
    for (auto _ : state) {
        ok = ok && session->UpdateLE(leds);
        // The emulator logs every report for tests: emptied now and then so it stays small
        // (its cost, spread over the frames, is counted).
        if (++frames % 1024 == 0) kb.config->clearWrites();
    }
    if (!ok) state.SkipWithError("a frame failed");
    state.counters["frames"] = static_cast<double>(kb.firmware->state().Frames);
}
BENCHMARK(BM_KeyboardLEDFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
