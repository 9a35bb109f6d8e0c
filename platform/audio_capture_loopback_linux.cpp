// The loopback capture, loaded from its module on the first start.
#include <cstdio>

#include "platform/audio_capture_module.hpp"
#include "platform/module_loader.hpp"

namespace telvik::platform {
namespace {

// Holds the server address until the first Start loads the module, then forwards to the capture
// made there. A failed load leaves capture_ empty, so the next Start tries again.
class ModuleLoopbackCapture final : public AudioCapture {
public:
    explicit ModuleLoopbackCapture(std::string server) : server_(std::move(server)) {}
    ~ModuleLoopbackCapture() override { Stop(); }

    CaptureError Start(const CaptureFormat& format, CaptureCallback callback) override {
        if (!capture_) {
            std::string why;
            auto entry = loadModule<CaptureModuleEntry>(kCaptureModuleName, kCaptureModuleEntry, why);
            // The entry hands over a raw pointer; capture_ owns it from here and deletes it
            // through AudioCapture's virtual destructor.
            if (entry) capture_.reset(entry(&server_));
            if (!capture_) {
                // Covers an entry that returned null, which gives no message of its own.
                if (why.empty()) why = std::string(kCaptureModuleName) + " made no capture";
                std::fprintf(stderr, "music lighting: the sound capture is not available: %s\n", why.c_str());
                // As an unreachable sound server: demo mode then plays its test signal.
                return {CaptureError::Stage::Context, "the sound capture is not available: " + why};
            }
        }
        return capture_->Start(format, std::move(callback));
    }

    void Stop() override {
        // Nothing to stop before a successful load. The object is kept afterwards, so a later
        // Start needs no second load.
        if (capture_) capture_->Stop();
    }

private:
    const std::string server_;
    std::unique_ptr<AudioCapture> capture_;
};

}  // namespace

std::unique_ptr<AudioCapture> newLoopbackCapture(std::string server) {
    return std::make_unique<ModuleLoopbackCapture>(std::move(server));
}

}  // namespace telvik::platform
