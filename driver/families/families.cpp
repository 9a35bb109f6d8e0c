/*
 * Builds the family list afresh on each call; only the boot loader's description takes the folder,
 * through a new pairing store, so two lists never hold the same store object.
 */
#include "driver/families/families.hpp"

#include "driver/bootloader/bootloader_family.hpp"
#include "driver/bootloader/pairing_store.hpp"
#include "driver/dongle/dongle_family.hpp"
#include "driver/keyboard/keyboard_family.hpp"
#include "driver/mouse/mouse_family.hpp"

namespace telvik::driver {

std::vector<FamilyDescription> allFamilies(const std::filesystem::path& pairingFolder) {
    return {
        bootloader::bootLoaderFamily(std::make_shared<bootloader::PairingStore>(pairingFolder)),
        keyboard::keyboardFamily(),
        mouse::mouseFamily(),
        dongle::dongleFamily(),
    };
}

}  // namespace telvik::driver
