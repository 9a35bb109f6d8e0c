// Faults end to end: the real program in demo mode with one device of every family, driven
// through the messages the pages send, while the control channel pulls a device out in the
// middle of an operation or spoils its answers. The program keeps answering, says false (or
// its failure text) for what failed, never says true for a write the device did not store,
// and lists the device again once it is back; a device left in its boot loader is offered
// the upgrade again.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/atomic_file.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/program.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace telvik::testing;
using Json = nlohmann::json;

namespace {

// The identity the boot loader of every family answers with; the pages offer the upgrade to
// a device listed under it.
constexpr int kBootVendorID = 0x32C2;
constexpr int kBootProductID = 0x001B;

// Long enough for the command exchange to give up on a gone device and for the manager to
// notice it; only a bound against a hang.
constexpr auto kReplyBound = 30s;

// The emulated devices by their control-channel names.
constexpr const char* kMouse = "mouse0";
constexpr const char* kKeyboard = "keyboard0";
constexpr const char* kDongle = "dongle0";

Json readJson(const fs::path& file) {
    std::string text;
    if (!telvik::platform::readFile(file, text)) return nullptr;
    return Json::parse(text, nullptr, false);
}

// A key map the pages would send: the model's shipped profile, with the first key of the
// first layer set to `value` so two variants store two different key maps.
Json keyMap(const Json& shipped, const char* value) {
    Json profile = shipped;
    profile["KeySet"][0][0]["Value"] = value;
    return profile;
}

class FaultInjection : public ::testing::Test {
protected:
    void SetUp() override {
        appdata = fs::temp_directory_path() / ("telvik-faults-" + std::to_string(::getpid()));
        fs::remove_all(appdata);
        fs::create_directories(appdata);
        socket = appdata / "control.sock";
        program = std::make_unique<ProgramRun>(appdata);
        ASSERT_TRUE(program->start({"-demo", "-s", "-shell", "browser", "-control", socket.string()}));
        ASSERT_TRUE(eventually([&] { return listedKeys() == 4u; }, kReplyBound)) << list().dump();
        const fs::path device = program->data() / "resources/app/device";
        mouseProfile = readJson(device / "0x00710101/data/profile.json");
        keyboardProfile = readJson(device / "0x00960025/data/profile.json");
        ASSERT_TRUE(mouseProfile.is_object());
        ASSERT_TRUE(keyboardProfile.is_object());
    }
    void TearDown() override {
        if (program) {
            EXPECT_NE(program->kill(SIGTERM), -1) << "the program did not end on SIGTERM";
        }
        program.reset();
        fs::remove_all(appdata);
    }

    Json control(const Json& request) { return telvik::testing::control(socket, request); }
    // A control request that must succeed.
    Json ok(const Json& request) {
        Json r = control(request);
        EXPECT_TRUE(r.is_object() && r.value("ok", false)) << request.dump() << " -> " << r.dump();
        return r;
    }
    bool plugged(const std::string& name) {
        const Json devices = control({{"cmd", "list"}})["devices"];
        for (const Json& d : devices)
            if (d["device"] == name) return d["plugged"] == true;
        return false;
    }
    // What the emulator holds for a device ("state" of the control channel).
    Json state(const std::string& name) { return ok({{"cmd", "state"}, {"device", name}})["state"]; }

    // The device list as the pages get it ({} when no answer came).
    Json list() {
        Json r = program->ask("GetDeviceList", nullptr, kReplyBound);
        return r.is_object() && r["payload"].is_object() ? r["payload"] : Json::object();
    }
    std::size_t listedKeys() { return list().size(); }
    bool listed(const std::string& key) { return list().contains(key); }

    // The key the pages use for a device: its configuration interface.
    std::string keyOf(const std::string& name) {
        const Json devices = control({{"cmd", "list"}})["devices"];
        for (const Json& d : devices)
            if (d["device"] == name) return d["paths"][0];
        return {};
    }
    // The key of the mouse behind the dongle: the entry that names the dongle.
    std::string wirelessMouseKey() {
        const std::string dongle = keyOf(kDongle);
        const Json devices = list();
        for (const auto& [key, d] : devices.items())
            if (d.value("RFDevice", false) && d.value("Dongle", "") == dongle) return key;
        return {};
    }
    std::string modelOf(const std::string& key) {
        const Json l = list();
        return l.contains(key) && l[key]["Model"].is_object() ? l[key]["Model"].value("ModelID", "") : std::string();
    }

    // The reply to a page's message; null when none came.
    Json ask(const std::string& name, const Json& payload) { return program->ask(name, payload, kReplyBound); }

    // The program still runs and answers.
    void expectAlive() {
        EXPECT_TRUE(program->alive()) << "the program ended";
        EXPECT_EQ(program->ask("GetSoftwareVersion")["name"], "GetSoftwareVersion.callback") << "the program does not answer";
    }

    // Plugs the device back in, at once (whether or not the program has seen it go), and
    // waits until every key of `keys` is listed again.
    void replug(const std::string& name, const std::vector<std::string>& keys) {
        ok({{"cmd", "plug"}, {"device", name}});
        for (const auto& key : keys) EXPECT_TRUE(eventually([&] { return listed(key); }, kReplyBound)) << key << " is not listed again";
    }

    // The device answers a read of the pages: the mouse's (or wireless mouse's) DPI table, the
    // keyboard's custom lighting block (written first: a block never written reads as null).
    bool works(const std::string& name) {
        if (name == kKeyboard) {
            const std::string kb = keyOf(kKeyboard);
            const Json leds = Json::array({{{"Index", 1}, {"Value", "#0000FF"}}});
            return ask("SetCustomLE", {{"Device", kb}, {"CustomLE", leds}})["payload"] == true &&
                   ask("GetCustomLE", {{"Device", kb}})["payload"].is_array();
        }
        const std::string key = name == kDongle ? wirelessMouseKey() : keyOf(name);
        return ask("GetDPI", {{"Device", key}})["payload"].is_array();
    }

    fs::path appdata, socket;
    std::unique_ptr<ProgramRun> program;
    Json mouseProfile, keyboardProfile;
};

// One operation cut off by the device leaving the bus at the `at`th write of it.
struct CutRow {
    const char* what;
    const char* device;     // the emulated device pulled out
    bool wirelessMouse;     // the message goes to the mouse behind the dongle
    std::string message;
    std::function<Json(const std::string& key)> payload;
    Json failure;           // the reply's payload when the operation failed
    Json success;           // ... and once the device is back (null: any non-null answer)
    int at;
};

TEST_F(FaultInjection, AnOperationCutOffByAnUnplugFailsAndTheDeviceComesBack) {
    const Json mouseMap = keyMap(mouseProfile, "0x4182"), keyboardMap = keyMap(keyboardProfile, "0x202A");
    const Json customLE = Json::array({{{"Index", 3}, {"Value", "#FF0000"}}, {{"Index", 40}, {"Value", "#00FF00"}}});
    // The keyboard's custom lighting block is written first, so that a read of it that
    // succeeds is not null.
    const std::string kb = keyOf(kKeyboard);
    ASSERT_EQ(ask("SetCustomLE", {{"Device", kb}, {"CustomLE", customLE}})["payload"], true);

    const std::vector<CutRow> rows = {
        {"mouse key map write", kMouse, false, "SetKeyDefine",
         [&](const std::string& k) { return Json{{"Device", k}, {"Profile", mouseMap}}; }, false, true, 6},
        {"mouse flash read", kMouse, false, "GetConfigData",
         [](const std::string& k) { return Json{{"Device", k}}; }, nullptr, nullptr, 4},
        {"keyboard key map write", kKeyboard, false, "SetKeyDefine",
         [&](const std::string& k) { return Json{{"Device", k}, {"Profile", keyboardMap}}; }, false, true, 6},
        {"keyboard flash read", kKeyboard, false, "GetCustomLE",
         [](const std::string& k) { return Json{{"Device", k}}; }, nullptr, nullptr, 4},
        {"keyboard custom lighting write", kKeyboard, false, "SetCustomLE",
         [&](const std::string& k) { return Json{{"Device", k}, {"CustomLE", customLE}}; }, false, true, 3},
        {"wireless mouse key map write", kDongle, true, "SetKeyDefine",
         [&](const std::string& k) { return Json{{"Device", k}, {"Profile", mouseMap}}; }, false, true, 6},
        {"wireless mouse flash read", kDongle, true, "GetConfigData",
         [](const std::string& k) { return Json{{"Device", k}}; }, nullptr, nullptr, 4},
    };
    for (const CutRow& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string deviceKey = keyOf(row.device);
        const std::string key = row.wirelessMouse ? wirelessMouseKey() : deviceKey;
        ASSERT_FALSE(key.empty());
        ok({{"cmd", "faultAt"}, {"device", row.device}, {"at", row.at}, {"fault", "vanish"}});

        const Json reply = ask(row.message, row.payload(key));
        ASSERT_TRUE(reply.is_object()) << "no answer";
        EXPECT_EQ(reply["name"], row.message + ".callback") << reply.dump();
        EXPECT_EQ(reply["payload"], row.failure) << reply.dump();
        EXPECT_FALSE(plugged(row.device)) << "the operation ended before the device left";
        expectAlive();

        std::vector<std::string> keys{deviceKey};
        if (row.wirelessMouse) keys.push_back(key);
        replug(row.device, keys);
        EXPECT_TRUE(eventually([&] { return works(row.device); }, kReplyBound)) << "it does not work again";
        const Json again = ask(row.message, row.payload(key));
        if (row.success.is_null()) {
            EXPECT_FALSE(again["payload"].is_null()) << again.dump();
        } else {
            EXPECT_EQ(again["payload"], row.success) << again.dump();
        }
    }
}

TEST_F(FaultInjection, MusicLightingOutlivesTheKeyboardLeavingAndStreamsAgainOnceItIsBack) {
    const std::string kb = keyOf(kKeyboard);
    const Json music = {{"Device", kb}, {"LEDEffect", {{"BLMode", 101}, {"Gain", 100}, {"Smooth", 8}}}};
    auto frames = [&] { return state(kKeyboard)["Frames"].get<std::uint64_t>(); };

    ASSERT_EQ(ask("SetLEDEffect", music)["payload"], true);
    const std::uint64_t first = frames();
    ASSERT_TRUE(eventually([&] { return frames() > first; }, kReplyBound)) << "no frame reached the keyboard";
    // Gone in the middle of a frame: a frame is eight reports.
    ok({{"cmd", "faultAt"}, {"device", kKeyboard}, {"at", 3}, {"fault", "vanish"}});
    ASSERT_TRUE(eventually([&] { return !plugged(kKeyboard); }, kReplyBound)) << "the frames stopped before the fault";
    expectAlive();
    EXPECT_TRUE(eventually([&] { return !listed(kb); }, kReplyBound));
    // The music lighting of the gone keyboard goes on (its frames go nowhere): picking another
    // music mode for it still takes.
    EXPECT_EQ(ask("SetLEDEffect", music)["payload"], true) << "the music lighting ended with the keyboard";

    // Back: without a word from the page the keyboard shows the streamed frames again.
    replug(kKeyboard, {kb});
    const std::uint64_t back = frames();
    EXPECT_TRUE(eventually([&] { return frames() > back + 2; }, kReplyBound)) << "no frame reached the keyboard once back";
    EXPECT_EQ(state(kKeyboard)["LED"]["Mode"], 31);
    EXPECT_TRUE(eventually([&] { return works(kKeyboard); }, kReplyBound)) << "it does not work again";
    EXPECT_EQ(ask("SetLEDEffect", {{"Device", kb}, {"LEDEffect", {{"BLMode", 2}, {"Brightness", 3}}}})["payload"], true);
    EXPECT_EQ(state(kKeyboard)["LED"]["Mode"], 2);
    // An ordinary effect ended the music lighting: no frame follows it.
    const std::uint64_t ended = frames();
    EXPECT_TRUE(works(kKeyboard));
    EXPECT_EQ(state(kKeyboard)["LED"]["Mode"], 2);
    EXPECT_LE(frames(), ended + 1) << "frames still streamed after an ordinary effect";
}

TEST_F(FaultInjection, AnUpgradeCutOffLeavesTheBootLoaderThatIsOfferedTheUpgradeAgain) {
    struct Row {
        const char* device;
        const char* modelID;  // the model list entry the pages send (the chosen variant of the mouse)
    } rows[] = {{kMouse, "0x00710012-AIR"}, {kKeyboard, "0x00960025"}, {kDongle, "0x01660003"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device);
        const std::string key = keyOf(row.device);
        // The boot loader leaves the bus when the third chunk is committed.
        ok({{"cmd", "upgrade"}, {"device", row.device}, {"fault", "vanish"}, {"at", 2}});

        const Json failed = ask("UpgradeFireware", {{"Device", key}, {"ModelID", row.modelID}});
        ASSERT_TRUE(failed.is_object()) << "no answer";
        EXPECT_EQ(failed["name"], "error") << failed.dump();
        EXPECT_EQ(failed["payload"], "The device flash write failed at block 3") << failed.dump();
        const Json boot = ok({{"cmd", "upgrade"}, {"device", row.device}})["bootLoader"];
        ASSERT_TRUE(boot.is_object());
        EXPECT_EQ(boot["plugged"], false);
        EXPECT_EQ(boot["AppStarted"], false);
        const std::string bootKey = boot["path"];
        expectAlive();

        // Back on the bus in its boot loader: listed as such, with the model the pages offer
        // the upgrade for.
        ok({{"cmd", "upgrade"}, {"device", row.device}, {"replug", true}});
        ASSERT_TRUE(eventually([&] { return listed(bootKey); }, kReplyBound)) << list().dump();
        const Json offered = list()[bootKey];
        EXPECT_EQ(offered["HID"]["VendorID"], kBootVendorID);
        EXPECT_EQ(offered["HID"]["ProductID"], kBootProductID);
        EXPECT_FALSE(modelOf(bootKey).empty()) << offered.dump();

        // The upgrade from there goes through and the device is back, working.
        const Json done = ask("UpgradeFireware", {{"Device", bootKey}, {"ModelID", row.modelID}});
        EXPECT_EQ(done["payload"], true) << done.dump();
        EXPECT_TRUE(eventually([&] { return listed(key) && !listed(bootKey); }, kReplyBound)) << list().dump();
        EXPECT_FALSE(modelOf(key).empty());
        EXPECT_TRUE(works(row.device));
    }
}

// A write of the pages and where the emulator shows what it stored.
struct Write {
    std::string message;
    Json payload;
    const char* stored;  // the field of the emulator's state it changes
};

// The seed of the randomized sessions: TELVIK_FAULT_SEED repeats a failed run.
unsigned sessionSeed() {
    if (const char* s = std::getenv("TELVIK_FAULT_SEED"); s && *s) return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    return std::random_device{}();
}

// The reply is the kind of answer the message has, whatever the device did.
bool wellFormed(const std::string& message, const Json& reply) {
    if (!reply.is_object() || reply["name"] != message + ".callback") return false;
    const Json& p = reply["payload"];
    if (message == "GetDeviceList") return p.is_object();
    if (message == "GetDPI" || message == "GetCustomLE") return p.is_null() || p.is_array();
    if (message == "GetConfigData") return p.is_null() || p.is_object();
    return p.is_boolean();
}

TEST_F(FaultInjection, APageSessionWithAnswersDroppedOrCorruptedAtRandomNeverClaimsAWriteThatWasNotStored) {
    const unsigned seed = sessionSeed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (TELVIK_FAULT_SEED repeats it)");
    std::mt19937 random(seed);

    struct Family {
        const char* device;
        std::vector<std::pair<Write, Write>> writes;  // two variants that store different things
        std::vector<std::string> reads;
    };
    auto led = [](int mode, int brightness, int color) {
        return Json{{"BLMode", mode}, {"Brightness", brightness}, {"Speed", 1}, {"Color", color}};
    };
    const std::string mouse = keyOf(kMouse), kb = keyOf(kKeyboard), wireless = wirelessMouseKey();
    ASSERT_FALSE(wireless.empty());
    auto mouseWrites = [&](const std::string& key) {
        return std::vector<std::pair<Write, Write>>{
            {{"SetKeyDefine", {{"Device", key}, {"Profile", keyMap(mouseProfile, "0x4182")}}, "KeyMap"},
             {"SetKeyDefine", {{"Device", key}, {"Profile", keyMap(mouseProfile, "0x4184")}}, "KeyMap"}},
            {{"SetLEDEffect", {{"Device", key}, {"LEDEffect", led(1, 2, 3)}}, "LED"},
             {"SetLEDEffect", {{"Device", key}, {"LEDEffect", led(2, 4, 5)}}, "LED"}},
        };
    };
    auto keyboardWrites = std::vector<std::pair<Write, Write>>{
        {{"SetKeyDefine", {{"Device", kb}, {"Profile", keyMap(keyboardProfile, "0x202A")}}, "KeyMap"},
         {"SetKeyDefine", {{"Device", kb}, {"Profile", keyMap(keyboardProfile, "0x202B")}}, "KeyMap"}},
        {{"SetLEDEffect", {{"Device", kb}, {"LEDEffect", led(1, 2, 3)}}, "LED"},
         {"SetLEDEffect", {{"Device", kb}, {"LEDEffect", led(2, 4, 5)}}, "LED"}},
        {{"SetCustomLE", {{"Device", kb}, {"CustomLE", {{{"Index", 3}, {"Value", "#FF0000"}}}}}, "CustomLE"},
         {"SetCustomLE", {{"Device", kb}, {"CustomLE", {{{"Index", 3}, {"Value", "#0000FF"}}}}}, "CustomLE"}},
    };
    const Family families[] = {
        {kMouse, mouseWrites(mouse), {"GetDeviceList", "GetDPI", "GetConfigData"}},
        {kKeyboard, keyboardWrites, {"GetDeviceList", "GetCustomLE"}},
        {kDongle, mouseWrites(wireless), {"GetDeviceList", "GetDPI", "GetConfigData"}},
    };

    for (const Family& f : families) {
        SCOPED_TRACE(f.device);
        const std::string key = f.device == std::string(kDongle) ? wireless : keyOf(f.device);
        // What each variant leaves in the emulator, learnt without faults.
        std::map<std::string, Json> stored;
        for (const auto& [a, b] : f.writes) {
            for (const Write* w : {&a, &b}) {
                ASSERT_EQ(ask(w->message, w->payload)["payload"], true) << w->payload.dump();
                stored[w->payload.dump()] = state(f.device)[w->stored];
            }
            ASSERT_NE(stored[a.payload.dump()], stored[b.payload.dump()]) << a.message << ": the variants store the same";
        }

        const char* faults[] = {"drop", "corrupt"};
        int failed = 0, succeeded = 0;  // what the faults did, for the log
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            if (random() % 3 == 0)
                ok({{"cmd", "fault"}, {"device", f.device}, {"fault", faults[random() % 2]},
                    {"count", static_cast<int>(1 + random() % 3)}});
            const std::size_t pick = random() % (f.writes.size() + f.reads.size());
            if (pick >= f.writes.size()) {
                const std::string& message = f.reads[pick - f.writes.size()];
                const Json reply = ask(message, message == "GetDeviceList" ? Json(nullptr) : Json{{"Device", key}});
                ASSERT_TRUE(wellFormed(message, reply)) << message << " -> " << reply.dump();
                ++(reply["payload"].is_null() ? failed : succeeded);
                continue;
            }
            const auto& variants = f.writes[pick];
            const Write& w = random() % 2 ? variants.first : variants.second;
            const Json reply = ask(w.message, w.payload);
            ASSERT_TRUE(wellFormed(w.message, reply)) << w.message << " -> " << reply.dump();
            ++(reply["payload"] == true ? succeeded : failed);
            if (reply["payload"] == true) {
                EXPECT_EQ(state(f.device)[w.stored], stored[w.payload.dump()])
                    << w.message << " said true for what the device did not store: " << w.payload.dump();
            }
        }

        std::printf("%s, seed %u: %d answers a failure, %d a success\n", f.device, seed, failed, succeeded);

        // Faults off: the device is listed and works.
        for (const char* fault : faults) ok({{"cmd", "fault"}, {"device", f.device}, {"fault", fault}, {"count", 0}});
        expectAlive();
        EXPECT_TRUE(plugged(f.device));
        EXPECT_TRUE(eventually([&] { return listed(key); }, kReplyBound)) << list().dump();
        EXPECT_TRUE(works(f.device));
        const Write& last = f.writes.front().first;
        EXPECT_EQ(ask(last.message, last.payload)["payload"], true);
        EXPECT_EQ(state(f.device)[last.stored], stored[last.payload.dump()]);
    }
}

}  // namespace
