// The macro library on disk.
#include <gtest/gtest.h>

#include <functional>

#include "app/store/settings.hpp"
#include "app/store/macros.hpp"
#include "test_folder.hpp"

using namespace telvik::app;
using namespace telvik::app::store;
using telvik::driver::MacroContent;
using telvik::driver::Macrofile;
using telvik::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

// Stands both in the language file that SetUp writes and in the expected errors, so a match shows
// that the text came through the lookup by key.
const std::string kExists = "The name already exists, please re-enter the name!";

// GoogleTest builds a new fixture object for each test, so every test works on a data folder of
// its own. The library functions get that folder as their first argument, and those that can
// refuse also get the text lookup that words the refusal.
class MacroLibrary : public ::testing::Test {
protected:
    TempFolder data;
    std::string language = "en";
    // The lambda reads the language member at each call, so a test that assigns it halfway changes
    // the texts from then on.
    Texts text = [this](std::string_view key) { return getMultLang(data.path(), language, key); };
    fs::path root() const { return getMacroDir(data.path()); }
    // Only an English file is written. Looking up a key in another language therefore finds no
    // text, which the exists test relies on.
    void SetUp() override {
        data.write("resources/app/res/lang/zqvui_en.zqvl",
                   "mm_model_amc_exists = " + kExists + "\r\nmm_model_amn_exists = " + kExists + "\r\n" +
                       "ux_name_rule = Name rule\r\nux_macro_gone = Macro gone\r\nux_category_gone = Category gone\r\n" +
                       "ux_library_write_failed = Library not written\r\nux_export_failed = Not exported\r\n");
    }
    // Version 9 and the name "ignored" are there to be overridden: saving and exporting must write
    // version 1 and the name given as an argument. Only the content should come back equal.
    Macrofile steps() const {
        Macrofile m;
        m.Version = 9;
        m.Name = "ignored";
        m.Content = std::vector<MacroContent>{{"KeyDown", "A", "0x04", ""}, {"Delay", "", "50", ""},
                                              {"KeyUp", "A", "0x04", ""}};
        return m;
    }
};

}  // namespace

// Listing must not create folders as a side effect, so even the accounts folder is still absent
// afterwards.
TEST_F(MacroLibrary, FreshFolderListsNothing) {
    EXPECT_TRUE(getMacroCategorys(data.path()).empty());
    EXPECT_TRUE(getMacros(data.path(), "Games").empty());
    EXPECT_FALSE(fs::exists(data.path() / "accounts"));
}

TEST_F(MacroLibrary, CategoriesAndMacrosListSortedAndTyped) {
    // Created in the order b, A, a but expected as A, a, b, so the order of creation cannot pass
    // for sorting. The test needs a file system that tells A from a.
    for (const char* c : {"b", "A", "a"}) ASSERT_TRUE(addMacroCategory(data.path(), c, text).ok) << c;
    // Categories are folders and macros are files. A stray file among the categories must not be
    // listed, and neither must a folder inside a category, below.
    data.write("accounts/0/macros/file-at-root", "x");
    EXPECT_EQ(getMacroCategorys(data.path()), (std::vector<std::string>{"A", "a", "b"}));

    for (const char* n : {"zoom", "Attack", "combo 2"}) ASSERT_TRUE(addMacro(data.path(), "a", n, text).ok) << n;
    fs::create_directory(root() / "a" / "folder-in-category");
    EXPECT_EQ(getMacros(data.path(), "a"), (std::vector<std::string>{"Attack", "combo 2", "zoom"}));
    // A new macro is an empty file until its first save. It is already listed, but readMacro fails
    // on it.
    EXPECT_EQ(fs::file_size(root() / "a" / "zoom"), 0u);
}

TEST_F(MacroLibrary, ExistsFailuresAreTranslated) {
    ASSERT_TRUE(addMacroCategory(data.path(), "Games", text).ok);
    auto again = addMacroCategory(data.path(), "Games", text);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.error, kExists);

    ASSERT_TRUE(addMacro(data.path(), "Games", "Reload", text).ok);
    auto twice = addMacro(data.path(), "Games", "Reload", text);
    EXPECT_FALSE(twice.ok);
    EXPECT_EQ(twice.error, kExists);

    // Without a translation the failure stays a failure, with an empty text.
    language = "zh";
    // The error text is empty here although the call failed, so callers must judge by ok and not
    // by whether there is a text.
    auto untranslated = addMacroCategory(data.path(), "Games", text);
    EXPECT_FALSE(untranslated.ok);
    EXPECT_EQ(untranslated.error, "");
}

TEST_F(MacroLibrary, SaveReadExportImport) {
    ASSERT_TRUE(addMacroCategory(data.path(), "Games", text).ok);
    ASSERT_TRUE(addMacro(data.path(), "Games", "Reload", text).ok);
    EXPECT_FALSE(readMacro(data.path(), "Games", "Reload")) << "an empty file cannot be read";

    ASSERT_TRUE(saveMacro(data.path(), "Games", "Reload", steps(), text).ok);
    // The exact bytes are compared, which pins the key order, the compact form and the overridden
    // version and name. Changing any of these changes the stored format.
    EXPECT_EQ(data.read("accounts/0/macros/Games/Reload"),
              R"({"Version":1,"Name":"Reload","Content":[{"Type":"KeyDown","Name":"A","Code":"0x04","Lang":""},)"
              R"({"Type":"Delay","Name":"","Code":"50","Lang":""},{"Type":"KeyUp","Name":"A","Code":"0x04","Lang":""}]})");
    auto read = readMacro(data.path(), "Games", "Reload");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Name, "Reload");
    EXPECT_EQ(read->Content, steps().Content);

    fs::path out = data.path() / "export.kmf";
    ASSERT_TRUE(exportMacro("Shared", steps(), out, text).ok);
    auto imported = importMacro(out);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->Version, 1u);
    EXPECT_EQ(imported->Name, "Shared");
    EXPECT_EQ(imported->Content, steps().Content);

    // Well-formed apart from its version, so only the version check can refuse it. The next file
    // is broken JSON, and the third import names a file that does not exist.
    data.write("v2.kmf", R"({"Version":2,"Name":"x","Content":[]})");
    data.write("bad.kmf", "{");
    EXPECT_FALSE(importMacro(data.path() / "v2.kmf"));
    EXPECT_FALSE(importMacro(data.path() / "bad.kmf"));
    EXPECT_FALSE(importMacro(data.path() / "none.kmf"));
    // Exporting does not create the missing parent folder.
    EXPECT_FALSE(exportMacro("x", steps(), data.path() / "no-folder" / "x.kmf", text).ok);
}

TEST_F(MacroLibrary, WorkOnDeletedThingsFailsAndCreatesNothing) {
    ASSERT_TRUE(addMacroCategory(data.path(), "Games", text).ok);
    ASSERT_TRUE(addMacro(data.path(), "Games", "Reload", text).ok);
    ASSERT_TRUE(delMacro(data.path(), "Games", "Reload", text).ok);

    // Saving only replaces an existing macro. If it created the file, a late save would bring a
    // deleted macro back.
    auto save = saveMacro(data.path(), "Games", "Reload", steps(), text);
    EXPECT_FALSE(save.ok);
    EXPECT_EQ(save.error, "Macro gone");
    EXPECT_FALSE(fs::exists(root() / "Games" / "Reload"));
    EXPECT_FALSE(delMacro(data.path(), "Games", "Reload", text).ok);

    ASSERT_TRUE(delMacroCategory(data.path(), "Games", text).ok);
    // Adding a macro must not create its category on the way, or a deleted category would return.
    auto add = addMacro(data.path(), "Games", "Reload", text);
    EXPECT_FALSE(add.ok);
    EXPECT_EQ(add.error, "Category gone");
    EXPECT_FALSE(fs::exists(root() / "Games"));
    EXPECT_FALSE(delMacroCategory(data.path(), "Games", text).ok);
}

TEST_F(MacroLibrary, NamesThatLeaveTheirFolderAreRefused) {
    ASSERT_TRUE(addMacroCategory(data.path(), "Games", text).ok);
    // The last entry needs its explicit length: without it the string would end at the zero byte
    // and become the valid name "a". The backslash entry is refused on every platform, not just
    // where it separates folders.
    const std::string bad[] = {"", ".", "..", "a/b", "..\\..\\x", "../../../evil", std::string("a\0b", 3)};
    for (const std::string& n : bad) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(isValidMacroName(n));
        EXPECT_FALSE(addMacroCategory(data.path(), n, text).ok);
        EXPECT_FALSE(delMacroCategory(data.path(), n, text).ok);
        EXPECT_FALSE(addMacro(data.path(), "Games", n, text).ok);
        EXPECT_FALSE(addMacro(data.path(), n, "x", text).ok);
        EXPECT_FALSE(delMacro(data.path(), "Games", n, text).ok);
        EXPECT_FALSE(saveMacro(data.path(), "Games", n, steps(), text).ok);
        EXPECT_FALSE(readMacro(data.path(), "Games", n));
        // A listing has no way to report an error, so a refused category name looks like an empty
        // category.
        EXPECT_TRUE(getMacros(data.path(), n).empty());
    }
    EXPECT_TRUE(fs::exists(root() / "Games")) << "\"..\" did not delete the library";
    EXPECT_EQ(getMacroCategorys(data.path()), std::vector<std::string>{"Games"});
    EXPECT_TRUE(getMacros(data.path(), "Games").empty());
    // The library lies in accounts/0/macros, so a category named "../../../evil" would climb three
    // folders and land here, directly in the data folder.
    EXPECT_FALSE(fs::exists(data.path() / "evil"));
    // Dots inside a name, spaces and multi-byte UTF-8 characters stay allowed, so the rule must
    // not be narrowed to plain ASCII.
    EXPECT_TRUE(isValidMacroName("a.b c\xe4\xb8\xad"));
}

// What the user reads when the library refuses: a translated text that says why, never a path
// or the system's own message.
TEST_F(MacroLibrary, FailuresSayWhyInTheUsersWords) {
    ASSERT_TRUE(addMacroCategory(data.path(), "Games", text).ok);
    ASSERT_TRUE(addMacro(data.path(), "Games", "Reload", text).ok);
    const std::string longName(kMaxMacroNameLength + 1, 'x');
    const std::string longest(kMaxMacroNameLength, 'x');
    // 64 Chinese characters are 192 bytes but 64 characters: allowed.
    std::string chinese;
    // Each round appends one character of three bytes, so a limit counted in bytes would wrongly
    // refuse this name.
    for (std::size_t i = 0; i < kMaxMacroNameLength; ++i) chinese += "\xe5\xae\x8f";
    // An empty expected text means that the call must succeed; any other text is the exact error
    // of a failure.
    struct Case {
        const char* what;
        std::function<MacroStatus()> run;
        std::string expected;
    };
    // The rows run in this order on one library. The 300-character name must be stopped by the
    // name rule before the file system sees it, otherwise a different error would come back.
    const Case cases[] = {
        {"a slash in a category", [&] { return addMacroCategory(data.path(), "a/b", text); }, "Name rule"},
        {"a hidden category", [&] { return addMacroCategory(data.path(), ".secret", text); }, "Name rule"},
        {"a category one character too long", [&] { return addMacroCategory(data.path(), longName, text); }, "Name rule"},
        {"a macro name past any file system's limit",
         [&] { return addMacro(data.path(), "Games", std::string(300, 'y'), text); }, "Name rule"},
        {"the longest category", [&] { return addMacroCategory(data.path(), longest, text); }, ""},
        {"the longest name in Chinese", [&] { return addMacro(data.path(), "Games", chinese, text); }, ""},
        {"saving a macro that is gone", [&] { return saveMacro(data.path(), "Games", "Gone", steps(), text); }, "Macro gone"},
        {"deleting a macro that is gone", [&] { return delMacro(data.path(), "Games", "Gone", text); }, "Macro gone"},
        {"deleting a category that is gone", [&] { return delMacroCategory(data.path(), "Gone", text); }, "Category gone"},
        {"exporting to a missing folder",
         [&] { return exportMacro("Reload", steps(), data.path() / "missing" / "x.kmf", text); }, "Not exported"},
        {"exporting onto a folder", [&] { return exportMacro("Reload", steps(), root(), text); }, "Not exported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = c.run();
        EXPECT_EQ(s.ok, c.expected.empty());
        EXPECT_EQ(s.error, c.expected);
    }
    // Names once allowed stay usable: a stored macro with a long name can still be deleted.
    const std::string stored(100, 'z');
    // Written straight to disk because addMacro would refuse 100 characters. Deleting must
    // therefore not apply the length limit that adding does.
    data.write("accounts/0/macros/Games/" + stored, "");
    EXPECT_TRUE(delMacro(data.path(), "Games", stored, text).ok);
}
