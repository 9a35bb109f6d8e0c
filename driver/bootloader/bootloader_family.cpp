#include "driver/bootloader/bootloader_family.hpp"

#include "driver/bootloader/bootloader_device.hpp"
#include "driver/bootloader/pairing_store.hpp"

namespace telvik::driver::bootloader {

FamilyDescription bootLoaderFamily(std::shared_ptr<PairingStore> pairing) {
    if (!pairing) pairing = std::make_shared<PairingStore>();
    FamilyDescription f;
    f.name = "BootV1";
    f.interfaces = {{0x32C2, 0x001B, 0xFF0E, 0x0001}};
    f.framing = kFraming;
    f.bootLoaders = true;
    f.openSession = [pairing](const HidDeviceInfo& hid, std::unique_ptr<hid::HidDevice> device) -> std::shared_ptr<Device> {
        return std::make_shared<BootV1Device>(hid, std::move(device), pairing);
    };
    return f;
}

}  // namespace telvik::driver::bootloader
