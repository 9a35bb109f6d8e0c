// One captured block through the whole music lighting path: 512 samples -> window, FFT,
// magnitudes, ramp, blend, smoothing -> a frame for the 6 x 18 keyboard map.
// And an hour of it: the blocks of one hour of audio, at the real ratio of blocks to frame
// deliveries but 50 times faster, from the capture through the manager's delivery task and
// the device manager to an emulated keyboard, with the process's memory sampled every
// simulated minute (MUSIC_MINUTES=n plays n minutes instead of 60).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/music/lighting.hpp"
#include "app/music/music_frame_sender.hpp"
#include "app/music/music_le.hpp"
#include "app/music/music_le_manager.hpp"
#include "driver/manager/manager.hpp"
#include "platform/audio_capture_buffer.hpp"
#include "sim/emulator.hpp"
#include "sim/keyboard/keyboard_firmware.hpp"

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

// Resident memory of this process, and of it the private memory (heap, stacks), in KiB.
struct Memory {
    long rss = 0;
    long anon = 0;
};
Memory memoryNow() {
    Memory m;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) m.rss = std::stol(line.substr(6));
        if (line.rfind("RssAnon:", 0) == 0) m.anon = std::stol(line.substr(8));
    }
    return m;
}

void BM_MusicHour(benchmark::State& state) {
    using namespace std::chrono;
    constexpr int kBlocksPerSecond = 12800 / 512;  // 25 blocks of 512 samples at 12.8 kHz
    constexpr int kSpeedUp = 50;  // a delivery every 1 ms, a block every 0.8 ms
    const char* minutesEnv = std::getenv("MUSIC_MINUTES");
    const long minutes = minutesEnv ? std::max(1L, std::atol(minutesEnv)) : 60;

    // The emulated keyboard behind the real device manager, listed under its model.
    sim::EmulatorBackend backend;
    const sim::keyboard::KeyboardFactory kbf;
    sim::PluggedKeyboard kb = sim::plugWiredKeyboard(backend, "bench/kb");
    auto dm = driver::manager::NewManager(backend, nullptr, {.watchHotplug = false, .watchResume = nullptr});
    auto model = std::make_shared<driver::Model>();
    model->ModelID = "0x00960025";
    model->Type = "Keyboard";
    model->FWID = kbf.FWID;
    model->FWVersion = kbf.FWVersion;
    dm->SetModelList({model});
    (void)dm->Start();
    const std::string key = kb.config->info().Path;
    for (int i = 0; i < 500 && !dm->GetDeviceData(key); ++i) std::this_thread::sleep_for(10ms);
    if (!dm->GetDeviceData(key)) {
        state.SkipWithError("the emulated keyboard was not listed");
        return;
    }

    // The capture the session opens: the bench hands it each block, as the sound server would.
    std::atomic<platform::BufferCapture*> capture{nullptr};
    std::atomic<long> events{0};
    app::music::MusicFrameSender notifier(
        [&](const std::string&, std::string) { return ++events, true; },
        [&](const std::string& k, const std::vector<driver::LEDDefine>& leds) { return dm->UpdateLE(k, leds); },
        [&](const std::string& k, const driver::LEDEffect& e) { return dm->SetLEDEffect(k, e); },
        [] { std::fprintf(stderr, "music lighting task failed\n"); });
    app::music::MusicLEManager music(
        notifier, [&](const std::string& k) { return dm->GetDeviceData(k); },
        [](std::string_view) { return std::optional<driver::LEDMap>(keyboardMap()); },
        [&]() -> std::unique_ptr<platform::AudioCapture> {
            auto c = std::make_unique<platform::BufferCapture>();
            capture = c.get();
            return c;
        },
        milliseconds(50 / kSpeedUp));
    (void)music.Start();
    const std::uint8_t modes[] = {101, 102, 104, 110};
    music.SetMusicLE(key, {modes[0], 0, 0, 0, 7, 100, 8});

    const auto blockPause = duration_cast<nanoseconds>(seconds(1)) / (kBlocksPerSecond * kSpeedUp);
    const long blocksPerMinute = 60L * kBlocksPerSecond;
    Memory start, end, peak;
    long blocks = 0;
    for (auto _ : state) {
        auto due = steady_clock::now();
        for (long minute = 0; minute <= minutes; ++minute) {
            // A new mode every ten minutes: the session keeps its capture and changes its drawing.
            if (minute > 0 && minute % 10 == 0) music.SetMusicLE(key, {modes[minute / 10 % 4], 0, 0, 0, 7, 100, 8});
            for (long b = 0; b < blocksPerMinute; ++b, ++blocks) {
                if (auto* c = capture.load()) c->deliver(block(static_cast<std::size_t>(blocks) * 512));
                due += blockPause;
                std::this_thread::sleep_until(due);
            }
            // The emulated keyboard keeps every report written to it for tests to read: that
            // record is the stand-in device's, not the program's, so it goes each minute.
            kb.config->clearWrites();
            // The first minute warms up (plans, buffers, the threads' stacks); the hour counts after it.
            const Memory m = memoryNow();
            if (minute == 0) start = peak = m;
            peak.rss = std::max(peak.rss, m.rss);
            peak.anon = std::max(peak.anon, m.anon);
            end = m;
        }
    }
    music.Stop();
    const auto frames = kb.firmware->state().Frames;  // frames the keyboard took
    dm->Stop();
    std::fprintf(stderr, "music lighting, %ld simulated minutes (%ld blocks, %llu frames to the keyboard):\n", minutes,
                 blocks, static_cast<unsigned long long>(frames));
    std::fprintf(stderr, "  RSS      start %6ld KiB  end %6ld KiB  peak %6ld KiB  growth %+ld KiB\n", start.rss, end.rss,
                 peak.rss, end.rss - start.rss);
    std::fprintf(stderr, "  RssAnon  start %6ld KiB  end %6ld KiB  peak %6ld KiB  growth %+ld KiB\n", start.anon,
                 end.anon, peak.anon, end.anon - start.anon);
    state.counters["rss_start_KiB"] = static_cast<double>(start.rss);
    state.counters["rss_end_KiB"] = static_cast<double>(end.rss);
    state.counters["rss_peak_KiB"] = static_cast<double>(peak.rss);
    state.counters["anon_growth_KiB"] = static_cast<double>(end.anon - start.anon);
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["page_events"] = static_cast<double>(events.load());
}
BENCHMARK(BM_MusicHour)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
