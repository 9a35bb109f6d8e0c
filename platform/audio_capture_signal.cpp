/*
 * Computes a tone-and-beat signal from frame numbers and delivers it in real time on its own
 * thread. TestSignalCapture::Start spawns run, which waits out each period on wake_, then builds a
 * block and calls back with no lock held; Stop sets stop_ under mu_, wakes the thread and joins
 * it. FallbackCapture tries the loopback capture first and replaces it with the test signal when
 * that fails at the Context stage.
 */
#include "platform/audio_capture_signal.hpp"

#include <chrono>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <system_error>

namespace telvik::platform {

std::vector<float> generateTestSignal(std::uint64_t firstFrame, std::size_t frames, std::uint32_t sampleRate,
                                      std::uint32_t channels) {
    // Four tones of their own loudness cycles over a 120 bpm kick: enough movement for every
    // lighting mode (bass bars, the mean level, the bins the squares follow).
    struct Tone {
        double hz, level, cycleSeconds;
    };
    static constexpr Tone kTones[] = {{110, 0.20, 4.0}, {440, 0.12, 6.0}, {1000, 0.10, 3.0}, {2500, 0.06, 5.0}};
    constexpr double kBeatSeconds = 0.5;
    constexpr double kTwoPi = 2 * std::numbers::pi;
    std::vector<float> out(frames * channels);
    if (sampleRate == 0) return out;
    for (std::size_t i = 0; i < frames; ++i) {
        // Time follows from the absolute frame number, so consecutive blocks join without a jump:
        // at 12800 Hz, frame 6400 is t = 0.5, the start of the second beat.
        const double t = static_cast<double>(firstFrame + i) / sampleRate;
        double v = 0;
        for (const Tone& tone : kTones) {
            // Runs between 0 and 1: a 4 second cycle starts at 0.5, peaks at t = 1 and is silent
            // at t = 3.
            const double swell = 0.5 + 0.5 * std::sin(kTwoPi * t / tone.cycleSeconds);
            v += tone.level * swell * std::sin(kTwoPi * tone.hz * t);
        }
        // The kick: a falling 60 Hz burst at the start of every beat.
        const double sinceBeat = std::fmod(t, kBeatSeconds);
        // The decay takes the 0.4 down to about 0.07 within 0.1 s.
        v += 0.4 * std::exp(-sinceBeat * 18) * std::sin(kTwoPi * 60 * sinceBeat);
        // The tone levels add up to 0.48 and the kick adds at most 0.4, so the clamp is only a
        // guard.
        const float s = static_cast<float>(std::clamp(v, -1.0, 1.0));
        for (std::uint32_t c = 0; c < channels; ++c) out[i * channels + c] = s;
    }
    return out;
}

TestSignalCapture::~TestSignalCapture() { Stop(); }

CaptureError TestSignalCapture::Start(const CaptureFormat& format, CaptureCallback callback) {
    if (!validCaptureFormat(format) || !callback) return {CaptureError::Stage::Device, "invalid format"};
    std::lock_guard lock(mu_);
    // Assigning over a joinable std::thread would terminate the program, so Stop must have taken
    // the old one first.
    if (thread_.joinable()) return {CaptureError::Stage::Device, "capture already running"};
    stop_ = false;
    try {
        thread_ = std::thread([this, format, cb = std::move(callback)]() mutable { run(format, std::move(cb)); });
    } catch (const std::system_error& e) {
        return {CaptureError::Stage::Start, e.what()};
    }
    return {};
}

void TestSignalCapture::Stop() {
    std::thread t;
    {
        std::lock_guard lock(mu_);
        stop_ = true;
        // Moved out so the join happens without mu_, which run needs in order to see stop_. A
        // second Stop finds nothing to join.
        t = std::move(thread_);
    }
    wake_.notify_all();
    if (t.joinable()) t.join();
}

void TestSignalCapture::run(CaptureFormat format, CaptureCallback callback) {
    using clock = std::chrono::steady_clock;
    // Blocks leave at the pace a sound card would deliver them, one period apart.
    const auto period = std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(static_cast<double>(format.periodFrames) / format.sampleRate));
    auto due = clock::now() + period;
    std::uint64_t frame = 0;
    for (;;) {
        {
            std::unique_lock lock(mu_);
            // False when the deadline passes, true as soon as stop_ is set, so Stop need not wait
            // out the period.
            if (wake_.wait_until(lock, due, [this] { return stop_; })) return;
        }
        const auto block = generateTestSignal(frame, format.periodFrames, format.sampleRate, format.channels);
        frame += format.periodFrames;
        callback(block.data(), format.periodFrames);
        // Counted from the previous deadline, so time spent in the callback does not add up as
        // drift; 512 frames at 12800 Hz are 40 ms.
        due += period;
        // After a stall (a suspended machine), carry on from now instead of catching up.
        if (due < clock::now()) due = clock::now() + period;
    }
}

namespace {

class FallbackCapture final : public AudioCapture {
public:
    explicit FallbackCapture(std::string server) : server_(std::move(server)) {}
    ~FallbackCapture() override { Stop(); }

    CaptureError Start(const CaptureFormat& format, CaptureCallback callback) override {
        if (active_) return {CaptureError::Stage::Device, "capture already running"};
        active_ = newLoopbackCapture(server_);
        // Passes a copy, since the test signal may still need the callback.
        auto err = active_->Start(format, callback);
        if (err.stage == CaptureError::Stage::Context) {
            active_ = std::make_unique<TestSignalCapture>();
            err = active_->Start(format, std::move(callback));
        }
        // Leaves active_ empty after a failure, so a later Start is not refused as already
        // running.
        if (err) active_.reset();
        return err;
    }
    void Stop() override {
        if (active_) active_->Stop();
        active_.reset();
    }

private:
    const std::string server_;
    std::unique_ptr<AudioCapture> active_;
};

}  // namespace

std::unique_ptr<AudioCapture> newLoopbackOrTestSignal(std::string server) {
    return std::make_unique<FallbackCapture>(std::move(server));
}

}  // namespace telvik::platform
