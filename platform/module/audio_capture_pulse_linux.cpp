// Loopback capture through the PulseAudio client library (PipeWire's pulse server answers it
// too): a record stream on the monitor of the default sink, read in whole periods by a
// thread of our own with the simple API. The monitor runs while we record from it, so a read
// returns every period and Stop waits at most one period for the thread to leave.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <cstdio>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/audio_capture_module.hpp"

namespace telvik::platform {
namespace {

// Errors that mean the server itself could not be reached or refused us.
bool isConnectionError(int err) {
    switch (err) {
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_ACCESS:
    case PA_ERR_INVALIDSERVER:
    case PA_ERR_AUTHKEY:
    case PA_ERR_TIMEOUT:
    case PA_ERR_PROTOCOL:
    case PA_ERR_VERSION:
    case PA_ERR_INTERNAL:
        return true;
    default:
        return false;
    }
}

class PulseLoopbackCapture final : public AudioCapture {
public:
    explicit PulseLoopbackCapture(std::string server) : server_(std::move(server)) {}
    ~PulseLoopbackCapture() override { Stop(); }

    CaptureError Start(const CaptureFormat& format, CaptureCallback callback) override {
        if (stream_ != nullptr) return {CaptureError::Stage::Device, "capture already running"};
        if (!validCaptureFormat(format) || !callback) {
            return {CaptureError::Stage::Device, pa_strerror(PA_ERR_INVALID)};
        }
        pa_sample_spec spec{};
        spec.format = PA_SAMPLE_FLOAT32LE;
        spec.rate = format.sampleRate;
        spec.channels = static_cast<std::uint8_t>(format.channels);
        const std::uint32_t periodBytes = format.periodFrames * format.channels * sizeof(float);
        // The server sends one period at a time, so a block reaches us as soon as it exists.
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(-1);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = periodBytes;
        int err = 0;
        pa_simple* stream = pa_simple_new(server_.empty() ? nullptr : server_.c_str(), "TELVIK", PA_STREAM_RECORD,
                                          "@DEFAULT_MONITOR@", "Music lighting", &spec, nullptr, &attr, &err);
        if (stream == nullptr) {
            return {isConnectionError(err) ? CaptureError::Stage::Context : CaptureError::Stage::Device,
                    pa_strerror(err)};
        }
        stop_ = false;
        try {
            thread_ = std::thread([this, stream, format, cb = std::move(callback)] { run(stream, format, cb); });
        } catch (const std::system_error& e) {
            pa_simple_free(stream);
            return {CaptureError::Stage::Start, e.what()};
        }
        stream_ = stream;
        return {};
    }

    void Stop() override {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (stream_ != nullptr) pa_simple_free(stream_);
        stream_ = nullptr;
    }

private:
    void run(pa_simple* stream, CaptureFormat format, const CaptureCallback& callback) {
        std::vector<float> block(static_cast<std::size_t>(format.periodFrames) * format.channels);
        while (!stop_.load()) {
            int err = 0;
            if (pa_simple_read(stream, block.data(), block.size() * sizeof(float), &err) < 0) {
                // The server went away; the session stays silent until it is restarted.
                std::printf("MusicLE LOG: %s\n", pa_strerror(err));
                std::fflush(stdout);
                return;
            }
            if (stop_.load()) return;
            callback(block.data(), format.periodFrames);
        }
    }

    const std::string server_;
    pa_simple* stream_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

}  // namespace

}  // namespace telvik::platform

extern "C" __attribute__((visibility("default"))) telvik::platform::AudioCapture* telvik_loopback_capture_new(
    const std::string* server) {
    return new telvik::platform::PulseLoopbackCapture(server ? *server : std::string());
}

// The loader's type and this definition must agree.
static_assert(std::is_same_v<telvik::platform::CaptureModuleEntry, decltype(&telvik_loopback_capture_new)>);
