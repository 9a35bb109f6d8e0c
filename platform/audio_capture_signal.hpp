// A capture that plays a generated test signal in real time (a few tones over a steady
// beat), so the music lighting can be seen where no sound server answers (demo mode).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_capture.hpp"

namespace telvik::platform {

// Interleaved frames [firstFrame, firstFrame + frames) of the test signal at the given
// rate, the same value on every channel; every sample lies within -1 … 1.
std::vector<float> generateTestSignal(std::uint64_t firstFrame, std::size_t frames, std::uint32_t sampleRate,
                                      std::uint32_t channels);

class TestSignalCapture final : public AudioCapture {
public:
    ~TestSignalCapture() override;
    CaptureError Start(const CaptureFormat& format, CaptureCallback callback) override;
    void Stop() override;

private:
    void run(CaptureFormat format, CaptureCallback callback);

    std::mutex mu_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

// Demo mode's capture: the loopback capture when a sound server answers, else the test
// signal. Only an unreachable server falls back; a server that refuses the stream is an
// error as usual.
std::unique_ptr<AudioCapture> newLoopbackOrTestSignal(std::string server = {});

}  // namespace telvik::platform
