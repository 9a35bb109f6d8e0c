// The key-map image: building it in memory, and writing it to an emulated mouse whose
// answers take 1 ms (about one USB frame). The write is reported as the ratio of its wall
// time to the 193 answer waits it cannot avoid (target: at most 1.05).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "bench/key_map_profile.hpp"
#include "driver/family/family_driver.hpp"
#include "driver/mouse/mouse_family.hpp"
#include "driver/mouse/mouse_image.hpp"
#include "sim/emulator.hpp"
#include "sim/mouse/mouse_firmware.hpp"

using namespace telvik;
using namespace telvik::driver;
using telvik::bench::fourLayersWithMacros;
using telvik::bench::tightTimers;

namespace {

constexpr int kExchangesPerKeyMap = 193;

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
    auto driver = NewFamilyDriver(backend, mouse::mouseFamily());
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
