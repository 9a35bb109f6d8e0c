// Settings file, the back end's language lookup and the tray labels.
#include <gtest/gtest.h>

#include <thread>

#include "app/store/settings.hpp"
#include "app/store/languages.hpp"
#include "app/tray.hpp"
#include "test_folder.hpp"

using namespace telvik::app;
using namespace telvik::app::store;
using telvik::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

const char* kLang = "resources/app/res/lang/";

// Records every call the back end makes on the tray.
class RecordingTray : public TrayMenuHost {
public:
    // Answers hasTrayMenu() and follows the calls: destroying clears it and creating sets it. A
    // test can also clear it by hand to stand for a tray without a menu.
    bool menu = true;
    // Kept in call order, so a test can check that the old menu is destroyed before the new one is
    // created.
    std::vector<std::string> calls;
    std::vector<TrayMenuItem> items;
    bool hasTrayMenu() override { return menu; }
    void destroyTrayMenu() override {
        calls.push_back("destroy");
        menu = false;
        items.clear();
    }
    void createTrayMenu(const std::vector<TrayMenuItem>& m) override {
        calls.push_back("create");
        menu = true;
        items = m;
    }
};

// Joins the settings store to the recording tray. Its load() and save() pass on the store's result
// and relabel the tray only when the store reports a changed language.
class SettingsTest : public ::testing::Test {
protected:
    // Must stay declared before settings, which is initialised from data.path(); members are built
    // in declaration order.
    TempFolder data;
    std::shared_ptr<RecordingTray> tray = std::make_shared<RecordingTray>();
    store::Settings settings{data.path()};
    bool relabel = true;  // whether language changes reach the tray
    // What the application does around the store: relabel the tray when the language changed.
    std::optional<AppConfig> load() {
        bool changed = false;
        auto c = settings.load(&changed);
        if (changed && relabel) updateTrayMenu(*tray, texts());
        return c;
    }
    // Returns the store's error text, which is empty on success.
    std::string save(const AppConfig& config) {
        bool changed = false;
        std::string err = settings.save(config, &changed);
        if (changed && relabel) updateTrayMenu(*tray, texts());
        return err;
    }
    // The language is asked for at each lookup. After a successful save or load the labels
    // therefore come out in the new language, not the one before it.
    Texts texts() {
        return [this](std::string_view key) { return getMultLang(data.path(), settings.language(), key); };
    }
    void SetUp() override {
        data.write(std::string(kLang) + "zqvui_en.zqvl",
                   "message_title = Information\r\ntray_menu_exit = Exit\r\ntray_menu_configuration = Configuration\r\n");
        data.write(std::string(kLang) + "zqvui_zh.zqvl",
                   "tray_menu_exit = \xe9\x80\x80\xe5\x87\xba\r\ntray_menu_configuration = \xe9\x85\x8d\xe7\xbd\xae");
    }
};

}  // namespace

TEST_F(SettingsTest, NoFileMeansEnglishDefaultsAndNoFile) {
    EXPECT_FALSE(load());
    EXPECT_EQ(settings.current(), nullptr);
    EXPECT_EQ(settings.language(), "en");
    EXPECT_EQ(getMultLang(data.path(), settings.language(), "message_title"), "Information");
    EXPECT_FALSE(fs::exists(getAppConfigPath(data.path())));
    // The language was "en" before the failed load and still is, so there was nothing to relabel.
    EXPECT_TRUE(tray->calls.empty());
    EXPECT_EQ(loadDefaultAppConfig(), (AppConfig{"en", false, ""}));
}

TEST_F(SettingsTest, LowerCaseKeyIsRead) {
    data.write("AppConfig.json", R"({"language":"zh"})");
    auto c = load();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Language, "zh");
    // The file does not name this field, so it keeps its default.
    EXPECT_FALSE(c->DPIWindow);
    EXPECT_EQ(settings.language(), "zh");
    // Going from the default "en" to the file's "zh" counts as a change, so loading alone is
    // enough to relabel the tray.
    EXPECT_EQ(tray->items, (std::vector<TrayMenuItem>{{"\xe9\x85\x8d\xe7\xbd\xae", TrayAction::ShowMainWindow},
                                                      {"\xe9\x80\x80\xe5\x87\xba", TrayAction::Exit}}));
}

TEST_F(SettingsTest, UnusableFileKeepsTheLastGoodSettings) {
    ASSERT_EQ(save({"zh", true, "0x00710012-B"}), "");
    // In turn: no JSON at all, an empty file, a language of the wrong type, and an object without
    // its closing brace.
    for (const char* text : {"not json", "", R"({"Language":5})", "{\"Language\":\"en\""}) {
        data.write("AppConfig.json", text);
        EXPECT_FALSE(load()) << text;
        ASSERT_TRUE(settings.current());
        EXPECT_EQ(*settings.current(), (AppConfig{"zh", true, "0x00710012-B"}));
    }
}

TEST_F(SettingsTest, SaveWritesCompactJSONAndRelabelsOnLanguageChange) {
    ASSERT_EQ(save({"en", true, ""}), "");
    EXPECT_EQ(data.read("AppConfig.json"), R"({"Language":"en","DPIWindow":true,"ModelSelect":""})");
    EXPECT_TRUE(tray->calls.empty()) << "same language as before";
    // The mask leaves only the permission bits for comparison: read and write for the owner, read
    // for everyone else.
    EXPECT_EQ(fs::status(getAppConfigPath(data.path())).permissions() & fs::perms::all, fs::perms(0644));

    ASSERT_EQ(save({"zh", true, ""}), "");
    EXPECT_EQ(data.read("AppConfig.json"), R"({"Language":"zh","DPIWindow":true,"ModelSelect":""})");
    EXPECT_EQ(tray->calls, (std::vector<std::string>{"destroy", "create"}));
    EXPECT_EQ(tray->items.at(1).label, "\xe9\x80\x80\xe5\x87\xba");

    // A language without a file: empty labels and texts.
    ASSERT_EQ(save({"fr", false, ""}), "");
    EXPECT_EQ(tray->items, (std::vector<TrayMenuItem>{{"", TrayAction::ShowMainWindow}, {"", TrayAction::Exit}}));
    EXPECT_EQ(getMultLang(data.path(), settings.language(), "message_title"), "");
}

TEST_F(SettingsTest, FailedSaveKeepsTheCurrentSettings) {
    ASSERT_EQ(save({"zh", false, ""}), "");
    fs::remove(data.path() / "AppConfig.json");
    // A folder that is not empty now stands at the file's path. It can neither be opened for
    // writing nor removed by a plain remove, so the save has to fail.
    fs::create_directories(data.path() / "AppConfig.json" / "blocker");
    EXPECT_NE(save({"en", true, ""}), "");
    // The new settings must take effect only once they are on disk; otherwise the language would
    // already be "en" here.
    EXPECT_EQ(settings.language(), "zh");
}

TEST_F(SettingsTest, TrayWithoutMenuIsLeftAlone) {
    tray->menu = false;
    ASSERT_EQ(save({"zh", false, ""}), "");
    // The language did change from "en" to "zh", but without a menu there must be neither a
    // destroy nor a create.
    EXPECT_TRUE(tray->calls.empty());
}

TEST_F(SettingsTest, ConcurrentLoadsAndSavesAgreeWithTheFile) {
    // RecordingTray has no lock, so the tray must be kept out of this before the threads start.
    relabel = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < 30; ++k) {
                // Each thread makes 10 loads and 20 saves in its 30 rounds. Even threads save "en"
                // and odd ones "zh", so the language keeps changing under the lookups.
                if (k % 3 == 0) load();
                else save({i % 2 ? "zh" : "en", k % 2 == 0, std::to_string(i)});
                (void)getMultLang(data.path(), settings.language(), "message_title");
            }
        });
    }
    for (auto& t : threads) t.join();
    // Runs after all threads have joined. It succeeds only if the file was left as one complete
    // document, not a mix of two saves.
    auto onDisk = load();
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(*settings.current(), *onDisk);
}

TEST(MultLang, LookupRules) {
    TempFolder d;
    // The value has 65530 bytes; with 4 for "k = " and 2 for the line end, the line is exactly
    // 65536 bytes and must still be read.
    std::string longValue(65536 - 6, 'v');  // "k = " + value + "\r\n" is 65536 bytes
    // The literal is split after the byte order mark because "b" is a hex digit and would
    // otherwise be taken into the \xBF escape.
    d.write("l.zqvl",
            "\xEF\xBB\xBF" "bom = x\r\n"
            "\r\n"
            "two = a = b\r\n"
            "spaced   =   some text here \t\r\n"
            "first = one\r\n"
            "first = two\n"
            "Case = upper\r\n"
            "cr = value\r\r\n"
            "\xe3\x80\x80wide\xc2\xa0 = \xe2\x80\x83v\xe3\x80\x80\r\n"
            "k = " + longValue + "\r\n"
            "after = long line ok\r\n"
            "last = no line end");
    fs::path f = d.path() / "l.zqvl";
    // Of two equal keys the first wins, and the case of a key matters. Trimming also removes
    // Unicode spaces around key and value, as the "wide" line shows.
    struct Case {
        const char* key;
        std::string want;
    } cases[] = {
        {"two", ""},  // a second "=" makes it no entry
        {"spaced", "some text here"},
        {"first", "one"},
        {"case", ""},
        {"Case", "upper"},
        {"cr", "value"},  // one CR removed by the line end, the other by trimming
        {"wide", "v"},
        {"k", longValue},
        {"after", "long line ok"},
        {"last", "no line end"},
        {"missing", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(lookupLangFile(f, c.key), c.want) << c.key;
    EXPECT_EQ(lookupLangFile(d.path() / "none.zqvl", "first"), "");

    // One byte more and the long line ends the reading.
    d.write("long.zqvl", "a = 1\r\nk = " + longValue + "x\r\nafter = 2\r\n");
    // This entry stands before the line of 65537 bytes, so it is still found; the one after that
    // line is not.
    EXPECT_EQ(lookupLangFile(d.path() / "long.zqvl", "a"), "1");
    EXPECT_EQ(lookupLangFile(d.path() / "long.zqvl", "after"), "");
}

TEST(MultLang, LanguageCodesNeverLeaveTheFolder) {
    TempFolder d;
    // The folder holds no language files, so the path is built from the code without checking that
    // the file exists.
    EXPECT_EQ(getMultLangFile(d.path(), "zh"), d.path() / "resources/app/res/lang/zqvui_zh.zqvl");
    for (const char* code : {"../../../../x", "a/b", "a\\b"}) EXPECT_FALSE(getMultLangFile(d.path(), code)) << code;
    // The explicit length keeps the zero byte in the code; without it the view would be just "e".
    EXPECT_FALSE(getMultLangFile(d.path(), std::string_view("e\0n", 3)));
}
