// The loopback capture of the default playback device with WASAPI: what the system plays,
// in the engine's own mix format, turned here into the format asked for (channels averaged
// or repeated, the rate changed by linear interpolation) and delivered in periods of exactly
// format.periodFrames frames from the capture's own thread. WASAPI is part of the system, so
// this capture needs no module of its own. `server` has no meaning on Windows.
#include <windows.h>

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "platform/audio_capture.hpp"

namespace telvik::platform {
namespace {

// The GUIDs by value: MinGW's import libraries do not define every one of them.
const CLSID kMMDeviceEnumerator = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
const IID kIMMDeviceEnumerator = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
const IID kIAudioClient = {0x1CB9AD4C, 0xDBFA, 0x4C32, {0xB1, 0x78, 0xC2, 0xF5, 0x68, 0xA7, 0x03, 0xB2}};
const IID kIAudioCaptureClient = {0xC8ADBD64, 0xE71E, 0x48A0, {0xA4, 0xDE, 0x18, 0x5C, 0x37, 0x2C, 0xD3, 0x17}};
const GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

template <class T>
void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

std::string hresultText(const char* what, HRESULT hr) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " (0x%08lx)", static_cast<unsigned long>(hr));
    return std::string(what) + buf;
}

// How one sample of the mix format reads as a float.
enum class SampleKind { Float32, Int16, Int24, Int32, Unknown };

SampleKind kindOf(const WAVEFORMATEX* wf) {
    WORD tag = wf->wFormatTag;
    GUID sub{};
    if (tag == WAVE_FORMAT_EXTENSIBLE && wf->cbSize >= 22) {
        sub = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(wf)->SubFormat;
        if (IsEqualGUID(sub, kSubtypeFloat)) tag = WAVE_FORMAT_IEEE_FLOAT;
        else if (IsEqualGUID(sub, kSubtypePcm)) tag = WAVE_FORMAT_PCM;
    }
    if (tag == WAVE_FORMAT_IEEE_FLOAT && wf->wBitsPerSample == 32) return SampleKind::Float32;
    if (tag == WAVE_FORMAT_PCM && wf->wBitsPerSample == 16) return SampleKind::Int16;
    if (tag == WAVE_FORMAT_PCM && wf->wBitsPerSample == 24) return SampleKind::Int24;
    if (tag == WAVE_FORMAT_PCM && wf->wBitsPerSample == 32) return SampleKind::Int32;
    return SampleKind::Unknown;
}

float sampleAt(const BYTE* p, SampleKind kind) {
    switch (kind) {
        case SampleKind::Float32: {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        case SampleKind::Int16: {
            std::int16_t v;
            std::memcpy(&v, p, 2);
            return static_cast<float>(v) / 32768.0f;
        }
        case SampleKind::Int24: {
            std::int32_t v = (static_cast<std::int32_t>(p[2]) << 24 | p[1] << 16 | p[0] << 8) >> 8;
            return static_cast<float>(v) / 8388608.0f;
        }
        case SampleKind::Int32: {
            std::int32_t v;
            std::memcpy(&v, p, 4);
            return static_cast<float>(static_cast<double>(v) / 2147483648.0);
        }
        default: return 0.0f;
    }
}

class WasapiLoopbackCapture final : public AudioCapture {
public:
    ~WasapiLoopbackCapture() override { Stop(); }

    CaptureError Start(const CaptureFormat& format, CaptureCallback callback) override {
        if (!validCaptureFormat(format)) return {CaptureError::Stage::Device, "unsupported capture format"};
        if (thread_.joinable()) return {CaptureError::Stage::Start, "the capture is already started"};
        format_ = format;
        callback_ = std::move(callback);
        stop_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // The device is opened on the capture's thread (COM objects belong to their thread);
        // Start waits for the outcome.
        std::promise<CaptureError> opened;
        auto outcome = opened.get_future();
        thread_ = std::thread([this, &opened] { run(opened); });
        CaptureError err = outcome.get();
        if (err) {
            thread_.join();
            ::CloseHandle(stop_);
            stop_ = nullptr;
        }
        return err;
    }

    void Stop() override {
        if (stop_) ::SetEvent(stop_);
        if (thread_.joinable()) thread_.join();
        if (stop_) {
            ::CloseHandle(stop_);
            stop_ = nullptr;
        }
    }

private:
    void run(std::promise<CaptureError>& opened) {
        const HRESULT co = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        IMMDeviceEnumerator* enumerator = nullptr;
        IMMDevice* device = nullptr;
        IAudioClient* client = nullptr;
        IAudioCaptureClient* capture = nullptr;
        WAVEFORMATEX* mix = nullptr;
        auto finish = [&] {
            if (client) client->Stop();
            release(capture);
            release(client);
            release(device);
            release(enumerator);
            if (mix) ::CoTaskMemFree(mix);
            if (SUCCEEDED(co)) ::CoUninitialize();
        };
        HRESULT hr = ::CoCreateInstance(kMMDeviceEnumerator, nullptr, CLSCTX_ALL, kIMMDeviceEnumerator,
                                        reinterpret_cast<void**>(&enumerator));
        if (FAILED(hr)) {
            opened.set_value({CaptureError::Stage::Context, hresultText("the audio device list cannot be opened", hr)});
            return finish();
        }
        hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device);
        if (FAILED(hr)) {
            // No playback device at all: nothing plays, as without a sound server.
            opened.set_value({CaptureError::Stage::Context, hresultText("no default playback device", hr)});
            return finish();
        }
        hr = device->Activate(kIAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client));
        if (SUCCEEDED(hr)) hr = client->GetMixFormat(&mix);
        if (FAILED(hr)) {
            opened.set_value({CaptureError::Stage::Device, hresultText("the playback device cannot be opened", hr)});
            return finish();
        }
        const SampleKind kind = kindOf(mix);
        if (kind == SampleKind::Unknown || mix->nChannels == 0 || mix->nSamplesPerSec == 0) {
            opened.set_value({CaptureError::Stage::Device, "the playback device's format is not supported"});
            return finish();
        }
        // A buffer of 200 ms, in 100-nanosecond units.
        hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_LOOPBACK, 2000000, 0, mix, nullptr);
        if (SUCCEEDED(hr)) hr = client->GetService(kIAudioCaptureClient, reinterpret_cast<void**>(&capture));
        if (FAILED(hr)) {
            opened.set_value({CaptureError::Stage::Device, hresultText("the loopback capture cannot be opened", hr)});
            return finish();
        }
        hr = client->Start();
        if (FAILED(hr)) {
            opened.set_value({CaptureError::Stage::Start, hresultText("the loopback capture cannot start", hr)});
            return finish();
        }
        opened.set_value({});

        const std::size_t inChannels = mix->nChannels;
        const std::size_t frameBytes = mix->nBlockAlign;
        const std::size_t sampleBytes = mix->wBitsPerSample / 8;
        const double step = static_cast<double>(mix->nSamplesPerSec) / format_.sampleRate;
        const std::size_t outChannels = format_.channels;
        std::vector<float> period(static_cast<std::size_t>(format_.periodFrames) * outChannels);
        std::size_t filled = 0;
        // Resampling state: the position of the next output frame among the input frames
        // seen so far, and the last input frame (mono, the average of its channels).
        double position = 0.0;
        float previous = 0.0f;
        std::uint64_t consumed = 0;
        auto emit = [&](float v) {
            for (std::size_t c = 0; c < outChannels; ++c) period[filled * outChannels + c] = v;
            if (++filled == format_.periodFrames) {
                callback_(period.data(), format_.periodFrames);
                filled = 0;
            }
        };
        // While nothing plays, the loopback stream delivers no packets at all: the silence
        // is delivered as such, a period at a time, so the listener keeps its pace.
        const auto periodTime = std::chrono::microseconds(1000000ull * format_.periodFrames / format_.sampleRate);
        auto lastData = std::chrono::steady_clock::now();
        // WASAPI loopback has no event in every version: the buffer is read every 10 ms.
        while (::WaitForSingleObject(stop_, 10) == WAIT_TIMEOUT) {
            const auto now = std::chrono::steady_clock::now();
            UINT32 waiting = 0;
            if (SUCCEEDED(capture->GetNextPacketSize(&waiting)) && waiting == 0 && now - lastData >= periodTime) {
                std::fill(period.begin(), period.end(), 0.0f);
                filled = 0;
                callback_(period.data(), format_.periodFrames);
                lastData = now;
                continue;
            }
            if (waiting > 0) lastData = now;
            UINT32 packet = 0;
            while (SUCCEEDED(capture->GetNextPacketSize(&packet)) && packet > 0) {
                BYTE* data = nullptr;
                UINT32 frames = 0;
                DWORD flags = 0;
                if (FAILED(capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr))) break;
                const bool silent = (flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0;
                for (UINT32 f = 0; f < frames; ++f) {
                    float v = 0.0f;
                    if (!silent) {
                        const BYTE* frame = data + f * frameBytes;
                        for (std::size_t c = 0; c < inChannels; ++c) v += sampleAt(frame + c * sampleBytes, kind);
                        v /= static_cast<float>(inChannels);
                    }
                    // Output frames that fall between the previous input frame and this one.
                    const double here = static_cast<double>(consumed);
                    while (position <= here) {
                        const double t = position - (here - 1.0);
                        emit(consumed == 0 ? v : static_cast<float>(previous + (v - previous) * t));
                        position += step;
                    }
                    previous = v;
                    ++consumed;
                }
                capture->ReleaseBuffer(frames);
            }
        }
        finish();
    }

    CaptureFormat format_;
    CaptureCallback callback_;
    HANDLE stop_ = nullptr;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<AudioCapture> newLoopbackCapture(std::string) { return std::make_unique<WasapiLoopbackCapture>(); }

}  // namespace telvik::platform
