#include "platform/module_loader.hpp"

namespace telvik::platform {

void* loadModuleEntry(const char* file, const char* entry, std::string& why) {
    const auto folders = moduleFolders(why);
    if (folders.empty()) return nullptr;
    return loadModuleEntry(folders, file, entry, why);
}

}  // namespace telvik::platform
