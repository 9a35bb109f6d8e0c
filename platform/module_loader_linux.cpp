/*
 * Linux's part of the module loader: the program's folder comes from the /proc/self/exe link, and
 * modules are opened with dlopen.
 */
#include "platform/module_loader.hpp"
#include "platform/module_loader_system.hpp"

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
    // With the default, /opt/x/bin/prog gives /opt/x/bin and /opt/x/bin/../lib/telvik; an absolute
    // TELVIK_MODULE_DIR would replace the program's folder in the second.
    return {exe.parent_path(), exe.parent_path() / TELVIK_MODULE_DIR};
}

namespace module_system {

const char* const kWhereLooked = "(not beside the program nor in " TELVIK_MODULE_DIR ")";

void* open(const std::filesystem::path& path, std::string& why) {
    // RTLD_NOW makes an unresolved function fail here, with a reason, rather than at its first
    // call.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* err = ::dlerror();
        why = err ? err : path.string();
    }
    return module;
}

void* symbol(void* module, const char* entry) { return ::dlsym(module, entry); }

}  // namespace module_system

}  // namespace telvik::platform
