/*
 * Keeps the run's settings in memory and in step with a JSON file. A load parses the file and a
 * save writes it, both under fileMutex, and each then swaps the shared record through
 * replaceCurrent, which takes currentMutex inside. Readers take currentMutex alone, so they never
 * wait for disk access. The tray menu is refreshed after fileMutex is released, and only when the
 * language differs.
 */
#include "app/app_config.hpp"

#include <mutex>

#include "app/tray.hpp"
#include "platform/atomic_file.hpp"
#include "platform/data_folder.hpp"
#include "codec/record_reader.hpp"

namespace telvik::app {

namespace {
// Guards the pointer only; readers copy it and never see a half-written record.
std::mutex currentMutex;
std::shared_ptr<const AppConfig> current;
// Serialises loads and saves (file access and the replacement of appConfig together).
std::mutex fileMutex;

std::string languageOf(const std::shared_ptr<const AppConfig>& c) { return c ? c->Language : "en"; }

// Makes `next` current; true when the language changed.
bool replaceCurrent(AppConfig next) {
    auto rec = std::make_shared<const AppConfig>(std::move(next));
    std::lock_guard lock(currentMutex);
    // With no record yet the old language counts as "en": a first load with "en" reports no
    // change, one with "de" does.
    bool changed = languageOf(current) != rec->Language;
    current = std::move(rec);
    return changed;
}
}  // namespace

AppConfig loadDefaultAppConfig() { return AppConfig{}; }

std::filesystem::path getAppConfigPath(const std::filesystem::path& dataFolder) {
    return dataFolder / "AppConfig.json";
}

std::shared_ptr<const AppConfig> currentAppConfig() {
    std::lock_guard lock(currentMutex);
    return current;
}

std::string currentLanguage() { return languageOf(currentAppConfig()); }

void resetAppConfig() {
    std::lock_guard lock(currentMutex);
    current.reset();
}

std::optional<AppConfig> loadAppConfig(const std::filesystem::path& dataFolder) {
    bool relabel = false;
    AppConfig c;
    {
        std::lock_guard lock(fileMutex);
        std::string text;
        if (!platform::readFile(getAppConfigPath(dataFolder), text)) return std::nullopt;
        c.Language.clear();  // a file without the key has no language
        // The parse fills the local c, so a bad file leaves the current record alone.
        if (!driver::codec::fromJSON(text, c)) return std::nullopt;
        relabel = replaceCurrent(c);
    }
    // Runs outside fileMutex, which is not recursive: a load or save made from the tray code would
    // otherwise deadlock.
    if (relabel) updateTrayMenu(dataFolder);
    return c;
}

std::string writeAppConfigFile(const std::filesystem::path& dataFolder, const AppConfig& config) {
    std::error_code ec;
    std::filesystem::create_directories(dataFolder, ec);
    if (ec) return ec.message();
    return platform::writeFileAtomic(getAppConfigPath(dataFolder), driver::codec::toJSON(config), 0644);
}

std::string saveAppConfig(const std::filesystem::path& dataFolder, const AppConfig& config) {
    bool relabel = false;
    {
        std::lock_guard lock(fileMutex);
        // A failed write returns before the swap, so memory never gets ahead of the file.
        if (std::string err = writeAppConfigFile(dataFolder, config); !err.empty()) return err;
        relabel = replaceCurrent(config);
    }
    if (relabel) updateTrayMenu(dataFolder);
    return {};
}

std::optional<AppConfig> loadAppConfig() {
    auto folder = platform::dataFolder();
    if (!folder) return std::nullopt;
    return loadAppConfig(*folder);
}

std::string saveAppConfig(const AppConfig& config) {
    auto folder = platform::dataFolder();
    if (!folder) return "the data folder cannot be found";
    return saveAppConfig(*folder, config);
}

}  // namespace telvik::app
