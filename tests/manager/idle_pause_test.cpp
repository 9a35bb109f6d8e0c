// The manager's pause between passes with nothing of ours attached: where the system's
// hot-plug notices arrive it waits for one instead of polling; wherever a device could
// change without a notice (one is attached, unusable or still silent, the notices do not
// arrive, or the pause is not asked for) it keeps polling.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "driver/manager/manager.hpp"
#include "sim/emulator.hpp"
#include "sim/mouse/mouse_firmware.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/recording_notifier.hpp"
#include "tests/support/test_mouse_model.hpp"

namespace telvik::driver::manager {
namespace {

using namespace std::chrono_literals;
using telvik::testing::eventually;

const sim::mouse::MouseFactory kFactory{};

using telvik::testing::knownMouse;

// Stands in for the system's hot-plug notices: the test raises them itself, and says
// whether they arrive at all on the pretended system.
struct HotplugSwitch {
    class Watch final : public platform::HotplugWatch {
    public:
        explicit Watch(bool active) : active_(active) {}
        bool active() const override { return active_; }

    private:
        bool active_;
    };

    bool arrives = true;
    std::mutex mu;
    std::function<void()> onChange;

    void notice() {
        std::lock_guard lock(mu);
        if (onChange) onChange();
    }
    platform::HotplugWatchFactory factory() {
        return [this](std::function<void()> cb) -> std::unique_ptr<platform::HotplugWatch> {
            std::lock_guard lock(mu);
            onChange = std::move(cb);
            return std::make_unique<Watch>(arrives);
        };
    }
};

// The emulator as the manager sees it, counting the manager's enumerations.
class CountingBackend final : public hid::HidBackend {
public:
    explicit CountingBackend(hid::HidBackend& inner) : inner_(inner) {}
    std::vector<HidDeviceInfo> Enumerate(std::uint16_t vendorID, std::uint16_t productID) override {
        ++calls;
        return inner_.Enumerate(vendorID, productID);
    }
    hid::OpenResult Open(const std::string& path) override { return inner_.Open(path); }

    std::atomic<int> calls{0};

private:
    hid::HidBackend& inner_;
};

struct Rig {
    sim::EmulatorBackend emulator;
    CountingBackend counting{emulator};
    telvik::testing::RecordingNotifier recorder;
    HotplugSwitch hotplug;
    std::unique_ptr<Manager> manager;

    ~Rig() {
        if (manager) manager->Stop();
        manager.reset();
        EXPECT_EQ(recorder.panics(), 0);
    }

    // Passes every 5 ms unless the idle pause (an hour) holds.
    void start(std::chrono::milliseconds idleInterval) {
        manager = NewManager(counting, &recorder,
                             {.refreshInterval = 5ms,
                              .watchHotplug = true,
                              .watchResume = nullptr,
                              .idleInterval = idleInterval,
                              .watchHotplugWith = hotplug.factory()});
        manager->SetModelList({knownMouse()});
        ASSERT_EQ(manager->Start(), "");
    }

    // Both interfaces of a wired mouse, without a notice; the configuration one is returned.
    std::shared_ptr<sim::VirtualDevice> plugMouse(const std::string& path, bool silent = false) {
        sim::WiredMouse m = sim::makeWiredMouse(path, kFactory);
        emulator.plug(m.pointer, m.pointerFirmware);
        auto config = emulator.plug(m.config, m.firmware);
        if (silent) config->mute(true);
        return config;
    }

    bool listed(const std::shared_ptr<sim::VirtualDevice>& d) const {
        return manager->GetDeviceData(d->info().Path) != nullptr;
    }

    // Enumerations one pass makes: one per entry of the drivers' identity tables.
    int perPass() {
        int n = 0;
        for (const auto& d : NewDrivers(emulator))
            if (auto ids = d->Info().IDTtable) n += static_cast<int>(ids->size());
        return n;
    }
    // Waits until `passes` passes have enumerated.
    bool passesDone(int passes) {
        return eventually([&] { return counting.calls >= passes * perPass(); });
    }
};

// Long enough for dozens of 5 ms passes; that none came can only be seen by waiting.
void manyPollingPauses() { std::this_thread::sleep_for(300ms); }

TEST(IdlePause, WithNothingAttachedOnlyANoticeBringsAPassAndAnAttachedDeviceBringsPollingBack) {
    Rig rig;
    rig.start(1h);
    // The first pass runs at start and finds nothing; no other follows without news.
    ASSERT_TRUE(rig.passesDone(1));
    auto first = rig.plugMouse("sim/mouse0");
    manyPollingPauses();
    EXPECT_EQ(rig.counting.calls.load(), rig.perPass()) << "a pass ran without a notice";
    EXPECT_FALSE(rig.listed(first));
    rig.hotplug.notice();
    ASSERT_TRUE(eventually([&] { return rig.listed(first); }));

    // With a device attached, passes come every refresh interval again: a second mouse
    // plugged without a notice is found, and so is the unplugging of both.
    auto second = rig.plugMouse("sim/mouse1");
    ASSERT_TRUE(eventually([&] { return rig.listed(second); }));
    first->unplug();
    second->unplug();
    ASSERT_TRUE(eventually([&] { return rig.manager->GetDeviceList()->empty(); }));

    // Nothing attached again: back to waiting for news (here a refresh asked for).
    const int before = rig.counting.calls.load();
    auto third = rig.plugMouse("sim/mouse2");
    manyPollingPauses();
    EXPECT_LE(rig.counting.calls.load(), before + rig.perPass()) << "passes ran without a notice";
    EXPECT_FALSE(rig.listed(third));
    rig.manager->RefreshNow();
    ASSERT_TRUE(eventually([&] { return rig.listed(third); }));
}

TEST(IdlePause, KeepsPollingWhereADeviceCouldChangeWithoutANotice) {
    struct Case {
        const char* what;
        bool noticesArrive;
        std::chrono::milliseconds idleInterval;
        bool silentMouseAttached;  // an interface of ours that does not answer (yet)
    } cases[] = {
        {"the notices do not arrive on this system", false, 1h, false},
        {"no idle pause asked for (emulated devices)", true, 0ms, false},
        {"an interface of ours is attached but silent", true, 1h, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.hotplug.arrives = c.noticesArrive;
        if (c.silentMouseAttached) rig.plugMouse("sim/silent", true);
        rig.start(c.idleInterval);
        auto mouse = rig.plugMouse("sim/mouse0");
        EXPECT_TRUE(eventually([&] { return rig.listed(mouse); }));
    }
}

}  // namespace
}  // namespace telvik::driver::manager
