#include "app/music/music_le.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "app/music/spectrum.hpp"

namespace telvik::app::music {

MusicLE::MusicLE(LightingState lighting, platform::CaptureFactory capture)
    : captureFactory_(std::move(capture)), lighting_(std::move(lighting)) {}

MusicLE::~MusicLE() { Stop(); }

std::unique_ptr<MusicLE> NewMusicLE(const std::optional<driver::LEDMap>& ledmap, platform::CaptureFactory capture) {
    if (!ledmap) return nullptr;
    auto lighting = newLightingState(*ledmap);
    if (!lighting) return nullptr;
    return std::make_unique<MusicLE>(std::move(*lighting), std::move(capture));
}

driver::Error MusicLE::Start() {
    std::lock_guard lock(lk_);
    window_ = blackmanWindow(static_cast<std::size_t>(bufferSize_));
    nrml_ = nrmlWindow(static_cast<std::size_t>(bufferSize_ / 2), nrmlOffset_, nrmlScale_);
    if (capture_) return kErrMusicLEAlreadyStarted;
    // The capture's thread makes the transform on its first block, where a missing module
    // could no longer be answered.
    std::string why;
    if (!RealFFT::load(why)) {
        std::fprintf(stderr, "music lighting: the spectrum is not available: %s\n", why.c_str());
        return "Failed to initialize context: the spectrum is not available: " + why;
    }
    auto capture = captureFactory_ ? captureFactory_() : nullptr;
    if (!capture) return "Failed to initialize context: no audio capture available";
    platform::CaptureFormat format;
    format.sampleRate = static_cast<std::uint32_t>(sampleRate_);
    format.channels = static_cast<std::uint32_t>(numChannels_);
    format.periodFrames = static_cast<std::uint32_t>(bufferSize_);
    // The callback waits for this lock, so the first block is analysed after Start returns.
    const auto err = capture->Start(format, [this](const float* samples, std::size_t frames) {
        processAudio(samples, frames);
    });
    using Stage = platform::CaptureError::Stage;
    switch (err.stage) {
    case Stage::None: break;
    case Stage::Context: return "Failed to initialize context: " + err.message;
    case Stage::Device: return "Failed to initialize device: " + err.message;
    case Stage::Start: return "Failed to start device: " + err.message;
    }
    capture_ = std::move(capture);
    return {};
}

driver::Error MusicLE::Stop() {
    std::unique_ptr<platform::AudioCapture> capture;
    {
        std::lock_guard lock(lk_);
        capture = std::move(capture_);
    }
    // Without the lock: the callback may be waiting for it while the stop waits for it.
    if (capture) capture->Stop();
    return {};
}

bool MusicLE::started() const {
    std::lock_guard lock(lk_);
    return capture_ != nullptr;
}

void MusicLE::processAudio(const float* samples, std::size_t frameCount) {
    std::lock_guard lock(lk_);
    // Fewer than two frames give no spectrum bin; more than a capture may deliver is refused.
    if (samples == nullptr || frameCount < 2 || frameCount > platform::kMaxCapturePeriod) return;
    const auto channels = static_cast<std::size_t>(numChannels_);
    const auto gain = static_cast<float>(amplitude_);
    mono_.resize(frameCount);
    for (std::size_t i = 0; i < frameCount; ++i) {
        const float v = samples[i * channels] * gain;
        // A non-finite sample would poison every later spectrum through the blend.
        mono_[i] = std::isfinite(v) ? static_cast<double>(v) : 0.0;
    }
    applyWindow(mono_, window_);
    if (!fft_ || fft_->size() != frameCount) fft_ = std::make_unique<RealFFT>(frameCount);
    magnitudes_.resize(frameCount / 2);
    fft_->magnitudes(mono_.data(), magnitudes_.data());
    applyWindow(magnitudes_, nrml_);
    processDecay(magnitudes_, spectrum_, decay_);
    processAverage(magnitudes_, avgMode_, avgSize_);
    // The new spectrum replaces the old one; the old buffer becomes the next block's scratch.
    spectrum_.swap(magnitudes_);
    if (auto frame = processLE(lighting_, spectrum_)) ledata_ = std::move(frame);
}

void MusicLE::SetMusicLE(const driver::LEDEffect& effect) {
    std::lock_guard lock(lk_);
    lighting_.mode = effect.BLMode;
    amplitude_ = effect.Gain;
    // Computed in 8 bits: a smoothing above 127 wraps.
    decay_ = static_cast<std::uint8_t>(effect.Smooth * 2);
    lighting_.color = effect.Color;
    lighting_.speed = 1;
    if (effect.BLMode == 102) {
        lighting_.speed = 3;
    } else if (effect.BLMode == 103) {
        amplitude_ = (effect.Gain * 2) / 3;
    }
}

FramePtr MusicLE::GetLEData() const {
    std::lock_guard lock(lk_);
    return ledata_;
}

std::vector<double> MusicLE::spectrum() const {
    std::lock_guard lock(lk_);
    return spectrum_;
}
LightingState MusicLE::lighting() const {
    std::lock_guard lock(lk_);
    return lighting_;
}
std::int64_t MusicLE::decay() const {
    std::lock_guard lock(lk_);
    return decay_;
}
std::int64_t MusicLE::amplitude() const {
    std::lock_guard lock(lk_);
    return amplitude_;
}
std::vector<double> MusicLE::window() const {
    std::lock_guard lock(lk_);
    return window_;
}
std::vector<double> MusicLE::nrml() const {
    std::lock_guard lock(lk_);
    return nrml_;
}

}  // namespace telvik::app::music
