// The capture-to-device latency of the whole music road: a 1000 Hz tone played into a null
// sink of a PulseAudio server of the benchmark's own, captured from its monitor, through the
// music lighting manager's delivery to the device notifier; the time from a block's arrival
// to the first delivery of the frame it made, over 100 frames (the goal: 90 ms at the 99th
// percentile). A run takes several seconds; it is one iteration that reports its figures as
// counters (milliseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/music/music_le.hpp"
#include "app/music/music_le_manager.hpp"
#include "music/music_fixture.hpp"
#include "music/pulse_server.hpp"
#include "platform/audio_capture.hpp"

namespace {

using namespace telvik;
using namespace telvik::app::music;
using namespace telvik::app::music::testing;

// Records when each captured block arrived and which frame it produced, and when each frame
// first reached the device: the capture-to-device latency of the whole music road.
class LatencyProbe final : public MusicLENotifier {
public:
    using Clock = std::chrono::steady_clock;

    // Wraps a capture so every block is stamped on arrival and tied to the frame it made.
    class Stamped final : public platform::AudioCapture {
    public:
        Stamped(LatencyProbe& probe, std::unique_ptr<platform::AudioCapture> inner)
            : probe_(probe), inner_(std::move(inner)) {}
        platform::CaptureError Start(const platform::CaptureFormat& f, platform::CaptureCallback cb) override {
            return inner_->Start(f, [this, cb = std::move(cb)](const float* samples, std::size_t frames) {
                const auto arrived = Clock::now();
                cb(samples, frames);
                probe_.produced(arrived);
            });
        }
        void Stop() override { inner_->Stop(); }

    private:
        LatencyProbe& probe_;
        std::unique_ptr<platform::AudioCapture> inner_;
    };

    // The session whose frames are tied to blocks (set once it exists).
    void watch(std::shared_ptr<MusicLE> session) {
        std::lock_guard lock(mu_);
        session_ = std::move(session);
    }
    void Panic() override { ++panics; }
    void Update(const std::string&, const FramePtr& leds) override {
        const auto now = Clock::now();
        std::lock_guard lock(mu_);
        const auto it = arrived_.find(leds.get());
        if (it == arrived_.end()) return;  // delivered before, or made before the watch
        latencies_.push_back(now - it->second);
        arrived_.erase(it);
    }
    void Show(const std::string&, const FramePtr&) override {}
    bool Resume(const std::string&, const driver::LEDEffect&) override { return true; }
    std::vector<Clock::duration> latencies() const {
        std::lock_guard lock(mu_);
        return latencies_;
    }

    std::atomic<int> panics{0};

private:
    void produced(Clock::time_point arrived) {
        std::shared_ptr<MusicLE> session;
        {
            std::lock_guard lock(mu_);
            session = session_;
        }
        if (!session) return;
        const FramePtr frame = session->GetLEData();
        std::lock_guard lock(mu_);
        if (frame) arrived_.emplace(frame.get(), arrived);
        frames_.push_back(frame);  // keeps the address from being reused by a later frame
    }

    mutable std::mutex mu_;
    std::shared_ptr<MusicLE> session_;
    std::map<const Frame*, Clock::time_point> arrived_;
    std::vector<FramePtr> frames_;
    std::vector<Clock::duration> latencies_;
};

void BM_CaptureToDeviceLatency(benchmark::State& state) {
    PulseServer server;
    if (!server.installed()) return state.SkipWithError("pulseaudio is not installed (scripts/setup.sh installs it)");
    if (!server.spawned() || !eventually([&] { return server.ready(); }))
        return state.SkipWithError(("the sound server did not start: " + server.log()).c_str());
    TonePlayer player(server.address());
    if (!player.error().empty()) return state.SkipWithError(player.error().c_str());

    std::vector<LatencyProbe::Clock::duration> l;
    for (auto _ : state) {
        LatencyProbe probe;
        auto record = std::make_shared<driver::DeviceData>();
        record->Model = std::make_shared<driver::Model>(driver::Model{"0x00960025", "", "", 0, 0});
        MusicLEManager manager(
            probe, [&](const std::string& key) { return key == "kb" ? record : nullptr; },
            [](std::string_view) { return std::optional<driver::LEDMap>(fullMap(6, 18)); },
            [&] { return std::make_unique<LatencyProbe::Stamped>(probe, platform::newLoopbackCapture(server.address())); });
        if (!manager.SetMusicLE("kb", {101, 0, 0, 0, 0, 100, 8}) || !manager.session("kb")->started())
            return state.SkipWithError(("the capture did not start: " + server.log()).c_str());
        probe.watch(manager.session("kb"));
        if (!manager.Start().empty()) return state.SkipWithError("the music lighting manager did not start");
        const bool enough = eventually([&] { return probe.latencies().size() >= 100; });
        manager.Stop();
        if (!enough) return state.SkipWithError("fewer than 100 frames reached the device");
        if (probe.panics > 0) return state.SkipWithError("the music lighting panicked");
        l = probe.latencies();
    }
    std::sort(l.begin(), l.end());
    const auto ms = [](LatencyProbe::Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    state.counters["frames"] = static_cast<double>(l.size());
    state.counters["p50_ms"] = ms(l[l.size() / 2]);
    state.counters["p99_ms"] = ms(l[l.size() * 99 / 100]);
    state.counters["worst_ms"] = ms(l.back());
}
BENCHMARK(BM_CaptureToDeviceLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
