// The music lighting manager (MusicLEManager): at most one session per device key, created
// when the user picks a music effect and stopped when they pick any other, and a delivery
// task that every 50 ms hands each session's latest frame to the notifier: to the page on
// every pass, and to the device in a task of its own, at most one per device at a time, so a
// slow device never holds the manager lock and frames never pile up behind it.
//
// A session outlives its keyboard's unplugging: its frames fail while the device manager
// does not know the key, and once the keyboard is listed again (a new device session behind
// the key) it is switched back to streamed frames before its next frame.
//
// Lock order: this manager's lock, then the device manager's (SetMusicLE and every pass look
// the device up while holding it), then a session's lock. Frame deliveries run without this
// lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/music/music_le.hpp"
#include "driver/interfaces.hpp"
#include "driver/records.hpp"
#include "runtime/task_runner.hpp"
#include "platform/audio_capture.hpp"

namespace telvik::driver::manager {
class Manager;
}

namespace telvik::app::music {

inline constexpr const char* kErrMusicLEManagerAlreadyStarted = "MusicLEManager already started";
// The keyboard's lighting mode in which it shows the frames the host streams.
inline constexpr std::uint8_t kStreamedFramesEffect = 31;

// What the application does with the manager's output.
class MusicLENotifier {
public:
    virtual ~MusicLENotifier() = default;
    // A fault in the delivery task.
    virtual void Panic() = 0;
    // A frame of that device's session, for the page and then the device; null when the
    // session has produced none yet.
    virtual void Update(const std::string& key, const FramePtr& leds) = 0;
    // The same frame for the page alone, while the device is still busy with an earlier one.
    virtual void Show(const std::string& key, const FramePtr& leds) = 0;
    // Switches the device (listed again after it was gone) back to the streamed frames with
    // this effect; false when it did not take it.
    virtual bool Resume(const std::string& key, const driver::LEDEffect& effect) = 0;
};

class MusicLEManager {
public:
    // The device record under a key (null when unknown).
    using DeviceLookup = std::function<std::shared_ptr<const driver::DeviceData>(const std::string& key)>;
    // The LED map of a model (absent when it has none or it cannot be read).
    using LEDMapLoader = std::function<std::optional<driver::LEDMap>(std::string_view modelID)>;

    // tasks: the program's task runner, whose workers deliver the frames (it must outlive the
    // manager); null: a runner of the manager's own.
    MusicLEManager(MusicLENotifier& notifier, DeviceLookup devices, LEDMapLoader ledMaps,
                   platform::CaptureFactory capture,
                   std::chrono::milliseconds delayUpdate = std::chrono::milliseconds(50),
                   runtime::TaskRunner* tasks = nullptr);
    ~MusicLEManager();
    MusicLEManager(const MusicLEManager&) = delete;
    MusicLEManager& operator=(const MusicLEManager&) = delete;

    // Starts the manager; its delivery task starts with the first session. "MusicLEManager
    // already started" when it runs.
    driver::Error Start();
    // Stops every session, empties the map and waits for the delivery task and the frame
    // deliveries it started to end (at once when it does not run). Always succeeds.
    driver::Error Stop();

    // Creates the device's session (and starts its capture) if it has none, then applies the
    // effect. False, creating nothing, for an unknown key or a model without an LED map. A
    // session whose capture failed to start is kept and the answer is still true, and so is
    // one whose keyboard is unplugged for now.
    bool SetMusicLE(const std::string& key, const driver::LEDEffect& effect);
    // Stops and removes the device's session, if any.
    void StopMusicLE(const std::string& key);

    // The keys that have a session, for diagnostics and tests.
    std::vector<std::string> sessionKeys() const;
    // The session of a key, or null (for diagnostics and tests).
    std::shared_ptr<MusicLE> session(const std::string& key) const;

private:
    void refresh();
    // Starts the delivery task when the manager runs and it does not yet (lk_ held).
    void startDeliveryLocked();
    // The delivery task of that key has handed its frame over; `resumeFailed` when the
    // device it was to switch back to streamed frames did not take the effect.
    void deliveryDone(const std::string& key, bool resumeFailed);

    MusicLENotifier& notifier_;
    const DeviceLookup devices_;
    const LEDMapLoader ledMaps_;
    const platform::CaptureFactory capture_;
    const std::chrono::milliseconds delayUpdate_;

    mutable std::mutex lk_;
    std::condition_variable wake_;  // Stop raised, or the first session started
    std::condition_variable delivered_;  // deliveries_ fell to 0
    std::size_t deliveries_ = 0;         // delivery tasks started and not yet finished
    std::set<std::string> inFlight_;     // the keys of those tasks (at most one each)
    bool running_ = false;
    bool stop_ = false;
    std::thread delivery_;
    std::map<std::string, std::shared_ptr<MusicLE>> musicles_;
    // Per session: the effect the user picked and the device session its frames last went
    // to (an unplug and replug puts a new one behind the key).
    struct Target {
        driver::LEDEffect effect;
        std::weak_ptr<driver::Device> device;
    };
    std::map<std::string, Target> targets_;

    // Last member: destroyed first, after the deliveries it runs have finished.
    runtime::TaskRunner tasks_;
};

// The application's manager: devices from the device manager, LED maps from the model
// folders under dataFolder. Not started.
std::unique_ptr<MusicLEManager> NewMusicLEManager(MusicLENotifier& notifier, driver::manager::Manager& dm,
                                                  std::filesystem::path dataFolder, platform::CaptureFactory capture,
                                                  runtime::TaskRunner* tasks = nullptr);

}  // namespace telvik::app::music
