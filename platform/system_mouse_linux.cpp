// The system mouse settings from GNOME's settings module, loaded on first use. Without the
// module the desktop's values read 0 or false and nothing can be set, as on a system
// without GNOME's settings.
#include <atomic>
#include <cstdio>
#include <string>

#include "platform/module_loader.hpp"
#include "platform/system_mouse_module.hpp"
#include "platform/wheel_lines.hpp"

namespace telvik::platform {
namespace {

class NoDesktopMouse final : public SystemMouse {
public:
    explicit NoDesktopMouse(std::optional<std::filesystem::path> folder) : folder_(std::move(folder)) {}
    SystemConfig get() override {
        SystemConfig c;
        c.WheelScrollLines = readWheelLines(folder_);
        return c;
    }
    bool set(const SystemConfig&) override { return false; }
    SystemSupport supports() override { return {"Linux"}; }

private:
    const std::optional<std::filesystem::path> folder_;
};

}  // namespace

std::unique_ptr<SystemMouse> makeSystemMouse(const std::optional<std::filesystem::path>& dataFolder) {
    std::string why;
    auto entry = loadModule<SystemMouseModuleEntry>(kSystemMouseModuleName, kSystemMouseModuleEntry, why);
    std::unique_ptr<SystemMouse> mouse(entry ? entry(&dataFolder) : nullptr);
    if (mouse) return mouse;
    // Once: every settings request would repeat it.
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) {
        std::fprintf(stderr, "system mouse settings: GNOME's settings are not available: %s\n",
                     why.empty() ? "the module made none" : why.c_str());
    }
    return std::make_unique<NoDesktopMouse>(dataFolder);
}

}  // namespace telvik::platform
