#include "app/system.hpp"

#include "platform/data_folder.hpp"

namespace telvik::app {

SystemConfig getSystemConfig() { return platform::makeSystemMouse(platform::dataFolder())->get(); }

bool setSystemConfig(const SystemConfig& config) {
    return platform::makeSystemMouse(platform::dataFolder())->set(config);
}

}  // namespace telvik::app
