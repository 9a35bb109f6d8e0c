// The program with and without the modules it loads on first use: a copy of it alone in a
// folder finds none (neither beside it nor in its library folder). Its music lighting then
// answers as for a capture that cannot start, with an idle session whose frames are dark,
// the system mouse settings read empty, and the program keeps answering; the build's own
// program lights the same keyboard to the music.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/eventually.hpp"
#include "tests/support/program.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace telvik::testing;
using Json = nlohmann::json;

namespace {

struct Row {
    const char* name;
    bool withModules;
};

TEST(Modules, MusicLightingNeedsItsModulesAndTheirAbsenceIsAnAnswer) {
    const fs::path root = fs::temp_directory_path() / ("telvik-modules-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "alone");
    // A link where the file system allows it: the program's path is the link's.
    const fs::path alone = root / "alone" / "telvik";
    std::error_code ec;
    fs::create_hard_link(TELVIK_EXE, alone, ec);
    if (ec) fs::copy_file(TELVIK_EXE, alone);

    for (const Row row : {Row{"without modules", false}, Row{"with modules", true}}) {
        SCOPED_TRACE(row.name);
        const fs::path appdata = root / (row.withModules ? "with" : "without");
        fs::create_directories(appdata);
        const fs::path socket = appdata / "control.sock";
        ProgramRun program(appdata);
        ASSERT_TRUE(program.start({"-demo", "-s", "-shell", "browser", "-control", socket.string()},
                                  row.withModules ? std::string(TELVIK_EXE) : alone.string()));
        std::string keyboard;
        ASSERT_TRUE(eventually(
            [&] {
                const Json devices = control(socket, {{"cmd", "list"}})["devices"];
                for (const Json& d : devices)
                    if (d["device"] == "keyboard0") keyboard = d["paths"][0];
                const Json list = program.ask("GetDeviceList", nullptr, 10s)["payload"];
                return !keyboard.empty() && list.is_object() && list.contains(keyboard);
            },
            30s));

        const Json music = {{"Device", keyboard}, {"LEDEffect", {{"BLMode", 101}, {"Gain", 100}, {"Smooth", 8}}}};
        ASSERT_EQ(program.ask("SetLEDEffect", music, 10s)["payload"], true);
        // The page is sent every frame: lit ones with the modules, only dark ones without.
        int frames = 0, lit = 0;
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (frames < 20 && lit == 0 && std::chrono::steady_clock::now() < until) {
            const auto text = program.ws()->read(10s);
            if (!text) break;
            const Json event = Json::parse(*text, nullptr, false);
            if (!event.is_object() || event.value("name", "") != "MusicLEUpdate") continue;
            if (event["payload"].value("Device", "") != keyboard) continue;
            ++frames;
            if (!event["payload"]["LEData"].is_null()) ++lit;
        }
        if (row.withModules) {
            EXPECT_GT(lit, 0) << frames << " frames, none lit";
        } else {
            EXPECT_EQ(frames, 20) << "the frames stopped";
            EXPECT_EQ(lit, 0);
        }
        if (!row.withModules) {
            const Json config = program.ask("GetSystemConfig", nullptr, 10s)["payload"];
            ASSERT_TRUE(config.is_object()) << config.dump();
            EXPECT_EQ(config["MouseSpeed"], 0) << config.dump();
        }
        EXPECT_TRUE(program.alive());
        EXPECT_TRUE(program.ask("GetDeviceList", nullptr, 10s)["payload"].contains(keyboard));
        EXPECT_NE(program.kill(SIGTERM), -1) << "it did not end on SIGTERM";
    }
    fs::remove_all(root, ec);
}

}  // namespace
