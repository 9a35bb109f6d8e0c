// The application's side of the music lighting: each delivered frame goes to the main page
// as "MusicLEUpdate" (the keyboard page's preview) and then to the keyboard through the
// device manager; a keyboard plugged in again is switched back to the streamed frames
// through the device manager too. Before both windows exist frames are dropped.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/music/music_le_manager.hpp"

namespace telvik::app {
class ShellHandleStore;
}
namespace telvik::driver::manager {
class Manager;
}

namespace telvik::app::music {

class MusicFrameSender final : public MusicLENotifier {
public:
    // Sends an event to the main window; false (nothing sent) while the windows do not exist.
    using EventSink = std::function<bool(const std::string& name, std::string payload)>;
    // Streams a frame to the device under a key.
    using FrameSink = std::function<bool(const std::string& key, const std::vector<driver::LEDDefine>& leds)>;
    // Sends a lighting effect to the device under a key.
    using EffectSink = std::function<bool(const std::string& key, const driver::LEDEffect& effect)>;

    MusicFrameSender(EventSink sendMain, FrameSink updateLE, EffectSink setLEDEffect, std::function<void()> panic);
    // The application's: the main window of the shell's handles, the device manager's UpdateLE
    // and SetLEDEffect, and the crash handler.
    MusicFrameSender(const ShellHandleStore& shell, driver::manager::Manager& dm);

    void Panic() override;
    void Update(const std::string& key, const FramePtr& leds) override;
    void Show(const std::string& key, const FramePtr& leds) override;
    bool Resume(const std::string& key, const driver::LEDEffect& effect) override;

private:
    // The page's event; false while the windows do not exist.
    bool preview(const std::string& key, const FramePtr& leds);

    const EventSink sendMain_;
    const FrameSink updateLE_;
    const EffectSink setLEDEffect_;
    const std::function<void()> panic_;
};

}  // namespace telvik::app::music
