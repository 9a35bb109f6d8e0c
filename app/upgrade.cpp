#include "app/upgrade.hpp"

#include <chrono>
#include <thread>

#include "app/store/models.hpp"
#include "driver/bootloader/firmware_image.hpp"
#include "driver/manager/manager.hpp"
#include "platform/bounded_read.hpp"

namespace telvik::app {
namespace {

namespace bl = driver::bootloader;
using driver::UpgradeOutcome;

// The wait for the boot loader: the manager lists a new interface at its next pass.
constexpr int kBootWaitTries = 30;
constexpr std::chrono::milliseconds kBootWaitStep{100};

// Sets the upgrade key for the flow and clears it on every way out.
class UpgradeKey {
public:
    UpgradeKey(AppState& state, DriverNotifier& notifier, const std::string& key) : state_(state), notifier_(notifier) {
        state_.setUpgrade(key);
    }
    ~UpgradeKey() {
        state_.setUpgrade({});
        notifier_.upgradeEnded();
    }
    UpgradeKey(const UpgradeKey&) = delete;
    UpgradeKey& operator=(const UpgradeKey&) = delete;

private:
    AppState& state_;
    DriverNotifier& notifier_;
};

std::string driverName(const driver::DeviceData& rec) { return rec.Driver ? rec.Driver->Info().Name : std::string(); }

// A device that cannot tell its variant is listed under the base entry; the user picks the
// variant ("<base>-<tag>" in the model list).
bool isVariantOf(const std::vector<store::Model>& list, const std::string& base, const std::string& requested) {
    if (requested.size() <= base.size() + 1 || requested.compare(0, base.size(), base) != 0 ||
        requested[base.size()] != '-')
        return false;
    for (const auto& m : list)
        if (m.ModelID == requested) return true;
    return false;
}

// The model the image is meant for: the requested entry of the model list, else the
// device's own (they are the same unless a variant was picked).
driver::Model targetModel(const std::vector<store::Model>& list, const driver::Model& own, const std::string& requested) {
    for (const auto& m : list)
        if (m.ModelID == requested) return store::toDriverModel(m);
    return own;
}

// The image is there, fits the family's application area and carries the model's identity
// where the boot loader will read it; checked before the device leaves its application.
UpgradeOutcome checkImage(const std::filesystem::path& path, const driver::Model& model) {
    auto family = bl::familyOfType(model.Type);
    if (!family) return UpgradeOutcome::WrongDevice;
    const std::size_t limit = bl::familyParameters(*family).appSize;
    std::string text;
    if (std::string err = platform::readRegularFile(path, limit + 1, text); !err.empty()) {
        std::error_code ec;
        const bool regular = std::filesystem::is_regular_file(path, ec);
        return regular && std::filesystem::file_size(path, ec) > limit ? UpgradeOutcome::ImageTooLarge
                                                                       : UpgradeOutcome::NoFile;
    }
    if (text.empty()) return UpgradeOutcome::BadImage;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return bl::upgradeOutcome(bl::checkFirmwareImage(bytes, *family, model.FWID));
}

std::string upgradeThroughBootLoader(driver::manager::Manager& dm, const std::string& key, const std::string& path) {
    return dm.UpgradeFireware(key, path) ? std::string() : kErrUpgradeFailed;
}

}  // namespace

std::filesystem::path getFirmwarePath(const std::filesystem::path& dataFolder, std::string_view modelID) {
    return store::getFirmwarePath(dataFolder, modelID).value_or(std::filesystem::path());
}

std::string imageFailureText(UpgradeOutcome outcome) {
    switch (outcome) {
        case UpgradeOutcome::Ok: return {};
        case UpgradeOutcome::NoFile: return kErrFirmwareUnreadable;
        case UpgradeOutcome::ImageTooLarge: return kErrFirmwareTooLarge;
        case UpgradeOutcome::WrongDevice: return kErrFirmwareWrongModel;
        default: return kErrFirmwareDamaged;
    }
}

std::string upgradeFireware(AppState& state, DriverNotifier& notifier, const std::string& key,
                            const std::string& modelID) {
    UpgradeKey upgrading(state, notifier, key);
    driver::manager::Manager& dm = state.dm();

    auto rec = dm.GetDeviceData(key);
    if (!rec || !rec->Model) return kErrNoDeviceData;

    const auto models = store::getModelList(state.dataFolder).value_or(std::vector<store::Model>{});
    if (rec->Model->ModelID != modelID && !isVariantOf(models, rec->Model->ModelID, modelID)) return kErrModelMismatch;

    const std::filesystem::path path = getFirmwarePath(state.dataFolder, modelID);
    std::error_code ec;
    if (path.empty() || (!std::filesystem::exists(path, ec) && !ec)) return kErrNoFirmwareFile;

    if (auto checked = checkImage(path, targetModel(models, *rec->Model, modelID)); !driver::succeeded(checked)) {
        state.log("firmware image " + path.filename().string() + " of " + modelID + " refused: " +
                  std::string(driver::outcomeName(checked)));
        return imageFailureText(checked);
    }

    if (driverName(*rec) == driver::manager::kBootLoaderDriver) return upgradeThroughBootLoader(dm, key, path.string());

    if (dm.GetBootCount(driver::manager::kBootLoaderDriver) > 0) return kErrBootDeviceExists;
    if (!dm.UpgradeFireware(key, path.string())) return kErrSwitchBootMode;

    for (int i = 0; i < kBootWaitTries; ++i) {
        // Ask for a pass now rather than at the end of the manager's pause.
        dm.RefreshNow();
        std::this_thread::sleep_for(kBootWaitStep);
        if (dm.GetBootCount(driver::manager::kBootLoaderDriver) == 1) break;
    }
    auto boot = dm.GetBootDevice(driver::manager::kBootLoaderDriver);
    if (!boot || !boot->HID) return kErrEnterBootMode;
    return upgradeThroughBootLoader(dm, boot->HID->Path, path.string());
}

}  // namespace telvik::app
