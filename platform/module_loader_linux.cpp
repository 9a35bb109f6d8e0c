#include "platform/module_loader.hpp"

#include <dlfcn.h>

#include <system_error>

#ifndef TELVIK_MODULE_DIR
#define TELVIK_MODULE_DIR "../lib/telvik"
#endif

namespace telvik::platform {

std::vector<std::filesystem::path> moduleFolders(std::string& why) {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        why = "the program's folder is unknown (" + ec.message() + ")";
        return {};
    }
    return {exe.parent_path(), exe.parent_path() / TELVIK_MODULE_DIR};
}

void* loadModuleEntry(const std::vector<std::filesystem::path>& folders, const char* file, const char* entry,
                      std::string& why) {
    for (const auto& folder : folders) {
        const std::filesystem::path path = folder / file;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* err = ::dlerror();
            why = std::string(file) + " cannot be loaded (" + (err ? err : path.string()) + ")";
            return nullptr;
        }
        void* fn = ::dlsym(module, entry);
        if (!fn) why = std::string(file) + " cannot be loaded (it has no entry point " + entry + ")";
        return fn;
    }
    why = std::string(file) + " cannot be found (not beside the program nor in " TELVIK_MODULE_DIR ")";
    return nullptr;
}

}  // namespace telvik::platform
