// Capture sources: the generated test signal, and the real loopback capture against a
// PulseAudio server of the test's own (a null sink, a 1000 Hz tone played into it).
#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <filesystem>
#include <thread>

#include "app/music/music_le.hpp"
#include "app/music/music_le_manager.hpp"
#include "music/music_fixture.hpp"
#include "platform/audio_capture.hpp"
#include "platform/audio_capture_signal.hpp"

// Checks where the music lighting gets its sound and how long a block takes to become a delivered
// frame. The test signal cases run without a sound server; the others, apart from the one that
// expects no server, start a private PulseAudio, play a tone into its null sink and capture it
// back through the loopback. For the latency figure one probe stands at both ends: its capture
// wrapper stamps each block and ties it to the resulting frame, and its notifier side looks that
// frame up on delivery. Server, player and session are created in that order and torn down in
// reverse, so no client outlives its server.
extern char** environ;

namespace telvik::app::music {
namespace {

using namespace testing;
namespace fs = std::filesystem;

TEST(TestSignal, IsBoundedAndNotSilent) {
    const auto s = platform::generateTestSignal(0, 12800, 12800, 2);
    ASSERT_EQ(s.size(), 2u * 12800);
    float peak = 0;
    // Samples are interleaved, two per frame, so the step of 2 visits the first channel. Frame 100
    // is therefore s[200], which the last check compares with a one-channel signal starting at
    // frame 100.
    for (std::size_t i = 0; i < s.size(); i += 2) {
        ASSERT_LE(std::abs(s[i]), 1.0f);
        ASSERT_EQ(s[i], s[i + 1]);  // the same on every channel
        peak = std::max(peak, std::abs(s[i]));
    }
    EXPECT_GT(peak, 0.1f);
    // Blocks join without a seam: a later start continues the same signal.
    EXPECT_EQ(platform::generateTestSignal(100, 1, 12800, 1)[0], s[200]);
}

TEST(TestSignal, DeliversPeriodsUntilStopped) {
    platform::TestSignalCapture capture;
    std::mutex mu;
    std::condition_variable cv;
    int blocks = 0;
    std::size_t frames = 0;
    // Start returns an error that tests false on success. The callback runs while this thread
    // waits, so both counters are guarded by mu.
    ASSERT_FALSE(capture.Start({12800, 1, 512}, [&](const float*, std::size_t n) {
        std::lock_guard lock(mu);
        ++blocks;
        frames = n;
        cv.notify_all();
    }));
    {
        // The scope ends before Stop is called: the callback takes the same mutex, and a Stop that
        // waits for it while this thread holds the lock would never return.
        std::unique_lock lock(mu);
        ASSERT_TRUE(cv.wait_for(lock, kBound, [&] { return blocks >= 3; }));
        EXPECT_EQ(frames, 512u);
    }
    capture.Stop();
    // Read without the lock, which is valid only because Stop guarantees that no callback is still
    // running.
    const int after = blocks;
    capture.Stop();  // harmless twice
    EXPECT_EQ(blocks, after);  // Stop returned after the callback left for good
}

TEST(TestSignal, StandsInWhenNoSoundServerAnswers) {
    // No socket exists at this address, so blocks can arrive only if the generated signal takes
    // over.
    auto capture = platform::newLoopbackOrTestSignal("unix:/nonexistent/telvik/native");
    std::mutex mu;
    std::condition_variable cv;
    int blocks = 0;
    ASSERT_FALSE(capture->Start({12800, 1, 512}, [&](const float*, std::size_t) {
        std::lock_guard lock(mu);
        ++blocks;
        cv.notify_all();
    }));
    std::unique_lock lock(mu);
    EXPECT_TRUE(cv.wait_for(lock, kBound, [&] { return blocks >= 2; }));
    // Released for the same reason as in the previous test: Stop must not wait on a callback that
    // needs this mutex.
    lock.unlock();
    capture->Stop();
}

// A PulseAudio server with a null sink as the default, reachable on a private socket.
class PulseServer {
public:
    // Every early return leaves pid_ at -1, so the tests can tell a missing program (installed()
    // false, skipped) from one that could not be started (spawned() false, failed).
    PulseServer() {
        for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
            // The search does not stop at the first hit: with several installations the last
            // directory in the list wins.
            if (fs::exists(fs::path(dir) / "pulseaudio")) binary_ = (fs::path(dir) / "pulseaudio").string();
        }
        if (binary_.empty()) return;
        std::string tmpl = (fs::temp_directory_path() / "telvik-pulse-XXXXXX").string();
        // mkdtemp replaces the XXXXXX inside the string itself, so dir_ is taken from tmpl only
        // afterwards.
        if (!mkdtemp(tmpl.data())) return;
        dir_ = tmpl;
        socket_ = (dir_ / "native").string();
        const std::string home = "HOME=" + dir_.string();
        const std::string runtime = "XDG_RUNTIME_DIR=" + dir_.string();
        const std::string config = "XDG_CONFIG_HOME=" + dir_.string();
        // The environment is built from nothing instead of inherited, which keeps the user's own
        // PulseAudio settings and runtime directory out of the test.
        std::vector<std::string> env = {home, runtime, config, "PATH=/usr/bin:/bin"};
        // Staying in the foreground keeps pid_ the server's own process, which the destructor
        // needs to end it. The default script is skipped, so just the two modules named here are
        // loaded and the null sink is the one there is to capture from.
        std::vector<std::string> args = {binary_, "--daemonize=no", "--system=false", "--exit-idle-time=-1", "-n",
                                         "--disallow-exit", "--use-pid-file=false", "--log-target=stderr",
                                         "--log-level=error", "-L", "module-null-sink sink_name=telvik_null",
                                         "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket_};
        // Both arrays point into the strings of args and env and end with a null pointer, so
        // neither vector may change or go away before the spawn.
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The value of pid_ is unspecified after a failed spawn; it is put back to -1 so that the
        // destructor signals no process.
        if (posix_spawn(&pid_, binary_.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~PulseServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Waiting comes before the directory is removed, so the server is no longer writing
            // into it, and it also leaves no zombie behind.
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        // The overload with an error code does not throw on a file system error, which matters
        // inside a destructor.
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    bool installed() const { return !binary_.empty(); }
    bool spawned() const { return pid_ > 0; }
    std::string address() const { return "unix:" + socket_; }
    // The server answers on its socket.
    bool ready() const {
        // Each probe uses a new socket, because one whose connect failed cannot be relied on for
        // another attempt. If no socket can be made, connect fails on -1 and the answer is simply
        // false.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_.c_str());
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        return ok;
    }
    std::string log() const {
        // If the server never created its log, the stream does not open and the result is an empty
        // string.
        std::ifstream in(dir_ / "server.log");
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    std::string binary_;
    fs::path dir_;
    std::string socket_;
    pid_t pid_ = -1;
};

// Plays a 1000 Hz tone into the null sink until stopped.
class TonePlayer {
public:
    explicit TonePlayer(const std::string& server) {
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 12800, 1};
        int err = 0;
        stream_ = pa_simple_new(server.c_str(), "telvik-test", PA_STREAM_PLAYBACK, "telvik_null", "tone", &spec,
                                nullptr, nullptr, &err);
        // A constructor cannot return the failure, so its text is kept for error(). No thread is
        // started then, and the destructor has nothing to join or free.
        if (!stream_) {
            error_ = pa_strerror(err);
            return;
        }
        thread_ = std::thread([this] {
            std::size_t at = 0;
            while (!stop_) {
                // at advances by the block length, so each block goes on where the last one ended;
                // restarting at 0 could put a jump in the wave. The blocking write paces the loop.
                const auto block = tone(1000, 512, 0.5, at);
                at += 512;
                int e = 0;
                if (pa_simple_write(stream_, block.data(), block.size() * sizeof(float), &e) < 0) return;
            }
        });
    }
    ~TonePlayer() {
        stop_ = true;
        // The thread writes to stream_, so it must have ended before the stream is freed.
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

TEST(PulseCapture, ToneThroughANullSinkPeaksInBinForty) {
    PulseServer server;
    if (!server.installed()) GTEST_SKIP() << "pulseaudio is not installed (scripts/setup.sh installs it)";
    ASSERT_TRUE(server.spawned());
    ASSERT_TRUE(eventually([&] { return server.ready(); })) << server.log();

    TonePlayer player(server.address());
    ASSERT_EQ(player.error(), "");
    // The capture is made by a factory passed to the session, so the lambda refers to server and
    // needs it to live as long as the session may call it.
    auto session = NewMusicLE(fullMap(6, 18), [&] { return platform::newLoopbackCapture(server.address()); });
    session->SetMusicLE({101, 0, 0, 0, 0, 100, 8});
    ASSERT_EQ(session->Start(), "") << server.log();
    auto peak = [&] {
        const auto s = session->spectrum();
        // max_element on an empty range returns its end, so an empty spectrum is reported as bin
        // 0, which cannot be mistaken for the expected 40.
        return s.empty() ? std::size_t{0} : static_cast<std::size_t>(std::max_element(s.begin(), s.end()) - s.begin());
    };
    // Bin 40 for 1000 Hz means 25 Hz per bin, which is 12800 Hz over 512 samples. The check
    // repeats because early blocks may hold silence from before the tone arrived.
    EXPECT_TRUE(eventually([&] { return peak() == 40; })) << "peak at bin " << peak();
    const auto frame = session->GetLEData();
    ASSERT_NE(frame, nullptr);
    // 1000 Hz is bin 40, level of column 19: beyond the 18 columns the bars show, but the
    // smoothing spreads it far enough to light the right-hand columns.
    EXPECT_FALSE(frame->empty());
    EXPECT_EQ(session->Stop(), "");
    EXPECT_FALSE(session->started());
}

// Records when each captured block arrived and which frame it produced, and when each frame
// first reached the device: the capture-to-device latency of the whole music road.
class LatencyProbe final : public MusicLENotifier {
public:
    using Clock = std::chrono::steady_clock;

    // Wraps a capture so every block is stamped on arrival and tied to the frame it made.
    class Stamped final : public platform::AudioCapture {
    public:
        Stamped(LatencyProbe& probe, std::unique_ptr<platform::AudioCapture> inner)
            : probe_(probe), inner_(std::move(inner)) {}
        platform::CaptureError Start(const platform::CaptureFormat& f, platform::CaptureCallback cb) override {
            return inner_->Start(f, [this, cb = std::move(cb)](const float* samples, std::size_t frames) {
                // The time is taken before the session's callback, so the processing counts toward
                // the latency. produced() follows the callback because it asks the session for the
                // frame that block left behind.
                const auto arrived = Clock::now();
                cb(samples, frames);
                probe_.produced(arrived);
            });
        }
        void Stop() override { inner_->Stop(); }

    private:
        LatencyProbe& probe_;
        std::unique_ptr<platform::AudioCapture> inner_;
    };

    // The session whose frames are tied to blocks (set once it exists).
    void watch(std::shared_ptr<MusicLE> session) {
        std::lock_guard lock(mu_);
        session_ = std::move(session);
    }
    void Panic() override { ++panics; }
    void Update(const std::string&, const FramePtr& leds) override {
        const auto now = Clock::now();
        std::lock_guard lock(mu_);
        const auto it = arrived_.find(leds.get());
        if (it == arrived_.end()) return;  // delivered before, or made before the watch
        latencies_.push_back(now - it->second);
        arrived_.erase(it);
    }
    void Show(const std::string&, const FramePtr&) override {}
    bool Resume(const std::string&, const driver::LEDEffect&) override { return true; }
    std::vector<Clock::duration> latencies() const {
        std::lock_guard lock(mu_);
        return latencies_;
    }

    std::atomic<int> panics{0};

private:
    void produced(Clock::time_point arrived) {
        // The pointer is copied under the lock and used outside it, so the probe never holds its
        // mutex while calling into the session. Blocks that arrive before watch() find no session
        // and are ignored.
        std::shared_ptr<MusicLE> session;
        {
            std::lock_guard lock(mu_);
            session = session_;
        }
        if (!session) return;
        const FramePtr frame = session->GetLEData();
        std::lock_guard lock(mu_);
        // emplace does not overwrite: if a block leaves the same frame in place, the earlier
        // arrival stands and the longer time is measured.
        if (frame) arrived_.emplace(frame.get(), arrived);
        frames_.push_back(frame);  // keeps the address from being reused by a later frame
    }

    mutable std::mutex mu_;
    std::shared_ptr<MusicLE> session_;
    std::map<const Frame*, Clock::time_point> arrived_;
    std::vector<FramePtr> frames_;
    std::vector<Clock::duration> latencies_;
};

// The figure is reported, not asserted (the test machines are shared and loaded); the goal
// is 90 ms at the 99th percentile.
TEST(PulseCapture, CaptureToDeviceLatency) {
    PulseServer server;
    if (!server.installed()) GTEST_SKIP() << "pulseaudio is not installed (scripts/setup.sh installs it)";
    ASSERT_TRUE(server.spawned());
    ASSERT_TRUE(eventually([&] { return server.ready(); })) << server.log();
    TonePlayer player(server.address());
    ASSERT_EQ(player.error(), "");

    // Declared before the manager, which keeps a reference to it as notifier and through the
    // capture wrapper, and is therefore destroyed first.
    LatencyProbe probe;
    auto record = std::make_shared<driver::DeviceData>();
    record->Model = std::make_shared<driver::Model>(driver::Model{"0x00960025", "", "", 0, 0});
    MusicLEManager manager(
        probe, [&](const std::string& key) { return key == "kb" ? record : nullptr; },
        [](std::string_view) { return std::optional<driver::LEDMap>(fullMap(6, 18)); },
        [&] { return std::make_unique<LatencyProbe::Stamped>(probe, platform::newLoopbackCapture(server.address())); });
    ASSERT_TRUE(manager.SetMusicLE("kb", {101, 0, 0, 0, 0, 100, 8}));
    // The session exists only once SetMusicLE has made it, so the probe is told about it here,
    // before the manager starts delivering frames.
    probe.watch(manager.session("kb"));
    ASSERT_TRUE(manager.session("kb")->started()) << server.log();
    ASSERT_EQ(manager.Start(), "");
    // At least 100 samples also guarantee that the indexing and back() below have something to
    // read.
    ASSERT_TRUE(eventually([&] { return probe.latencies().size() >= 100; }));
    EXPECT_EQ(manager.Stop(), "");
    EXPECT_EQ(probe.panics, 0);

    auto l = probe.latencies();
    std::sort(l.begin(), l.end());
    const auto ms = [](LatencyProbe::Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    // The indexes are rounded down: with 200 samples they are 100 and 198. With exactly 100 the
    // second is 99, the last one, so p99 and worst are then the same.
    const double p50 = ms(l[l.size() / 2]), p99 = ms(l[l.size() * 99 / 100]), worst = ms(l.back());
    RecordProperty("latency_p50_ms", std::to_string(p50));
    RecordProperty("latency_p99_ms", std::to_string(p99));
    std::printf("capture-to-device latency over %zu frames: p50 %.1f ms, p99 %.1f ms, worst %.1f ms (goal p99 <= 90 ms)\n",
                l.size(), p50, p99, worst);
}

// The plain loopback capture has no fallback to the test signal, so the session's Start hands the
// connection error on as text and the session stays stopped.
TEST(PulseCapture, NoServerIsAContextFailureWithTheLibraryMessage) {
    auto session = NewMusicLE(fullMap(6, 18), [] { return platform::newLoopbackCapture("unix:/nonexistent/telvik/native"); });
    const auto err = session->Start();
    EXPECT_EQ(err, std::string("Failed to initialize context: ") + pa_strerror(PA_ERR_CONNECTIONREFUSED)) << err;
    EXPECT_FALSE(session->started());
}

}  // namespace
}  // namespace telvik::app::music
