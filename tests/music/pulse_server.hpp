// A PulseAudio server of the test's own (a null sink as the default, on a private socket)
// and a tone played into it: the real loopback capture without the machine's own sound.
// Used by the capture tests and the capture latency benchmark.
#pragma once

#include <fcntl.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "music/music_fixture.hpp"

namespace telvik::app::music::testing {

// A PulseAudio server with a null sink as the default, reachable on a private socket.
class PulseServer {
    using path = std::filesystem::path;
public:
    PulseServer() {
        for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
            // The loop doesn't stop at the first match, so a binary in a later directory wins over
            // an earlier one.
            if (std::filesystem::exists(path(dir) / "pulseaudio")) binary_ = (path(dir) / "pulseaudio").string();
        }
        // Each early return leaves pid_ at -1, so spawned() is false and the destructor has no
        // process to end.
        if (binary_.empty()) return;
        std::string tmpl = (std::filesystem::temp_directory_path() / "telvik-pulse-XXXXXX").string();
        // mkdtemp replaces the X's in the string itself, so it needs a writable buffer. dir_ is
        // set only after it succeeds, so the destructor removes no directory that wasn't made
        // here.
        if (!mkdtemp(tmpl.data())) return;
        dir_ = tmpl;
        socket_ = (dir_ / "native").string();
        const std::string home = "HOME=" + dir_.string();
        const std::string runtime = "XDG_RUNTIME_DIR=" + dir_.string();
        const std::string config = "XDG_CONFIG_HOME=" + dir_.string();
        // The server gets these four variables and nothing else from the test's environment, so
        // its home, runtime and config directories all lie in the temporary one.
        std::vector<std::string> env = {home, runtime, config, "PATH=/usr/bin:/bin"};
        // Staying in the foreground makes pid_ the server's own process, which the destructor can
        // signal and wait for. The -n skips the default startup script, so just the two modules
        // named here are loaded, and the idle time of -1 keeps the server up with no client
        // connected.
        std::vector<std::string> args = {binary_, "--daemonize=no", "--system=false", "--exit-idle-time=-1", "-n",
                                         "--disallow-exit", "--use-pid-file=false", "--log-target=stderr",
                                         "--log-level=error", "-L", "module-null-sink sink_name=telvik_null",
                                         "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket_};
        // These hold pointers into the strings of args and env, which must stay unchanged until
        // the spawn. Both lists must end in a null pointer.
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // posix_spawn returns an error number and may leave pid_ unspecified on failure, so -1 is
        // put back.
        if (posix_spawn(&pid_, binary_.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~PulseServer() {
        // The guard matters: kill with -1 would signal all processes the user may signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Reaps the child and makes sure the server is gone before its directory is removed.
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        // The error_code form doesn't throw on a file system error, which a destructor must not
        // do.
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    bool installed() const { return !binary_.empty(); }
    // Says that a process was created, not that it listens yet; ready() tells that.
    bool spawned() const { return pid_ > 0; }
    std::string address() const { return "unix:" + socket_; }
    // The server answers on its socket.
    bool ready() const {
        // Opens a new connection on each call, so it can be polled until the server listens.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_.c_str());
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        return ok;
    }
    std::string log() const {
        std::ifstream in(dir_ / "server.log");
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    std::string binary_;
    path dir_;
    std::string socket_;
    pid_t pid_ = -1;
};

// Plays a 1000 Hz tone into the null sink until stopped.
class TonePlayer {
public:
    explicit TonePlayer(const std::string& server) {
        // The rate must match the 12800 Hz that tone() computes with, or the pitch would be off.
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 12800, 1};
        int err = 0;
        stream_ = pa_simple_new(server.c_str(), "telvik-test", PA_STREAM_PLAYBACK, "telvik_null", "tone", &spec,
                                nullptr, nullptr, &err);
        if (!stream_) {
            error_ = pa_strerror(err);
            return;
        }
        thread_ = std::thread([this] {
            std::size_t at = 0;
            while (!stop_) {
                // The position carries over between blocks, so the sine goes on without a jump. A
                // block of 512 samples lasts 512 / 12800 s = 40 ms.
                const auto block = tone(1000, 512, 0.5, at);
                at += 512;
                int e = 0;
                if (pa_simple_write(stream_, block.data(), block.size() * sizeof(float), &e) < 0) return;
            }
        });
    }
    ~TonePlayer() {
        stop_ = true;
        // Joins before the stream is freed, since the thread may still be inside a write on it.
        // The thread sees stop_ after its current block.
        if (thread_.joinable()) thread_.join();
        if (stream_) pa_simple_free(stream_);
    }
    const std::string& error() const { return error_; }

private:
    pa_simple* stream_ = nullptr;
    std::string error_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace telvik::app::music::testing
