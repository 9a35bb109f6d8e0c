// The program's one-shot uses (-l, -u), run as a child process on a temporary data folder.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/atomic_file.hpp"

namespace fs = std::filesystem;

namespace {

// Runs the built program through the shell, with APPDATA pointing at a folder that belongs to one
// test. The process id and test name in the path keep parallel runs apart.
class OneShot : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("telvik-oneshot-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // Returns the exit code that the shell passes on, or -1 if the shell itself did not exit
    // normally. With withAppData false, all three variables that could lead to a data folder are
    // unset.
    int run(const std::string& args, bool withAppData = true) {
        std::string env = withAppData ? "env APPDATA='" + root.string() + "' "
                                      : "env -u APPDATA -u HOME -u XDG_CONFIG_HOME ";
        int st = std::system((env + "'" + TELVIK_EXE + "' " + args + " >/dev/null 2>&1").c_str());
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    // The program makes this folder itself below APPDATA, so its presence shows whether a run
    // touched any data.
    fs::path folder() const { return root / "TELVIK"; }
    fs::path root;
};

}  // namespace

TEST_F(OneShot, LanguageReplacesTheSettingsFileWithDefaults) {
    fs::create_directories(folder());
    // Every value differs from what is expected afterwards, so a run that merged the new language
    // into the old settings would be noticed.
    ASSERT_EQ(telvik::platform::writeFileAtomic(folder() / "AppConfig.json",
                                                R"({"Language":"en","DPIWindow":true,"ModelSelect":"0x00710012-A"})"),
              "");
    EXPECT_EQ(run("-l zh"), 0);
    std::string text;
    ASSERT_TRUE(telvik::platform::readFile(folder() / "AppConfig.json", text));
    EXPECT_EQ(text, R"({"Language":"zh","DPIWindow":false,"ModelSelect":""})");
    EXPECT_EQ(fs::status(folder() / "AppConfig.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // Nothing but the settings file is left: no temporary file, no other start-up work.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

// Covers the form with an equals sign, and starts without a TELVIK folder.
TEST_F(OneShot, LanguageCreatesTheDataFolder) {
    EXPECT_EQ(run("-l=en"), 0);
    EXPECT_TRUE(fs::exists(folder() / "AppConfig.json"));
}

TEST_F(OneShot, UninstallRemovesTheDataFolder) {
    // A nested, non-empty tree, so removing it has to be recursive. The parent folder must
    // survive.
    fs::create_directories(folder() / "accounts" / "0" / "macros" / "A");
    ASSERT_EQ(telvik::platform::writeFileAtomic(folder() / "accounts" / "0" / "macros" / "A" / "m", "{}"), "");
    EXPECT_EQ(run("-u"), 0);
    EXPECT_FALSE(fs::exists(folder()));
    EXPECT_TRUE(fs::exists(root));
    EXPECT_EQ(run("-u"), 0);  // nothing to remove is fine
}

// Having no place for data is not an error: both uses still exit with 0.
TEST_F(OneShot, WithoutAnyDataFolderTheOneShotsDoNothing) {
    EXPECT_EQ(run("-l zh", false), 0);
    EXPECT_EQ(run("-u", false), 0);
}

TEST_F(OneShot, BadOptionExits2) { EXPECT_EQ(run("-nosuch"), 2); }

TEST_F(OneShot, HelpVersionAndBadOptionsTouchNothing) {
    // A bare -l lacks its language, and -lzh is an unknown option rather than -l with a value;
    // both give 2.
    struct Case {
        const char* args;
        int status;
    } cases[] = {{"-help", 0}, {"-h", 0}, {"-version", 0}, {"-nosuch", 2}, {"-l", 2}, {"-lzh", 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.args), c.status) << c.args;
        EXPECT_FALSE(fs::exists(folder())) << c.args << " made the data folder";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 0);
}
