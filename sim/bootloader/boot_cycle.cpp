#include "sim/bootloader/boot_cycle.hpp"

namespace telvik::sim::bootloader {
namespace {

void enterBootLoader(EmulatorBackend& backend, const std::shared_ptr<const BootCycle>& cycle,
                     const std::vector<std::uint8_t>& flash) {
    for (const auto& path : cycle->appPaths) backend.unplug(path);
    auto firmware = std::make_shared<BootLoaderFirmware>(cycle->model, flash);
    if (cycle->onBootLoader) cycle->onBootLoader(firmware);
    EmulatorBackend* b = &backend;
    std::weak_ptr<BootLoaderFirmware> weak = firmware;
    plugBootLoader(backend, cycle->bootPath, firmware, [b, cycle, weak](std::vector<std::uint8_t> written) {
        b->unplug(cycle->bootPath);
        if (auto fw = weak.lock(); fw && fw->startsNothing()) return;  // a fault: nothing comes up
        auto config = cycle->plugApplication(written);
        if (config) armBootCommand(*b, *config, cycle, std::move(written));
    });
}

}  // namespace

std::string bootPathOf(const std::string& pathPrefix) { return pathPrefix + "/boot"; }

void armBootCommand(EmulatorBackend& backend, VirtualDevice& config, std::shared_ptr<const BootCycle> cycle,
                    std::vector<std::uint8_t> flash) {
    EmulatorBackend* b = &backend;
    config.setOnDetach([b, cycle = std::move(cycle), flash = std::move(flash)](VirtualDevice&) {
        enterBootLoader(*b, cycle, flash);
    });
}

}  // namespace telvik::sim::bootloader
