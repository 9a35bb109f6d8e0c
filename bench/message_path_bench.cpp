// The message path and the start-up of the whole program: the program is started in demo
// mode and a WebSocket client in this process talks to it as its main page does. Reports
//  - per message ("CheckDriver" and "GetDeviceList", the device manager's snapshot, both
//    answered on the shell's own thread): round trip p50/p99 one request at a time, and
//    the server's CPU time per message from /proc/<pid>/stat before and after;
//  - a burst of 10,000 pipelined messages: server CPU per message, the program's threads
//    before, at the peak (sampled every millisecond) and after, and its resident memory (all
//    of it, and the private part alone: the heap and the stacks) before, right after and
//    once its idle workers have ended;
//  - the floor under both: a bare echo server in a child process (epoll, one read, one
//    write, nothing else) answering the same client patterns (one at a time, and the burst)
//    over loopback TCP, with its CPU per message; each figure of the program carries its
//    multiple of that floor ("cpu_x_floor"), the floor measured just before and just after
//    that figure in the same pattern. What the program spends above it is its own;
//  - start-up to AppReady on an empty data folder (the pages are restored first) and on a
//    warm one; a program ready before the page could connect counts until the connection.
// TELVIK_BENCH_EXE runs another build of the program, to compare two builds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <benchmark/benchmark.h>

#include "tests/support/program.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace telvik::testing;

namespace {

constexpr int kRoundTrips = 5000;
constexpr int kBurst = 10000;

fs::path benchFolder(const std::string& what) {
    return fs::temp_directory_path() / ("telvik-message-bench-" + what + "-" + std::to_string(::getpid()));
}

// The program for the message benchmarks, started once and kept for the run.
struct Server {
    fs::path appdata = benchFolder("server");
    std::optional<ProgramRun> run;
    bool ready = false;

    Server() {
        fs::remove_all(appdata);
        fs::create_directories(appdata);
        run.emplace(appdata);
        if (!run->start({"-demo", "-s", "-shell", "browser"}, benchExe())) return;
        // Wait until the demo devices are listed, so that every reply carries them.
        for (int i = 0; i < 100 && !ready; ++i) {
            auto list = run->askText("GetDeviceList", "");
            ready = list && list->find("sim/") != std::string::npos;
            if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Let the start-up's own work (device passes, first reports) settle.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    ~Server() {
        if (run) run->kill(SIGTERM);
        run.reset();
        fs::remove_all(appdata);
    }
};

Server& server() {
    static Server s;
    return s;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

// Time on a CPU of every thread of `pid` now, exact (the scheduler's own account), unlike
// the 10 ms ticks of /proc/<pid>/stat.
std::chrono::nanoseconds exactCpu(pid_t pid) {
    std::chrono::nanoseconds sum{0};
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        long long ns = 0;
        if (in >> ns) sum += std::chrono::nanoseconds(ns);
    }
    return sum;
}

const char* messageName(const benchmark::State& state) { return state.range(0) == 0 ? "CheckDriver" : "GetDeviceList"; }

// The bare echo server of the floor: answers each read with the same bytes, until the peer
// closes. Runs in a child process, as the program does. Level-triggered: with one read per
// wake-up, an edge-triggered wait would sleep on bytes left over from a long burst.
[[noreturn]] void echoUntilClosed(int listener) {
    int s = ::accept(listener, nullptr, nullptr);
    int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int ep = ::epoll_create1(0);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, s, &ev);
    char buf[4096];
    for (;;) {
        epoll_event out{};
        if (::epoll_wait(ep, &out, 1, -1) < 0) continue;
        ssize_t n = ::recv(s, buf, sizeof buf, 0);
        if (n <= 0) ::_exit(0);
        if (::send(s, buf, static_cast<std::size_t>(n), 0) != n) ::_exit(1);
    }
}

// What the echo server costs: round trip p50 and its CPU per message, one request at a time
// or in a pipelined burst of the program's burst size.
struct Floor {
    double p50us = 0;
    double cpuUsPerMsg = 0;
    std::string error;
};

Floor measureFloor(bool burst) {
    Floor f;
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        f.error = "no loopback socket";
        return f;
    }
    const pid_t child = ::fork();
    if (child == 0) echoUntilClosed(listener);
    ::close(listener);
    int c = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        f.error = "no connection to the echo server";
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return f;
    }
    // A request of the size the program gets: a masked frame of "CheckDriver" with its id.
    const std::string request(42, 'x');
    char reply[65536];
    std::vector<double> us;
    const auto before = exactCpu(child);
    const int count = burst ? kBurst : kRoundTrips;
    if (burst) {
        // All requests written first (by a thread, as the page's socket buffers them), every
        // byte of the answers read back.
        std::thread writer([&] {
            for (int i = 0; i < count; ++i)
                if (::send(c, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) return;
        });
        std::size_t want = request.size() * count, got = 0;
        while (got < want) {
            ssize_t n = ::recv(c, reply, sizeof reply, 0);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        writer.join();
        if (got < want) f.error = "the echo server stopped";
    } else {
        us.reserve(count);
        for (int i = 0; i < count; ++i) {
            auto start = Clock::now();
            if (::send(c, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size()) ||
                ::recv(c, reply, sizeof reply, 0) <= 0) {
                f.error = "the echo server stopped";
                break;
            }
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    }
    const auto after = exactCpu(child);
    ::close(c);
    ::waitpid(child, nullptr, 0);
    f.p50us = percentile(us, 0.50);
    f.cpuUsPerMsg = std::chrono::duration<double, std::micro>(after - before).count() / count;
    return f;
}

// Measured once per run for BM_KernelFloor's own figures.
const Floor& kernelFloor(bool burst) {
    static const Floor single = measureFloor(false);
    static const Floor pipelined = measureFloor(true);
    return burst ? pipelined : single;
}

// The floor beside one figure of the program: measured just before and just after it, in the
// same pattern, so that a machine whose load changes meanwhile weighs on both alike.
struct FloorBeside {
    Floor before, after;
    explicit FloorBeside(bool burst) : before(measureFloor(burst)), burst_(burst) {}
    // Right after the program's figure.
    void end() { after = measureFloor(burst_); }

    // The program's CPU per message as a multiple of the echo server's ("cpu_x_floor"): what
    // it spends above what the kernel alone takes. The floor is the mean of the two
    // measurements; both are shown, as the echo server's cost depends on how the kernel
    // happens to batch a burst (one read per request, or many requests per read).
    void set(benchmark::State& state, double cpuUsPerMsg) const {
        if (!before.error.empty() || !after.error.empty()) return;
        const double floor = (before.cpuUsPerMsg + after.cpuUsPerMsg) / 2;
        if (floor <= 0) return;
        state.counters["floor_cpu_us_per_msg"] = floor;
        state.counters["floor_before_us"] = before.cpuUsPerMsg;
        state.counters["floor_after_us"] = after.cpuUsPerMsg;
        state.counters["cpu_x_floor"] = cpuUsPerMsg / floor;
    }

private:
    bool burst_;
};

void BM_KernelFloor(benchmark::State& state) {
    const bool burst = state.range(0) == 1;
    state.SetLabel(burst ? "burst" : "one at a time");
    for (auto _ : state) {
    }
    const Floor& f = kernelFloor(burst);
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    if (!burst) state.counters["p50_us"] = f.p50us;
    state.counters["server_cpu_exact_us_per_msg"] = f.cpuUsPerMsg;
}
BENCHMARK(BM_KernelFloor)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RoundTrip(benchmark::State& state) {
    Server& s = server();
    if (!s.ready) {
        state.SkipWithError("the program did not come up");
        return;
    }
    const std::string name = messageName(state);
    state.SetLabel(name);
    std::vector<double> us;
    us.reserve(kRoundTrips);
    FloorBeside floor(false);
    const auto before = processFigures(s.run->pid());
    const auto beforeExact = exactCpu(s.run->pid());
    for (auto _ : state) {
        for (int i = 0; i < kRoundTrips; ++i) {
            auto start = Clock::now();
            auto reply = s.run->askText(name, "");
            auto end = Clock::now();
            if (!reply || reply->find(".callback") == std::string::npos) {
                state.SkipWithError("no reply");
                return;
            }
            us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    const auto after = processFigures(s.run->pid());
    const auto afterExact = exactCpu(s.run->pid());
    floor.end();
    state.counters["p50_us"] = percentile(us, 0.50);
    state.counters["p99_us"] = percentile(us, 0.99);
    state.counters["server_cpu_us_per_msg"] = static_cast<double>((after.cpu - before.cpu).count()) / us.size();
    const double exact = std::chrono::duration<double, std::micro>(afterExact - beforeExact).count() / us.size();
    state.counters["server_cpu_exact_us_per_msg"] = exact;
    floor.set(state, exact);
}
BENCHMARK(BM_RoundTrip)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The highest thread count of `pid` while it runs.
class ThreadSampler {
public:
    explicit ThreadSampler(pid_t pid) : thread_([this, pid] {
        while (!stop_) {
            peak_ = std::max(peak_.load(), processFigures(pid).threads);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }) {}
    long finish() {
        stop_ = true;
        thread_.join();
        return peak_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> peak_{0};
    std::thread thread_;
};

void BM_PipelinedBurst(benchmark::State& state) {
    Server& s = server();
    if (!s.ready) {
        state.SkipWithError("the program did not come up");
        return;
    }
    const std::string name = messageName(state);
    state.SetLabel(name);
    const pid_t pid = s.run->pid();
    WsClient& ws = *s.run->ws();
    std::vector<std::string> frames;
    frames.reserve(kBurst);
    for (int i = 0; i < kBurst; ++i) frames.push_back(s.run->request(name, ""));

    FloorBeside floor(true);
    const auto before = processFigures(pid);
    const auto beforeExact = exactCpu(pid);
    std::chrono::nanoseconds afterExact{0};
    ProcessFigures after, settled;
    long peak = 0;
    double wallMs = 0;
    for (auto _ : state) {
        ThreadSampler sampler(pid);
        auto start = Clock::now();
        for (const auto& f : frames) {
            if (!ws.send(f)) {
                state.SkipWithError("the program stopped reading");
                sampler.finish();
                return;
            }
        }
        int replies = 0;
        while (replies < kBurst) {
            auto f = ws.read(std::chrono::seconds(30));
            if (!f) break;
            if (f->rfind("{\"id\":", 0) == 0) ++replies;
        }
        wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        peak = sampler.finish();
        if (replies < kBurst) {
            state.SkipWithError("replies missing");
            return;
        }
        after = processFigures(pid);
        afterExact = exactCpu(pid);  // threads that ended meanwhile are missing: see the tick figure
        floor.end();
        // Idle workers end after their idle time; wait for the count the burst started from.
        const auto until = Clock::now() + std::chrono::seconds(60);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            settled = processFigures(pid);
        } while (settled.threads > before.threads && Clock::now() < until);
        // The last worker hands the memory back as it ends.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        settled = processFigures(pid);
    }
    state.counters["server_cpu_us_per_msg"] = static_cast<double>((after.cpu - before.cpu).count()) / kBurst;
    const double exact = std::chrono::duration<double, std::micro>(afterExact - beforeExact).count() / kBurst;
    state.counters["server_cpu_exact_us_per_msg"] = exact;
    floor.set(state, exact);
    state.counters["burst_ms"] = wallMs;
    state.counters["threads_before"] = static_cast<double>(before.threads);
    state.counters["threads_peak"] = static_cast<double>(peak);
    state.counters["threads_after"] = static_cast<double>(after.threads);
    state.counters["threads_settled"] = static_cast<double>(settled.threads);
    state.counters["rss_before_kib"] = static_cast<double>(before.rssKiB);
    state.counters["rss_after_kib"] = static_cast<double>(after.rssKiB);
    state.counters["rss_settled_kib"] = static_cast<double>(settled.rssKiB);
    state.counters["anon_before_kib"] = static_cast<double>(before.anonKiB);
    state.counters["anon_after_kib"] = static_cast<double>(after.anonKiB);
    state.counters["anon_settled_kib"] = static_cast<double>(settled.anonKiB);
    state.counters["anon_settled_growth_kib"] = static_cast<double>(settled.anonKiB - before.anonKiB);
    state.counters["private_before_kib"] = static_cast<double>(before.privateKiB);
    state.counters["private_after_kib"] = static_cast<double>(after.privateKiB);
    state.counters["private_settled_kib"] = static_cast<double>(settled.privateKiB);
    state.counters["private_settled_growth_kib"] = static_cast<double>(settled.privateKiB - before.privateKiB);
}
BENCHMARK(BM_PipelinedBurst)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Milliseconds from the start of the program until it is ready with a page connected: the
// "AppReady" event on its main page, or, when the program was ready before the page could
// connect (the event goes to open pages only), the moment the page connected. That the ready
// step had ended then shows on the DPI indicator's page, which the step places: a page
// connecting later is told where it stands. Absent when the program never got ready.
struct StartUp {
    double ms = 0;
    bool beforePage = false;  // ready before the main page had connected
};
std::optional<StartUp> startToAppReady(const fs::path& appdata) {
    ProgramRun run(appdata);
    const auto start = Clock::now();
    if (!run.spawn({"-demo", "-s", "-shell", "browser"}, 0, benchExe())) return std::nullopt;
    auto address =
        waitForAddress(run.data(), [&] { return run.alive(); }, std::chrono::seconds(10), std::chrono::milliseconds(1));
    if (!address) return std::nullopt;
    WsClient ws;
    if (!ws.connect(address->port, "/__shell/ws?window=main", address->page())) return std::nullopt;
    const auto connected = Clock::now();
    std::optional<StartUp> result;
    if (ws.readUntil("\"AppReady\"", std::chrono::seconds(2))) {
        result = StartUp{std::chrono::duration<double, std::milli>(Clock::now() - start).count(), false};
    } else {
        WsClient dpi;
        if (dpi.connect(address->port, "/__shell/ws?window=dpi", address->page())) {
            auto first = dpi.read(std::chrono::seconds(2));
            if (first && first->find("\"move\"") != std::string::npos)
                result = StartUp{std::chrono::duration<double, std::milli>(connected - start).count(), true};
            dpi.close();
        }
    }
    ws.close();
    run.kill(SIGTERM);
    return result;
}

void BM_StartUpToAppReady(benchmark::State& state) {
    const bool firstRun = state.range(0) == 0;
    state.SetLabel(firstRun ? "first run" : "warm");
    const fs::path appdata = benchFolder("start");
    fs::remove_all(appdata);
    fs::create_directories(appdata);
    if (!firstRun) startToAppReady(appdata);  // the pages are in place from here on
    std::vector<double> ms;
    int missed = 0, beforePage = 0;
    for (auto _ : state) {
        if (firstRun) {
            state.PauseTiming();
            fs::remove_all(appdata);
            fs::create_directories(appdata);
            state.ResumeTiming();
        }
        if (auto t = startToAppReady(appdata)) {
            ms.push_back(t->ms);
            beforePage += t->beforePage;
        } else {
            ++missed;
        }
    }
    fs::remove_all(appdata);
    if (ms.empty()) {
        state.SkipWithError("AppReady never seen");
        return;
    }
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["min_ms"] = percentile(ms, 0.0);
    state.counters["max_ms"] = percentile(ms, 1.0);
    state.counters["missed"] = missed;
    state.counters["ready_before_page"] = beforePage;
}
BENCHMARK(BM_StartUpToAppReady)->Arg(0)->Arg(1)->Iterations(15)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
