/*
 * Forwards each request to a system mouse object obtained from makeSystemMouse for that call and
 * data folder; nothing is kept here between calls.
 */
#include "app/system.hpp"


namespace telvik::app {

SystemConfig getSystemConfig(const std::filesystem::path& dataFolder) {
    return platform::makeSystemMouse(dataFolder)->get();
}

bool setSystemConfig(const std::filesystem::path& dataFolder, const SystemConfig& config) {
    return platform::makeSystemMouse(dataFolder)->set(config);
}

SystemSupport getSystemSupport(const std::filesystem::path& dataFolder) {
    return platform::makeSystemMouse(dataFolder)->supports();
}

}  // namespace telvik::app
