// The module loader on Windows: modules beside the program only, each failure an answer
// with its reason.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/music/real_fft_module.hpp"
#include "platform/module_loader.hpp"

namespace telvik::platform {
namespace {

namespace fs = std::filesystem;

TEST(ModuleLoaderWindows, LooksBesideTheProgramOnlyAndSaysWhyALoadFails) {
    std::string why;
    const auto folders = moduleFolders(why);
    // Stops the test here on any other count, as folders[0] is used from the next line on.
    ASSERT_EQ(folders.size(), 1u) << why;
    ASSERT_TRUE(fs::is_regular_file(folders[0] / app::music::kFftModuleName)) << folders[0];
    EXPECT_NE(loadModuleEntry(app::music::kFftModuleName, app::music::kFftModuleEntry, why), nullptr) << why;

    const fs::path scratch = fs::temp_directory_path() / ("telvik-modules-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(scratch);
    fs::create_directories(scratch / "empty");
    fs::create_directories(scratch / "text");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // loader opens it.
    std::ofstream(scratch / "text" / app::music::kFftModuleName) << "not a library\n";
    struct Row {
        const char* name;
        std::vector<fs::path> folders;
        const char* entry;
        // A part of the reason, not all of it, so the loader may add details such as the path.
        const char* saying;  // null: loads
    } rows[] = {
        {"in no folder", {scratch / "empty", scratch / "missing"}, app::music::kFftModuleEntry, "cannot be found"},
        {"not a library", {scratch / "text"}, app::music::kFftModuleEntry, "cannot be loaded"},
        {"without the entry", {folders[0]}, "telvik_no_such_entry", "no entry point"},
        {"the first folder that holds it", {scratch / "empty", folders[0], scratch / "text"},
         app::music::kFftModuleEntry, nullptr},
    };
    // The last row passes over the empty folder and loads from the program's own. The text file of
    // the same name in the third folder must not matter, because the search ends at the first
    // folder that holds the module.
    for (const Row& r : rows) {
        // Fresh for each row, so a reason left by an earlier failure cannot satisfy a later check.
        std::string reason;
        void* fn = loadModuleEntry(r.folders, app::music::kFftModuleName, r.entry, reason);
        if (!r.saying) {
            EXPECT_NE(fn, nullptr) << r.name << ": " << reason;
        } else {
            EXPECT_EQ(fn, nullptr) << r.name;
            EXPECT_NE(reason.find(r.saying), std::string::npos) << r.name << ": " << reason;
        }
    }
    fs::remove_all(scratch);
}

}  // namespace
}  // namespace telvik::platform
