/*
 * Keeps the settings file and the in-memory record in step. load and save hold fileMutex_ across
 * both the file access and replaceCurrent, which takes currentMutex_ inside it; keep that order.
 * Readers take only currentMutex_, so they never wait for the disk.
 */
#include "app/store/settings.hpp"

#include "app/store/record_file.hpp"

namespace telvik::app::store {

namespace {
// Only a null record gives "en"; a record whose Language is empty gives the empty text.
std::string languageOf(const std::shared_ptr<const AppConfig>& c) { return c ? c->Language : "en"; }
}  // namespace

AppConfig loadDefaultAppConfig() {
    AppConfig c;
    c.Language = "en";
    return c;
}

std::filesystem::path getAppConfigPath(const std::filesystem::path& dataFolder) {
    return dataFolder / "AppConfig.json";
}

std::string writeAppConfigFile(const std::filesystem::path& dataFolder, const AppConfig& config) {
    std::error_code ec;
    std::filesystem::create_directories(dataFolder, ec);
    if (ec) return ec.message();
    return writeRecord(getAppConfigPath(dataFolder), config, 0644);
}

std::shared_ptr<const AppConfig> Settings::current() const {
    std::lock_guard lock(currentMutex_);
    return current_;
}

std::string Settings::language() const { return languageOf(current()); }

void Settings::reset() {
    std::lock_guard lock(currentMutex_);
    current_.reset();
}

bool Settings::replaceCurrent(AppConfig next) {
    // Built before the lock, so the allocation does not hold up readers.
    auto rec = std::make_shared<const AppConfig>(std::move(next));
    std::lock_guard lock(currentMutex_);
    // Compared before the move below empties rec. A first record with "en" counts as unchanged,
    // since null already reads as "en"; one with an empty Language counts as changed.
    bool changed = languageOf(current_) != rec->Language;
    current_ = std::move(rec);
    return changed;
}

std::optional<AppConfig> Settings::load(bool* languageChanged) {
    std::lock_guard lock(fileMutex_);
    // A file without a key leaves it at its zero value: no language.
    auto c = readRecord<AppConfig>(getAppConfigPath(dataFolder_), FileKind::Settings);
    if (!c) return std::nullopt;
    bool changed = replaceCurrent(*c);
    if (languageChanged) *languageChanged = changed;
    return c;
}

std::string Settings::save(const AppConfig& config, bool* languageChanged) {
    std::lock_guard lock(fileMutex_);
    if (std::string err = writeAppConfigFile(dataFolder_, config); !err.empty()) return err;
    bool changed = replaceCurrent(config);
    if (languageChanged) *languageChanged = changed;
    return {};
}

}  // namespace telvik::app::store
