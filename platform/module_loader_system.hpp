// The system's part of the module loader (module_loader.hpp): where the program is, and
// opening one module file by its full path. The lookup around it is shared.
#pragma once

#include <filesystem>
#include <string>

namespace telvik::platform::module_system {

// Where no folder held the module, in words for the log after "<file> cannot be found ".
extern const char* const kWhereLooked;

// Loads the module at `path` with its libraries; null with the system's reason in `why`.
void* open(const std::filesystem::path& path, std::string& why);

// The exported function `entry` of a loaded module, or null.
void* symbol(void* module, const char* entry);

}  // namespace telvik::platform::module_system
