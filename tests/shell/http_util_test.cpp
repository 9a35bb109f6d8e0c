/*
 * Checks how the shell maps a request path to a file and how it takes apart cookies, request
 * targets and percent escapes. The fixture builds a real directory tree with links in it, and a
 * table of paths is resolved against that tree, so links are followed on the file system itself.
 * The text helpers need no files and are tested on plain strings.
 */
#include "shell/http_util.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace telvik::shell::http;

namespace {

class PagePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id gives each running test process its own tree, and the removal below
        // clears what an ended process with the same id may have left.
        base = fs::temp_directory_path() / ("telvik-pages-" + std::to_string(::getpid()));
        fs::remove_all(base);
        root = base / "resources" / "app";
        fs::create_directories(root / "res" / "js");
        std::ofstream(root / "app.html") << "<html></html>";
        std::ofstream(root / "res" / "js" / "a b.js") << "x";
        std::ofstream(base / "secret.txt") << "secret";
        // Both outward links lead to targets that exist, so their refusal cannot come from a
        // missing file.
        fs::create_symlink(base / "secret.txt", root / "leak.txt");
        fs::create_directory_symlink(base, root / "up");
        fs::create_symlink(root / "app.html", root / "alias.html");
    }
    void TearDown() override { fs::remove_all(base); }
    fs::path base, root;
};

TEST_F(PagePathTest, ServesOnlyRegularFilesInsideTheFolder) {
    struct Case {
        const char* path;
        bool served;
    } cases[] = {
        {"/app.html", true},
        {"/./app.html", true},
        {"/res/js/a%20b.js", true},
        {"/alias.html", true},             // a link that stays inside
        {"/../secret.txt", false},
        {"/res/../../secret.txt", false},
        {"/%2e%2e/secret.txt", false},     // encoded dots are still dots
        {"/res/%2E%2E/%2E%2E/secret.txt", false},
        {"//etc/passwd", false},           // absolute
        {"/%2Fetc%2Fpasswd", false},
        {"/leak.txt", false},              // a link out of the folder
        {"/up/secret.txt", false},         // through a linked folder
        {"/res", false},                   // a folder
        {"/missing.html", false},
        {"/app.html%00.png", false},
        {"/res\\..\\..\\secret.txt", false},
        {"/%zz", false},
        {"app.html", false},
    };
    for (const auto& c : cases) {
        std::string why;
        auto p = resolvePagePath(root, c.path, why);
        EXPECT_EQ(p.has_value(), c.served) << c.path << " " << why;
        if (p) {
            // A search from position 0 that returns 0 is a prefix test. The root is made canonical
            // first because the temp directory may itself be reached through a link.
            EXPECT_EQ(p->string().rfind(fs::canonical(root).string(), 0), 0u) << c.path;
        }
    }
}

TEST(HttpUtil, CookiesAndQueries) {
    EXPECT_EQ(cookieValue("a=1; TELVIK_TOKEN=abc; b=2", "TELVIK_TOKEN"), "abc");
    // The whole name has to match: this cookie merely starts with the wanted one.
    EXPECT_EQ(cookieValue("TELVIK_TOKENX=abc", "TELVIK_TOKEN"), std::nullopt);
    EXPECT_EQ(cookieValue("x=\"q\"", "x"), "q");
    auto t = parseTarget("/__shell/ws?window=main&token=a%2Bb+c#frag");
    EXPECT_EQ(t.path, "/__shell/ws");
    EXPECT_EQ(t.query["window"], "main");
    // An encoded plus stays a plus while a bare one becomes a space, and the fragment is cut off
    // before the last value ends.
    EXPECT_EQ(t.query["token"], "a+b c");
    // Decoding gives no value at all for an escape with a digit short, and likewise for an encoded
    // NUL.
    EXPECT_EQ(percentDecode("%4"), std::nullopt);
    EXPECT_EQ(percentDecode("%00"), std::nullopt);
}

}  // namespace
