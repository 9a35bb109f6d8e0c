// The system's open and save dialogs on Windows (under Wine, on the test run's display): the
// dialog is found among the program's windows by its title, answered as a user would (the
// name typed into its file-name box, then Enter or Escape, as posted key messages) and the
// path that comes back is checked, UTF-8 and all; and the road from a page's request through
// the Windows shell to the dialog and back. A screenshot of the open dialog is kept in
// <build>/screenshots/windows_file_dialog.png.
#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "platform/atomic_file.hpp"
#include "platform/utf8_path_win.hpp"
#include "shell/browser_shell.hpp"
#include "shell/win/file_dialog_win.hpp"
#include "shell/win/native_shell_win.hpp"
#include "shell/win/wide_text_win.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/held_tasks.hpp"
#include "tests/support/screen_capture_win.hpp"
#include "tests/support/ws_client.hpp"

namespace fs = std::filesystem;
using namespace telvik;
using namespace telvik::shell;
using telvik::testing::eventually;

namespace {

// A visible dialog of this process with this title.
HWND findDialog(const std::string& title) {
    struct Search {
        std::wstring title;
        HWND found = nullptr;
    } search{win::widen(title)};
    ::EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD pid = 0;
            ::GetWindowThreadProcessId(w, &pid);
            wchar_t cls[32] = {}, text[256] = {};
            ::GetClassNameW(w, cls, 32);
            ::GetWindowTextW(w, text, 256);
            if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(w) && std::wstring(cls) == L"#32770" &&
                s->title == text) {
                s->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND waitForDialog(const std::string& title) {
    HWND dialog = nullptr;
    eventually([&] { return (dialog = findDialog(title)) != nullptr; });
    return dialog;
}

// The dialog's file-name box: an edit of its own (Wine) or the edit inside the name's combo
// box (Windows).
HWND nameBox(HWND dialog) {
    if (HWND edit = ::GetDlgItem(dialog, edt1)) return edit;
    if (HWND combo = ::GetDlgItem(dialog, cmb13)) return ::FindWindowExW(combo, nullptr, L"Edit", nullptr);
    return nullptr;
}

std::wstring textOf(HWND w) {
    wchar_t buf[512] = {};
    ::SendMessageW(w, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buf));
    return buf;
}

// Whether the dialog's panes are filled: its folder tree, its list of files and its tool bar
// hold their items (the dialog fills them after it shows).
bool filled(HWND dialog) {
    struct Panes {
        int empty = 0, seen = 0;
    } panes;
    ::EnumChildWindows(
        dialog,
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Panes*>(p);
            wchar_t cls[64] = {};
            ::GetClassNameW(w, cls, 64);
            const std::wstring c = cls;
            LRESULT items = -1;
            if (c == L"SysTreeView32") items = ::SendMessageW(w, TVM_GETCOUNT, 0, 0);
            else if (c == L"SysListView32") items = ::SendMessageW(w, LVM_GETITEMCOUNT, 0, 0);
            else if (c == L"ToolbarWindow32") items = ::SendMessageW(w, TB_BUTTONCOUNT, 0, 0);
            if (items >= 0 && ::IsWindowVisible(w)) {
                ++s->seen;
                if (items == 0) ++s->empty;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&panes));
    return panes.seen > 0 && panes.empty == 0;
}

void pressKey(HWND target, WPARAM key) {
    ::PostMessageW(target, WM_KEYDOWN, key, 1);
    ::PostMessageW(target, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
}

// Types text over what the box holds, then presses Enter.
void typeAndEnter(HWND dialog, const std::string& text) {
    HWND box = nameBox(dialog);
    ASSERT_NE(box, nullptr);
    ::SendMessageW(box, EM_SETSEL, 0, -1);
    for (wchar_t c : win::widen(text)) ::PostMessageW(box, WM_CHAR, c, 1);
    pressKey(box, VK_RETURN);
}

// The answer of one dialog, handed over from the dialogs' thread.
struct Answer {
    std::promise<std::optional<std::string>> promise;
    std::future<std::optional<std::string>> future = promise.get_future();
    FileDialogDone done() {
        return [this](std::optional<std::string> path) { promise.set_value(std::move(path)); };
    }
    std::optional<std::string> get() {
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the dialog did not answer";
            return "<no answer>";
        }
        return future.get();
    }
};

class FileDialogsWindows : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "the dialogs need a display (scripts/test.sh windows gives one)";
        folder = fs::temp_directory_path() / ("telvik-dialogs-" + std::to_string(::GetCurrentProcessId()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    FileDialogRequest request(bool save, const std::string& title) {
        FileDialogRequest r;
        r.save = save;
        r.title = title;
        r.filters = {{"Profiles", {"kpf"}}, {"Everything", {"*"}}};
        return r;
    }

    fs::path folder;
};

TEST_F(FileDialogsWindows, TheChosenPathComesBackAsUtf8AndACancelAsNothing) {
    const std::string name = "配置 ü.kpf";
    const fs::path existing = folder / platform::fromUtf8(name);
    std::ofstream(existing) << "{}";
    const std::string dir = platform::utf8(folder);
    struct Case {
        const char* what;
        bool save;
        std::string typed;  // empty: Escape
        std::optional<std::string> path;
    } cases[] = {
        {"open an existing file", false, platform::utf8(existing), platform::utf8(existing)},
        {"save, the filter's extension added", true, dir + "\\导出", dir + "\\导出.kpf"},
        // (Wine adds the default extension to a name typed with ".KPF" too: it compares
        // extensions with their case, where Windows does not.)
        {"save with the extension typed", true, dir + "\\new.kpf", dir + "\\new.kpf"},
        {"cancel the open dialog", false, "", std::nullopt},
        {"cancel the save dialog", true, "", std::nullopt},
    };
    win::FileDialogs dialogs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string title = std::string(c.save ? "保存" : "打开") + " " + c.what;
        Answer answer;
        dialogs.Show(request(c.save, title), answer.done());
        HWND dialog = waitForDialog(title);
        ASSERT_NE(dialog, nullptr) << "no dialog titled " << title;
        if (c.typed.empty()) pressKey(nameBox(dialog), VK_ESCAPE);
        else typeAndEnter(dialog, c.typed);
        EXPECT_EQ(answer.get(), c.path);
        EXPECT_TRUE(eventually([&] { return !::IsWindow(dialog); }));
    }
}

TEST_F(FileDialogsWindows, OneDialogAtATimeAndClosingAnswersTheOpenOneAsCancelled) {
    auto dialogs = std::make_unique<win::FileDialogs>();
    Answer first, second;
    dialogs->Show(request(false, "Open one"), first.done());
    HWND dialog = waitForDialog("Open one");
    ASSERT_NE(dialog, nullptr);
    // A second request while it is open is answered at once; the first stays open.
    dialogs->Show(request(true, "Save two"), second.done());
    EXPECT_EQ(second.get(), std::nullopt);
    EXPECT_TRUE(::IsWindow(dialog));
    EXPECT_EQ(findDialog("Save two"), nullptr);
    // The shell ending closes it.
    dialogs->Close();
    EXPECT_EQ(first.get(), std::nullopt);
    EXPECT_FALSE(::IsWindow(dialog));
    Answer late;
    dialogs->Show(request(false, "Open three"), late.done());
    EXPECT_EQ(late.get(), std::nullopt);
}

// A page's request through the Windows shell, answered by the system's dialog; the shell
// ending while a dialog is open closes it.
TEST_F(FileDialogsWindows, APagesRequestShowsTheTranslatedDialogWithItsFiltersAndGetsThePathBack) {
    const fs::path data = folder / "data";
    fs::create_directories(data / "resources" / "app");
    fs::create_directories(data / "resources" / "shell");
    std::ofstream(data / "resources" / "app" / "app.html") << "<html>main</html>";
    std::ofstream(data / "resources" / "app" / "dpi.html") << "<html>dpi</html>";
    for (const char* script : {"bridge_core.js", "bridge.js"})
        fs::copy_file(fs::path(TELVIK_SOURCE_DIR) / "resources" / "shell" / script, data / "resources" / "shell" / script);
    const fs::path existing = folder / "keys.kpf";
    std::ofstream(existing) << "{}";

    win::NativeShell shell;
    telvik::testing::HeldTasks tasks;
    std::mutex mu;
    std::condition_variable cv;
    bool ready = false;
    Config config;
    config.appName = "TELVIK";
    config.dataFolder = data;
    config.log = [](const std::string&) {};
    config.startTask = [&](std::function<void()> fn) { tasks.start(std::move(fn)); };
    config.translate = [](std::string_view text) { return text == "Open" ? std::string("打开") : std::string(text); };
    auto none = [](Window&, const Message&) { return Result::none(); };
    config.windows.push_back({"dpi", "dpi.html", none, 300, 200, true});
    config.windows.push_back({"main", "app.html", none, 1200, 900});
    config.windows.back().remoteModule = true;
    config.ready = [&](Shell&, const std::vector<Window*>&, Tray&) {
        std::lock_guard lock(mu);
        ready = true;
        cv.notify_all();
        return std::string();
    };
    std::string runError;
    std::thread runner([&] { runError = shell.Run(config); });
    // However the test ends, the shell is ended.
    struct Ending {
        std::function<void()> fn;
        ~Ending() { fn(); }
    } ending{[&] {
        shell.Quit();
        if (runner.joinable()) runner.join();
        tasks.join();
    }};
    {
        std::unique_lock lock(mu);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return ready; }));
    }
    std::string url;
    ASSERT_TRUE(platform::readFile(data / BrowserShell::kUrlFile, url));
    const unsigned short port = static_cast<unsigned short>(std::stoi(url.substr(url.find(':', 5) + 1)));
    std::string token = url.substr(url.find("token=") + 6);
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    const telvik::testing::Headers headers{{"Cookie", "TELVIK_TOKEN_" + std::to_string(port) + "=" + token},
                                           {"Origin", "http://127.0.0.1:" + std::to_string(port)}};

    // The bridge the page gets knows that the shell shows the system's dialogs.
    const auto bridge = telvik::testing::httpGet(port, "/__shell/bridge.js", {headers[0]});
    EXPECT_NE(bridge.body.find("\"nativeDialogs\":true"), std::string::npos);

    // (The indicator is the shell's own window there: only the main window has pages.)
    telvik::testing::WsClient main;
    ASSERT_TRUE(main.connect(port, "/__shell/ws?window=main", headers));

    // The page's own word "Open", in the user's language, with its filters.
    main.send(R"({"shell":"openFile","id":7,"payload":{"title":"Open","filters":[{"name":"Profiles","extensions":["kpf"]},{"name":"Bad","extensions":["k/../p"]}]}})");
    HWND dialog = waitForDialog("打开");
    ASSERT_NE(dialog, nullptr);
    HWND types = ::GetDlgItem(dialog, cmb1);
    ASSERT_NE(types, nullptr);
    // Only the filter with a plain extension is offered.
    EXPECT_EQ(::SendMessageW(types, CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(textOf(types), L"Profiles (*.kpf)");
    // What the user sees, kept as an artefact: filled and drawn through before it is taken.
    EXPECT_TRUE(eventually([&] { return filled(dialog); }));
    ::RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const fs::path shots = fs::path(TELVIK_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    EXPECT_EQ(telvik::testing::captureScreen(shots / "windows_file_dialog.png"), "");

    typeAndEnter(dialog, platform::utf8(existing));
    auto answer = main.readUntil("\"dialog\"", std::chrono::seconds(30));
    ASSERT_TRUE(answer);
    const auto frame = nlohmann::json::parse(*answer);
    EXPECT_EQ(frame["id"], 7);
    EXPECT_EQ(frame["path"], platform::utf8(existing));

    // A save dialog left open when the shell ends is closed with it.
    main.send(R"({"shell":"saveFile","id":8,"payload":{"title":"Export"}})");
    dialog = waitForDialog("Export");
    ASSERT_NE(dialog, nullptr);
    ending.fn();
    ending.fn = [] {};
    EXPECT_EQ(runError, "");
    EXPECT_FALSE(::IsWindow(dialog));
}

}  // namespace
