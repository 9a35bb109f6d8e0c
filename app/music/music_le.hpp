// One music lighting session (MusicLE): captures what the computer plays, turns every block
// into a smoothed 256-bin spectrum and draws an LED frame of the chosen mode from it.
//
// Threads: the capture thread runs processAudio; the delivery task reads GetLEData; the
// dispatcher calls SetMusicLE, Start and Stop. Each holds the session lock for its whole
// call, except that Stop waits for the capture to end without it (the capture's callback
// takes that lock, and the stop waits for the callback).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/music/lighting.hpp"
#include "app/music/real_fft.hpp"
#include "driver/interfaces.hpp"
#include "driver/records.hpp"
#include "platform/audio_capture.hpp"

namespace telvik::app::music {

inline constexpr const char* kErrMusicLEAlreadyStarted = "MusicLE already started";

class MusicLE {
public:
    // capture: makes the audio source each Start opens.
    MusicLE(LightingState lighting, platform::CaptureFactory capture);
    ~MusicLE();
    MusicLE(const MusicLE&) = delete;
    MusicLE& operator=(const MusicLE&) = delete;

    // Builds the window and ramp, then opens and starts the capture. Errors: "MusicLE
    // already started", "Failed to initialize context: …", "Failed to initialize device:
    // …", "Failed to start device: …" with the library's message.
    driver::Error Start();
    // Ends the capture (waiting for its callback to leave) and releases it; the settings,
    // spectrum and last frame stay. Always succeeds.
    driver::Error Stop();
    bool started() const;

    // One captured block: frameCount frames of interleaved float samples.
    void processAudio(const float* samples, std::size_t frameCount);

    // Applies the user's music effect from the next frame on.
    void SetMusicLE(const driver::LEDEffect& effect);
    // The latest frame, never modified once handed out; null before the first.
    FramePtr GetLEData() const;

    // Snapshots for diagnostics and tests.
    std::vector<double> spectrum() const;
    LightingState lighting() const;
    std::int64_t decay() const;
    std::int64_t amplitude() const;
    std::vector<double> window() const;
    std::vector<double> nrml() const;

private:
    mutable std::mutex lk_;
    const std::int64_t sampleRate_ = 12800;
    const std::int64_t numChannels_ = 1;
    const std::int64_t bufferSize_ = 512;
    const platform::CaptureFactory captureFactory_;
    std::unique_ptr<platform::AudioCapture> capture_;  // present while capturing
    std::int64_t decay_ = 16;
    std::int64_t amplitude_ = 100;
    const double nrmlOffset_ = 0.04;
    const double nrmlScale_ = 0.5;
    const std::int64_t avgMode_ = 1;
    const std::int64_t avgSize_ = 4;
    std::vector<double> window_;
    std::vector<double> nrml_;
    std::vector<double> spectrum_;
    LightingState lighting_;
    FramePtr ledata_;

    // Scratch of the analysis, kept so a block allocates nothing but its frame.
    std::unique_ptr<RealFFT> fft_;  // planned on the first block of a size
    std::vector<double> mono_;
    std::vector<double> magnitudes_;
};

// A session for the keyboard with this LED map; null without a map or for a grid beyond
// kMaxLEDGrid. Does not touch the audio device.
std::unique_ptr<MusicLE> NewMusicLE(const std::optional<driver::LEDMap>& ledmap, platform::CaptureFactory capture);

}  // namespace telvik::app::music
