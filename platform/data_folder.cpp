/*
 * Builds the per-user folder path from environment variables, taking the first one that is set; it
 * does not check or create the folder.
 */
#include "platform/data_folder.hpp"

#include <cstdlib>

namespace telvik::platform {

namespace {
constexpr const char* kAppName = "TELVIK";

std::optional<std::filesystem::path> fromEnv(const char* name) {
    const char* v = std::getenv(name);
    // An empty variable counts as unset, so the next one is tried.
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::filesystem::path(v);
}
}  // namespace

std::optional<std::filesystem::path> dataFolder() {
    if (auto appdata = fromEnv("APPDATA")) return *appdata / kAppName;
#ifndef _WIN32
    if (auto xdg = fromEnv("XDG_CONFIG_HOME")) return *xdg / kAppName;
    if (auto home = fromEnv("HOME")) return *home / ".config" / kAppName;
#endif
    return std::nullopt;
}

}  // namespace telvik::platform
