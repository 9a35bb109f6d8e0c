// A capture fed from a buffer of samples, for tests: each pump() hands the next period to
// the callback on the caller's thread, so a test decides exactly which blocks arrive when.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/audio_capture.hpp"

namespace telvik::platform {

class BufferCapture final : public AudioCapture {
public:
    // samples: interleaved frames of the format given to Start. failure: what Start answers
    // instead of starting (none by default).
    explicit BufferCapture(std::vector<float> samples = {}, CaptureError failure = {});

    CaptureError Start(const CaptureFormat& format, CaptureCallback callback) override;
    void Stop() override;

    // Delivers the next period of the buffer (a shorter block at its end). False when the
    // buffer is used up or the capture is not running.
    bool pump();
    // Delivers the given interleaved frames as one block. False when not running.
    bool deliver(const std::vector<float>& samples);
    bool running() const;

private:
    // Hands one block to the callback outside the lock, as a sound card's thread does: the
    // callback takes its owner's lock, which the owner holds while it starts a capture.
    void hand(const float* block, std::size_t frames, std::unique_lock<std::mutex>& lock);

    std::vector<float> samples_;
    const CaptureError failure_;
    mutable std::mutex mu_;
    std::condition_variable left_;  // a delivery left the callback
    CaptureFormat format_;
    CaptureCallback callback_;
    std::size_t position_ = 0;
    bool running_ = false;
    int delivering_ = 0;  // callbacks under way; Stop returns only after they have left
};

}  // namespace telvik::platform
