// The two halves of a firmware upgrade as device sessions offer them: a running device
// restarts into its boot loader (mouse, keyboard and receiver sessions), and a boot loader
// session writes an image it is given. The device manager's upgrade joins them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "driver/records.hpp"
#include "driver/upgrade_outcome.hpp"

namespace telvik::driver {

// Progress of one upgrade, 0 to 100, each value once.
using UpgradeProgressFn = std::function<void(std::int64_t percent)>;

class BootLoaderEntry {
public:
    virtual ~BootLoaderEntry() = default;
    // The device acknowledged and restarts into its boot loader (it leaves the bus).
    virtual bool EnterBootLoader() = 0;
};

class ImageWriter {
public:
    virtual ~ImageWriter() = default;
    // Writes, reads back, verifies and starts `image`; refuses an image that is not for this
    // boot loader before anything is erased or written. listedFWID: the application the boot
    // loader's flash held when it was listed (0 when not known), which stands for it when an
    // earlier failed attempt has erased the flash since.
    virtual UpgradeOutcome WriteImage(std::span<const std::uint8_t> image, std::uint32_t listedFWID,
                                      const UpgradeProgressFn& progress) = 0;
    // The identity (FWID, FWVersion) the application in `image` has for this boot loader;
    // nothing when the image holds none it would recognise.
    virtual std::optional<DeviceInfo> ImageIdentity(std::span<const std::uint8_t> image) = 0;
};

}  // namespace telvik::driver
