#include "app/app_config.hpp"

#include "platform/atomic_file.hpp"

namespace telvik::app {

AppConfig loadDefaultAppConfig() { return AppConfig{}; }

std::filesystem::path getAppConfigPath(const std::filesystem::path& dataFolder) {
    return dataFolder / "AppConfig.json";
}

std::optional<AppConfig> loadAppConfig(const std::filesystem::path& dataFolder) {
    std::string text;
    if (!platform::readFile(getAppConfigPath(dataFolder), text)) return std::nullopt;
    AppConfig c;
    c.Language.clear();
    if (!driver::codec::fromJSON(text, c)) return std::nullopt;
    return c;
}

std::string saveAppConfig(const std::filesystem::path& dataFolder, const AppConfig& config) {
    std::error_code ec;
    std::filesystem::create_directories(dataFolder, ec);
    if (ec) return ec.message();
    return platform::writeFileAtomic(getAppConfigPath(dataFolder), driver::codec::toJSON(config), 0644);
}

}  // namespace telvik::app
