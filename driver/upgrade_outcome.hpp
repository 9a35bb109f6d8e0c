// How a firmware upgrade ended, for the callers that need the reason (the page shows a text
// per outcome); the Device interface keeps its boolean where success is all a caller needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace telvik::driver {

enum class UpgradeResult : std::uint8_t {
    Ok,                 // written, verified, started, and the device is listed again with it
    UnknownDevice,      // the key is not listed
    AlreadyUpgrading,   // an upgrade of this device (or of its boot loader) is running
    SwitchFailed,       // the device did not acknowledge the switch (or cannot switch)
    BootLoaderMissing,  // the device's own boot loader was not listed in time
    ForeignImage,       // the image is not for the boot loader that was to write it; nothing touched
    EraseFailed,        // the boot loader refused or did not answer the erase that begins the write
    WriteFailed,        // a chunk was refused or not answered (block: which one)
    VerifyFailed,       // the read-back or the boot loader's own checksums differ from the image
    StartFailed,        // the boot loader did not start the new application
    NotBack,            // the application did not come back in time running the new image
    Failed,             // anything else (the boot loader went away before the write began)
};

struct UpgradeOutcome {
    UpgradeResult result = UpgradeResult::Ok;
    // WriteFailed: the chunk that failed, counted from 1 (0 otherwise).
    std::uint32_t block = 0;

    constexpr UpgradeOutcome() = default;
    constexpr UpgradeOutcome(UpgradeResult r, std::uint32_t b = 0) : result(r), block(b) {}  // NOLINT: implicit
    constexpr bool operator==(const UpgradeOutcome&) const = default;
    constexpr bool operator==(UpgradeResult r) const { return result == r; }
};

constexpr bool succeeded(UpgradeOutcome o) { return o.result == UpgradeResult::Ok; }

// A stable name for logs and test messages.
constexpr std::string_view outcomeName(UpgradeResult r) {
    switch (r) {
        case UpgradeResult::Ok: return "ok";
        case UpgradeResult::UnknownDevice: return "unknown device";
        case UpgradeResult::AlreadyUpgrading: return "already upgrading";
        case UpgradeResult::SwitchFailed: return "switch failed";
        case UpgradeResult::BootLoaderMissing: return "boot loader missing";
        case UpgradeResult::ForeignImage: return "foreign image";
        case UpgradeResult::EraseFailed: return "erase failed";
        case UpgradeResult::WriteFailed: return "write failed";
        case UpgradeResult::VerifyFailed: return "verify failed";
        case UpgradeResult::StartFailed: return "start failed";
        case UpgradeResult::NotBack: return "not back";
        case UpgradeResult::Failed: return "failed";
    }
    return "unknown";
}

inline std::string outcomeName(UpgradeOutcome o) {
    std::string name(outcomeName(o.result));
    if (o.result == UpgradeResult::WriteFailed) name += " at block " + std::to_string(o.block);
    return name;
}

}  // namespace telvik::driver
