#include "driver/manager/upgrade_coordinator.hpp"

#include "driver/manager/manager.hpp"

namespace telvik::driver::manager {
namespace {

using Clock = std::chrono::steady_clock;

bool sameApplication(std::uint32_t fwid, const DeviceData& rec) {
    if (fwid == 0) return false;
    if (rec.Info && (rec.Info->FWID == fwid || rec.Info->RealFWID == fwid)) return true;
    return rec.Model && rec.Model->FWID == fwid;
}

}  // namespace

UpgradeCoordinator::Claim::Claim(UpgradeCoordinator& c, std::string key) : key_(std::move(key)) {
    std::lock_guard lock(c.mutex_);
    if (c.busy_.insert(key_).second) owner_ = &c;
}

UpgradeCoordinator::Claim::Claim(Claim&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), key_(std::move(other.key_)) {}

UpgradeCoordinator::Claim& UpgradeCoordinator::Claim::operator=(Claim&& other) noexcept {
    if (this != &other) {
        release();
        owner_ = std::exchange(other.owner_, nullptr);
        key_ = std::move(other.key_);
    }
    return *this;
}

UpgradeCoordinator::Claim::~Claim() { release(); }

void UpgradeCoordinator::Claim::release() noexcept {
    if (!owner_) return;
    std::lock_guard lock(owner_->mutex_);
    owner_->busy_.erase(key_);
    owner_ = nullptr;
}

bool UpgradeCoordinator::upgrading(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return busy_.contains(key);
}

std::optional<bool> UpgradeCoordinator::samePlace(const HidDeviceInfo& origin, const HidDeviceInfo& boot) {
    // The port decides when both are known: a restarted device comes back where it was.
    if (!origin.Port.empty() && !boot.Port.empty()) return origin.Port == boot.Port;
    // A serial number only ever confirms: a boot loader may name itself differently.
    if (!origin.Serial.empty() && origin.Serial == boot.Serial) return true;
    return std::nullopt;
}

std::optional<std::string> UpgradeCoordinator::ownBootLoader(const DeviceMap& list, const DeviceData& origin,
                                                             const std::set<std::string>& before) const {
    std::optional<std::string> byIdentity;
    int identityMatches = 0;
    for (const auto& [key, rec] : list) {
        if (!rec || !rec->HID || !manager_.isBootLoader(*rec) || before.contains(key) || upgrading(key)) continue;
        if (auto same = samePlace(*origin.HID, *rec->HID)) {
            if (*same) return key;
            continue;
        }
        // Neither port nor serial tells: the application its flash holds must be this
        // device's, and it must be the only such new boot loader.
        const std::uint32_t held = rec->Info ? rec->Info->FWID : 0;
        if (sameApplication(held, origin)) {
            byIdentity = key;
            ++identityMatches;
        }
    }
    if (identityMatches == 1) return byIdentity;
    return std::nullopt;
}

bool UpgradeCoordinator::isBack(const DeviceMap& list, const DeviceData& origin, const std::string& bootKey,
                                const std::optional<DeviceInfo>& written) const {
    if (list.contains(bootKey)) return false;
    for (const auto& [key, rec] : list) {
        if (!rec || !rec->HID || rec->RFDevice || manager_.isBootLoader(*rec)) continue;
        const auto same = samePlace(*origin.HID, *rec->HID);
        if (same && !*same) continue;
        if (!same && !(written && sameApplication(written->FWID, *rec))) continue;
        if (written && (!rec->Info || rec->Info->FWVersion != written->FWVersion)) continue;
        return true;
    }
    return false;
}

UpgradeOutcome UpgradeCoordinator::upgrade(const std::string& key, std::span<const std::uint8_t> image,
                                           const UpgradeProgressFn& progress) {
    Claim own(*this, key);
    if (!own) return UpgradeResult::AlreadyUpgrading;
    const std::shared_ptr<const DeviceData> rec = manager_.GetDeviceData(key);
    if (!rec || !rec->HID) return UpgradeResult::UnknownDevice;
    if (manager_.isBootLoader(*rec)) return writeAndWait(key, *rec, image, progress);

    // A mouse behind a receiver has no boot loader of its own to restart into.
    // (rec holds the session, so the entry lives as long as it is used here.)
    BootLoaderEntry* entry = rec->RFDevice || !rec->Device ? nullptr : rec->Device->bootLoaderEntry();
    if (!entry) return UpgradeResult::SwitchFailed;
    std::set<std::string> before;
    const std::shared_ptr<const DeviceMap> now = manager_.GetDeviceList();  // held while walked
    for (const auto& [k, r] : *now)
        if (r && manager_.isBootLoader(*r)) before.insert(k);
    if (!entry->EnterBootLoader()) return UpgradeResult::SwitchFailed;
    // The device leaves the bus now; a pass finds its boot loader without waiting for the
    // pause (the hot-plug notice brings one too, where there is one).
    manager_.RefreshNow();

    std::optional<std::string> bootKey;
    Claim boot;
    const auto deadline = Clock::now() + waits_.bootLoader;
    manager_.WaitForList(
        [&](const DeviceMap& list) {
            bootKey = ownBootLoader(list, *rec, before);
            if (!bootKey) return false;
            boot = Claim(*this, *bootKey);
            return static_cast<bool>(boot);
        },
        deadline);
    if (!boot) return UpgradeResult::BootLoaderMissing;
    return writeAndWait(*bootKey, *rec, image, progress);
}

UpgradeOutcome UpgradeCoordinator::writeAndWait(const std::string& bootKey, const DeviceData& origin,
                                                std::span<const std::uint8_t> image,
                                                const UpgradeProgressFn& progress) {
    std::shared_ptr<ImageWriter> writer = manager_.bootSessionFor(bootKey);
    if (!writer) return UpgradeResult::Failed;
    const std::optional<DeviceInfo> written = writer->ImageIdentity(image);
    // What the boot loader was listed as holding (its record keeps it across a failed attempt).
    const auto bootRec = manager_.GetDeviceData(bootKey);
    const std::uint32_t listedFWID = bootRec && bootRec->Info ? bootRec->Info->FWID : 0;
    UpgradeOutcome outcome = writer->WriteImage(image, listedFWID, progress);
    if (outcome == UpgradeResult::Failed) {
        // Closed before it was touched: a pass renewing this boot loader's session (after an
        // earlier failure) closed the one taken from the list a moment before. The renewed
        // one is asked instead of failing while its boot loader answers.
        if (auto renewed = manager_.bootSessionFor(bootKey); renewed && renewed != writer)
            outcome = renewed->WriteImage(image, listedFWID, progress);
    }
    if (!succeeded(outcome)) {
        manager_.bootLoaderFailed(bootKey);
        return outcome;
    }
    manager_.RefreshNow();
    const bool back = manager_.WaitForList([&](const DeviceMap& list) { return isBack(list, origin, bootKey, written); },
                                           Clock::now() + waits_.comeBack) != nullptr;
    return back ? UpgradeOutcome(UpgradeResult::Ok) : UpgradeOutcome(UpgradeResult::NotBack);
}

}  // namespace telvik::driver::manager
