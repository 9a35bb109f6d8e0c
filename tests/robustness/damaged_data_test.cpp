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
#include "platform/atomic_file.hpp"
#include "tests/support/program.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace telvik::testing;
using Json = nlohmann::json;

namespace {

// One run of the program with APPDATA at `appdata`, talked to over its WebSocket.
using Program = ProgramRun;

// Each test gets a folder of its own, named after the process id, to pass as APPDATA. The program
// keeps its data in the TELVIK folder below it, which is why the tests work on appdata / "TELVIK".
class DamagedData : public ::testing::Test {
protected:
    void SetUp() override {
        appdata = fs::temp_directory_path() / ("telvik-robust-" + std::to_string(::getpid()));
        // An earlier process with the same id may have left a folder behind, and its files would
        // pass for this test's own.
        fs::remove_all(appdata);
        fs::create_directories(appdata);
        // A first run writes the resources out, as on a user's machine.
        Program first(appdata);
        // A fatal failure here makes gtest skip the test body, so no test damages a folder that
        // was never filled. TearDown still runs.
        ASSERT_TRUE(first.start());
        first.kill(SIGTERM);
    }
    void TearDown() override { fs::remove_all(appdata); }
    fs::path appdata;
};

// Puts a folder where the program expects a file. The sub-folder keeps it from being empty, so a
// plain remove cannot clear it away, and its survival can be checked afterwards. Missing parents
// are created too, so the path need not exist yet.
void makeFolderAt(const fs::path& p) {
    fs::remove_all(p);
    fs::create_directories(p / "inside");
}

// One kind of damage and the request that runs into it. The order is fixed: damage before the
// start, payload built and sent while the program runs, check once it has been told to end.
struct Row {
    const char* what;
    std::function<void(const fs::path& data)> damage;  // before the start
    std::string name;
    std::function<Json(const fs::path& data)> payload;
    // Compared with the dumped payload, so "null" means a JSON null. An empty text skips the
    // comparison, as for the rows that ask for the version, where only the reply's name matters.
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
             // create_symlink fails when something already has the name, so an existing settings
             // file goes first. A read of /dev/zero never meets an end of file, so reading until
             // the end would never return. The check looks at the link itself, which must still be
             // there and not have been replaced by a file.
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
             // 64 blocks of 1 << 20 spaces make 67108864 bytes, the 64u << 20 the check expects.
             // The stream closes when the lambda returns, so the file is complete before the
             // program starts.
             std::ofstream f(d / "huge.macro", std::ios::binary);
             std::string block(1 << 20, ' ');
             for (int i = 0; i < 64; ++i) f << block;
         },
         "ImportMacro", [](const fs::path& d) { return Json{{"Path", (d / "huge.macro").string()}}; }, "null",
         [](const fs::path& d) { EXPECT_EQ(fs::file_size(d / "huge.macro"), 64u << 20); }},
    };

    // The rows share one data folder, so each must leave it usable for the next one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path data = appdata / "TELVIK";
        row.damage(data);
        Program program(appdata);
        ASSERT_TRUE(program.start()) << "the program did not start";
        Json reply = program.ask(row.name, row.payload(data));
        // Stops before the reply is indexed by key, which only makes sense for an object.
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
        // The error code overloads do not throw, and a path the row never made is no error. A link
        // is removed itself, not its target. The resources folder is not undone here: the rows
        // that damage it count on the start to have restored it.
        fs::remove_all(data / "AppConfig.json", ec);
        fs::remove_all(data / "accounts", ec);
        fs::remove(data / "huge.macro", ec);
    }
}

// A save is cut off again and again, then the macro list and the folder on disk are both examined:
// the list shows what the program believes, the folder also shows hidden files the list might
// leave out.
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
    // 2000 steps make the file long enough to take some time to write, which gives the kill a
    // chance to land inside a save.
    for (int i = 0; i < 2000; ++i) steps.push_back({{"Type", "Delay"}, {"Value", std::to_string(i)}});
    for (int round = 0; round < 30; ++round) {
        Program program(appdata);
        ASSERT_TRUE(program.start()) << "round " << round;
        for (int i = 0; i < 5; ++i)
            program.post("SaveMacro", {{"Category", "Games"}, {"Name", "Reload"}, {"Macrofile", {{"Content", steps}}}});
        // Delays of 0 to 5 ms, each used in five of the 30 rounds, spread the kills over different
        // moments of the saves.
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 6));
        // SIGKILL cannot be caught, so the program gets no chance to finish or tidy up.
        program.kill(SIGKILL);
    }
    Program program(appdata);
    ASSERT_TRUE(program.start());
    Json macros = program.ask("GetMacros", {{"Category", "Games"}});
    EXPECT_EQ(macros["payload"], Json::array({"Reload"})) << macros.dump();
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(category)) files.push_back(e.path().filename().string());
    // The order of a directory listing is unspecified, which does not matter while exactly one
    // name is expected.
    EXPECT_EQ(files, std::vector<std::string>{"Reload"}) << "a leftover of a cut-off save remains";
    Json read = program.ask("ReadMacro", {{"Category", "Games"}, {"Name", "Reload"}});
    // Which save was the last to land depends on the kills, so the content is not compared.
    EXPECT_EQ(read["name"], "ReadMacro.callback");
    program.kill(SIGTERM);
}

}  // namespace

namespace {

// Every file below `folder` by relative path, with its bytes.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
    // Keyed by relative path and sorted by the map, so two snapshots compare equal whatever order
    // the folder was walked in.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        std::string bytes;
        telvik::platform::readFile(e.path(), bytes);
        out[fs::relative(e.path(), folder).string()] = bytes;
    }
    return out;
}

// Only the last part of the path counts: "app/.page.tmp1" is a temporary, "app/page.tmp1" is not,
// as it lacks the leading dot.
bool hiddenTemporary(const std::string& relative) {
    const std::string name = fs::path(relative).filename().string();
    return name.size() > 1 && name[0] == '.' && name.find(".tmp") != std::string::npos;
}

// Saves cut off by kill -9 at random moments: the file afterwards is either absent or one
// whole version that was written, never truncated, empty or a mix; leftovers of the cut-off
// saves are gone after the next start.
TEST_F(DamagedData, KillsDuringEverySaveLeaveWholeFilesOnly) {
    const fs::path data = appdata / "TELVIK";
    std::string profileText;
    ASSERT_TRUE(telvik::platform::readFile(data / "resources/app/device/0x00710101/data/profile.json", profileText));
    const Json profile = Json::parse(profileText);
    struct Row {
        const char* what;
        fs::path file;                               // relative to the data folder
        std::function<Json(int version)> message;    // name and payload of one save
        std::function<bool(const Json& stored, int version)> isVersion;
    };
    const std::string padding(200000, 'x');  // long enough for a kill to land inside the write
    const std::vector<Row> rows = {
        {"settings", "AppConfig.json",
         [&](int v) {
             // The version follows the padding, so a file cut short loses its end and no longer
             // parses.
             const std::string model = padding + std::to_string(v);
             return Json{{"name", "SaveAppConfig"},
                         {"payload", {{"Config", {{"Language", "en"}, {"DPIWindow", true}, {"ModelSelect", model}}}}}};
         },
         [&](const Json& j, int) { return j.value("ModelSelect", "").rfind(padding, 0) == 0 && j.value("DPIWindow", false); }},
        {"profile", "accounts/0/devices/0x00710101/profile.kpf",
         [&](int) { return Json{{"name", "SetProfile"}, {"payload", {{"ModelID", "0x00710101"}, {"Profile", profile}}}}; },
         [&](const Json& j, int) {
             // Stored in the program's own form: compare the keys' values layer by layer.
             const Json& want = profile["KeySet"];
             // The shape is compared before any element is read, because indexing a const JSON
             // value with a missing key or position is undefined.
             if (!j.contains("KeySet") || !j["KeySet"].is_array() || j["KeySet"].size() != want.size()) return false;
             for (std::size_t l = 0; l < want.size(); ++l) {
                 if (j["KeySet"][l].size() != want[l].size()) return false;
                 for (std::size_t k = 0; k < want[l].size(); ++k)
                     if (j["KeySet"][l][k].value("Value", "") != want[l][k].value("Value", "")) return false;
             }
             return true;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        int written = 0;
        for (int round = 0; round < 12; ++round) {
            Program program(appdata);
            ASSERT_TRUE(program.start()) << "round " << round;
            for (int i = 0; i < 5; ++i) {
                // Numbers the saves across rounds without repeats: round 2, save 3 is version 13,
                // and the last one is 59.
                Json m = row.message(round * 5 + i);
                program.post(m["name"].get<std::string>(), m["payload"]);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(round % 6));
            program.kill(SIGKILL);
            std::string text;
            if (!telvik::platform::readFile(data / row.file, text)) continue;  // not written yet
            ++written;
            // With exceptions turned off, text that does not parse gives a discarded value, so an
            // empty or truncated file fails the assertion below with its size instead of throwing.
            const Json stored = Json::parse(text, nullptr, false);
            ASSERT_FALSE(stored.is_discarded()) << "round " << round << ": a cut-off file of " << text.size() << " bytes";
            // The file stays between rounds, so it may hold a save of an earlier round; any
            // written version is accepted. The cut to 300 characters keeps the padding out of the
            // message.
            EXPECT_TRUE(row.isVersion(stored, round)) << "round " << round << ": not a version that was written: " << stored.dump().substr(0, 300);
        }
        // Without this the test could pass having examined nothing, if every round had taken the
        // continue above.
        EXPECT_GT(written, 0) << "no save got through: the kills landed before every one";
    }
    Program program(appdata);
    ASSERT_TRUE(program.start());
    program.kill(SIGTERM);
    for (const auto& [name, bytes] : filesBelow(data))
        EXPECT_FALSE(hiddenTemporary(name)) << "a leftover of a cut-off save remains: " << name;
}

TEST_F(DamagedData, StartsKilledWhileRestoringThePagesAreRepairedByTheNextStart) {
    const fs::path resources = appdata / "TELVIK" / "resources";
    // The reference is taken before the first removal, from the restore that SetUp let run.
    const auto whole = filesBelow(resources);
    // Guards against comparing one empty folder with another.
    ASSERT_GT(whole.size(), 10u);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each start then has every page to write, not just those an earlier round left out.
        fs::remove_all(resources);
        Program program(appdata);
        ASSERT_TRUE(program.spawn());
        // Cut off at a different point of the restore each round.
        ASSERT_TRUE(eventually([&] { return fs::exists(resources) || !program.alive(); }));
        // Counted from the moment the folder appears: 0 ms in the first round, 3 more in each, 33
        // in the last.
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
        program.kill(SIGKILL);
        // What the cut-off start left is whole or absent, never a cut-off page.
        if (!fs::exists(resources)) continue;
        for (const auto& [name, bytes] : filesBelow(resources)) {
            // A cut-off temporary is allowed at this point; only files under their final names
            // must be whole.
            if (hiddenTemporary(name)) continue;
            auto want = whole.find(name);
            ASSERT_NE(want, whole.end()) << "an unknown file " << name;
            EXPECT_TRUE(bytes == want->second) << name << " is cut off or differs";
        }
    }
    // The next start brings back every page, byte for byte, with no temporary left over.
    Program program(appdata);
    ASSERT_TRUE(program.start());
    EXPECT_EQ(program.getPage("/app.html"), 200);
    program.kill(SIGTERM);
    const auto after = filesBelow(resources);
    EXPECT_EQ(after.size(), whole.size());
    // Equal maps also rule out extra files, so a leftover temporary would fail here. EXPECT_TRUE
    // keeps the pages' bytes out of the message.
    EXPECT_TRUE(after == whole) << "a page differs from a whole restore";
}

}  // namespace
