// How a firmware upgrade ended, for the callers that need the reason (the page shows a text
// per outcome); the Device interface keeps its boolean where success is all a caller needs.
#pragma once

#include <string_view>

namespace telvik::driver {

enum class UpgradeOutcome {
    Ok,               // written, verified, the device runs the new firmware
    NoFile,           // the image file is missing or cannot be read
    BadImage,         // the file is not a firmware image (size, header, check value)
    WrongDevice,      // the image is meant for another model
    ImageTooLarge,    // the image does not fit the device's flash
    DeviceVanished,   // the device or its boot loader went away (or never came back)
    WriteFailed,      // the device refused or did not answer a write
    VerifyFailed,     // what was read back differs from the image
};

inline constexpr bool succeeded(UpgradeOutcome o) { return o == UpgradeOutcome::Ok; }

// A stable name for logs and for the application's table of page texts.
constexpr std::string_view outcomeName(UpgradeOutcome o) {
    switch (o) {
        case UpgradeOutcome::Ok: return "ok";
        case UpgradeOutcome::NoFile: return "no file";
        case UpgradeOutcome::BadImage: return "bad image";
        case UpgradeOutcome::WrongDevice: return "wrong device";
        case UpgradeOutcome::ImageTooLarge: return "image too large";
        case UpgradeOutcome::DeviceVanished: return "device vanished";
        case UpgradeOutcome::WriteFailed: return "write failed";
        case UpgradeOutcome::VerifyFailed: return "verify failed";
    }
    return "unknown";
}

}  // namespace telvik::driver
