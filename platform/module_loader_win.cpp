#include "platform/module_loader.hpp"
#include "platform/module_loader_system.hpp"
#include "platform/image_symbols_win.hpp"

#include <windows.h>

namespace telvik::platform {

namespace {

std::string lastError() { return "Windows error " + std::to_string(::GetLastError()); }

}  // namespace

std::vector<std::filesystem::path> moduleFolders(std::string& why) {
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (n == 0) {
            why = "the program's folder is unknown (" + lastError() + ")";
            return {};
        }
        if (n < exe.size()) {
            exe.resize(n);
            break;
        }
        exe.resize(exe.size() * 2);
    }
    // An installed program keeps its modules beside it.
    return {std::filesystem::path(exe).parent_path()};
}

namespace module_system {

const char* const kWhereLooked = "beside the program";

void* open(const std::filesystem::path& path, std::string& why) {
    // The full path, and the module's own folder for its libraries: never the search path.
    HMODULE module =
        ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) {
        why = lastError();
        return nullptr;
    }
    // The crash report names the module's functions too.
    addImageSymbols(module);
    return reinterpret_cast<void*>(module);
}

void* symbol(void* module, const char* entry) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), entry));
}

}  // namespace module_system

}  // namespace telvik::platform
