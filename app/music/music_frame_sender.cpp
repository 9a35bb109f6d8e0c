#include "app/music/music_frame_sender.hpp"

#include "app/app_state.hpp"
#include "app/events/event_pusher.hpp"
#include "app/panic.hpp"
#include "driver/manager/manager.hpp"

namespace telvik::app::music {

MusicFrameSender::MusicFrameSender(EventSink sendMain, FrameSink updateLE, std::function<void()> panic)
    : sendMain_(std::move(sendMain)), updateLE_(std::move(updateLE)), panic_(std::move(panic)) {}

MusicFrameSender::MusicFrameSender(AppState& state)
    : MusicFrameSender(
          [&state](const std::string& name, std::string payload) {
              const ShellHandles h = state.handles();
              if (!h.hasWindows()) return false;
              h.window(kMainWindow)->Send({name, std::move(payload)});
              return true;
          },
          [&state](const std::string& key, const std::vector<driver::LEDDefine>& leds) {
              return state.dm().UpdateLE(key, leds);
          },
          [] { panicDump("panic: music lighting task failed"); }) {}

void MusicFrameSender::Panic() { panic_(); }

void MusicFrameSender::Update(const std::string& key, const FramePtr& leds) {
    events::MusicLEUpdate event{key, leds ? driver::List<driver::LEDDefine>(*leds) : std::nullopt};
    if (!sendMain_(std::string("MusicLEUpdate"), driver::codec::toJSON(event))) return;
    // No frame yet: the keyboard shows a dark one.
    updateLE_(key, leds ? *leds : std::vector<driver::LEDDefine>{});
}

}  // namespace telvik::app::music
