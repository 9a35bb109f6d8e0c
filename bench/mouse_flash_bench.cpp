// The key-map image: building it in memory, and writing it to an emulated mouse whose
// answers take 1 ms (about one USB frame). The write is reported as the ratio of its wall
// time to the 193 answer waits it cannot avoid (target: at most 1.05).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "bench/timer_slack.hpp"
#include "driver/mouse/mouse_driver.hpp"
#include "driver/mouse/mouse_image.hpp"
#include "sim/emulator.hpp"
#include "sim/mouse/mouse_firmware.hpp"

using namespace telvik;
using namespace telvik::driver;
using telvik::bench::tightTimers;

namespace {

constexpr int kExchangesPerKeyMap = 193;

// Four modes, each with buttons and three macros of 12, 40 and 100 steps.
Profile fourLayersWithMacros() {
    auto macro = [](std::string mode, std::size_t steps) {
        KeyDefine k;
        k.Value = "0x8000";
        k.Macro = std::make_shared<MacroDefine>();
        k.Macro->Type = std::move(mode);
        k.Macro->Cycles = "3";
        k.Macro->Content.emplace();
        const char* keys[] = {"KeyA", "ShiftLeft", "Digit5", "F7", "NumpadAdd"};
        for (std::size_t i = 0; i < steps; ++i) {
            if (i % 4 == 3) k.Macro->Content->push_back({"Delay", "", std::to_string(20 + i), ""});
            else k.Macro->Content->push_back({i % 2 ? "KeyUp" : "KeyDown", "", keys[i % 5], ""});
        }
        return k;
    };
    Profile p;
    p.KeySet.emplace();
    for (int L = 0; L < 4; ++L) {
        std::vector<KeyDefine> keys;
        const char* plain[] = {"0x4181", "0x4182", "0x4184", "0x4188", "0x4190", "0x4802", "0x50E9", "0x2204", "0x4201"};
        for (std::uint64_t i = 0; i < 9; ++i) {
            KeyDefine k;
            k.Index = i;
            k.Value = plain[i];
            keys.push_back(k);
        }
        const std::size_t sizes[] = {12, 40, 100};
        for (std::uint64_t i = 0; i < 3; ++i) {
            KeyDefine k = macro(std::to_string(i), sizes[i]);
            k.Index = 9 + i;
            keys.push_back(k);
        }
        p.KeySet->push_back(keys);
    }
    return p;
}

void BM_EncodeFlashData(benchmark::State& state) {
    const Profile p = fourLayersWithMacros();
    for (auto _ : state) benchmark::DoNotOptimize(mouse::encodeFlashData(p));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_EncodeFlashData);

void BM_KeyMapWriteAt1msLatency(benchmark::State& state) {
    sim::EmulatorBackend backend;
    sim::WiredMouse m = sim::makeWiredMouse("bench/mouse");
    auto dev = backend.plug(m.config, m.firmware);
    dev->setLatency(std::chrono::milliseconds(1));
    auto driver = mouse::NewMouseDriver(backend);
    auto session = driver->Open(m.config).device;
    const Profile p = fourLayersWithMacros();
    tightTimers();

    std::chrono::nanoseconds total{0};
    bool ok = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ok = session->SetKeyDefine(p) && ok;
        total += std::chrono::steady_clock::now() - start;
    }
    if (!ok) state.SkipWithError("the key-map write failed");
    const double floor = static_cast<double>(state.iterations()) * kExchangesPerKeyMap * 1e6;  // ns
    state.counters["wall_per_answer_wait"] = static_cast<double>(total.count()) / floor;
}
BENCHMARK(BM_KeyMapWriteAt1msLatency)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The floor this machine sets: 193 bare 1 ms timed waits on a condition variable, the way
// the emulator holds an answer back. The key-map write's ratio above compares with this one.
void BM_Bare1msTimedWaits(benchmark::State& state) {
    std::mutex m;
    std::condition_variable cv;
    tightTimers();
    std::chrono::nanoseconds total{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kExchangesPerKeyMap; ++i) {
            std::unique_lock g(m);
            const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
            while (cv.wait_until(g, due) != std::cv_status::timeout) {
            }
        }
        total += std::chrono::steady_clock::now() - start;
    }
    const double floor = static_cast<double>(state.iterations()) * kExchangesPerKeyMap * 1e6;
    state.counters["wall_per_answer_wait"] = static_cast<double>(total.count()) / floor;
}
BENCHMARK(BM_Bare1msTimedWaits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
