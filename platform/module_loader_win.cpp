#include "platform/module_loader.hpp"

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

void* loadModuleEntry(const std::vector<std::filesystem::path>& folders, const char* file, const char* entry,
                      std::string& why) {
    for (const auto& folder : folders) {
        const std::filesystem::path path = folder / file;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        // The full path, and the module's own folder for its libraries: never the search path.
        HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr,
                                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module) {
            why = std::string(file) + " cannot be loaded (" + lastError() + ")";
            return nullptr;
        }
        void* fn = reinterpret_cast<void*>(::GetProcAddress(module, entry));
        if (!fn) why = std::string(file) + " cannot be loaded (it has no entry point " + entry + ")";
        return fn;
    }
    why = std::string(file) + " cannot be found beside the program";
    return nullptr;
}

}  // namespace telvik::platform
