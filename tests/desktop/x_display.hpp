// A private X display for the desktop shell's tests: Xvfb on a free display number with
// openbox as its window manager (so minimising, stacking and closing behave as on a
// desktop), and the command-line X tools to ask the window system what it shows.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/eventually.hpp"
#include "tests/support/program.hpp"  // waitExit, control

extern char** environ;

namespace telvik::testing {

// Starts argv with the environment of this process plus `extra` (NAME=value entries replace).
inline pid_t spawnWith(const std::vector<std::string>& argv, const std::vector<std::string>& extra, int keepFd = -1) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        bool replaced = false;
        for (const auto& x : extra)
            if (s.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
        if (!replaced) env.push_back(s);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    if (keepFd >= 0) ::fcntl(keepFd, F_SETFD, 0);
    int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::execvpe(a[0], a.data(), e.data());
    ::_exit(127);
}

class XDisplay {
public:
    // screen: Xvfb's WIDTHxHEIGHTxDEPTH.
    explicit XDisplay(const std::string& screen = "1920x1080x24") {
        int fds[2];
        if (::pipe(fds) != 0) return;
        xvfb_ = spawnWith({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                           "-noreset"},
                          {}, fds[1]);
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        ::close(fds[0]);
        if (number.empty()) return;
        name_ = ":" + number;
        wm_ = spawnWith({"openbox", "--sm-disable"}, env());
        // The window manager is up once it has claimed the root window.
        eventually([&] { return x("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; });
    }
    ~XDisplay() {
        for (pid_t p : {wm_, xvfb_})
            if (p > 0) {
                ::kill(p, SIGTERM);
                waitExit(p);
            }
    }
    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }
    // What a program on this display gets in its environment.
    std::vector<std::string> env() const {
        return {"DISPLAY=" + name_, "WAYLAND_DISPLAY=", "NO_AT_BRIDGE=1", "GDK_BACKEND=x11"};
    }

    // Runs an X tool on this display; its standard output.
    std::string x(const std::string& command) const {
        std::string out;
        FILE* p = ::popen(("DISPLAY=" + name_ + " " + command + " 2>/dev/null").c_str(), "r");
        if (!p) return out;
        std::array<char, 4096> buf;
        std::size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        ::pclose(p);
        return out;
    }

    // The shell's window of this role ("main", "dpi"), once it has one on the screen.
    std::optional<std::string> window(const std::string& role) const {
        std::istringstream ids(x("xdotool search --name TELVIK"));
        for (std::string id; std::getline(ids, id);)
            if (x("xprop -id " + id + " WM_WINDOW_ROLE").find("\"" + role + "\"") != std::string::npos) return id;
        return std::nullopt;
    }
    // "IsViewable", "IsUnMapped", ...
    std::string mapState(const std::string& id) const { return field(x("xwininfo -id " + id), "Map State: "); }
    // "Normal", "Iconic", "Withdrawn" (or empty when the window manager has not set it).
    std::string wmState(const std::string& id) const { return field(x("xprop -id " + id + " WM_STATE"), "window state: "); }
    std::pair<int, int> position(const std::string& id) const {
        std::string info = x("xwininfo -id " + id);
        return {std::atoi(field(info, "Absolute upper-left X:").c_str()),
                std::atoi(field(info, "Absolute upper-left Y:").c_str())};
    }
    std::pair<int, int> size(const std::string& id) const {
        std::string info = x("xwininfo -id " + id);
        return {std::atoi(field(info, "Width:").c_str()), std::atoi(field(info, "Height:").c_str())};
    }
    // The pixels of a region of a window whose colour (r, g, b) pred takes, in window coordinates.
    template <class Pred>
    std::vector<std::pair<int, int>> pixels(const std::string& id, int x0, int y0, int w, int h, Pred pred) const {
        std::istringstream lines(this->x("import -window " + id + " -crop " + std::to_string(w) + "x" + std::to_string(h) +
                                         "+" + std::to_string(x0) + "+" + std::to_string(y0) + " +repage -depth 8 txt:-"));
        std::vector<std::pair<int, int>> found;
        for (std::string line; std::getline(lines, line);) {
            int x, y, r, g, b;
            if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &x, &y, &r, &g, &b) == 5 && pred(r, g, b))
                found.emplace_back(x0 + x, y0 + y);
        }
        return found;
    }
    bool screenshot(const std::filesystem::path& file) const {
        std::filesystem::create_directories(file.parent_path());
        x("import -window root '" + file.string() + "'");
        return std::filesystem::exists(file);
    }

private:
    static std::string field(const std::string& text, const std::string& key) {
        auto at = text.find(key);
        if (at == std::string::npos) return {};
        at += key.size();
        while (at < text.size() && text[at] == ' ') ++at;
        auto end = text.find('\n', at);
        return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }

    pid_t xvfb_ = -1;
    pid_t wm_ = -1;
    std::string name_;
};

}  // namespace telvik::testing
