// The whole firmware upgrade of one device, as the device manager runs it: the device's
// session switches it into its boot loader, the manager's list publications are watched
// until the boot loader that belongs to this device is listed (it appears where the device
// left: the same port, else the same serial number, else the one new boot loader holding
// this device's application; never simply the first or only one listed), that boot loader's
// session writes the image, and the publications are watched again until the device is
// listed anew running the image's version. Several devices may be upgraded at once, each
// with its own boot loader; a device (or a boot loader) already being upgraded is refused.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "driver/records.hpp"
#include "driver/upgrade_roles.hpp"

namespace telvik::driver::manager {

class Manager;

class UpgradeCoordinator {
public:
    struct Waits {
        std::chrono::milliseconds bootLoader;  // for the boot loader to be listed after the switch
        std::chrono::milliseconds comeBack;    // for the device to be listed again after the start
    };

    UpgradeCoordinator(Manager& manager, Waits waits) : manager_(manager), waits_(waits) {}

    UpgradeOutcome upgrade(const std::string& key, std::span<const std::uint8_t> image,
                           const UpgradeProgressFn& progress);
    // Whether an upgrade of that key runs now (its device's or its boot loader's).
    bool upgrading(const std::string& key) const;

    // Whether the boot loader listed as `boot` is the one the device `origin` restarted into,
    // judged by what the HID layer reports for both. Unknown (nothing) when neither port nor
    // serial number tells; the caller then goes by the identity the boot loader reports.
    static std::optional<bool> samePlace(const HidDeviceInfo& origin, const HidDeviceInfo& boot);

private:
    // Holds a key for one upgrade; empty when another upgrade holds it.
    class Claim {
    public:
        Claim() = default;
        Claim(UpgradeCoordinator& c, std::string key);
        Claim(Claim&& other) noexcept;
        Claim& operator=(Claim&& other) noexcept;
        ~Claim();
        explicit operator bool() const { return owner_ != nullptr; }

    private:
        void release() noexcept;

        UpgradeCoordinator* owner_ = nullptr;
        std::string key_;
    };

    // The key of the boot loader of `origin` in `list` that no other upgrade holds, among
    // those not listed before the switch; nothing while none (or, going by identity alone,
    // more than one) fits.
    std::optional<std::string> ownBootLoader(const DeviceMap& list, const DeviceData& origin,
                                             const std::set<std::string>& before) const;
    // The device `origin` listed again at its place, not in its boot loader, running
    // `version` (when known).
    bool isBack(const DeviceMap& list, const DeviceData& origin, const std::string& bootKey,
                const std::optional<DeviceInfo>& written) const;
    UpgradeOutcome writeAndWait(const std::string& bootKey, const DeviceData& origin,
                                std::span<const std::uint8_t> image, const UpgradeProgressFn& progress);

    Manager& manager_;
    const Waits waits_;
    mutable std::mutex mutex_;
    std::set<std::string> busy_;  // keys held by running upgrades
};

}  // namespace telvik::driver::manager
