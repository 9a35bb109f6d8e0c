#include "app/upgrade.hpp"

#include "app/store/models.hpp"
#include "driver/bootloader/firmware_image.hpp"
#include "driver/manager/manager.hpp"
#include "platform/bounded_read.hpp"

namespace telvik::app {
namespace {

namespace bl = driver::bootloader;
using driver::UpgradeOutcome;
using driver::UpgradeResult;

// Holds the device's key among the upgrades under way for the flow; on the way out the
// last one to end lets the page have the list as it stands.
class UpgradeKey {
public:
    UpgradeKey(AppState& state, DeviceEventPusher& notifier, std::string key)
        : state_(state), notifier_(notifier), key_(std::move(key)), held_(state_.beginUpgrade(key_)) {}
    ~UpgradeKey() {
        if (held_ && state_.endUpgrade(key_)) notifier_.upgradesEnded();
    }
    UpgradeKey(const UpgradeKey&) = delete;
    UpgradeKey& operator=(const UpgradeKey&) = delete;
    explicit operator bool() const { return held_; }

private:
    AppState& state_;
    DeviceEventPusher& notifier_;
    const std::string key_;
    const bool held_;
};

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

// The image, read once: empty text and the bytes, or the failure text. It must fit the
// family's application area and carry the model's identity where the boot loader reads it.
std::string readImage(const std::filesystem::path& path, const driver::Model& model, std::vector<std::uint8_t>& image,
                      std::string& why) {
    auto family = bl::familyOfType(model.Type);
    if (!family) {
        why = "the model's type has no boot loader";
        return kErrForeignImage;
    }
    const std::size_t limit = bl::familyParameters(*family).appSize;
    std::string text;
    if (std::string err = platform::readRegularFile(path, limit + 1, text); !err.empty()) {
        why = err;
        std::error_code ec;
        const bool tooLarge = std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > limit;
        return tooLarge ? kErrForeignImage : kErrNoFirmwareFile;
    }
    image.assign(text.begin(), text.end());
    switch (bl::checkFirmwareImage(std::span<const std::uint8_t>(image), *family, model.FWID)) {
        case bl::ImageCheck::Ok: return {};
        case bl::ImageCheck::Missing: why = "missing"; return kErrNoFirmwareFile;
        case bl::ImageCheck::TooLarge: why = "too large"; break;
        case bl::ImageCheck::NoIdentity: why = "no identity"; break;
        case bl::ImageCheck::WrongIdentity: why = "another model's identity"; break;
    }
    return kErrForeignImage;
}

}  // namespace

std::filesystem::path getFirmwarePath(const std::filesystem::path& dataFolder, std::string_view modelID) {
    return store::getFirmwarePath(dataFolder, modelID).value_or(std::filesystem::path());
}

std::string upgradeFailureText(UpgradeOutcome outcome) {
    switch (outcome.result) {
        case UpgradeResult::Ok: return {};
        case UpgradeResult::UnknownDevice: return kErrNoDeviceData;
        case UpgradeResult::AlreadyUpgrading: return kErrAlreadyUpgrading;
        case UpgradeResult::SwitchFailed: return kErrSwitchBootMode;
        case UpgradeResult::BootLoaderMissing: return kErrEnterBootMode;
        case UpgradeResult::ForeignImage: return kErrForeignImage;
        case UpgradeResult::EraseFailed: return kErrEraseFailed;
        case UpgradeResult::WriteFailed: return kErrWriteFailedAtBlock + std::to_string(outcome.block);
        case UpgradeResult::VerifyFailed: return kErrVerifyFailed;
        case UpgradeResult::StartFailed: return kErrStartFailed;
        case UpgradeResult::NotBack: return kErrNotBack;
        case UpgradeResult::Failed: return kErrUpgradeFailed;
    }
    return kErrUpgradeFailed;
}

std::string upgradeFireware(AppState& state, DeviceEventPusher& notifier, const std::string& key,
                            const std::string& modelID) {
    UpgradeKey upgrading(state, notifier, key);
    if (!upgrading) return kErrAlreadyUpgrading;
    driver::manager::Manager& dm = state.dm();

    auto rec = dm.GetDeviceData(key);
    if (!rec || !rec->Model) return kErrNoDeviceData;

    const auto models = store::getModelList(state.dataFolder).value_or(std::vector<store::Model>{});
    if (rec->Model->ModelID != modelID && !isVariantOf(models, rec->Model->ModelID, modelID)) return kErrModelMismatch;

    const std::filesystem::path path = getFirmwarePath(state.dataFolder, modelID);
    std::error_code ec;
    if (path.empty() || (!std::filesystem::exists(path, ec) && !ec)) return kErrNoFirmwareFile;

    std::vector<std::uint8_t> image;
    std::string why;
    if (std::string failure = readImage(path, targetModel(models, *rec->Model, modelID), image, why); !failure.empty()) {
        state.log("firmware image " + path.filename().string() + " of " + modelID + " refused: " + why);
        return failure;
    }

    const UpgradeOutcome outcome =
        dm.Upgrade(key, image, [&notifier, &key](std::int64_t percent) { notifier.sendUpgradeProgress(key, percent); });
    if (!driver::succeeded(outcome))
        state.log("firmware upgrade of " + key + " with " + modelID + " failed: " + driver::outcomeName(outcome));
    return upgradeFailureText(outcome);
}

}  // namespace telvik::app
