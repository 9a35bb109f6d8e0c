// The current user's system mouse settings: pointer speed, enhanced pointer precision,
// wheel scroll lines and double-click time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace telvik::platform {

struct SystemConfig {
    std::uint32_t MouseSpeed = 0;       // 1 (slowest) to 20 (fastest)
    bool PointerAccuracy = false;       // enhanced pointer precision
    std::int32_t WheelScrollLines = 0;  // lines per wheel notch; -1: one page per notch
    std::uint32_t DoubleClickTime = 0;  // milliseconds
    bool operator==(const SystemConfig&) const = default;
};

// What this system's desktop applies of the settings (a setting it has no place for is not
// offered), and the system's name for the heading ("Windows", "Linux").
struct SystemSupport {
    std::string Platform;
    bool MouseSpeed = false;
    bool PointerAccuracy = false;
    bool WheelScrollLines = false;
    bool DoubleClickTime = false;
};

class SystemMouse {
public:
    virtual ~SystemMouse() = default;
    // Never fails: what cannot be read is 0 or false.
    virtual SystemConfig get() = 0;
    // Applies the settings in a fixed order, stopping at the first failure: the speed (a
    // failure changes nothing), the wheel lines, then precision and double-click time; any
    // failure returns false. On Windows a failure among the last two (the registry key that
    // cannot be opened included) leaves the key's values as they were.
    virtual bool set(const SystemConfig& config) = 0;
    virtual SystemSupport supports() = 0;
};

// The settings of this system. Windows: the system parameters and the current user's
// mouse registry key. Linux: GNOME's settings (org.gnome.desktop.peripherals.mouse); the
// desktop has no wheel-lines setting, so the value the user chose is kept in the file
// WheelScrollLines in `dataFolder` (absent folder: the wheel lines read 0 and cannot be
// set).
std::unique_ptr<SystemMouse> makeSystemMouse(const std::optional<std::filesystem::path>& dataFolder);

}  // namespace telvik::platform
