// Music lighting in demo mode: the program's composition (demo devices, device manager, the
// application with demo mode's capture) with the keyboard read through the control channel.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>

#include "app/music/music_le_manager.hpp"
#include "demo/control_channel.hpp"
#include "demo/demo_devices.hpp"
#include "platform/audio_capture_signal.hpp"
#include "support/eventually.hpp"
#include "tests/app/app_fixture.hpp"

namespace telvik::testing {
namespace {

using Json = nlohmann::json;

// Counts the captures demo mode opens and how many of them run.
class CountedCapture final : public platform::AudioCapture {
public:
    CountedCapture(std::atomic<int>& live, std::unique_ptr<platform::AudioCapture> inner)
        : live_(live), inner_(std::move(inner)) {}
    ~CountedCapture() override { Stop(); }
    platform::CaptureError Start(const platform::CaptureFormat& f, platform::CaptureCallback cb) override {
        auto err = inner_->Start(f, std::move(cb));
        if (!err) running_ = true, ++live_;
        return err;
    }
    void Stop() override {
        inner_->Stop();
        if (running_) running_ = false, --live_;
    }

private:
    std::atomic<int>& live_;
    std::unique_ptr<platform::AudioCapture> inner_;
    bool running_ = false;
};

class MusicDemoTest : public ::testing::Test {
protected:
    static constexpr const char* kKeyboard = "sim/keyboard0/cfg";

    void SetUp() override {
        data = makeDataFolder("music-demo");
        driver::manager::ManagerOptions mo;
        mo.refreshInterval = 100ms;
        mo.watchHotplug = false;
        // Demo mode's capture, with a sound server that never answers: the generated signal.
        auto capture = [this] {
            ++opened;
            return std::make_unique<CountedCapture>(live, platform::newLoopbackOrTestSignal("unix:/nonexistent/telvik/native"));
        };
        application = std::make_unique<app::Application>(data, runner, [](const std::string&) {}, app::Options{},
                                                          app::DeviceSetup{devices.backend(), mo, capture});
        dm = &application->devices();
        ASSERT_EQ(application->ready(shellHandle, {&dpiWindow, &mainWindow}, tray), "");
        ASSERT_TRUE(eventually([&] { return dm->GetDeviceData(kKeyboard) != nullptr; }));
    }
    void TearDown() override {
        application->stop();
        runner.shutdown();
        application.reset();
        std::filesystem::remove_all(data);
    }

    Json keyboard() {
        const Json state = Json::parse(control.handle(R"({"cmd":"state","device":"keyboard0"})"));
        EXPECT_EQ(state["ok"], true) << state.dump();
        return state["state"];
    }
    shell::Result send(const std::string& payload) {
        return application->dispatcher().handleMessages(mainWindow, {"SetLEDEffect", payload});
    }

    std::filesystem::path data;
    runtime::TaskRunner runner;
    demo::DemoDevices devices;
    demo::DemoControl control{devices};
    std::atomic<int> opened{0}, live{0};
    std::unique_ptr<app::Application> application;
    driver::manager::Manager* dm = nullptr;  // the application's
    RecordingWindow dpiWindow{"dpi"}, mainWindow{"main"};
    RecordingTray tray;
    RecordingShell shellHandle;
};

TEST_F(MusicDemoTest, MusicModeStreamsFramesToThePageAndTheKeyboardUntilAnOrdinaryEffect) {
    const std::uint64_t framesBefore = keyboard()["Frames"];
    ASSERT_EQ(send(R"({"Device":"sim/keyboard0/cfg","LEDEffect":{"BLMode":101,"Gain":100,"Smooth":8}})").value, "true");
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(live, 1);
    EXPECT_EQ(keyboard()["LED"]["Mode"], 31);

    // The generated signal lights keys within a few blocks, on the page and on the keyboard.
    ASSERT_TRUE(eventually([&] {
        for (const auto& m : mainWindow.sent("MusicLEUpdate"))
            if (m.payload && m.payload->find(R"({"Device":"sim/keyboard0/cfg","LEData":[{"Index":)") == 0) return true;
        return false;
    })) << "no frame with lit keys reached the page";
    ASSERT_TRUE(eventually([&] {
        const std::string frame = keyboard()["LastFrame"];
        return frame.size() == 480 && frame.find_first_not_of('0') != std::string::npos;
    })) << "no lit frame reached the keyboard";

    ASSERT_EQ(send(R"({"Device":"sim/keyboard0/cfg","LEDEffect":{"BLMode":2,"Brightness":3}})").value, "true");
    EXPECT_EQ(live, 0);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(keyboard()["LED"]["Mode"], 2);

    // Once the music lighting has stopped, the keyboard got complete frames of eight reports
    // in order, one for each pass in which it was free: never more than the page was shown
    // (which gets one on every pass, however busy the keyboard is).
    application->stopMusic();
    const std::uint64_t framesAfter = keyboard()["Frames"];
    EXPECT_GT(framesAfter, framesBefore);
    EXPECT_LE(framesAfter - framesBefore, mainWindow.sent("MusicLEUpdate").size());
}

}  // namespace
}  // namespace telvik::testing
