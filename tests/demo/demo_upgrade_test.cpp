// Every device family of demo mode restarts into its boot loader, where a fault armed
// through the control channel spoils the write; the same boot loader, plugged back in,
// takes the next upgrade and the device comes back.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "demo/control_channel.hpp"
#include "driver/bootloader/bootloader_device.hpp"
#include "sim/bootloader/boot_loaders.hpp"
#include "tools/firmware_images/firmware_image.hpp"

using namespace telvik;
using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

namespace {

// One row of the upgrade test: `device` is the name the control channel knows, while `image` and
// `identity` go into the firmware file, and the identity's `FWVersion` is what the device must
// report at the end.
struct Family {
    const char* device;
    Bytes bootCommand;  // the family's request to restart into its boot loader, as the host writes it
    tools::FirmwareFamily image;
    tools::FirmwareIdentity identity;
};

// Builds a report of a fixed length: `head` first, zeros after it, so `report(32, ...)` with six
// bytes ends in 26 zeros. `head` must not be longer than `length`, or the copy runs past the
// buffer.
Bytes report(std::size_t length, std::initializer_list<std::uint8_t> head) {
    Bytes r(length, 0);
    std::copy(head.begin(), head.end(), r.begin());
    return r;
}

TEST(DemoUpgrade, EveryFamilyFailsAsArmedAndCompletesFromTheBootLoaderItStayedIn) {
    demo::DemoDevices devices;
    demo::DemoControl control{devices};
    // Requests go through `handle` as text, the form the control channel takes; a reply that is
    // not JSON throws here and fails the test.
    auto run = [&](const Json& request) { return Json::parse(control.handle(request.dump())); };
    const Family families[] = {
        {"mouse0", report(32, {0x0E, 0x1E, 0x5C, 0xA3, 0x42, 0x4C}), tools::FirmwareFamily::Mouse, {0x00710012, 0x0502}},
        {"keyboard0", report(32, {0x0F, 0x1E, 0x5C, 0xA3, 0x42, 0x4C}), tools::FirmwareFamily::Keyboard,
         {0x00960025, 0x0902}},
        {"dongle0", report(16, {0x0E, 0x1E, 0x5C, 0xA3, 0x42, 0x4C}), tools::FirmwareFamily::Dongle, {0x01660003, 0x0602}},
    };
    for (const auto& f : families) {
        SCOPED_TRACE(f.device);
        // The process id keeps parallel runs apart. All families share this one path, so each pass
        // overwrites it and removes it when done.
        const fs::path file = fs::temp_directory_path() / ("telvik-demo-fw-" + std::to_string(::getpid()));
        const Bytes image = tools::makeFirmwareImage(f.image, f.identity);
        // The stream is a temporary, closed at the end of this statement, so the whole image is on
        // disk before an upgrade reads it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

        // Armed before the device restarts: its next boot loader carries the fault.
        ASSERT_EQ(run({{"cmd", "upgrade"}, {"device", f.device}, {"fault", "vanish"}, {"at", 2}})["ok"], true);
        // Taken while the application still runs: the restart removes this path from the bus, and
        // the device must later return under the same one.
        const std::string key = devices.find(f.device)->interfaces.front()->info().Path;
        {
            // The handle lives only in this block, so the test has let go of the application
            // before it looks for the boot loader.
            auto app = devices.backend().Open(key).device;
            ASSERT_TRUE(app);
            ASSERT_TRUE(app->Write(f.bootCommand).ok());
        }
        // With neither a fault nor a replug, the request serves as a status query: an object while
        // the device is in its boot loader, null once it is back.
        const Json boot = run({{"cmd", "upgrade"}, {"device", f.device}})["bootLoader"];
        ASSERT_TRUE(boot.is_object());
        EXPECT_EQ(boot["plugged"], true);
        const std::string bootPath = boot["path"];
        EXPECT_FALSE(devices.backend().find(key));

        // Opens the path anew on each call, since the handle of the first attempt belongs to a
        // device that has left the bus.
        auto openBoot = [&] {
            return driver::bootloader::BootV1Device(sim::bootloader::bootLoaderInfo(bootPath),
                                                    devices.backend().Open(bootPath).device);
        };
        EXPECT_FALSE(openBoot().UpgradeFireware(file.string(), nullptr));
        const Json vanished = run({{"cmd", "upgrade"}, {"device", f.device}})["bootLoader"];
        EXPECT_EQ(vanished["plugged"], false);
        // Armed with `at` 2, the fault lets two commits through and strikes at the third.
        EXPECT_EQ(vanished["Commits"], 2);
        EXPECT_EQ(vanished["AppStarted"], false);

        EXPECT_EQ(run({{"cmd", "upgrade"}, {"device", f.device}, {"replug", true}})["bootLoader"]["plugged"], true);
        EXPECT_TRUE(openBoot().UpgradeFireware(file.string(), nullptr));
        fs::remove(file);

        // Back in its application, under the key it had, with the new release.
        EXPECT_TRUE(run({{"cmd", "upgrade"}, {"device", f.device}})["bootLoader"].is_null());
        auto back = devices.find(f.device);
        ASSERT_TRUE(back->interfaces.front()->plugged());
        EXPECT_EQ(back->interfaces.front()->info().Path, key);
        // The release comes from the identity built into the image, so a match shows that this
        // image is the one now running.
        EXPECT_EQ(back->interfaces.front()->info().Release, f.identity.FWVersion);
    }
}

TEST(DemoUpgrade, FaultsAreRefusedForADeviceWithoutABootLoaderOrAnUnknownKind) {
    demo::DemoDevices devices;
    demo::DemoControl control{devices};
    auto run = [&](const Json& request) { return Json::parse(control.handle(request.dump())); };
    // Each row has one thing wrong: an unknown device, an unknown fault kind, a negative position,
    // or a replug with no boot loader to bring back.
    const Json refused[] = {
        {{"cmd", "upgrade"}, {"device", "nobody"}},
        {{"cmd", "upgrade"}, {"device", "keyboard0"}, {"fault", "melt"}},
        {{"cmd", "upgrade"}, {"device", "dongle0"}, {"fault", "vanish"}, {"at", -1}},
        {{"cmd", "upgrade"}, {"device", "mouse0"}, {"replug", true}},  // not in its boot loader
    };
    // A reply lacking `ok` would read as null, which is not equal to false, so the refusal has to
    // be explicit.
    for (const auto& r : refused) EXPECT_EQ(run(r)["ok"], false) << r.dump();
}

}  // namespace
