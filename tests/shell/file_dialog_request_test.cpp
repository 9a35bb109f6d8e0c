// What a page asks of a file dialog, read and bounded the same way for every shell that
// shows native dialogs, and the answer it gets back.
#include "shell/file_dialog_request.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace telvik::shell;

namespace {

// Uses EXPECT because ASSERT can't be used in a function that returns a value. A frame that fails
// to parse is recorded with its text, and the test goes on with whatever was filled in.
PageFrame frame(const std::string& text) {
    PageFrame f;
    EXPECT_TRUE(parsePageFrame(text, f).ok()) << text;
    return f;
}

TEST(FileDialogRequest, ThePagesOptionsAreBoundedAndOnlyPlainExtensionsKept) {
    std::string filters;
    // Builds twenty valid filters, F0 to F19, with a comma before each but the first.
    for (int i = 0; i < 20; ++i) filters += std::string(i ? "," : "") + R"({"name":"F)" + std::to_string(i) + R"(","extensions":["kpf"]})";
    // 199 one-byte letters and a two-byte "é" make 201 bytes but only 200 characters, so a limit
    // counted in characters would keep the whole title.
    const std::string longTitle = std::string(199, 'a') + "é";  // the cut falls inside "é"
    // The first filter mixes extensions to keep with ones holding path characters, a space,
    // nothing or too many letters. Bad ones are dropped singly, and the rest keep their order and
    // case.
    auto r = parseFileDialogRequest(
        true, R"({"title":")" + longTitle + R"(","defaultPath":"C:\\x\\p.kpf","filters":[{"name":"Keys","extensions":["kpf","KMF","*","../x","k p","",)" +
                  R"("aaaaaaaaaaaaaaaaa"]},{"name":"None","extensions":["a/b"]},{"name":"Absent"}]})");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->save);
    EXPECT_EQ(r->title, std::string(199, 'a'));  // never half a character
    EXPECT_EQ(r->defaultPath, "C:\\x\\p.kpf");
    // Stops here on a wrong count, as the lines below index the first filter.
    ASSERT_EQ(r->filters.size(), 1u);  // filters left without an extension go
    EXPECT_EQ(r->filters[0].name, "Keys");
    EXPECT_EQ(r->filters[0].extensions, (std::vector<std::string>{"kpf", "KMF", "*"}));

    // Twenty filters are cut to sixteen; the request is not refused.
    auto many = parseFileDialogRequest(false, R"({"filters":[)" + filters + "]}");
    ASSERT_TRUE(many);
    EXPECT_EQ(many->filters.size(), 16u);
    // Unlike a title, an overlong path is dropped whole, since a shortened one would name another
    // place.
    auto longPath = parseFileDialogRequest(true, R"({"defaultPath":")" + std::string(5000, 'p') + R"("})");
    ASSERT_TRUE(longPath);
    EXPECT_EQ(longPath->defaultPath, "");

    // A wrong shape refuses the whole request: an array at the top, a number as title, an object
    // as filters, and text that is not JSON.
    for (const char* bad : {"[1]", R"({"title":5})", R"({"filters":{"name":"x"}})", "nul"})
        EXPECT_FALSE(parseFileDialogRequest(false, bad)) << bad;
}

TEST(FileDialogRequest, APagesOperationGetsTheShellsTranslatedTitleOnlyInAWindowThatMayOpenDialogs) {
    WindowOptions main, dpi;
    main.name = "main";
    main.remoteModule = true;
    dpi.name = "dpi";
    // Unknown text passes through unchanged, so a page's own title such as "Export the macro" must
    // come back as sent.
    auto zh = [](std::string_view t) { return t == "Open" ? std::string("打开") : t == "Save" ? std::string("保存") : std::string(t); };
    // A missing title or payload falls back to the operation's own word, "Open" or "Save", which
    // is then translated. A payload of the wrong shape is refused even in the main window.
    struct Case {
        std::string frame;
        bool mayOpen;
        std::optional<std::string> title;  // absent: refused (answered as a cancel)
        bool save;
    } cases[] = {
        {R"({"shell":"openFile","id":1,"payload":{"title":"Open"}})", true, "打开", false},
        {R"({"shell":"saveFile","id":2,"payload":{}})", true, "保存", true},
        {R"({"shell":"openFile","id":3})", true, "打开", false},
        {R"({"shell":"saveFile","id":4,"payload":{"title":"Export the macro"}})", true, "Export the macro", true},
        {R"({"shell":"openFile","id":5,"payload":{"title":"Open"}})", false, std::nullopt, false},
        {R"({"shell":"openFile","id":6,"payload":[1]})", true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        const PageFrame f = frame(c.frame);
        // Holds for the refused cases too: recognising the operation is separate from allowing it.
        ASSERT_TRUE(isFileDialogOperation(f)) << c.frame;
        auto r = pageFileDialogRequest(f, c.mayOpen ? main : dpi, zh);
        ASSERT_EQ(r.has_value(), c.title.has_value()) << c.frame;
        if (!r) continue;
        EXPECT_EQ(r->title, *c.title);
        EXPECT_EQ(r->save, c.save);
    }
    // In turn: no id, another operation, and the operation given under "name" instead of "shell".
    for (const char* other : {R"({"shell":"openFile"})", R"({"shell":"drag","id":1})", R"({"name":"openFile","id":1})"})
        EXPECT_FALSE(isFileDialogOperation(frame(other))) << other;
}

TEST(FileDialogRequest, TheAnswerCarriesThePathOrNullForACancel) {
    // Both sides are parsed before comparing, so key order and the style of escaping don't matter.
    EXPECT_EQ(nlohmann::json::parse(fileDialogAnswer(9, std::string("C:\\a \"b\"\\配置.kpf"))),
              nlohmann::json::parse(R"({"shell":"dialog","id":9,"path":"C:\\a \"b\"\\配置.kpf"})"));
    EXPECT_EQ(nlohmann::json::parse(fileDialogAnswer(10, std::nullopt)),
              nlohmann::json::parse(R"({"shell":"dialog","id":10,"path":null})"));
}

// Any extension of the filter counts, whatever its case; otherwise the first is appended, so
// "p.txt" becomes "p.txt.kpf". With "*" listed first, or no filters, the name stays as typed.
TEST(FileDialogRequest, ASavedNameGetsTheFiltersExtensionUnlessItHasOne) {
    const std::vector<FileFilter> keys{{"Keys", {"kpf", "kmf"}}};
    struct Case {
        std::string path;
        std::vector<FileFilter> filters;
        std::string want;
    } cases[] = {
        {"/x/p", keys, "/x/p.kpf"},
        {"/x/p.KPF", keys, "/x/p.KPF"},
        {"/x/p.kmf", keys, "/x/p.kmf"},
        {"/x/p.txt", keys, "/x/p.txt.kpf"},
        {"/x/.kpf", keys, "/x/.kpf"},
        {"/x/p", {{"Any", {"*"}}, {"Keys", {"kpf"}}}, "/x/p"},
        {"/x/p", {}, "/x/p"},
    };
    for (const Case& c : cases) EXPECT_EQ(withFilterExtension(c.path, c.filters), c.want) << c.path;
}

}  // namespace
