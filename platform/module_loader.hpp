// Code that only some uses of the program need (the desktop windows, the sound capture, the
// spectrum, GNOME's settings) lives in modules of its own, loaded on first use: their
// libraries would otherwise be mapped, and cost memory, in every idle program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace telvik::platform {

// Where modules are looked for: beside the program (a build folder of a program in its own
// folder) and the program's library folder (an installed program). Never a search path, so
// nothing in the environment chooses the code loaded. Empty, with `why`, when the program's
// own file cannot be found.
std::vector<std::filesystem::path> moduleFolders(std::string& why);

// The exported function `entry` of the module file `file` in the first of `folders` that
// holds it, loaded with its libraries; null with `why` (in words for the log) when it is in
// none of them, cannot be loaded or lacks the entry. A loaded module stays loaded to the end
// of the process, so loading it again is cheap and its code may be kept.
void* loadModuleEntry(const std::vector<std::filesystem::path>& folders, const char* file, const char* entry,
                      std::string& why);

// The same from moduleFolders(); an entry once found is kept, so later uses cost a lookup.
void* loadModuleEntry(const char* file, const char* entry, std::string& why);

// The entry with its type (the module's own definition is checked against it there).
template <class Entry>
Entry loadModule(const char* file, const char* entry, std::string& why) {
    return reinterpret_cast<Entry>(loadModuleEntry(file, entry, why));
}

}  // namespace telvik::platform
