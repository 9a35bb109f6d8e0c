// Audio capture behind one small interface: the loopback capture of what the computer plays
// (PulseAudio on Linux; a WASAPI implementation can join it on Windows), a source fed from a
// buffer for tests, and a generated test signal for running without a sound server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace telvik::platform {

struct CaptureFormat {
    std::uint32_t sampleRate = 12800;
    std::uint32_t channels = 1;
    // Frames per callback.
    std::uint32_t periodFrames = 512;
};

// frameCount frames of interleaved 32-bit float samples (format.channels per frame).
using CaptureCallback = std::function<void(const float* samples, std::size_t frameCount)>;

// Which step of opening the capture failed, with the library's own message.
struct CaptureError {
    enum class Stage { None, Context, Device, Start };
    Stage stage = Stage::None;
    std::string message;
    explicit operator bool() const { return stage != Stage::None; }
};

// One capture: started once, stopped once. The callback runs on the capture's own thread
// (or the feeding thread of a buffer source), one call at a time.
class AudioCapture {
public:
    virtual ~AudioCapture() = default;
    virtual CaptureError Start(const CaptureFormat& format, CaptureCallback callback) = 0;
    // Ends the delivery and returns once the callback has left and will not be called
    // again. Harmless when not started or already stopped. Must not be called from inside
    // the callback, nor while holding a lock that the callback takes.
    virtual void Stop() = 0;
};

using CaptureFactory = std::function<std::unique_ptr<AudioCapture>()>;

// Frame limits a capture accepts; anything beyond is refused as a device error.
inline constexpr std::uint32_t kMaxCaptureChannels = 32;
inline constexpr std::uint32_t kMaxCaptureRate = 384000;
inline constexpr std::uint32_t kMaxCapturePeriod = 65536;
bool validCaptureFormat(const CaptureFormat& format);

// Records what the default output device plays. server: the sound server's address
// ("unix:/path/native"); empty for the library's default.
std::unique_ptr<AudioCapture> newLoopbackCapture(std::string server = {});

}  // namespace telvik::platform
