/*
 * Plays samples to a capture callback on whichever thread calls pump or deliver. Both go through
 * hand, which counts the call in delivering_ and releases the mutex while the callback runs. Stop
 * clears running_, which turns new deliveries away, then waits for that count to reach zero before
 * it drops the callback.
 */
#include "platform/audio_capture_buffer.hpp"

#include <algorithm>

namespace telvik::platform {

BufferCapture::BufferCapture(std::vector<float> samples, CaptureError failure)
    : samples_(std::move(samples)), failure_(std::move(failure)) {}

CaptureError BufferCapture::Start(const CaptureFormat& format, CaptureCallback callback) {
    if (failure_) return failure_;
    if (!validCaptureFormat(format) || !callback) return {CaptureError::Stage::Device, "invalid format"};
    std::lock_guard lock(mu_);
    // position_ is left alone, so a restarted capture goes on where the last pump ended.
    format_ = format;
    callback_ = std::move(callback);
    running_ = true;
    return {};
}

void BufferCapture::Stop() {
    std::unique_lock lock(mu_);
    running_ = false;
    left_.wait(lock, [this] { return delivering_ == 0; });
    callback_ = nullptr;
}

void BufferCapture::hand(const float* block, std::size_t frames, std::unique_lock<std::mutex>& lock) {
    // A copy, because Start can replace callback_ while the mutex is released below.
    const CaptureCallback callback = callback_;
    ++delivering_;
    lock.unlock();
    callback(block, frames);
    lock.lock();
    --delivering_;
    left_.notify_all();
}

bool BufferCapture::pump() {
    std::unique_lock lock(mu_);
    const std::size_t frameWidth = format_.channels;
    if (!running_ || frameWidth == 0) return false;
    // Whole frames only: with 2 channels, 10 samples and position_ at 4, three frames are left. A
    // partial frame at the end is never delivered.
    const std::size_t framesLeft = (samples_.size() - position_) / frameWidth;
    if (framesLeft == 0) return false;
    const std::size_t frames = std::min<std::size_t>(framesLeft, format_.periodFrames);
    // The buffer never changes after construction, so the block stays valid unlocked.
    const float* block = samples_.data() + position_;
    // Moved on before hand releases the mutex, so a concurrent pump takes the next block and not
    // this one again.
    position_ += frames * frameWidth;
    hand(block, frames, lock);
    return true;
}

bool BufferCapture::deliver(const std::vector<float>& samples) {
    std::unique_lock lock(mu_);
    if (!running_ || samples.size() < format_.channels) return false;
    hand(samples.data(), samples.size() / format_.channels, lock);
    return true;
}

bool BufferCapture::running() const {
    std::lock_guard lock(mu_);
    return running_;
}

}  // namespace telvik::platform
