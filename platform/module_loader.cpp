/*
 * Turns a module file name and an entry name into a function address. The three-argument form gets
 * the folders from moduleFolders(), has the folder-taking form search them and remembers the
 * address found; opening files and looking up symbols is left to module_system.
 */
#include "platform/module_loader.hpp"

#include <map>
#include <system_error>
#include <mutex>
#include <utility>

#include "platform/module_loader_system.hpp"

namespace telvik::platform {

void* loadModuleEntry(const std::vector<std::filesystem::path>& folders, const char* file, const char* entry,
                      std::string& why) {
    for (const auto& folder : folders) {
        const std::filesystem::path path = folder / file;
        std::error_code ec;
        // With the error_code a folder that is missing or cannot be read counts as not holding the
        // file, instead of throwing.
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        // The first folder holding the file decides: if that copy fails to load, later folders are
        // not tried.
        void* module = module_system::open(path, why);
        if (!module) {
            why = std::string(file) + " cannot be loaded (" + why + ")";
            return nullptr;
        }
        void* fn = module_system::symbol(module, entry);
        if (!fn) why = std::string(file) + " cannot be loaded (it has no entry point " + entry + ")";
        return fn;
    }
    why = std::string(file) + " cannot be found " + module_system::kWhereLooked;
    return nullptr;
}

void* loadModuleEntry(const char* file, const char* entry, std::string& why) {
    // A module stays loaded: its entry is looked up once, not at every use. A failure is
    // tried again next time (the module may be installed meanwhile).
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, void*> loaded;
    // Held during the load too, so a module's static initialisers must not call this function on
    // the same thread.
    std::lock_guard lock(mutex);
    auto key = std::make_pair(std::string(file), std::string(entry));
    if (auto it = loaded.find(key); it != loaded.end()) return it->second;
    const auto folders = moduleFolders(why);
    if (folders.empty()) return nullptr;
    void* fn = loadModuleEntry(folders, file, entry, why);
    if (fn) loaded.emplace(std::move(key), fn);
    return fn;
}

}  // namespace telvik::platform
