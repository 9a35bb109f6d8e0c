// The back end against the real device manager and an emulated wired mouse, with recording
// windows, tray and shell standing in for the window shell.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/store/settings.hpp"
#include "app/application.hpp"
#include "app/assets.hpp"
#include "app/tray.hpp"
#include "app/version.hpp"
#include "driver/manager/manager.hpp"
#include "runtime/task_runner.hpp"
#include "platform/atomic_file.hpp"
#include "platform/audio_capture_buffer.hpp"
#include "sim/emulator.hpp"
#include "sim/mouse/mouse_firmware.hpp"

namespace telvik::testing {

using namespace std::chrono_literals;

// Records what the back end asks of a window.
class RecordingWindow final : public shell::Window {
public:
    explicit RecordingWindow(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const override { return name_; }
    void Show() override { op("Show"); }
    void Hide() override { op("Hide"); }
    void Minimize() override { op("Minimize"); }
    // Arguments become part of the recorded text, so Move(10, 20) is kept as "Move 10,20" and
    // tests compare whole strings.
    void Move(int x, int y) override { op("Move " + std::to_string(x) + "," + std::to_string(y)); }
    void OpenDevTools() override { op("OpenDevTools"); }
    void CloseDevTools() override { op("CloseDevTools"); }
    // Stores the message before notifying, both under the lock, so a thread blocked in waitFor()
    // recounts with this message included.
    void Send(const shell::Message& m) override {
        std::lock_guard lock(mu_);
        sent_.push_back(m);
        cv_.notify_all();
    }

    std::vector<std::string> ops() const {
        std::lock_guard lock(mu_);
        return ops_;
    }
    // An empty name selects every message. The result is a copy, so a test can walk it while other
    // threads go on sending.
    std::vector<shell::Message> sent(const std::string& name = {}) const {
        std::lock_guard lock(mu_);
        std::vector<shell::Message> out;
        for (const auto& m : sent_)
            if (name.empty() || m.name == name) out.push_back(m);
        return out;
    }
    // Waits until `count` messages of that name were sent.
    bool waitFor(const std::string& name, std::size_t count = 1, std::chrono::milliseconds timeout = 5s) {
        // The count covers everything sent since construction or the last clear(), not just what
        // arrives during the wait: with one match already stored, a count of 2 needs only one
        // more. On timeout the result is false unless the count has been reached by then.
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, timeout, [&] {
            std::size_t n = 0;
            for (const auto& m : sent_) n += m.name == name;
            return n >= count;
        });
    }
    // Restarts the counting of waitFor() and empties the operations too. Call it before the action
    // under test, or earlier messages of the same name satisfy the wait.
    void clear() {
        std::lock_guard lock(mu_);
        sent_.clear();
        ops_.clear();
    }

private:
    void op(std::string o) {
        std::lock_guard lock(mu_);
        ops_.push_back(std::move(o));
    }
    // Not changed after construction, which is why Name() can hand out a reference without taking
    // the lock.
    std::string name_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> ops_;
    std::vector<shell::Message> sent_;
};

// Keeps each tray call as one string in call order, so a test can check the sequence as well as
// the content.
class RecordingTray final : public shell::Tray {
public:
    void Destroy() override { add("Destroy"); }
    void DestroyMenu() override { add("DestroyMenu"); }
    // Flattens the menu to its labels: items "Open" and "Quit" give "SetMenu Open Quit". Other
    // item fields are not recorded.
    void SetMenu(std::vector<shell::TrayItem> items) override {
        std::string s = "SetMenu";
        for (const auto& i : items) s += " " + i.label;
        add(s);
    }
    void SetTooltip(const std::string& text) override { add("SetTooltip " + text); }
    std::vector<std::string> calls() const {
        std::lock_guard lock(mu_);
        return calls_;
    }

private:
    void add(std::string c) {
        std::lock_guard lock(mu_);
        calls_.push_back(std::move(c));
    }
    mutable std::mutex mu_;
    std::vector<std::string> calls_;
};

// Run() returns at once with an empty string and drives no event loop. The registered handlers are
// only stored, and a test calls them itself to play a tray click, a closed window or a second
// start.
class RecordingShell final : public shell::Shell {
public:
    std::string Run(const shell::Config&) override { return {}; }
    std::filesystem::path DataFolder() const override { return {}; }
    shell::WorkArea PrimaryWorkArea() override { return {0, 0, 1920, 1040}; }
    void Notify(const std::string& title, const std::string& body, const std::string& icon) override {
        std::lock_guard lock(mu);
        notes.push_back(title + "|" + body + "|" + icon);
    }
    void Quit() override { quits++; }
    void OnTrayClicked(std::function<void()> fn) override { trayClicked = std::move(fn); }
    void OnWindowClosed(std::function<void(shell::Window&)> fn) override { windowClosed = std::move(fn); }
    void OnSecondInstance(std::function<void(const std::vector<std::string>&)> fn) override {
        secondInstance = std::move(fn);
    }
    void SecondInstanceStarted(std::vector<std::string> args) override {
        // Calling an empty std::function throws, so a start reported before a handler is
        // registered is dropped.
        if (secondInstance) secondInstance(args);
    }

    // Guards notes only; a test locks it before reading them. quits is atomic instead, and the
    // handlers have no lock.
    std::mutex mu;
    std::vector<std::string> notes;
    std::atomic<int> quits{0};
    std::function<void()> trayClicked;
    std::function<void(shell::Window&)> windowClosed;
    std::function<void(const std::vector<std::string>&)> secondInstance;
};

// The captures the music lighting opened, each fed by the test from a buffer.
class FedCaptures {
public:
    // The returned function keeps a pointer to this object, which must therefore outlive every
    // copy of it. Each call makes a new capture and appends it, so opened() lists them in the
    // order they were requested.
    platform::CaptureFactory factory() {
        return [this] {
            auto capture = std::make_shared<platform::BufferCapture>();
            std::lock_guard lock(mu_);
            opened_.push_back(capture);
            return std::make_unique<Handle>(std::move(capture));
        };
    }
    std::vector<std::shared_ptr<platform::BufferCapture>> opened() const {
        std::lock_guard lock(mu_);
        return opened_;
    }
    // Works on the copy from opened(), so mu_ is not held while the captures are queried.
    std::size_t running() const {
        std::size_t n = 0;
        for (const auto& c : opened()) n += c->running();
        return n;
    }

private:
    // What the session owns: its share of a capture the test keeps as well.
    class Handle final : public platform::AudioCapture {
    public:
        // Destroying the handle releases its share without calling Stop(); the capture itself
        // lives on in opened_, where the test can still inspect it.
        explicit Handle(std::shared_ptr<platform::BufferCapture> c) : c_(std::move(c)) {}
        platform::CaptureError Start(const platform::CaptureFormat& f, platform::CaptureCallback cb) override {
            return c_->Start(f, std::move(cb));
        }
        void Stop() override { c_->Stop(); }

    private:
        std::shared_ptr<platform::BufferCapture> c_;
    };
    mutable std::mutex mu_;
    std::vector<std::shared_ptr<platform::BufferCapture>> opened_;
};

// A temporary data folder with the embedded resources written out.
inline std::filesystem::path makeDataFolder(const std::string& tag) {
    // The process id keeps test processes running in parallel apart. Tests within one process that
    // use the same tag get the same path, hence the removal of leftovers before the folder is
    // created.
    auto dir = std::filesystem::temp_directory_path() / ("telvik-" + tag + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    EXPECT_EQ(app::restoreResources(app::AssetTable::embedded(), dir), "");
    return dir;
}

// The back end with the device manager over an emulated wired mouse.
class AppFixture : public ::testing::Test {
protected:
    // Must stay the prefix given to makeWiredMouse() in SetUp() plus "/cfg", the path of the
    // configuration interface.
    static constexpr const char* kMouse = "sim/mouse0/cfg";

    void SetUp() override {
        data = makeDataFolder("app");
        // The sensor table of the emulated mouse's model: register code to resolution.
        EXPECT_EQ(platform::writeFileAtomic(data / "resources" / "app" / "device" / "0x00710012" / "config.json",
                                            R"({"SensorInfo":{"Name":"EMU","DPIs":[)"
                                            R"({"Level":1,"DPI":400,"Value":21},{"Level":2,"DPI":800,"Value":26},)"
                                            R"({"Level":3,"DPI":1600,"Value":32},{"Level":4,"DPI":3200,"Value":42},)"
                                            R"({"Level":5,"DPI":6400,"Value":53}]}})"),
                  "");
        wired = sim::makeWiredMouse("sim/mouse0");
        cfg = backend.plug(wired.config, wired.firmware);
        // The pointer interface is plugged in as well, so the manager meets an interface of the
        // same device that it must not claim.
        backend.plug(wired.pointer, wired.pointerFirmware);
        driver::manager::ManagerOptions mo;
        mo.refreshInterval = 100ms;
        mo.watchHotplug = false;
        // Upgrades that fail to find a boot loader or a device again give up sooner here.
        mo.bootLoaderWait = 3s;
        mo.comeBackWait = 5s;
        application = std::make_unique<app::Application>(
            data, runner,
            [this](const std::string& line) {
                // Shares logMu with reply(), which appends to the same list; tests take it too
                // when they read logs.
                std::lock_guard lock(logMu);
                logs.push_back(line);
            },
            app::Options{}, app::DeviceSetup{backend, mo, captures.factory()});
        dm = &application->devices();
    }

    // The order matters: the runner is shut down while the application still exists, so a task
    // still running there can reach it, and the data folder goes only after the application is
    // destroyed.
    void TearDown() override {
        application->stop();
        runner.shutdown();
        application.reset();
        std::filesystem::remove_all(data);
    }

    // Runs the ready hook as the shell would, and waits until the mouse is listed and cached.
    void makeReady(bool waitForCache = true) {
        // A failed ASSERT leaves only this helper, not the calling test. A test that cannot go on
        // without the mouse has to check HasFatalFailure() or wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(application->ready(shellHandle, {&dpiWindow, &mainWindow}, tray), "");
        if (!waitForCache) return;
        ASSERT_TRUE(eventually([&] { return application->notifier().dpiCache().cached(kMouse).has_value(); }))
            << "the mouse never got its DPI cache entry";
    }

    template <class F>
    static bool eventually(F f, std::chrono::milliseconds timeout = 5s) {
        // Polls about every 10 ms, so f may run hundreds of times and should have no side effects.
        // The timeout is checked between calls and does not interrupt an f that blocks.
        auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (f()) return true;
            std::this_thread::sleep_for(10ms);
        }
        // One last try after the deadline catches a condition that came true during the final
        // sleep, and makes a zero timeout still test once.
        return f();
    }

    shell::Result send(const std::string& name, std::optional<std::string> payload = std::nullopt,
                       shell::Window* window = nullptr) {
        // Goes straight to the dispatcher on the calling thread; without a window the message
        // counts as coming from the main one.
        return application->dispatcher().handleMessages(window ? *window : mainWindow, {name, std::move(payload)});
    }

    // The reply the page would get, and the log line when there is one.
    std::optional<shell::Message> reply(const std::string& name, std::optional<std::string> payload = std::nullopt) {
        shell::Message m{name, payload};
        return shell::replyFor(m, send(name, payload), [this](const std::string& l) {
            std::lock_guard lock(logMu);
            logs.push_back(l);
        });
    }

    void setDPIWindow(bool on) {
        // Starts from the defaults, so saving also puts every other setting back to its default
        // value.
        app::store::AppConfig c = app::store::loadDefaultAppConfig();
        c.DPIWindow = on;
        ASSERT_EQ(application->state().settings.save(c), "");
    }

    std::filesystem::path data;
    runtime::TaskRunner runner;
    sim::EmulatorBackend backend;
    sim::WiredMouse wired;
    std::shared_ptr<sim::VirtualDevice> cfg;
    // Members are destroyed in reverse order, so this one outlives the application even without
    // the reset in TearDown().
    FedCaptures captures;  // before the application, whose sessions hold them
    std::unique_ptr<app::Application> application;
    // Borrowed from the application and dangling once TearDown() has reset it.
    driver::manager::Manager* dm = nullptr;  // the application's
    // Declared after the application, so member order alone would destroy the windows, tray and
    // shell first; the explicit reset in TearDown() is what lets them outlive it.
    RecordingWindow dpiWindow{"dpi"}, mainWindow{"main"};
    RecordingTray tray;
    RecordingShell shellHandle;
    std::mutex logMu;
    std::vector<std::string> logs;
};

}  // namespace telvik::testing
