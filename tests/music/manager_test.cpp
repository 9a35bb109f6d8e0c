// The music lighting manager with the application's notifier: sessions per device key, the
// delivery task every 50 ms, frames reaching a recording keyboard and the page, and the
// stops. Audio comes from the generated test signal, so frames really change.
#include "app/music/music_le_manager.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/music/music_frame_sender.hpp"
#include "music/music_fixture.hpp"
#include "platform/audio_capture_signal.hpp"

namespace telvik::app::music {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

// A keyboard session that records the frames streamed to it; everything else is refused.
class RecordingDevice final : public driver::Device {
public:
    // The overrides that are not recorded give fixed answers: an empty driver::Error, nullopt, an
    // empty list or false. IsRun alone says true, so the device passes for a live one.
    driver::Error Close() override { return {}; }
    std::optional<driver::ConfigData> GetConfigData() override { return std::nullopt; }
    std::vector<driver::LEDDefine> GetCustomLE() override { return {}; }
    std::vector<driver::DPI> GetDPI() override { return {}; }
    std::optional<driver::DeviceInfo> GetDeviceInfo() override { return std::nullopt; }
    bool IsRun() override { return true; }
    bool Reset() override { return false; }
    bool SetAdvanceSetting(const driver::AdvanceSetting&) override { return false; }
    bool SetConfigData(const driver::ConfigData&) override { return false; }
    bool SetCustomLE(const std::vector<driver::LEDDefine>&) override { return false; }
    bool SetDPI(const std::vector<driver::DPI>&, const std::vector<std::uint64_t>&) override { return false; }
    bool SetKeyDefine(const driver::Profile&) override { return false; }
    // Kept apart from the frames, so a test can tell how often the keyboard was switched and to
    // which effect.
    bool SetLEDEffect(const driver::LEDEffect& effect) override {
        std::lock_guard lock(mu_);
        effects_.push_back(effect);
        return true;
    }
    bool SetMode(std::uint8_t) override { return false; }
    bool SetReportRate(const std::vector<std::uint64_t>&, const std::vector<std::uint64_t>&) override { return false; }
    driver::Error Start(driver::DeviceNotifier*) override { return {}; }
    driver::Error Stop() override { return {}; }
    bool UpgradeFireware(const std::string&, driver::DriverNotifier*) override { return false; }

    // The write is counted before the wait and its frame stored after it. While the device is
    // held, entered() is therefore ahead of count(): one hanging first write gives entered() 1 and
    // count() 0. That difference is how the tests see a write that has begun but not finished.
    bool UpdateLE(const std::vector<driver::LEDDefine>& leds) override {
        std::unique_lock lock(mu_);
        ++entered_;
        // The wait gives up mu_ while it sleeps, so hold(), entered() and frames() can still run
        // beside a hanging write. It has no time limit: a held write ends when hold(false) is
        // called, and not before.
        busy_.wait(lock, [this] { return !held_; });
        // The time is taken after the wait, so it marks when the write finished, not when it was
        // handed over.
        frames_.push_back({Clock::now(), leds});
        return true;
    }
    // While held, a frame written waits (a device busy with a long write).
    void hold(bool held) {
        {
            std::lock_guard lock(mu_);
            held_ = held;
        }
        // Wakes the waiting writes after the lock is dropped, so they don't wake just to block on
        // mu_ again.
        busy_.notify_all();
    }
    // Frame writes begun, finished or not.
    int entered() const {
        std::lock_guard lock(mu_);
        return entered_;
    }
    struct Received {
        Clock::time_point at;
        std::vector<driver::LEDDefine> leds;
    };
    // Returns a copy made under the lock, so a test can walk the frames while new ones keep
    // arriving.
    std::vector<Received> frames() const {
        std::lock_guard lock(mu_);
        return frames_;
    }
    std::size_t count() const { return frames().size(); }
    std::vector<driver::LEDEffect> effects() const {
        std::lock_guard lock(mu_);
        return effects_;
    }

private:
    // Guards the four fields below, which delivery threads write and the test thread reads. It is
    // mutable so that the const getters can lock it.
    mutable std::mutex mu_;
    std::condition_variable busy_;
    bool held_ = false;
    int entered_ = 0;
    std::vector<Received> frames_;
    std::vector<driver::LEDEffect> effects_;
};

// Counts the captures that are running, wrapping the generated signal.
class CountedCapture final : public platform::AudioCapture {
public:
    // Keeps a reference to the counter, which must outlive the capture. In the fixture live_ is
    // declared before manager_ and so is destroyed after it.
    CountedCapture(std::atomic<int>& live, bool fail) : live_(live), fail_(fail) {}
    ~CountedCapture() override { Stop(); }
    platform::CaptureError Start(const platform::CaptureFormat& format, platform::CaptureCallback cb) override {
        // Fails before the inner capture is touched. running_ stays false, so a later Stop takes
        // nothing off the counter.
        if (fail_) return {platform::CaptureError::Stage::Context, "Connection refused"};
        auto err = inner_.Start(format, std::move(cb));
        // An err that tests false means success. The comma keeps both steps under the if, so a
        // start that failed is not counted.
        if (!err) running_ = true, ++live_;
        return err;
    }
    // May be called more than once, by the owner and again by the destructor. running_ is cleared
    // with the first decrement, so one successful start is taken off the counter once.
    void Stop() override {
        inner_.Stop();
        if (running_) running_ = false, --live_;
    }

private:
    std::atomic<int>& live_;
    const bool fail_;
    bool running_ = false;
    platform::TestSignalCapture inner_;
};

// The fixture's map callback knows this model alone and gives it a 6 × 18 grid, 108 LEDs with
// indexes 0 to 107.
constexpr const char* kKeyboardModel = "0x00710004";
// Gets no LED map from the callback, which makes it the device that can't have a music session.
constexpr const char* kMouseModel = "0x00210001";

class MusicManagerTest : public ::testing::Test {
protected:
    // Wires the real sender and manager to test callbacks. The lambdas capture this and look at
    // the members when they are called, not now, so the devices can be listed in the body after
    // both objects are built.
    MusicManagerTest()
        : notifier_(
              [this](const std::string& name, std::string payload) {
                  // False stands for a page that isn't there yet. It returns before anything is
                  // recorded, so events_ holds just what a page would have received.
                  if (!windows_) return false;
                  std::lock_guard lock(mu_);
                  events_.push_back(name + " " + payload);
                  return true;
              },
              [this](const std::string& key, const std::vector<driver::LEDDefine>& leds) {
                  // Looks the key up for each frame, so frames follow whichever device is listed
                  // now. With none listed the result is false and the frame goes nowhere. The
                  // local record keeps the device alive through the write even if remove() runs
                  // meanwhile.
                  const auto record = lookup(key);
                  return record && record->Device->UpdateLE(leds);
              },
              [this](const std::string& key, const driver::LEDEffect& effect) {
                  const auto record = lookup(key);
                  return record && record->Device->SetLEDEffect(effect);
              },
              [this] { ++panics_; }),
          manager_(
              notifier_, [this](const std::string& key) { return lookup(key); },
              [](std::string_view model) -> std::optional<driver::LEDMap> {
                  if (model == kKeyboardModel) return fullMap(6, 18);
                  return std::nullopt;
              },
              [this] {
                  // Counts each capture asked for, including those that will fail, while live_
                  // counts those running now. A session that is reused leaves this number
                  // unchanged.
                  ++captures_;
                  // failCapture_ is read here, when the capture is made, so a test has to set it
                  // before SetMusicLE.
                  return std::make_unique<CountedCapture>(live_, failCapture_);
              }) {
        add("kb1", kKeyboardModel);
        add("kb2", kKeyboardModel);
        add("kb3", kKeyboardModel);
        add("mouse", kMouseModel);
    }

    // Lists a device under the key: a new device session, as when it is plugged in.
    void add(const std::string& key, const char* model) {
        // The record is filled in completely before it is put in the map, where other threads can
        // find it. Adding a key again replaces both entries, and a test that still needs the old
        // device must hold its own pointer.
        auto record = std::make_shared<driver::DeviceData>();
        record->Model = std::make_shared<driver::Model>(driver::Model{model, "", "", 0, 0});
        auto device = std::make_shared<RecordingDevice>();
        record->Device = device;
        std::lock_guard lock(recordsMu_);
        devices_[key] = device;
        records_[key] = record;
    }
    // The device leaves the list, as when it is unplugged.
    void remove(const std::string& key) {
        std::lock_guard lock(recordsMu_);
        // Leaves devices_ alone, so a test can still inspect what the unplugged keyboard received.
        records_.erase(key);
    }
    // Gives the device last added under the key, listed or not. The key must have been added:
    // operator[] would insert a null pointer for another one.
    std::shared_ptr<RecordingDevice> device(const std::string& key) {
        std::lock_guard lock(recordsMu_);
        return devices_[key];
    }
    // Returns shared ownership, so a caller can go on using a record after the lock is dropped and
    // the key is erased. An unknown or removed key gives null.
    std::shared_ptr<const driver::DeviceData> lookup(const std::string& key) {
        std::lock_guard lock(recordsMu_);
        const auto it = records_.find(key);
        return it == records_.end() ? nullptr : it->second;
    }
    std::size_t previews(const std::string& key) {
        // The closing quote belongs to the match, so "kb1" does not also count events of a key
        // such as "kb10". Comparing at position 0 ties it to the start of the event.
        const std::string head = "MusicLEUpdate {\"Device\":\"" + key + "\"";
        const auto ev = events();
        return static_cast<std::size_t>(
            std::count_if(ev.begin(), ev.end(), [&](const std::string& e) { return e.rfind(head, 0) == 0; }));
    }
    std::vector<std::string> events() {
        std::lock_guard lock(mu_);
        return events_;
    }

    // Effects that differ in the mode alone, so a change between two of them can be put down to
    // the mode.
    static driver::LEDEffect music(std::uint8_t mode) { return {mode, 0, 4, 2, 0, 100, 8}; }

    std::atomic<bool> windows_{true};
    std::atomic<bool> failCapture_{false};
    std::atomic<int> live_{0};
    std::atomic<int> captures_{0};
    std::atomic<int> panics_{0};
    // Guards events_, which the page callback fills while tests read it.
    std::mutex mu_;
    std::vector<std::string> events_;
    // Guards both maps below. It is separate from mu_, so recording a page event does not hold up
    // a device lookup.
    std::mutex recordsMu_;
    std::map<std::string, std::shared_ptr<const driver::DeviceData>> records_;
    std::map<std::string, std::shared_ptr<RecordingDevice>> devices_;
    // Declared after everything its callbacks use and before the manager that refers to it.
    // Members are destroyed in reverse order: first the manager, then the sender, then the maps,
    // locks and counters they reach.
    MusicFrameSender notifier_;
    MusicLEManager manager_;
};

TEST_F(MusicManagerTest, StartStopRules) {
    EXPECT_EQ(manager_.Stop(), "");  // not running: returns at once
    ASSERT_EQ(manager_.Start(), "");
    // A second start is refused with a message; an empty string means success.
    EXPECT_EQ(manager_.Start(), "MusicLEManager already started");
    EXPECT_EQ(manager_.Stop(), "");
    ASSERT_EQ(manager_.Start(), "");  // allowed again after a stop
    EXPECT_EQ(manager_.Stop(), "");
}

TEST_F(MusicManagerTest, FramesReachTheKeyboardAndThePageEveryFiftyMilliseconds) {
    ASSERT_TRUE(manager_.SetMusicLE("kb1", music(101)));
    ASSERT_EQ(manager_.Start(), "");
    const auto started = Clock::now();
    RecordingDevice& kb = *devices_["kb1"];
    // The generated signal lights some LEDs within a few blocks.
    ASSERT_TRUE(eventually([&] {
        const auto f = kb.frames();
        // Waits for both conditions: eight frames give enough gaps for a median, and one lit frame
        // shows that the signal really drives the lighting.
        return f.size() >= 8 && std::any_of(f.begin(), f.end(), [](const auto& r) { return !r.leds.empty(); });
    }));
    // Read before the frames are copied, so one more frame can slip in between.
    const auto elapsed = Clock::now() - started;
    const auto frames = kb.frames();
    // One delivery per pass and passes at least 50 ms apart: never more than elapsed / 50 ms
    // + 1 frames, whatever the machine's load.
    EXPECT_LE(frames.size(), static_cast<std::size_t>(elapsed / 50ms) + 2);
    std::vector<Clock::duration> gaps;
    for (std::size_t i = 1; i < frames.size(); ++i) gaps.push_back(frames[i].at - frames[i - 1].at);
    // Eight frames give seven gaps and index 3, the fourth smallest. The median is used because
    // one late delivery makes the next gap look short, which would upset a check on the smallest
    // gap.
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    EXPECT_GE(gaps[gaps.size() / 2], 40ms) << "median gap between deliveries";
    // Every lit entry is a cell of the 6 × 18 map in "#rrggbb" form.
    for (const auto& r : frames)
        for (const auto& e : r.leds) {
            // The last cell is row 5, column 17: 5 × 18 + 17 = 107.
            EXPECT_LT(e.Index, 108u);
            EXPECT_EQ(e.Value.size(), 7u);
        }
    const auto ev = events();
    ASSERT_FALSE(ev.empty());
    // A prefix test that also needs at least one LED in the newest frame: an unlit one is sent as
    // "LEData":null and would not match.
    EXPECT_EQ(ev.back().rfind(R"(MusicLEUpdate {"Device":"kb1","LEData":[{"Index":)", 0), 0u) << ev.back();
    EXPECT_EQ(manager_.Stop(), "");
    EXPECT_EQ(live_, 0);
    EXPECT_TRUE(manager_.sessionKeys().empty());
    EXPECT_EQ(panics_, 0);
}

TEST_F(MusicManagerTest, ABusyKeyboardGetsNoBacklogOfFramesWhileTheOthersGoOn) {
    RecordingDevice& busy = *devices_["kb1"];
    RecordingDevice& other = *devices_["kb2"];
    busy.hold(true);
    ASSERT_TRUE(manager_.SetMusicLE("kb1", music(101)));
    ASSERT_TRUE(manager_.SetMusicLE("kb2", music(101)));
    ASSERT_EQ(manager_.Start(), "");
    // The device was held before the session began, so the very first write hangs and the count
    // stays at 1 until the release.
    ASSERT_TRUE(eventually([&] { return busy.entered() == 1; }));
    // Many passes go by for the other keyboard; the busy one is not handed another frame.
    const std::size_t seen = other.count();
    // Passes are at least 50 ms apart, so six more frames give the manager several chances to hand
    // the busy keyboard another one.
    ASSERT_TRUE(eventually([&] { return other.count() >= seen + 6; }));
    EXPECT_EQ(busy.entered(), 1);
    // Free again: it gets the current frames, one at a time.
    busy.hold(false);
    ASSERT_TRUE(eventually([&] { return busy.count() >= 3; }));
    // Writes begun minus writes finished are those still under way.
    EXPECT_LE(busy.entered() - static_cast<int>(busy.count()), 1) << "more than one frame write at a time";
    EXPECT_EQ(manager_.Stop(), "");
    EXPECT_EQ(panics_, 0);
}

TEST_F(MusicManagerTest, ThePagesPreviewGoesOnEveryPassWhileTheKeyboardIsBusy) {
    RecordingDevice& busy = *devices_["kb1"];
    busy.hold(true);
    ASSERT_TRUE(manager_.SetMusicLE("kb1", music(101)));
    ASSERT_EQ(manager_.Start(), "");
    ASSERT_TRUE(eventually([&] { return busy.entered() == 1; }));
    // One frame write hangs in the keyboard; the page still gets a frame on every pass.
    const std::size_t shown = previews("kb1");
    // Counts page events, not device frames: the hanging write never gets as far as storing its
    // frame.
    ASSERT_TRUE(eventually([&] { return previews("kb1") >= shown + 8; })) << previews("kb1") << " previews";
    EXPECT_EQ(busy.entered(), 1);
    // The hanging write has no time limit, so it is released before the stop; otherwise a thread
    // would still be inside UpdateLE when the test ends.
    busy.hold(false);
    EXPECT_EQ(manager_.Stop(), "");
    EXPECT_EQ(panics_, 0);
}

TEST_F(MusicManagerTest, TheSessionOutlivesAnUnplugAndStreamsAgainOnceTheKeyboardIsBack) {
    ASSERT_TRUE(manager_.SetMusicLE("kb1", music(103)));
    ASSERT_EQ(manager_.Start(), "");
    // Holds the old device itself, because add() below replaces the entry in devices_.
    const auto first = device("kb1");
    ASSERT_TRUE(eventually([&] { return first->count() >= 2; }));

    remove("kb1");
    // Gone: the session and its capture stay, its frames go nowhere, and picking another
    // music mode still takes.
    const std::size_t shown = previews("kb1");
    // Previews that still arrive show that passes go on for a key that lookup no longer finds.
    ASSERT_TRUE(eventually([&] { return previews("kb1") >= shown + 3; }));
    EXPECT_EQ(manager_.sessionKeys(), std::vector<std::string>{"kb1"});
    EXPECT_EQ(live_, 1);
    // The key is not listed at this point, yet the call succeeds because a session exists. An
    // unlisted key without a session is refused, as the test with "nobody" shows.
    EXPECT_TRUE(manager_.SetMusicLE("kb1", music(104)));
    EXPECT_EQ(manager_.session("kb1")->lighting().mode, 104);

    // Plugged in again: the new keyboard is switched to the streamed frames with the effect
    // last picked, then gets the frames, with nobody asking.
    add("kb1", kKeyboardModel);
    const auto again = device("kb1");
    // Makes sure the checks below look at the new device and not at the one unplugged.
    ASSERT_NE(again, first);
    ASSERT_TRUE(eventually([&] { return again->count() >= 3; })) << "no frame reached the keyboard once back";
    const auto effects = again->effects();
    // One switch in at least three frames: the effect is sent on return, not with each frame.
    ASSERT_EQ(effects.size(), 1u);
    // The keyboard is not given mode 104 itself. The music mode stays in the session, and the
    // device is put in the effect that shows streamed frames.
    EXPECT_EQ(effects[0].BLMode, kStreamedFramesEffect);
    EXPECT_EQ(effects[0].Gain, music(104).Gain);
    // The capture from before the unplug is still in use, after both the new mode and the return.
    EXPECT_EQ(captures_, 1);
    // The keyboard that never left is not switched again.
    EXPECT_TRUE(first->effects().empty());
    EXPECT_EQ(manager_.Stop(), "");
    EXPECT_EQ(panics_, 0);
}

TEST_F(MusicManagerTest, PickingAMusicModeTwiceKeepsOneCapture) {
    ASSERT_TRUE(manager_.SetMusicLE("kb1", music(101)));
    // Differs from the first effect in more than the mode, so the checks below show that the
    // running session took over the new settings.
    ASSERT_TRUE(manager_.SetMusicLE("kb1", {104, 0, 0, 0, 3, 90, 10}));
    EXPECT_EQ(captures_, 1);
    EXPECT_EQ(live_, 1);
    const auto s = manager_.session("kb1");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->lighting().mode, 104);
    EXPECT_EQ(s->lighting().color, 3);
    EXPECT_EQ(s->amplitude(), 90);
    // 20 does not appear in the effect: the session works the decay out from the settings.
    EXPECT_EQ(s->decay(), 20);
}

TEST_F(MusicManagerTest, NoSessionWithoutAnLEDMapOrAnUnknownKey) {
    // The mouse is listed but has no LED map; "nobody" isn't listed at all. Either way the refusal
    // comes before a capture is made, so captures_ stays 0.
    EXPECT_FALSE(manager_.SetMusicLE("mouse", music(101)));
    EXPECT_FALSE(manager_.SetMusicLE("nobody", music(101)));
    EXPECT_TRUE(manager_.sessionKeys().empty());
    EXPECT_EQ(captures_, 0);
}

TEST_F(MusicManagerTest, StopMusicLEEndsTheCaptureAndItsDeliveries) {
    ASSERT_TRUE(manager_.SetMusicLE("kb1", music(101)));
    ASSERT_TRUE(manager_.SetMusicLE("kb2", music(102)));
    EXPECT_EQ(live_, 2);
    ASSERT_EQ(manager_.Start(), "");
    ASSERT_TRUE(eventually([&] { return devices_["kb1"]->count() >= 2; }));
    manager_.StopMusicLE("kb1");
    manager_.StopMusicLE("kb1");  // no session: nothing
    manager_.StopMusicLE("mouse");
    // Checked without waiting: the capture must have ended by the time StopMusicLE returns.
    EXPECT_EQ(live_, 1);
    EXPECT_EQ(manager_.sessionKeys(), std::vector<std::string>{"kb2"});
    const auto before = devices_["kb1"]->count();
    // Three more passes for kb2; kb1 gets at most the one already on its way.
    const auto kb2 = devices_["kb2"]->count();
    ASSERT_TRUE(eventually([&] { return devices_["kb2"]->count() >= kb2 + 3; }));
    // A frame taken up before the stop may still land after the count was read, hence the one
    // extra.
    EXPECT_LE(devices_["kb1"]->count(), before + 1);
}

TEST_F(MusicManagerTest, StopEndsEverySession) {
    for (const char* key : {"kb1", "kb2", "kb3"}) ASSERT_TRUE(manager_.SetMusicLE(key, music(105)));
    EXPECT_EQ(live_, 3);
    ASSERT_EQ(manager_.Start(), "");
    EXPECT_EQ(manager_.Stop(), "");
    EXPECT_EQ(live_, 0);
    EXPECT_TRUE(manager_.sessionKeys().empty());
}

TEST_F(MusicManagerTest, AFailedCaptureKeepsAnIdleSessionThatDeliversNothingLit) {
    failCapture_ = true;
    // A capture that can't start does not make the call fail: the session exists, with started()
    // false.
    ASSERT_TRUE(manager_.SetMusicLE("kb1", music(101)));
    ASSERT_TRUE(manager_.session("kb1"));
    EXPECT_FALSE(manager_.session("kb1")->started());
    ASSERT_EQ(manager_.Start(), "");
    ASSERT_TRUE(eventually([&] { return devices_["kb1"]->count() >= 2; }));
    // Frames are still delivered on each pass, but they are empty, and the page gets null for an
    // empty list.
    for (const auto& r : devices_["kb1"]->frames()) EXPECT_TRUE(r.leds.empty());
    EXPECT_EQ(events().front(), R"(MusicLEUpdate {"Device":"kb1","LEData":null})");
}

TEST_F(MusicManagerTest, FramesAreDroppedUntilTheWindowsExist) {
    windows_ = false;
    ASSERT_TRUE(manager_.SetMusicLE("kb1", music(101)));
    // The manager was never started, so no delivery task runs and the sender is called directly.
    // The frame counts can then be exact and need no waiting.
    notifier_.Update("kb1", std::make_shared<const Frame>(Frame{{1, "#ff0000"}}));
    // The keyboard is listed and free, yet it gets nothing either while the page refuses the
    // frame.
    EXPECT_EQ(devices_["kb1"]->count(), 0u);
    EXPECT_TRUE(events().empty());
    windows_ = true;
    notifier_.Update("kb1", std::make_shared<const Frame>(Frame{{1, "#ff0000"}}));
    ASSERT_EQ(devices_["kb1"]->count(), 1u);
    EXPECT_EQ(devices_["kb1"]->frames()[0].leds, (std::vector<driver::LEDDefine>{{1, "#ff0000"}}));
    EXPECT_EQ(events(), std::vector<std::string>{R"(MusicLEUpdate {"Device":"kb1","LEData":[{"Index":1,"Value":"#ff0000"}]})"});
}

}  // namespace
}  // namespace telvik::app::music
