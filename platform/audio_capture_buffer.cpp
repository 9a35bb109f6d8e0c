#include "platform/audio_capture_buffer.hpp"

#include <algorithm>

namespace telvik::platform {

BufferCapture::BufferCapture(std::vector<float> samples, CaptureError failure)
    : samples_(std::move(samples)), failure_(std::move(failure)) {}

CaptureError BufferCapture::Start(const CaptureFormat& format, CaptureCallback callback) {
    if (failure_) return failure_;
    if (!validCaptureFormat(format) || !callback) return {CaptureError::Stage::Device, "invalid format"};
    std::lock_guard lock(mu_);
    format_ = format;
    callback_ = std::move(callback);
    running_ = true;
    return {};
}

void BufferCapture::Stop() {
    std::lock_guard lock(mu_);
    running_ = false;
    callback_ = nullptr;
}

bool BufferCapture::pump() {
    std::lock_guard lock(mu_);
    const std::size_t frameWidth = format_.channels;
    if (!running_ || frameWidth == 0) return false;
    const std::size_t framesLeft = (samples_.size() - position_) / frameWidth;
    if (framesLeft == 0) return false;
    const std::size_t frames = std::min<std::size_t>(framesLeft, format_.periodFrames);
    const float* block = samples_.data() + position_;
    position_ += frames * frameWidth;
    callback_(block, frames);
    return true;
}

bool BufferCapture::deliver(const std::vector<float>& samples) {
    std::lock_guard lock(mu_);
    if (!running_ || samples.size() < format_.channels) return false;
    callback_(samples.data(), samples.size() / format_.channels);
    return true;
}

bool BufferCapture::running() const {
    std::lock_guard lock(mu_);
    return running_;
}

}  // namespace telvik::platform
