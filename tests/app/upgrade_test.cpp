// "UpgradeFireware" end to end: the dispatcher, the upgrade flow, the real device manager
// and sessions against a wired mouse, a wired keyboard and a dongle that restart into their
// emulated boot loaders and back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <latch>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/upgrade.hpp"
#include "sim/bootloader/dongle_boot.hpp"
#include "sim/bootloader/keyboard_boot.hpp"
#include "sim/bootloader/mouse_boot.hpp"
#include "tests/app/app_fixture.hpp"
#include "tools/firmware_images/firmware_image.hpp"

namespace fs = std::filesystem;
using namespace telvik;
using namespace telvik::testing;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::json;

constexpr const char* kBootKey = "sim/mouse0/boot";
constexpr const char* kVariant = "0x00710012-STD";  // the emulated mouse is listed under the bare 0x00710012

std::string request(const std::string& device, const std::string& modelID) {
    return Json{{"Device", device}, {"ModelID", modelID}}.dump();
}

// One upgradable device of each family, as the manager lists it before and after (the model
// list recognises a release by its low byte, so the old ones keep it).
struct Family {
    const char* name;
    std::string key;       // the application's key
    std::string bootKey;   // the key of its boot loader
    std::string modelID;   // what the page asks for
    std::string listedAs;  // the model its boot loader is listed under
    std::uint16_t oldVersion, newVersion;
};

const Family kFamilies[] = {
    {"wired mouse", "sim/mouse0/cfg", kBootKey, kVariant, "0x00710012", 0x0102, 0x0502},
    {"keyboard", "sim/kb0/cfg", "sim/kb0/boot", "0x00960025", "0x00960025", 0x0802, 0x0902},
    {"dongle", "sim/dongle0/cfg", "sim/dongle0/boot", "0x01660003", "0x01660003", 0x0502, 0x0602},
};

class UpgradeTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        auto onBootLoader = [this](const std::shared_ptr<sim::bootloader::BootLoaderFirmware>& fw) {
            std::function<void(sim::bootloader::BootLoaderFirmware&)> arm;
            {
                std::lock_guard lock(bootMu);
                bootLoader = fw;
                allBootLoaders.push_back(fw);
                arm = armBootLoader;
            }
            if (arm) arm(*fw);
        };
        // Each family's boot loader hook also tells which device restarted (for the tests
        // that upgrade several at once).
        auto hookFor = [this, onBootLoader](std::string prefix) {
            return [this, onBootLoader, prefix](const std::shared_ptr<sim::bootloader::BootLoaderFirmware>& fw) {
                std::function<void(sim::bootloader::BootLoaderFirmware&)> arm;
                {
                    std::lock_guard lock(bootMu);
                    byDevice[prefix].push_back(fw);
                    if (auto it = armFor.find(prefix); it != armFor.end()) arm = it->second;
                }
                if (arm) arm(*fw);
                onBootLoader(fw);
            };
        };
        // The fixture's mouse, replaced by one that goes through its boot loader, and a
        // keyboard and a dongle with releases older than the shipped ones.
        backend.unplug("sim/mouse0/cfg");
        backend.unplug("sim/mouse0/ptr");
        sim::bootloader::plugUpgradableMouse(backend, "sim/mouse0", {}, hookFor("sim/mouse0"));
        sim::keyboard::KeyboardFactory kb;
        kb.FWVersion = kFamilies[1].oldVersion;
        sim::bootloader::plugUpgradableKeyboard(backend, "sim/kb0", kb, hookFor("sim/kb0"));
        sim::dongle::DongleFactory dongle;
        dongle.FWVersion = kFamilies[2].oldVersion;
        sim::bootloader::plugUpgradableDongle(backend, "sim/dongle0", dongle, sim::dongle::wirelessMouseFactory(),
                                              hookFor("sim/dongle0"));
        // A second wired mouse of the same model: only its place tells its boot loader from
        // the first one's.
        sim::bootloader::plugUpgradableMouse(backend, "sim/mouse1", {}, hookFor("sim/mouse1"));
    }

    void makeAllListed() {
        makeReady();
        for (const auto& f : kFamilies)
            ASSERT_TRUE(eventually([&] { return listedVersion(f.key) == f.oldVersion; })) << f.name;
    }

    std::shared_ptr<sim::bootloader::BootLoaderFirmware> lastBootLoader() {
        std::lock_guard lock(bootMu);
        return bootLoader;
    }

    // After a successful upgrade: the device is back under its own key with the new release,
    // no boot loader is left, and the page hears of it.
    void expectBackWithTheNewVersion(const Family& f) {
        ASSERT_TRUE(eventually([&] { return listedVersion(f.key) == f.newVersion; }));
        // A pass may have enumerated the boot loader just before it left and the application
        // just after it came: the next pass lists the boot loader no more.
        EXPECT_TRUE(eventually([&] { return dm->GetBootCount("BootV1") == 0u; }));
        ASSERT_TRUE(eventually([&] {
            auto lists = mainWindow.sent("DeviceListChanged");
            if (lists.empty()) return false;
            auto last = Json::parse(*lists.back().payload);
            return last.contains(f.key) && last[f.key]["Info"]["FWVersion"] == f.newVersion && !last.contains(f.bootKey);
        }));
    }

    std::optional<shell::Message> upgrade(const std::string& device, const std::string& modelID = kVariant) {
        return reply("UpgradeFireware", request(device, modelID));
    }

    // The progress values the page got, all under `key`.
    std::vector<std::int64_t> progress(const std::string& key) {
        std::vector<std::int64_t> values;
        for (const auto& m : mainWindow.sent("UpgradeProgress")) {
            auto p = Json::parse(*m.payload);
            EXPECT_EQ(p["Device"], key);
            values.push_back(p["Progress"].get<std::int64_t>());
        }
        return values;
    }

    // The progress values the page got for `key` (other keys' events left out).
    std::vector<std::int64_t> progressOf(const std::string& key) {
        std::vector<std::int64_t> values;
        for (const auto& m : mainWindow.sent("UpgradeProgress")) {
            auto p = Json::parse(*m.payload);
            if (p["Device"] == key) values.push_back(p["Progress"].get<std::int64_t>());
        }
        return values;
    }

    std::uint16_t listedVersion(const std::string& key) {
        auto rec = dm->GetDeviceData(key);
        return rec && rec->Info ? rec->Info->FWVersion : 0;
    }

    void writeFirmware(const std::string& modelID, const Bytes& bytes) {
        ASSERT_EQ(platform::writeFileAtomic(app::getFirmwarePath(data, modelID), std::string(bytes.begin(), bytes.end())),
                  "");
    }

    std::mutex bootMu;
    std::shared_ptr<sim::bootloader::BootLoaderFirmware> bootLoader;
    std::vector<std::shared_ptr<sim::bootloader::BootLoaderFirmware>> allBootLoaders;
    std::map<std::string, std::vector<std::shared_ptr<sim::bootloader::BootLoaderFirmware>>> byDevice;
    std::map<std::string, std::function<void(sim::bootloader::BootLoaderFirmware&)>> armFor;
    std::function<void(sim::bootloader::BootLoaderFirmware&)> armBootLoader;
};

// Every list the page got leaves out `bootKey`.
bool neverListed(const std::vector<shell::Message>& lists, const std::string& bootKey) {
    return std::none_of(lists.begin(), lists.end(),
                        [&](const shell::Message& m) { return Json::parse(*m.payload).contains(bootKey); });
}

// The bytes each commit asked a boot loader to write are the image's at that address (a
// receiver's pairing page aside): nothing of another device's image reached it.
void expectOnlyItsOwnImage(const sim::bootloader::BootLoaderFirmware& fw, const Bytes& image, const char* name) {
    const auto log = fw.commitLog();
    EXPECT_FALSE(log.empty()) << name;
    for (const auto& c : log) {
        if (c.address == sim::bootloader::kPairingPageAt) continue;
        ASSERT_LE(c.address + c.data.size(), image.size()) << name << " chunk at " << c.address;
        EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), image.begin() + static_cast<std::ptrdiff_t>(c.address)))
            << name << ": a chunk at " << c.address << " that is not its own image's";
    }
}

void expectProgressInOrder(const std::vector<std::int64_t>& p) {
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.front(), 0);
    EXPECT_EQ(p.back(), 100);
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    EXPECT_EQ(std::adjacent_find(p.begin(), p.end()), p.end());  // each value once
    EXPECT_NE(std::find(p.begin(), p.end(), 50), p.end());
}

TEST_F(UpgradeTest, EachFamilyIsUpgradedAndFoundAgainWithTheNewVersion) {
    // How many messages the page had when the device left for its boot loader: a list the
    // manager announces late for the device upgraded before may still come after the clear.
    std::atomic<std::size_t> sentWhenItLeft{0};
    armBootLoader = [&](sim::bootloader::BootLoaderFirmware&) { sentWhenItLeft = mainWindow.sent().size(); };
    makeAllListed();
    for (const auto& f : kFamilies) {
        SCOPED_TRACE(f.name);
        mainWindow.clear();

        auto r = upgrade(f.key, f.modelID);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->name, "UpgradeFireware.callback");
        EXPECT_EQ(r->payload, "true");
        EXPECT_FALSE(application->state().upgrading());
        EXPECT_TRUE(lastBootLoader()->state().AppStarted);

        // Progress under the key the upgrade was started for, 0 to 100, each value once, and
        // no list change while the device was away in its boot loader.
        const auto sent = mainWindow.sent();
        const auto lastProgress =
            std::find_if(sent.rbegin(), sent.rend(), [](auto& m) { return m.name == "UpgradeProgress"; });
        ASSERT_NE(lastProgress, sent.rend());
        const auto left = sent.begin() + static_cast<std::ptrdiff_t>(sentWhenItLeft.load());
        ASSERT_LE(left, lastProgress.base());
        EXPECT_TRUE(std::none_of(left, lastProgress.base(), [](auto& m) { return m.name == "DeviceListChanged"; }));
        expectProgressInOrder(progress(f.key));

        // The reply comes once the device is listed again with the new release, and the page
        // never got a list naming its boot loader.
        EXPECT_EQ(listedVersion(f.key), f.newVersion);
        expectBackWithTheNewVersion(f);
        EXPECT_TRUE(neverListed(mainWindow.sent("DeviceListChanged"), f.bootKey));
    }
    // The receiver came back paired with the same mouse, which is listed through it again.
    ASSERT_TRUE(eventually([&] { return dm->GetDeviceData("sim/dongle0/cfg_mouse") != nullptr; }));
}

TEST_F(UpgradeTest, ChecksBeforeTheDeviceIsTouched) {
    makeReady();
    const Bytes otherModel = tools::makeFirmwareImage(tools::FirmwareFamily::Mouse, {0x00710036, 0x0303});
    struct Case {
        const char* name;
        std::string device, modelID;
        std::function<void()> prepare;
        const char* text;
    } cases[] = {
        {"unknown key", "sim/nothing", kVariant, {}, "The DeviceData does not exist"},
        {"unrelated model", kMouse, "0x00710036", {}, "The ModelID does not match"},
        {"bare variant entry", kMouse, "0x00710012", {}, "The firmware file does not exist"},
        {"another model's image", kMouse, "0x00710012-AIR", [&] { writeFirmware("0x00710012-AIR", otherModel); },
         "The firmware is not for this device"},
        {"image over the area", kMouse, "0x00710012-AIR", [&] { writeFirmware("0x00710012-AIR", Bytes(0xB001, 0xFF)); },
         "The firmware is not for this device"},
        {"empty image", kMouse, "0x00710012-AIR", [&] { writeFirmware("0x00710012-AIR", {}); },
         "The firmware is not for this device"},
        {"a keyboard's image for the mouse", kMouse, "0x00710012-AIR",
         [&] { writeFirmware("0x00710012-AIR", tools::makeFirmwareImage(tools::FirmwareFamily::Keyboard, {0x00710012, 0x0502})); },
         "The firmware is not for this device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.prepare) c.prepare();
        auto r = upgrade(c.device, c.modelID);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->name, "error");
        EXPECT_EQ(r->payload, Json(c.text).dump());
        EXPECT_FALSE(application->state().upgrading());
        // The mouse never left its application.
        EXPECT_EQ(dm->GetBootCount("BootV1"), 0u);
        ASSERT_TRUE(dm->GetDeviceData(kMouse));
        EXPECT_FALSE(backend.find(kBootKey));
    }
}

TEST_F(UpgradeTest, ASecondRequestForADeviceBeingUpgradedIsRefusedAtOnce) {
    makeAllListed();
    // The mouse's restart waits until the test has sent its second request: the first
    // upgrade is under way for certain, whatever the machine's speed.
    std::latch secondSent(1);
    armFor["sim/mouse0"] = [&](sim::bootloader::BootLoaderFirmware&) { secondSent.wait(); };
    std::optional<shell::Message> first;
    std::thread t([&] { first = upgrade(kMouse); });
    ASSERT_TRUE(eventually([&] { return application->state().upgrading(kMouse); }));
    auto second = upgrade(kMouse);
    secondSent.count_down();
    t.join();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->payload, Json("The device is already being upgraded").dump());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->payload, "true");
    EXPECT_FALSE(application->state().upgrading());
}

TEST_F(UpgradeTest, SwitchRefusedByTheMouse) {
    makeReady();
    backend.find(kMouse)->failWrites(3);
    auto r = upgrade(kMouse);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->payload, Json("The device switch boot mode failed").dump());
    EXPECT_TRUE(mainWindow.sent("UpgradeProgress").empty());
}

TEST_F(UpgradeTest, BootLoaderThatIsNeverListed) {
    // Its flash names no model, so the manager never lists it.
    armBootLoader = [](sim::bootloader::BootLoaderFirmware& fw) { fw.pokeFlash(0x10, Bytes{0xEF, 0xBE, 0xAD, 0xDE}); };
    makeReady();
    auto r = upgrade(kMouse);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->payload, Json("The device enter boot mode failed").dump());
    EXPECT_FALSE(application->state().upgrading());
}

TEST_F(UpgradeTest, FailedWriteLeavesTheBootLoaderListedAndASecondRequestCompletes) {
    struct Fault {
        const char* name;
        std::function<void(sim::bootloader::BootLoaderFirmware&)> arm;
        bool vanishes;
        const char* text;
    } faults[] = {
        {"vanished mid-write", [](auto& fw) { fw.vanishAtCommit(10); }, true, "The device flash write failed at block 11"},
        {"corrupted read-back", [](auto& fw) { fw.corruptReadBack(0x1234); }, false, "The device flash verification failed"},
        {"refused commit", [](auto& fw) { fw.refuseCommits(3); }, false, "The device flash write failed at block 1"},
        {"refused start", [](auto& fw) { fw.refuseStart(); }, false, "The device did not start the new firmware"},
    };
    makeAllListed();
    for (const auto& f : kFamilies) {
        for (const auto& fault : faults) {
            SCOPED_TRACE(std::string(f.name) + ", " + fault.name);
            ASSERT_TRUE(eventually([&] { return dm->GetDeviceData(f.key) != nullptr; }));
            armBootLoader = fault.arm;
            mainWindow.clear();
            auto r = upgrade(f.key, f.modelID);
            armBootLoader = {};
            ASSERT_TRUE(r);
            EXPECT_EQ(r->payload, Json(fault.text).dump());
            EXPECT_FALSE(application->state().upgrading());
            const auto failed = lastBootLoader();
            EXPECT_FALSE(failed->state().AppStarted);

            // The device stays in its boot loader (a boot loader that left the bus comes back
            // as it was) and is listed as such under its model; the page hears of it.
            if (fault.vanishes) {
                EXPECT_FALSE(backend.find(f.bootKey)->plugged());
                ASSERT_TRUE(eventually([&] { return dm->GetDeviceData(f.bootKey) == nullptr; }));
                backend.find(f.bootKey)->replug();
            }
            ASSERT_TRUE(eventually([&] {
                auto rec = dm->GetDeviceData(f.bootKey);
                return rec && rec->Driver->Info().Name == "BootV1" && rec->Model->ModelID == f.listedAs;
            }));
            ASSERT_TRUE(eventually([&] {
                auto lists = mainWindow.sent("DeviceListChanged");
                return !lists.empty() && Json::parse(*lists.back().payload).contains(f.bootKey);
            }));

            // The device's own key is gone while it sits in its boot loader.
            auto other = upgrade(f.key, f.modelID);
            ASSERT_TRUE(other);
            EXPECT_EQ(other->payload, Json("The DeviceData does not exist").dump());

            // A second request for the boot loader's own key writes directly and completes.
            mainWindow.clear();
            auto again = upgrade(f.bootKey, f.modelID);
            ASSERT_TRUE(again);
            EXPECT_EQ(again->payload, "true");
            EXPECT_TRUE(failed->state().AppStarted);
            expectProgressInOrder(progress(f.bootKey));
            expectBackWithTheNewVersion(f);
            // A receiver whose flash was erased by the failed attempt got its pairing page
            // back: it is paired with its mouse again.
            if (f.key == "sim/dongle0/cfg") {
                EXPECT_TRUE(sim::bootloader::holdsPairing(failed->flash()));
                EXPECT_TRUE(eventually([&] { return dm->GetDeviceData("sim/dongle0/cfg_mouse") != nullptr; }));
            }
        }
    }
}

TEST_F(UpgradeTest, AnotherBootLoaderOfTheSameModelIsLeftAlone) {
    // A second mouse of the same model already sits in its boot loader, elsewhere on the bus.
    const Bytes image = tools::makeFirmwareImage(tools::FirmwareFamily::Mouse, {0x00710012, 0x0102});
    const Bytes flash = sim::bootloader::applicationFlash(sim::bootloader::mouseBootLoader(), image);
    auto other = std::make_shared<sim::bootloader::BootLoaderFirmware>(sim::bootloader::mouseBootLoader(), flash);
    sim::bootloader::plugBootLoader(backend, "sim/other/boot", other);
    makeReady();
    ASSERT_TRUE(eventually([&] { return dm->GetBootCount("BootV1") == 1; }));

    auto r = upgrade(kMouse);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->payload, "true");
    EXPECT_EQ(listedVersion(kMouse), 0x0502);
    // Not one write reached the other boot loader.
    EXPECT_TRUE(other->commitLog().empty());
    EXPECT_FALSE(other->state().Begun);
    EXPECT_EQ(other->flash(), flash);
    EXPECT_TRUE(dm->GetDeviceData("sim/other/boot"));
}

TEST_F(UpgradeTest, FourDevicesOfThreeFamiliesAtOnceEachWithItsOwnBootLoaderReplyAndProgress) {
    const Family mouse1{"second mouse", "sim/mouse1/cfg", "sim/mouse1/boot", kVariant, "0x00710012", 0x0102, 0x0502};
    const Family devices[] = {kFamilies[0], mouse1, kFamilies[1], kFamilies[2]};
    const std::string prefixes[] = {"sim/mouse0", "sim/mouse1", "sim/kb0", "sim/dongle0"};
    const Bytes images[] = {
        tools::makeFirmwareImage(tools::FirmwareFamily::Mouse, {0x00710012, 0x0502}),
        tools::makeFirmwareImage(tools::FirmwareFamily::Mouse, {0x00710012, 0x0502}),
        tools::makeFirmwareImage(tools::FirmwareFamily::Keyboard, {0x00960025, 0x0902}),
        tools::makeFirmwareImage(tools::FirmwareFamily::Dongle, {0x01660003, 0x0602}),
    };
    makeAllListed();
    ASSERT_TRUE(eventually([&] { return listedVersion(mouse1.key) == mouse1.oldVersion; }));
    // Every order of the four requests, each round breaking the write of another one.
    std::array<int, 4> order{0, 1, 2, 3};
    int round = 0;
    do {
        SCOPED_TRACE("round " + std::to_string(round) + ", order " + std::to_string(order[0]) + std::to_string(order[1]) +
                     std::to_string(order[2]) + std::to_string(order[3]));
        const int faulty = round++ % 4;
        for (const auto& d : devices)
            ASSERT_TRUE(eventually([&] { return dm->GetDeviceData(d.key) != nullptr; })) << d.name;
        {
            std::lock_guard lock(bootMu);
            byDevice.clear();
            armFor.clear();
            armFor[prefixes[faulty]] = [](sim::bootloader::BootLoaderFirmware& fw) { fw.corruptReadBack(0x0321); };
        }
        mainWindow.clear();
        std::optional<shell::Message> replies[4];
        std::vector<std::thread> threads;
        for (int i : order) threads.emplace_back([&, i] { replies[i] = upgrade(devices[i].key, devices[i].modelID); });
        for (auto& t : threads) t.join();

        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(devices[i].name);
            ASSERT_TRUE(replies[i]);
            std::shared_ptr<sim::bootloader::BootLoaderFirmware> own;
            {
                std::lock_guard lock(bootMu);
                ASSERT_EQ(byDevice[prefixes[i]].size(), 1u);
                own = byDevice[prefixes[i]][0];
            }
            expectOnlyItsOwnImage(*own, images[i], devices[i].name);
            if (i != faulty) {
                // One upgrade's chunks, each once (and a receiver's pairing page).
                const std::size_t chunks = (images[i].size() + 255) / 256;
                EXPECT_EQ(own->state().Commits, (i == 2 ? (images[i].size() + 127) / 128 : chunks + (i == 3 ? 1 : 0)));
            }
            if (i == faulty) {
                EXPECT_EQ(replies[i]->payload, Json("The device flash verification failed").dump());
                EXPECT_FALSE(own->state().AppStarted);
            } else {
                EXPECT_EQ(replies[i]->payload, "true");
                EXPECT_TRUE(own->state().AppStarted);
                EXPECT_EQ(listedVersion(devices[i].key), devices[i].newVersion);
                expectProgressInOrder(progressOf(devices[i].key));
                EXPECT_TRUE(neverListed(mainWindow.sent("DeviceListChanged"), devices[i].bootKey));
            }
        }
        // Progress only ever named a device an upgrade was started for.
        for (const auto& m : mainWindow.sent("UpgradeProgress")) {
            const std::string key = Json::parse(*m.payload)["Device"];
            EXPECT_TRUE(std::any_of(std::begin(devices), std::end(devices), [&](const Family& d) { return d.key == key; }))
                << key;
        }
        // The broken one waits in its boot loader, listed; its own request finishes it.
        const Family& broken = devices[faulty];
        ASSERT_TRUE(eventually([&] { return dm->GetDeviceData(broken.bootKey) != nullptr; }));
        auto again = upgrade(broken.bootKey, broken.modelID);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->payload, "true");
        EXPECT_EQ(listedVersion(broken.key), broken.newVersion);
    } while (std::next_permutation(order.begin(), order.end()));
    ASSERT_TRUE(eventually([&] { return dm->GetDeviceData("sim/dongle0/cfg_mouse") != nullptr; }));
}

}  // namespace
