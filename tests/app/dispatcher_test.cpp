// handleMessages and handleDPIMessages end to end: the real device manager and mouse
// session against the emulated wired mouse.
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/events/event_pusher.hpp"
#include "app/music/music_le_manager.hpp"
#include "tests/app/app_fixture.hpp"

namespace fs = std::filesystem;
using namespace telvik;
using namespace telvik::testing;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

using DispatcherTest = AppFixture;

// For requests that need no more than the device key of the emulated wired mouse.
const std::string kDevice = R"({"Device":"sim/mouse0/cfg"})";

TEST_F(DispatcherTest, PayloadThatDoesNotDecodeIsAnErrorWithFalse) {
    makeReady();
    // Taken after makeReady, so that the traffic of listing the mouse is already counted and any
    // increase would come from the requests below.
    const std::size_t reportsBefore = wired.firmware->state().Reports;
    struct Case {
        const char* name;
        // The optional keeps a message without a payload apart from one whose payload is merely
        // wrong. The log line shows the first as nothing after "Payload:".
        std::optional<std::string> payload;
    } cases[] = {
        {"GetDPI", std::nullopt},                                            // no payload key at all
        {"SetMode", R"({"Device":"sim/mouse0/cfg","Mode":300})"},            // Mode is 8-bit
        {"SetMode", R"({"Device":"sim/mouse0/cfg","Mode":-1})"},
        {"SetDPI", R"({"Device":"sim/mouse0/cfg","Mode":0,"DPI":{"DPIs":"x"}})"},
        {"SetLEDEffect", R"({"Device":"sim/mouse0/cfg","LEDEffect":{"BLMode":256}})"},
        {"SaveAppConfig", R"({"Config":{"DPIWindow":"yes"}})"},
        {"GetConfigData", R"([1,2])"},
    };
    // The rows go just past what the fields can hold, such as 300, -1 and 256 for 8-bit numbers,
    // or use a wrong JSON type. Each must be refused while decoding, before the request reaches
    // the device.
    for (const auto& c : cases) {
        auto r = reply(c.name, c.payload);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->name, "error") << c.name;
        EXPECT_EQ(r->payload, "false") << c.name;
    }
    // The device was not touched.
    EXPECT_EQ(wired.firmware->state().Reports, reportsBefore);
    // logMu guards logs, which other threads may still be adding to, so the lock is held across
    // both checks.
    std::lock_guard lock(logMu);
    EXPECT_THAT(logs, Contains("handling message {Name:GetDPI Payload:} failed: unexpected end of JSON input"));
    // The second text is matched by its beginning, since the decoder's message goes on after the
    // number.
    EXPECT_THAT(logs, Contains(HasSubstr("handling message {Name:SetMode Payload:{\"Device\":\"sim/mouse0/cfg\",\"Mode\":300}} failed: json: number 300")));
}

TEST_F(DispatcherTest, ReplyStyles) {
    makeReady();
    auto check = reply("CheckDriver");
    ASSERT_TRUE(check);
    // A reply carries the request's name with ".callback" added, which is how a page can match it
    // to what it asked.
    EXPECT_EQ(check->name, "CheckDriver.callback");
    EXPECT_EQ(check->payload, "true");

    auto version = reply("GetSoftwareVersion");
    ASSERT_TRUE(version);
    // Encoded with the same function as the reply, so a new version number does not break the
    // test.
    EXPECT_EQ(version->payload, driver::codec::toJSON(app::Version()));

    auto list = reply("GetDeviceList");
    ASSERT_TRUE(list);
    // The list is a JSON object keyed by device path. Parts of it are matched because the rest
    // depends on the emulated mouse.
    EXPECT_THAT(*list->payload, HasSubstr("\"sim/mouse0/cfg\":{"));
    EXPECT_THAT(*list->payload, HasSubstr("\"ModelID\":\"0x00710012\""));

    auto dpi = reply("GetDPI", kDevice);
    ASSERT_TRUE(dpi);
    EXPECT_EQ(dpi->name, "GetDPI.callback");
    EXPECT_THAT(*dpi->payload, HasSubstr("\"Level\":"));

    // An unknown device: the failure value, as a callback.
    EXPECT_EQ(reply("GetDPI", R"({"Device":"nope"})")->payload, "null");
    // The failure value follows the kind of request: null where data was asked for, false where
    // something was to be set. The name "error" is not used here, since the payload itself
    // decoded.
    EXPECT_EQ(reply("GetConfigData", R"({"Device":"nope"})")->payload, "null");
    EXPECT_EQ(reply("SetMode", R"({"Device":"nope","Mode":1})")->payload, "false");

    // A name outside the vocabulary: no reply and no log line.
    const std::size_t logged = logs.size();
    EXPECT_FALSE(reply("NoSuchMessage", "{}"));
    // Names are matched exactly, so a spelling in lower case counts as unknown.
    EXPECT_FALSE(reply("getdevicelist"));
    EXPECT_EQ(logs.size(), logged);
}

TEST_F(DispatcherTest, WindowControl) {
    makeReady();
    // The start already showed the window. Clearing that record lets the list below be compared as
    // a whole.
    mainWindow.clear();
    EXPECT_FALSE(reply("ShowWindow"));
    EXPECT_FALSE(reply("MinimizeApp"));
    EXPECT_FALSE(reply("OpenDevTools"));
    EXPECT_FALSE(reply("CloseApp"));
    // CloseApp hides the window and does not end the program, which is why the user is also given
    // the notice checked next.
    EXPECT_EQ(mainWindow.ops(), (std::vector<std::string>{"Show", "Minimize", "OpenDevTools", "Hide"}));
    EXPECT_THAT(shellHandle.notes, Contains("Information|Software Remains Here|resources/icon.ico"));

    // The DPI indicator's handler: three names, never a reply, never a payload decoded.
    auto& d = application->dispatcher();
    EXPECT_FALSE(d.handleDPIMessages(dpiWindow, {"ShowWindow", std::nullopt}).value);
    // The payload is not JSON, yet the window is still hidden, because this handler does not look
    // at payloads.
    EXPECT_FALSE(d.handleDPIMessages(dpiWindow, {"HideWindow", "not json"}).value);
    EXPECT_FALSE(d.handleDPIMessages(dpiWindow, {"CheckDriver", std::nullopt}).value);
    // CheckDriver added no window operation here, so the last one is still the Hide before it.
    EXPECT_EQ(dpiWindow.ops().back(), "Hide");
}

// Every file below the data folder with its size and time of change.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> folderState(const fs::path& root) {
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[e.path().string()] = {e.file_size(), e.last_write_time()};
    return out;
}

TEST_F(DispatcherTest, WhatRunsAtOnceOrInTurnNeverWaitsForADeviceNorWritesAFile) {
    // Answered on the shell's own thread, a request that waited for a device or a file would
    // hold up every page's messages; queued in turn behind others of its name, one that waited
    // for a device would hold up requests for another. Each such name is run here with a
    // payload naming the emulated mouse (and a model, category and macro), and must send the
    // mouse nothing and change no file.
    makeReady();
    const std::string payload =
        R"({"Device":"sim/mouse0/cfg","ModelID":"0x00710012","Category":"c","Name":"n","Mode":0})";
    std::size_t checked = 0;
    for (std::string_view n : app::Dispatcher::names()) {
        const std::string name(n);
        if (!app::Dispatcher::answersAtOnce(name) && !app::Dispatcher::takesTurns(name)) continue;
        ++checked;
        const std::size_t reports = wired.firmware->state().Reports;
        const auto files = folderState(data);
        send(name, payload);
        EXPECT_EQ(wired.firmware->state().Reports, reports) << name << " sent the mouse a command";
        EXPECT_EQ(folderState(data), files) << name << " wrote a file";
    }
    EXPECT_GT(checked, 0u);
    // An unknown name is answered with nothing, at once.
    EXPECT_TRUE(app::Dispatcher::answersAtOnce("NoSuchMessage"));
    EXPECT_FALSE(app::Dispatcher::takesTurns("NoSuchMessage"));
    // The same probe sees a request that does wait for the mouse.
    const std::size_t reports = wired.firmware->state().Reports;
    send("GetDPI", payload);
    EXPECT_GT(wired.firmware->state().Reports, reports);
    EXPECT_FALSE(app::Dispatcher::answersAtOnce("GetDPI"));
    EXPECT_FALSE(app::Dispatcher::takesTurns("GetDPI"));
    // The device list is read from its snapshot, so it too is answered at once.
    EXPECT_TRUE(app::Dispatcher::answersAtOnce("GetDeviceList"));
    EXPECT_TRUE(app::Dispatcher::answersAtOnce("GetUnusableDevices"));
}

TEST_F(DispatcherTest, LoadAppConfigWaitsForTheShellAndGivesNullWithoutAFile) {
    // No reply at all, which differs from the JSON null that the same request gives once the shell
    // is ready.
    EXPECT_FALSE(reply("LoadAppConfig"));  // before the ready hook: ignored
    makeReady(false);
    auto r = reply("LoadAppConfig");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, "LoadAppConfig.callback");
    EXPECT_EQ(r->payload, "null");

    auto saved = reply("SaveAppConfig", R"({"Config":{"Language":"zh","DPIWindow":true}})");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->payload, "true");
    // ModelSelect was left out of the saved request and comes back as an empty string, so a page
    // can count on finding all three keys.
    EXPECT_EQ(reply("LoadAppConfig")->payload, R"({"Language":"zh","DPIWindow":true,"ModelSelect":""})");
}

TEST_F(DispatcherTest, KeysLeftOutOfAPayloadAreZeroValues) {
    makeReady(false);
    // The settings record starts with a language of its own; a payload without the key
    // still leaves it empty, as the file's reader reads it.
    struct Case {
        const char* payload;
        const char* loaded;
    } cases[] = {
        {R"({"Config":{"DPIWindow":true}})", R"({"Language":"","DPIWindow":true,"ModelSelect":""})"},
        {R"({"Config":{}})", R"({"Language":"","DPIWindow":false,"ModelSelect":""})"},
        {R"({"Config":{"language":"zh","modelselect":"0x00710101"}})",
         R"({"Language":"zh","DPIWindow":false,"ModelSelect":"0x00710101"})"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(reply("SaveAppConfig", c.payload)->payload, "true") << c.payload;
        std::string text;
        ASSERT_TRUE(platform::readFile(data / "AppConfig.json", text));
        EXPECT_EQ(text, c.loaded) << c.payload;
        EXPECT_EQ(reply("LoadAppConfig")->payload, c.loaded) << c.payload;
    }
}

TEST_F(DispatcherTest, PathsWithANulCharacterAreRefused) {
    makeReady(false);
    const fs::path macro = data / "m.txt";
    const std::string stored = R"({"Version":1,"Name":"m","Content":[]})";
    ASSERT_EQ(platform::writeFileAtomic(macro, stored), "");
    const fs::path profile = data / "p.kpf";
    const std::string storedProfile = R"({"Version":1,"ModelID":"0x00710101","KeySet":null})";
    ASSERT_EQ(platform::writeFileAtomic(profile, storedProfile), "");
    // Each path carries a NUL after the name of a file that exists (or may be made).
    // Forward slashes: a Windows path's backslashes would be escapes inside the JSON text.
    struct Case {
        const char* name;
        std::string payload;
        const char* replyName;
        const char* replyPayload;
    } cases[] = {
        {"ImportMacro", R"({"Path":")" + macro.generic_string() + R"(\u0000.txt"})", "ImportMacro.callback", "null"},
        {"ExportMacro", R"({"Name":"x","Macrofile":{"Version":1},"Path":")" + macro.generic_string() + R"(\u0000.txt"})",
         "error", R"("The file could not be written. Choose a folder that exists and that you may write to.")"},
        {"ImportProfile", R"({"ModelID":"0x00710101","Path":")" + profile.generic_string() + R"(\u0000"})",
         "ImportProfile.callback", "null"},
        {"ExportProfile",
         R"({"ModelID":"0x00710101","Profile":{"Version":1,"KeySet":[]},"Path":")" + profile.generic_string() + R"(\u0000.x"})",
         "ExportProfile.callback", "false"},
    };
    for (const auto& c : cases) {
        auto r = reply(c.name, c.payload);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->name, c.replyName) << c.name;
        EXPECT_EQ(r->payload, c.replyPayload) << c.name;
    }
    // The files the paths' first parts name are neither read nor rewritten.
    std::string text;
    ASSERT_TRUE(platform::readFile(macro, text));
    EXPECT_EQ(text, stored);
    ASSERT_TRUE(platform::readFile(profile, text));
    EXPECT_EQ(text, storedProfile);
}

TEST_F(DispatcherTest, SaveAppConfigFailureIsStillACallback) {
    makeReady(false);
    // A folder where the file belongs: the rename cannot replace it.
    fs::create_directories(data / "AppConfig.json" / "x");
    auto r = reply("SaveAppConfig", R"({"Config":{"Language":"en"}})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, "SaveAppConfig.callback");
    ASSERT_TRUE(r->payload);
    // A leading quote marks a JSON string, so a page can tell this failure text from the plain
    // true of a save that worked.
    EXPECT_EQ(r->payload->front(), '"');  // the failure text
}

TEST_F(DispatcherTest, MusicEffectOnAModelWithoutLEDMapIsFalseButTheDeviceStillGetsModeThirtyOne) {
    makeReady();
    // Mode 105 asks for a music effect. The reply is false and no session or audio capture is left
    // behind, but the device is still written, with mode 31 in place of 105.
    auto r = reply("SetLEDEffect", R"({"Device":"sim/mouse0/cfg","LEDEffect":{"BLMode":105,"Gain":100}})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, "SetLEDEffect.callback");
    EXPECT_EQ(r->payload, "false");
    EXPECT_TRUE(application->mlem().sessionKeys().empty());
    EXPECT_TRUE(captures.opened().empty());
    EXPECT_EQ(wired.firmware->state().LED.Mode, 31);

    // An ordinary effect is the counterpart: mode 2 reaches the device unchanged and the reply is
    // true.
    auto ok = reply("SetLEDEffect", R"({"Device":"sim/mouse0/cfg","LEDEffect":{"BLMode":2,"Brightness":3,"Speed":1}})");
    EXPECT_EQ(ok->payload, "true");
    EXPECT_EQ(wired.firmware->state().LED.Mode, 2);
}

// "SetDPI" with the active mode's stage moved to another resolution.
class SetDPITest : public AppFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(SetDPITest, UpdatesTheCacheAndShowsTheIndicatorOnlyWithTheSetting) {
    const bool settingOn = GetParam();
    // Set before makeReady, so that the setting is already in place when the mouse is first
    // listed.
    setDPIWindow(settingOn);
    makeReady();
    auto entry = application->notifier().dpiCache().cached(kMouse);
    ASSERT_TRUE(entry);
    ASSERT_GE(entry->DPIs.size(), 3u);
    // The mouse shows 1600 (code 32, stage 2); the page moves the active mode to stage 3,
    // which the sensor table resolves to 3200.
    const std::uint8_t mode = entry->Mode;
    ASSERT_EQ(entry->DPIs[2].Value, 32);
    // The codes are not proportional to the resolution: 32 stands for 1600 and 42 for 3200.
    // Expected values therefore have to come from the sensor table, not from multiplying.
    ASSERT_EQ(entry->DPIs[3].Value, 42);
    std::vector<std::uint64_t> levels = entry->DPILevels;
    levels[mode] = 2;
    // This first request puts the active mode on stage 2 whatever the mouse started with, so that
    // the request under test is a real change from 1600 to 3200.
    ASSERT_EQ(reply("SetDPI", R"({"Device":"sim/mouse0/cfg","Mode":)" + std::to_string(mode) + R"(,"DPI":{"DPIs":)" +
                                  driver::codec::toJSON(entry->DPIs) + R"(,"DPILevels":)" + driver::codec::toJSON(levels) +
                                  "}}")->payload,
              "true");
    ASSERT_EQ(application->notifier().dpiCache().cached(kMouse)->DPI, 1600);
    // Drops whatever the preparing request showed, so that the count below belongs to the second
    // request alone.
    dpiWindow.clear();
    const std::uint64_t target = 3;
    levels[mode] = target;
    const std::int64_t expected = 3200;

    // The DPI list is sent back as it was read and just one level differs, so a changed resolution
    // can come from nothing but the new stage.
    std::string payload = R"({"Device":"sim/mouse0/cfg","Mode":)" + std::to_string(mode) +
                          R"(,"DPI":{"DPIs":)" + driver::codec::toJSON(entry->DPIs) +
                          R"(,"DPILevels":)" + driver::codec::toJSON(levels) + "}}";
    auto r = reply("SetDPI", payload);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->payload, "true");
    // Checks the emulated device itself; a reply of true would not prove that the stage was
    // written.
    EXPECT_EQ(wired.firmware->state().Modes[mode].DPIStage, target);

    // Read straight after the reply with no waiting, so the cache must be up to date by the time
    // the page has its answer.
    auto after = application->notifier().dpiCache().cached(kMouse);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->DPI, expected);
    EXPECT_EQ(after->DPILevels, levels);
    auto shown = dpiWindow.sent("DPIWindow");
    if (settingOn) {
        // Exactly one message: the request must not be announced a second time, for example when
        // the device reports its new state.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].payload, std::to_string(expected));
    } else {
        EXPECT_TRUE(shown.empty());
    }
}

// Runs the test with the setting off and on; the lambda turns the value into a readable suffix for
// the test name.
INSTANTIATE_TEST_SUITE_P(Setting, SetDPITest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

TEST_F(DispatcherTest, SetModeMovesTheCacheToThatModesStage) {
    setDPIWindow(true);
    makeReady();
    auto entry = application->notifier().dpiCache().cached(kMouse);
    ASSERT_TRUE(entry);
    // Wraps round from the last mode to the first: with four modes, mode 3 gives (3 + 1) % 4 = 0.
    // The sum is computed as int, hence the cast back to 8 bits.
    const std::uint8_t next = static_cast<std::uint8_t>((entry->Mode + 1) % entry->DPILevels.size());
    auto r = reply("SetMode", R"({"Device":"sim/mouse0/cfg","Mode":)" + std::to_string(next) + "}");
    EXPECT_EQ(r->payload, "true");
    EXPECT_EQ(wired.firmware->state().Mode, next);
    // The cache has to follow the mode, because the resolution shown is looked up from the active
    // mode's stage.
    EXPECT_EQ(application->notifier().dpiCache().cached(kMouse)->Mode, next);
}

}  // namespace

namespace {

TEST_F(DispatcherTest, MacroLibraryRepliesFlagOrText) {
    makeReady(false);
    // An empty library is an empty list, not null, so a page can go through it without a special
    // case.
    EXPECT_EQ(reply("GetMacroCategorys")->payload, "[]");
    auto first = reply("AddMacroCategory", R"({"Category":"Games"})");
    EXPECT_EQ(first->name, "AddMacroCategory.callback");
    EXPECT_EQ(first->payload, "true");
    // The second time: "error" with the translated text, which is also logged.
    auto again = reply("AddMacroCategory", R"({"Category":"Games"})");
    // Adding a category that exists replies under the name "error" with a text meant for the user,
    // unlike the device requests above, which answer false as a callback.
    EXPECT_EQ(again->name, "error");
    EXPECT_EQ(again->payload, "\"The name already exists, please re-enter the name!\"");
    EXPECT_EQ(reply("GetMacroCategorys")->payload, R"(["Games"])");
    // A name that would lead out of its category folder is refused. The model ID with ".." further
    // down gives null in the same spirit.
    EXPECT_EQ(reply("AddMacro", R"({"Category":"Games","Name":"../x"})")->name, "error");
    EXPECT_EQ(reply("ReadMacro", R"({"Category":"Games","Name":"none"})")->payload, "null");
    // Reading or importing something that is not there is no error to the page; it gets null.
    EXPECT_EQ(reply("ImportMacro", R"({"Path":"/nonexistent/file.kmf"})")->payload, "null");
    EXPECT_EQ(reply("GetProfile", R"({"ModelID":"../../etc"})")->payload, "null");
    auto system = reply("GetSystemConfig");
    ASSERT_TRUE(system);
    EXPECT_THAT(*system->payload, HasSubstr("\"MouseSpeed\":"));
}

}  // namespace
