// Saved, imported and exported key maps, and macro steps filled from the library.
#include <gtest/gtest.h>

#include "app/store/macros.hpp"
#include "app/store/profiles.hpp"
#include "test_folder.hpp"

using namespace telvik::app;
using namespace telvik::app::store;
using namespace telvik::driver;
using telvik::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

// Name and Lang both follow from the index, so key(1, "0x8000") gives "Key1" and "mouse_key_1".
// Without a third argument Macro stays null, the case of a key that carries no macro record.
KeyDefine key(std::uint64_t index, std::string value, std::shared_ptr<MacroDefine> macro = nullptr) {
    KeyDefine k;
    k.Index = index;
    k.Name = "Key" + std::to_string(index);
    k.Value = std::move(value);
    k.Lang = "mouse_key_" + std::to_string(index);
    k.Macro = std::move(macro);
    return k;
}

// Content stays unset, so steps found in it later can only have come from the code under test.
// Type and Cycles get values of their own so that a test can see them survive the filling.
std::shared_ptr<MacroDefine> macroRef(std::string category, std::string name) {
    auto m = std::make_shared<MacroDefine>();
    m->Category = std::move(category);
    m->Name = std::move(name);
    m->Type = "1";
    m->Cycles = "3";
    return m;
}

// Version 7 and this model are deliberately not what the save test expects on disk: setProfile has
// to replace both, while the key set must come through unchanged.
Profile pageProfile() {
    Profile p;
    p.Version = 7;
    p.ModelID = "0x00960025";
    p.KeySet = List<List<KeyDefine>>::value_type{
        List<KeyDefine>(std::vector<KeyDefine>{key(0, "0x0101"), key(1, "0x8000", macroRef("Games", "Reload"))}),
        List<KeyDefine>(std::vector<KeyDefine>{key(0, "0x0102")}),
    };
    return p;
}

}  // namespace

TEST(Profile, SaveCreatesTheFolderAndWritesVersionOneAndTheRequestModel) {
    TempFolder data;
    const std::string id = "0x00710012-B";
    EXPECT_FALSE(getProfile(data.path(), id));
    ASSERT_TRUE(setProfile(data.path(), id, pageProfile()));
    fs::path file = data.path() / "accounts" / "0" / "devices" / id / "profile.kpf";
    EXPECT_EQ(getProfilePath(data.path(), id), file);
    std::string text = data.read(file.lexically_relative(data.path()));
    // rfind with position 0 matches only at the very start, so this is a prefix check. It pins the
    // field order as well as the values: the page's 7 has become 1, and its model the one asked
    // for.
    EXPECT_EQ(text.rfind(R"({"Version":1,"ModelID":"0x00710012-B","KeySet":[[{"Index":0,"Name":"Key0",)", 0), 0u) << text;
    // The mask keeps only the owner, group and other bits, so special mode bits don't affect the
    // comparison.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0644));

    auto saved = getProfile(data.path(), id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Version, 1u);
    EXPECT_EQ(saved->ModelID, id);
    EXPECT_EQ(codec::toJSON(saved->KeySet), codec::toJSON(pageProfile().KeySet));
    EXPECT_FALSE(getProfile(data.path(), "0x00710012")) << "the bare model has its own profile";

    // Replaced whole, with no temporary file left behind.
    Profile shorter;
    // emplace() makes a list that is present but empty, which is written as [] below.
    shorter.KeySet.emplace();
    ASSERT_TRUE(setProfile(data.path(), id, shorter));
    EXPECT_EQ(data.read(file.lexically_relative(data.path())), R"({"Version":1,"ModelID":"0x00710012-B","KeySet":[]})");
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST(Profile, DamagedSavedFileReadsAsNothing) {
    TempFolder data;
    // The version is right here; a key set that is an object instead of a list is enough to lose
    // the whole file.
    data.write("accounts/0/devices/0x00960025/profile.kpf", R"({"Version":1,"KeySet":{}})");
    EXPECT_FALSE(getProfile(data.path(), "0x00960025"));
    // Field names match whatever their letter case, and a null key set is no damage.
    data.write("accounts/0/devices/0x00960025/profile.kpf", R"({"version":5,"modelid":"other","keyset":null})");
    auto lenient = getProfile(data.path(), "0x00960025");
    ASSERT_TRUE(lenient) << "Version and ModelID are not compared";
    EXPECT_EQ(lenient->Version, 5u);
}

TEST(Profile, ModelIDsThatLeaveTheFolderAreRefused) {
    TempFolder data;
    // The fourth ID has no ".." component, since "0x00710012-.." is an ordinary folder name; the
    // separator in it is still refused. The empty ID would add no folder of its own to the path.
    for (const char* id : {"../../../x", "..", "0x00710012/../../..", "0x00710012-../x", ""}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(getProfileDir(data.path(), id));
        EXPECT_FALSE(getProfilePath(data.path(), id));
        EXPECT_FALSE(setProfile(data.path(), id, pageProfile()));
        EXPECT_FALSE(getProfile(data.path(), id));
    }
    // A refused ID must be turned down before any folder is created, not only before the file is
    // written.
    EXPECT_TRUE(fs::is_empty(data.path()));
}

TEST(Profile, ImportChecksVersionAndExactModel) {
    TempFolder data;
    fs::path out = data.path() / "mine.kpf";
    // The page's profile says version 7, yet the import below accepts the exported file and
    // refuses a version 2 one: the export writes its own version.
    ASSERT_TRUE(exportProfile("0x00960025", pageProfile(), out));
    auto same = importProfile("0x00960025", out);
    ASSERT_TRUE(same);
    EXPECT_EQ(codec::toJSON(same->KeySet), codec::toJSON(pageProfile().KeySet));
    EXPECT_FALSE(importProfile("0x00960025-B", out)) << "a variant is another model";
    EXPECT_FALSE(importProfile("0X00960025", out)) << "letter case counts";

    // Model and key set are acceptable here, so only the version can cause the refusal.
    data.write("v2.kpf", R"({"Version":2,"ModelID":"0x00960025","KeySet":[]})");
    data.write("bad.kpf", "not json");
    EXPECT_FALSE(importProfile("0x00960025", data.path() / "v2.kpf"));
    EXPECT_FALSE(importProfile("0x00960025", data.path() / "bad.kpf"));
    EXPECT_FALSE(importProfile("0x00960025", data.path() / "none.kpf"));
    // Unlike saving, exporting doesn't create the missing parent folder.
    EXPECT_FALSE(exportProfile("0x00960025", pageProfile(), data.path() / "none" / "x.kpf"));
}

TEST(Profile, MacroKeysGetTheLibrarySteps) {
    TempFolder data;
    Texts untranslated = [](std::string_view) { return std::string(); };
    ASSERT_TRUE(addMacroCategory(data.path(), "Games", untranslated).ok);
    ASSERT_TRUE(addMacro(data.path(), "Games", "Reload", untranslated).ok);
    Macrofile steps;
    steps.Content = std::vector<MacroContent>{{"KeyDown", "R", "0x15", ""}, {"KeyUp", "R", "0x15", ""}};
    ASSERT_TRUE(saveMacro(data.path(), "Games", "Reload", steps, untranslated).ok);
    ASSERT_TRUE(addMacro(data.path(), "Games", "Unsaved", untranslated).ok);

    // These steps differ from the library's, so each key shows whether its own steps were kept or
    // replaced.
    auto sent = std::vector<MacroContent>{{"Delay", "", "10", ""}};
    auto withSent = [&](std::shared_ptr<MacroDefine> m) {
        m->Content = sent;
        return m;
    };
    Profile p;
    p.Version = 3;
    p.ModelID = "0x00710004";
    p.KeySet = List<List<KeyDefine>>::value_type{
        List<KeyDefine>(std::vector<KeyDefine>{
            key(0, "0x8000", macroRef("Games", "Reload")),
            key(1, "0X8000", withSent(macroRef("Games", "Reload"))),  // capital X: no macro key
            key(2, "0x8000", withSent(macroRef("", "Reload"))),       // no category
            key(3, "0x8000", withSent(macroRef("Games", "Unsaved"))), // empty file
            key(4, "0x8000", withSent(macroRef("Games", "Gone"))),
            key(5, "0x8000"),                                         // no macro at all
        }),
        std::nullopt,
        List<KeyDefine>(std::vector<KeyDefine>{key(0, "0x8000", macroRef("Games", "Reload"))}),
    };
    // This shares the record with p instead of copying it. Copying a profile copies only such
    // pointers, so filling steps in place would show up here.
    auto original = p.KeySet->at(0)->at(0).Macro;
    Profile filled = processProfileMacros(data.path(), p);

    EXPECT_EQ(filled.Version, 3u);
    EXPECT_EQ(filled.ModelID, "0x00710004");
    const auto& layer = *filled.KeySet->at(0);
    EXPECT_EQ(layer[0].Macro->Content, steps.Content);
    EXPECT_EQ(layer[0].Macro->Type, "1");
    EXPECT_EQ(layer[0].Macro->Cycles, "3");
    // When the library has no steps to give, or the value isn't exactly "0x8000", the steps the
    // page sent stay.
    for (int i : {1, 2, 3, 4}) EXPECT_EQ(layer[i].Macro->Content, sent) << i;
    EXPECT_FALSE(layer[5].Macro);
    // A layer without a list keeps its place, so the layer after it is still found at index 2.
    EXPECT_FALSE(filled.KeySet->at(1));
    EXPECT_EQ(filled.KeySet->at(2)->at(0).Macro->Content, steps.Content);
    EXPECT_FALSE(original->Content) << "the caller's macro record is not changed";
}
