// The real program in demo mode against a damaged data folder and hostile file paths: every
// read that cannot be done gives its failure answer, and the program keeps answering.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/eventually.hpp"
#include "tests/support/program.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace telvik::testing;
using Json = nlohmann::json;

namespace {

// One run of the program with APPDATA at `appdata`, talked to over its WebSocket.
using Program = ProgramRun;

class DamagedData : public ::testing::Test {
protected:
    void SetUp() override {
        appdata = fs::temp_directory_path() / ("telvik-robust-" + std::to_string(::getpid()));
        fs::remove_all(appdata);
        fs::create_directories(appdata);
        // A first run writes the resources out, as on a user's machine.
        Program first(appdata);
        ASSERT_TRUE(first.start());
        first.kill(SIGTERM);
    }
    void TearDown() override { fs::remove_all(appdata); }
    fs::path appdata;
};

void makeFolderAt(const fs::path& p) {
    fs::remove_all(p);
    fs::create_directories(p / "inside");
}

struct Row {
    const char* what;
    std::function<void(const fs::path& data)> damage;  // before the start
    std::string name;
    std::function<Json(const fs::path& data)> payload;
    std::string wantPayload;  // the failure answer, as JSON text
    std::function<void(const fs::path& data)> check;  // the data folder afterwards
};

TEST_F(DamagedData, EveryFailedReadGivesItsFailureAnswerAndTheProgramKeepsAnswering) {
    const auto none = [](const fs::path&) {};
    const auto noPayload = [](const fs::path&) { return Json(nullptr); };
    const std::vector<Row> rows = {
        {"a folder as macro import path", none, "ImportMacro",
         [](const fs::path& d) { return Json{{"Path", (d / "resources").string()}}; }, "null", none},
        {"a folder as profile import path", none, "ImportProfile",
         [](const fs::path& d) { return Json{{"ModelID", "0x00710012"}, {"Path", (d / "resources").string()}}; },
         "null", none},
        {"ReadMacro on a sub-folder",
         [](const fs::path& d) { fs::create_directories(d / "accounts/0/macros/Games/Sub/x"); }, "ReadMacro",
         [](const fs::path&) { return Json{{"Category", "Games"}, {"Name", "Sub"}}; }, "null",
         [](const fs::path& d) { EXPECT_TRUE(fs::is_directory(d / "accounts/0/macros/Games/Sub/x")); }},
        {"a folder as settings file", [](const fs::path& d) { makeFolderAt(d / "AppConfig.json"); }, "LoadAppConfig",
         noPayload, "null", [](const fs::path& d) { EXPECT_TRUE(fs::is_directory(d / "AppConfig.json/inside")); }},
        {"a link to an endless device as settings file",
         [](const fs::path& d) {
             fs::remove(d / "AppConfig.json");
             fs::create_symlink("/dev/zero", d / "AppConfig.json");
         },
         "LoadAppConfig", noPayload, "null",
         [](const fs::path& d) { EXPECT_TRUE(fs::is_symlink(d / "AppConfig.json")); }},
        {"a folder as profile",
         [](const fs::path& d) { makeFolderAt(d / "accounts/0/devices/0x00710012/profile.kpf"); }, "GetProfile",
         [](const fs::path&) { return Json{{"ModelID", "0x00710012"}}; }, "null", none},
        {"a folder as model list (restored at start)",
         [](const fs::path& d) { makeFolderAt(d / "resources/app/device/modellist.json"); }, "GetSoftwareVersion",
         noPayload, "",
         [](const fs::path& d) { EXPECT_TRUE(fs::is_regular_file(d / "resources/app/device/modellist.json")); }},
        {"a folder as page file (restored at start)",
         [](const fs::path& d) { makeFolderAt(d / "resources/app/app.html"); }, "GetSoftwareVersion", noPayload, "",
         [](const fs::path& d) { EXPECT_TRUE(fs::is_regular_file(d / "resources/app/app.html")); }},
        {"a 64 MiB import",
         [](const fs::path& d) {
             std::ofstream f(d / "huge.macro", std::ios::binary);
             std::string block(1 << 20, ' ');
             for (int i = 0; i < 64; ++i) f << block;
         },
         "ImportMacro", [](const fs::path& d) { return Json{{"Path", (d / "huge.macro").string()}}; }, "null",
         [](const fs::path& d) { EXPECT_EQ(fs::file_size(d / "huge.macro"), 64u << 20); }},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path data = appdata / "TELVIK";
        row.damage(data);
        Program program(appdata);
        ASSERT_TRUE(program.start()) << "the program did not start";
        Json reply = program.ask(row.name, row.payload(data));
        ASSERT_TRUE(reply.is_object()) << "no answer";
        EXPECT_EQ(reply["name"], row.name + ".callback") << reply.dump();
        if (!row.wantPayload.empty()) EXPECT_EQ(reply["payload"].dump(), row.wantPayload);
        // Still answering, and its pages are served.
        EXPECT_EQ(program.ask("GetSoftwareVersion")["name"], "GetSoftwareVersion.callback");
        EXPECT_EQ(program.getPage("/app.html"), 200);
        EXPECT_TRUE(program.alive());
        program.kill(SIGTERM);
        row.check(data);
        // Undo the damage for the next row.
        std::error_code ec;
        fs::remove_all(data / "AppConfig.json", ec);
        fs::remove_all(data / "accounts", ec);
        fs::remove(data / "huge.macro", ec);
    }
}

TEST_F(DamagedData, KillsDuringMacroSavesLeaveNoPhantomMacroAndNoLeftover) {
    const fs::path category = appdata / "TELVIK" / "accounts/0/macros/Games";
    {
        Program program(appdata);
        ASSERT_TRUE(program.start());
        ASSERT_EQ(program.ask("AddMacroCategory", {{"Category", "Games"}})["payload"], true);
        ASSERT_EQ(program.ask("AddMacro", {{"Category", "Games"}, {"Name", "Reload"}})["payload"], true);
        program.kill(SIGTERM);
    }
    Json steps = Json::array();
    for (int i = 0; i < 2000; ++i) steps.push_back({{"Type", "Delay"}, {"Value", std::to_string(i)}});
    for (int round = 0; round < 30; ++round) {
        Program program(appdata);
        ASSERT_TRUE(program.start()) << "round " << round;
        for (int i = 0; i < 5; ++i)
            program.post("SaveMacro", {{"Category", "Games"}, {"Name", "Reload"}, {"Macrofile", {{"Content", steps}}}});
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 6));
        program.kill(SIGKILL);
    }
    Program program(appdata);
    ASSERT_TRUE(program.start());
    Json macros = program.ask("GetMacros", {{"Category", "Games"}});
    EXPECT_EQ(macros["payload"], Json::array({"Reload"})) << macros.dump();
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(category)) files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"Reload"}) << "a leftover of a cut-off save remains";
    Json read = program.ask("ReadMacro", {{"Category", "Games"}, {"Name", "Reload"}});
    EXPECT_EQ(read["name"], "ReadMacro.callback");
    program.kill(SIGTERM);
}

}  // namespace

namespace {

// Every file below `folder` by relative path, with its bytes.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        std::string bytes;
        telvik::platform::readFile(e.path(), bytes);
        out[fs::relative(e.path(), folder).string()] = bytes;
    }
    return out;
}

TEST_F(DamagedData, StartsKilledWhileRestoringThePagesAreRepairedByTheNextStart) {
    const fs::path resources = appdata / "TELVIK" / "resources";
    const auto whole = filesBelow(resources);
    ASSERT_GT(whole.size(), 10u);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(resources);
        Program program(appdata);
        ASSERT_TRUE(program.spawn());
        // Cut off at a different point of the restore each round.
        ASSERT_TRUE(eventually([&] { return fs::exists(resources) || !program.alive(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
        program.kill(SIGKILL);
    }
    // The next start brings back every page, byte for byte, with no temporary left over.
    Program program(appdata);
    ASSERT_TRUE(program.start());
    EXPECT_EQ(program.getPage("/app.html"), 200);
    program.kill(SIGTERM);
    const auto after = filesBelow(resources);
    EXPECT_EQ(after.size(), whole.size());
    EXPECT_TRUE(after == whole) << "a page differs from a whole restore";
}

}  // namespace
