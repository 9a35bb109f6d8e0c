// The device manager against emulated mice: discovery, model matching, retirement,
// unsolicited reports and routing, with the real mouse driver and session.
#include "driver/manager/manager.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/emulator.hpp"

namespace telvik::driver::manager {
namespace {

using namespace std::chrono_literals;

// Waits are generous: they bound a hang, they do not measure speed.
constexpr auto kBound = 10s;

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds bound = kBound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The application's side: every list and state change the manager reports, in order.
class Recorder final : public DriverNotifier {
public:
    void DeviceChanged(const std::string& key, const DeviceInfo& info) override {
        std::lock_guard lock(mutex_);
        changes_.emplace_back(key, info);
    }
    void DeviceListChanged(const DeviceMap& list) override {
        std::lock_guard lock(mutex_);
        lists_.push_back(list);
    }
    void Panic() override { ++panics_; }
    void UpgradeProgress(const std::string&, std::int64_t) override {}

    std::vector<DeviceMap> lists() const {
        std::lock_guard lock(mutex_);
        return lists_;
    }
    std::size_t listCount() const { return lists().size(); }
    std::vector<std::pair<std::string, DeviceInfo>> changes() const {
        std::lock_guard lock(mutex_);
        return changes_;
    }
    int panics() const { return panics_; }

private:
    mutable std::mutex mutex_;
    std::vector<DeviceMap> lists_;
    std::vector<std::pair<std::string, DeviceInfo>> changes_;
    std::atomic<int> panics_{0};
};

std::shared_ptr<const Model> model(std::string id, std::uint32_t fwid, std::uint16_t version) {
    auto m = std::make_shared<Model>();
    m->ModelID = std::move(id);
    m->Name = "TELVIK test model";
    m->Type = "mouse";
    m->FWID = fwid;
    m->FWVersion = version;
    return m;
}

TEST(FindModel, PrefersTheRealFirmwareIdentityAndComparesOnlyTheVersionLowByte) {
    const ModelList models{model("a", 0x100, 0x0101), model("b", 0x200, 0x0302), model("c", 0x100, 0x0202),
                           model("d", 0x200, 0x0102)};
    struct Case {
        std::uint32_t fwid, realFWID;
        std::uint16_t version;
        const char* expected;  // null: no model
    } cases[] = {
        {0x100, 0, 0x0001, "a"},      // high byte of the version does not count
        {0x100, 0, 0x0002, "c"},
        {0x100, 0, 0x0003, nullptr},  // low byte matches no entry of that FWID
        {0x200, 0, 0x0002, "b"},      // two entries match: the first wins
        {0x100, 0x200, 0x0002, "b"},  // the real identity comes first
        {0x200, 0x100, 0x0001, "a"},
        {0x100, 0x300, 0x0001, "a"},  // an unknown real identity falls back to FWID
        {0x300, 0, 0x0001, nullptr},
    };
    for (const Case& c : cases) {
        DeviceInfo info;
        info.FWID = c.fwid;
        info.RealFWID = c.realFWID;
        info.FWVersion = c.version;
        auto m = findModel(models, info);
        SCOPED_TRACE(testing::Message() << std::hex << c.fwid << "/" << c.realFWID << "/" << c.version);
        if (c.expected == nullptr) {
            EXPECT_EQ(m, nullptr);
        } else {
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->ModelID, c.expected);
        }
    }
}


TEST(ManagerLifecycle, StartAndStopRefuseTheSecondCall) {
    sim::EmulatorBackend backend;
    Recorder recorder;
    Manager manager(backend, &recorder, {}, {.refreshInterval = std::chrono::milliseconds(5), .watchHotplug = false});
    EXPECT_EQ(manager.Stop(), "manager already stopped");
    ASSERT_EQ(manager.Start(), "");
    EXPECT_EQ(manager.Start(), "Driver.Manager already started");
    EXPECT_EQ(manager.Stop(), "");
    EXPECT_EQ(manager.Stop(), "manager already stopped");
    ASSERT_EQ(manager.Start(), "");
    EXPECT_TRUE(manager.GetDeviceList()->empty());
    EXPECT_EQ(recorder.listCount(), 0u);
}

}  // namespace
}  // namespace telvik::driver::manager
