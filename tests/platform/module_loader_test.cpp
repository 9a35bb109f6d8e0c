// The modules the program loads on first use, found where the build puts them (the test
// programs' library folder), and every way a module can fail to load, each an answer with
// its reason instead of a crash.
#include "platform/module_loader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/music/real_fft_module.hpp"
#include "platform/audio_capture_module.hpp"
#include "platform/system_mouse_module.hpp"

namespace telvik::platform {
namespace {

namespace fs = std::filesystem;

// Uses the overload without a folder list, so the default search is tested along with each
// module's file name and entry name.
TEST(ModuleLoader, FindsEveryModuleOfTheBuildWithItsEntry) {
    const char* const modules[][2] = {
        {kCaptureModuleName, kCaptureModuleEntry},
        {kSystemMouseModuleName, kSystemMouseModuleEntry},
        {app::music::kFftModuleName, app::music::kFftModuleEntry},
    };
    for (const auto& [file, entry] : modules) {
        std::string why;
        EXPECT_NE(loadModuleEntry(file, entry, why), nullptr) << file << ": " << why;
    }
}

TEST(ModuleLoader, FailuresSayWhy) {
    std::string why;
    const auto folders = moduleFolders(why);
    // The rows below use folders[1] as the folder with the real modules, so the count must hold
    // before it is indexed.
    ASSERT_EQ(folders.size(), 2u) << why;
    const fs::path real = folders[1] / app::music::kFftModuleName;
    ASSERT_TRUE(fs::is_regular_file(real)) << real;

    const fs::path scratch = fs::temp_directory_path() / ("telvik-modules-" + std::to_string(::getpid()));
    // A process id can be used again, so leftovers of an earlier run are cleared first.
    fs::remove_all(scratch);
    fs::create_directories(scratch / "empty");
    fs::create_directories(scratch / "text");
    // The name must equal kFftModuleName, or the search would pass this file by and report "cannot
    // be found". The temporary stream closes at the end of the statement, so the text is on disk
    // before a load is tried.
    std::ofstream(scratch / "text" / "telvik-fft.so") << "not a shared object\n";

    struct Row {
        const char* name;
        std::vector<fs::path> folders;
        const char* entry;
        const char* saying;  // null: loads
    };
    // The folder "missing" is not created on purpose: an absent folder must count like an empty
    // one. In the last row the search has to go past the empty folder and stop at the real module,
    // before it gets to the text file.
    const Row rows[] = {
        {"in no folder", {scratch / "empty", scratch / "missing"}, app::music::kFftModuleEntry, "cannot be found"},
        {"not a shared object", {scratch / "text"}, app::music::kFftModuleEntry, "cannot be loaded"},
        {"without the entry", {folders[1]}, "telvik_no_such_entry", "no entry point"},
        {"the first folder that holds it", {scratch / "empty", folders[1], scratch / "text"}, app::music::kFftModuleEntry,
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared so that the reason left by one row cannot satisfy the next.
        why.clear();
        void* entry = loadModuleEntry(row.folders, app::music::kFftModuleName, row.entry, why);
        if (row.saying) {
            EXPECT_EQ(entry, nullptr);
            EXPECT_NE(why.find(row.saying), std::string::npos) << why;
            EXPECT_NE(why.find(app::music::kFftModuleName), std::string::npos) << why;
        } else {
            EXPECT_NE(entry, nullptr) << why;
        }
    }
    // With an error code, a failed cleanup does not throw and fail the test.
    std::error_code ec;
    fs::remove_all(scratch, ec);
}

}  // namespace
}  // namespace telvik::platform
