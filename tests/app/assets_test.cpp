// The asset table, its failure texts, and the restore of the resources folder at start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <deque>

#include "app/asset_pages.hpp"
#include "app/assets.hpp"
#include "tools/gzip.hpp"
#include "test_folder.hpp"

using namespace telvik::app;
using telvik::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

// Table entries hold their content compressed, so the helpers below store this form, while the
// expected values in the tests stay plain text.
std::string gzipped(const std::string& in) { return telvik::tools::gzip(in); }

// Given in seconds since the epoch, because it is compared directly with st_mtime. A fixed past
// value cannot be mistaken for the moment at which a test happened to write the file.
constexpr std::int64_t kBuildTime = 1700000000;

// A small table in the shape of the shipped one.
struct Fixture {
    // A deque keeps references to its elements valid while push_back adds more, which a vector
    // does not promise. An entry that merely refers to its stored bytes therefore stays good as
    // the fixture grows.
    std::deque<std::string> storage;
    std::vector<AssetTable::Entry> entries;
    // The bytes must be stored first, because the entry is built from storage.back(). The recorded
    // size is the length before compression: "[]" is entered with size 2, however long its gzip
    // form is.
    void add(const std::string& name, const std::string& bytes) {
        storage.push_back(gzipped(bytes));
        entries.push_back({name, storage.back(), bytes.size(), 0666, kBuildTime});
    }
    // Takes the stored bytes and the claimed size as they are, so that a test can enter content
    // that does not decompress.
    void addRaw(const std::string& name, const std::string& stored, std::uint64_t size) {
        storage.push_back(stored);
        entries.push_back({name, storage.back(), size, 0666, kBuildTime});
    }
};

// Five names lie under resources and one under runtime. Tests below count on this: the checksum
// map must have 5 entries, and a restore of resources must leave runtime out. Adding a name here
// changes those counts and the folder listings.
Fixture shippedShape() {
    Fixture f;
    f.add("resources/app/app.html", "<html>app</html>");
    f.add("resources/app/mouse.html", "<html>mouse</html>");
    f.add("resources/app/res/lang/zqvui_en.zqvl", "tray_menu_exit = Exit\r\n");
    f.add("resources/app/device/modellist.json", "[]");
    // The length is given because the data contains zero bytes. Built from the literal alone, the
    // string would end at the first zero and be empty, and the later check for 4 bytes would fail.
    f.add("resources/icon.ico", std::string("\0\0\1\0", 4));
    f.add("runtime/bridge.zip", "bridge");
    return f;
}

// Sorts its own copy, so that listings are compared by content and the order in which dir returns
// names is left open.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(AssetTable, NamesWithBackslashesAreTheSameAsset) {
    Fixture f = shippedShape();
    AssetTable t(f.entries);
    auto slash = t.asset("resources/app/app.html");
    auto back = t.asset("resources\\app\\app.html");
    ASSERT_TRUE(slash.ok()) << slash.error;
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(slash.value, "<html>app</html>");
    EXPECT_EQ(back.value, slash.value);
    auto info = t.info("resources\\app\\app.html");
    ASSERT_TRUE(info.ok());
    // The name comes back in its stored slash form, although it was asked for with backslashes.
    EXPECT_EQ(info.value.Name, "resources/app/app.html");
    // The size is that of the plain text: 6 characters for the opening tag, 3 for "app" and 7 for
    // the closing tag make 16.
    EXPECT_EQ(info.value.Size, 16u);
    EXPECT_EQ(info.value.Mode, 0666u);
    EXPECT_EQ(info.value.ModTime, kBuildTime);
    EXPECT_FALSE(info.value.IsDir);
    // The table has no entries for folders, so they must be derived from longer names. "res"
    // appears because of resources/app/res/lang/zqvui_en.zqvl, and just its first step below the
    // asked folder is listed.
    EXPECT_EQ(sorted(t.dir("resources\\app").value), sorted({"app.html", "mouse.html", "res", "device"}));
}

TEST(AssetTable, FailureTexts) {
    Fixture f = shippedShape();
    f.addRaw("resources/broken.txt", "not gzip at all", 10);
    // The first 30 bytes keep the gzip header but lose the end of the stream. Reading therefore
    // starts well and fails later, with a different text from the entry above.
    f.addRaw("resources/cut.txt", gzipped(std::string(5000, 'x')).substr(0, 30), 5000);
    AssetTable t(f.entries);
    // The outer part of a text repeats the name exactly as it was asked for, backslashes included,
    // while the inner Read part quotes the stored slash name. Both forms are in the rows to pin
    // that down.
    struct Case {
        std::string got, want;
    } cases[] = {
        {t.asset("resources\\nope").error, "Asset resources\\nope not found"},
        {t.info("nope").error, "AssetInfo nope not found"},
        {t.asset("resources\\broken.txt").error,
         "Asset resources\\broken.txt can't read by error: Read \"resources/broken.txt\": gzip: invalid header"},
        {t.info("resources/broken.txt").error,
         "AssetInfo resources/broken.txt can't read by error: Read \"resources/broken.txt\": gzip: invalid header"},
        {t.asset("resources/cut.txt").error,
         "Asset resources/cut.txt can't read by error: Read \"resources/cut.txt\": unexpected EOF"},
        // A file is not a folder, and a folder is not an asset.
        {t.dir("resources/app/app.html").error, "Asset resources/app/app.html not found"},
        {t.dir("resources/app/").error, "Asset resources/app/ not found"},
        {t.asset("resources/app").error, "Asset resources/app not found"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(AssetTable, RootListsTheTopFolders) {
    Fixture f = shippedShape();
    AssetTable t(f.entries);
    // The empty name stands for the top of the table. Six entries must give two names, with no
    // repeats for the five that share "resources".
    EXPECT_EQ(sorted(t.dir("").value), sorted({"resources", "runtime"}));
}

TEST(AssetTable, EmbeddedTableHoldsOnlyResources) {
    // Our shells use the system's web view, so no runtime archives ride along.
    auto root = AssetDir("");
    ASSERT_TRUE(root.ok()) << root.error;
    EXPECT_EQ(root.value, std::vector<std::string>{"resources"});
    auto sums = computeResourceChecksums(AssetTable::embedded());
    ASSERT_TRUE(sums.ok()) << sums.error;
    // The keys of the checksum map are used here as asset names, which ties the map, the reader
    // and the info lookup together: the bytes must hash to the recorded sum and have the recorded
    // size.
    for (const auto& [path, sum] : sums.value) {
        std::string name = path;
        auto a = Asset(name);  // the joined path is a valid name on every system
        ASSERT_TRUE(a.ok()) << a.error;
        EXPECT_EQ(md5Base64(a.value), sum);
        auto info = AssetInfo(name);
        ASSERT_TRUE(info.ok());
        EXPECT_EQ(info.value.Size, a.value.size());
    }
}

TEST(AssetTable, EmbeddedAssetsReadTheSameAfterTheirPagesAreReleased) {
    // The program lets their pages go after the start-up restore; later reads must still
    // give every byte, twice over.
    // The checksums come from the build; the bytes read must match them.
    auto sums = computeResourceChecksums(AssetTable::embedded());
    ASSERT_TRUE(sums.ok()) << sums.error;
    // An empty map would let the loops below pass without reading anything.
    ASSERT_FALSE(sums.value.empty());
    for (int round = 0; round < 2; ++round) {
        // Releasing again at the start of the second round also covers pages that were read back
        // in by the first.
        releaseEmbeddedAssetPages();
        for (const auto& [path, sum] : sums.value) {
            auto a = Asset(path);
            ASSERT_TRUE(a.ok()) << a.error;
            EXPECT_EQ(md5Base64(a.value), sum) << path;
        }
    }
}

TEST(AssetTable, RestoreWritesBytesModeAndTime) {
    Fixture f = shippedShape();
    AssetTable t(f.entries);
    TempFolder dir;
    // The restore functions return an error text, and an empty one means success.
    ASSERT_EQ(t.restoreAssets(dir.path(), "resources"), "");
    EXPECT_EQ(dir.read("resources/app/res/lang/zqvui_en.zqvl"), "tray_menu_exit = Exit\r\n");
    EXPECT_FALSE(fs::exists(dir.path() / "runtime"));
    struct stat st{};
    ASSERT_EQ(::stat((dir.path() / "resources/app/app.html").c_str(), &st), 0);
    // The entry says 0666, but the file is expected without write permission for group and others:
    // 0666 less 0022 is 0644.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(st.st_mtime, kBuildTime);
    // Nothing has read app.html before this check; the read above used another file. Reading it
    // first could move its access time on and break the comparison.
    EXPECT_EQ(st.st_atime, kBuildTime);
    ASSERT_EQ(::stat((dir.path() / "resources/app/res").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    // A single asset by a backslash name.
    TempFolder other;
    // The call also takes the name of a single file, and creates the folders in that name below
    // the target.
    ASSERT_EQ(t.restoreAssets(other.path(), "resources\\icon.ico"), "");
    EXPECT_EQ(other.read("resources/icon.ico").size(), 4u);
    EXPECT_EQ(t.restoreAsset(other.path(), "resources/none"), "Asset resources/none not found");
}

TEST(AssetTable, ChecksumsAreBase64MD5) {
    // The sum is the Base64 form of the 16 raw digest bytes, not of their hex text, so it has 24
    // characters and ends in "==".
    EXPECT_EQ(md5Base64(""), "1B2M2Y8AsgTpgAmY7PhCfg==");
    EXPECT_EQ(md5Base64("abc"), "kAFQmDzST7DWlj99KOF/cg==");
}

class RestoreAtStart : public ::testing::Test {
protected:
    // The order of these members matters: the table is built from f.entries, so f must be
    // constructed before it and destroyed after it.
    Fixture f = shippedShape();
    AssetTable table{f.entries};
    TempFolder data;
    fs::path page() const { return data.path() / "resources" / "app" / "app.html"; }
};

TEST_F(RestoreAtStart, FirstStartWritesEverythingAndTheChecksums) {
    ASSERT_EQ(restoreResources(table, data.path()), "");
    EXPECT_EQ(data.read("resources/app/app.html"), "<html>app</html>");
    auto sums = computeResourceChecksums(table);
    ASSERT_TRUE(sums.ok());
    // Six entries less the one under runtime.
    EXPECT_EQ(sums.value.size(), 5u);
    EXPECT_EQ(sums.value.at((fs::path("resources") / "app" / "app.html").string()), md5Base64("<html>app</html>"));
    std::string file = data.read("resources/checksums.json");
    EXPECT_NE(file.find("\"resources/app/app.html\":\"" + md5Base64("<html>app</html>") + "\""), std::string::npos);
    // The check is given the sums computed from the table and must find that the folder just
    // written agrees with them.
    auto need = resourcesNeedRestore(data.path(), sums.value);
    ASSERT_TRUE(need.ok());
    EXPECT_FALSE(need.value);
}

TEST_F(RestoreAtStart, NothingVouchesForUnsealedPagesSoTheNextStartRestoresThemAgain) {
    // A first start writes the pages; until the seal has run nothing vouches for them, so a
    // start cut off there restores them again, and the seal's record equals a whole restore's.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // This variant writes the files but leaves checksums.json to the returned seal function.
        // Dropping r without calling seal stands for a start that was cut off.
        UnsealedRestore r = restoreResourcesUnsealed(table, data.path());
        ASSERT_EQ(r.error, "");
        ASSERT_TRUE(r.seal) << "pages were written: the seal is left to do";
        EXPECT_EQ(data.read("resources/app/app.html"), "<html>app</html>");
        EXPECT_FALSE(fs::exists(data.path() / "resources/checksums.json"));
        data.write("resources/user-added.txt", "mine");  // gone with the next whole restore
    }
    // The third start: still unsealed, so the folder is written whole again.
    UnsealedRestore r = restoreResourcesUnsealed(table, data.path());
    ASSERT_EQ(r.error, "");
    EXPECT_FALSE(fs::exists(data.path() / "resources/user-added.txt")) << "an unsealed folder was kept";
    ASSERT_EQ(r.seal(), "");
    TempFolder whole;
    ASSERT_EQ(restoreResources(table, whole.path()), "");
    // A separate folder restored in one step gives the reference, so the two ways of writing the
    // record cannot drift apart.
    EXPECT_EQ(data.read("resources/checksums.json"), whole.read("resources/checksums.json"));
    // Sealed, the next start finds the folder current and leaves nothing to do.
    UnsealedRestore again = restoreResourcesUnsealed(table, data.path());
    EXPECT_EQ(again.error, "");
    // An empty seal tells the caller that no files were written and no record is due.
    EXPECT_FALSE(again.seal);
}

TEST_F(RestoreAtStart, CurrentFolderIsLeftAlone) {
    ASSERT_EQ(restoreResources(table, data.path()), "");
    // This file serves as a marker. It is not in the table, and an extra file does not count as a
    // difference, so it survives unless the folder is replaced.
    data.write("resources/user-added.txt", "mine");
    ASSERT_EQ(restoreResources(table, data.path()), "");
    EXPECT_TRUE(fs::exists(data.path() / "resources/user-added.txt"));
}

TEST_F(RestoreAtStart, AnyDifferenceRestoresTheWholeFolder) {
    struct Case {
        const char* what;
        std::function<void(const TempFolder&)> damage;
    } cases[] = {
        {"a deleted page", [](const TempFolder& d) { fs::remove(d.path() / "resources/app/mouse.html"); }},
        {"an edited page", [](const TempFolder& d) { d.write("resources/app/mouse.html", "<html>MOUSE</html>"); }},
        {"an edited checksum",
         [](const TempFolder& d) {
             std::string s = d.read("resources/checksums.json");
             std::string sum = md5Base64("<html>mouse</html>");
             // Both sums are 24 characters long, so the file remains valid JSON and differs in one
             // value alone.
             s.replace(s.find(sum), sum.size(), md5Base64("x"));
             d.write("resources/checksums.json", s);
         }},
        {"a checksum entry too many",
         [](const TempFolder& d) {
             std::string s = d.read("resources/checksums.json");
             // Position 1 is just after the opening brace. The comma at the end of the inserted
             // text joins it to the entries that follow, so the file still parses.
             s.insert(1, "\"resources/old.html\":\"AAAA\",");
             d.write("resources/checksums.json", s);
         }},
        {"a missing checksums file", [](const TempFolder& d) { fs::remove(d.path() / "resources/checksums.json"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps one kind of damage from hiding another.
        TempFolder d;
        ASSERT_EQ(restoreResources(table, d.path()), "");
        // Kept from before the damage, to show at the end that the repair brings back the same
        // record.
        std::string sums = d.read("resources/checksums.json");
        d.write("resources/user-added.txt", "mine");
        c.damage(d);
        ASSERT_EQ(restoreResources(table, d.path()), "");
        EXPECT_FALSE(fs::exists(d.path() / "resources/user-added.txt")) << "the folder was not restored whole";
        EXPECT_EQ(d.read("resources/app/mouse.html"), "<html>mouse</html>");
        EXPECT_EQ(d.read("resources/checksums.json"), sums);
    }
}

TEST_F(RestoreAtStart, UnparsableChecksumsStopTheStart) {
    ASSERT_EQ(restoreResources(table, data.path()), "");
    // The text breaks off after a key. A missing checksums file leads to a restore, but one that
    // does not parse is reported as an error and left as it is.
    data.write("resources/checksums.json", "{\"resources/app/app.html\": ");
    std::string err = restoreResources(table, data.path());
    EXPECT_NE(err, "");
    EXPECT_NE(err.find("checksums.json"), std::string::npos) << err;
    EXPECT_EQ(data.read("resources/checksums.json"), "{\"resources/app/app.html\": ") << "nothing was touched";
}
