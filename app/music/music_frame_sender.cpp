/*
 * Turns each delivered frame into a JSON event for the page and, if that send succeeds, a write to
 * the keyboard. Output goes through callables fixed at construction, so the methods share no
 * mutable state here.
 */
#include "app/music/music_frame_sender.hpp"

#include "app/app_state.hpp"
#include "app/events/event_pusher.hpp"
#include "app/panic.hpp"
#include "driver/manager/manager.hpp"

namespace telvik::app::music {

MusicFrameSender::MusicFrameSender(EventSink sendMain, FrameSink updateLE, EffectSink setLEDEffect, std::function<void()> panic)
    : sendMain_(std::move(sendMain)),
      updateLE_(std::move(updateLE)),
      setLEDEffect_(std::move(setLEDEffect)),
      panic_(std::move(panic)) {}

// The lambdas capture shell and dm by reference, so both must outlive this object.
MusicFrameSender::MusicFrameSender(const ShellHandleStore& shell, driver::manager::Manager& dm)
    : MusicFrameSender(
          [&shell](const std::string& name, std::string payload) {
              // One local value serves both the check and the Send, so they see the same handles.
              const ShellHandles h = shell.get();
              if (!h.hasWindows()) return false;
              h.window(kMainWindow)->Send({name, std::move(payload)});
              return true;
          },
          [&dm](const std::string& key, const std::vector<driver::LEDDefine>& leds) { return dm.UpdateLE(key, leds); },
          [&dm](const std::string& key, const driver::LEDEffect& effect) { return dm.SetLEDEffect(key, effect); },
          [] { panicDump("panic: music lighting task failed"); }) {}

void MusicFrameSender::Panic() { panic_(); }

bool MusicFrameSender::preview(const std::string& key, const FramePtr& leds) {
    events::MusicLEUpdate event{key, leds ? driver::List<driver::LEDDefine>(*leds) : std::nullopt};
    return sendMain_(std::string("MusicLEUpdate"), driver::codec::toJSON(event));
}

// The result of updateLE_ is dropped: a failed write is not retried, and a later pass brings a
// newer frame.
void MusicFrameSender::Update(const std::string& key, const FramePtr& leds) {
    if (!preview(key, leds)) return;
    // No frame yet: the keyboard shows a dark one.
    updateLE_(key, leds ? *leds : std::vector<driver::LEDDefine>{});
}

void MusicFrameSender::Show(const std::string& key, const FramePtr& leds) { preview(key, leds); }

bool MusicFrameSender::Resume(const std::string& key, const driver::LEDEffect& effect) {
    // An empty sink answers false instead of throwing; MusicLEManager::deliveryDone then resets
    // the target's device, so a later pass resumes again.
    return setLEDEffect_ && setLEDEffect_(key, effect);
}

}  // namespace telvik::app::music
