// The browser shell's message path on loopback: a page's "CheckDriver" through the
// WebSocket, the task runner and handleMessages, and its reply back. Reports the round
// trip's median and 99th percentile, and how many messages a second one page gets through
// with many requests in flight.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "app/application.hpp"
#include "driver/manager/manager.hpp"
#include "runtime/task_runner.hpp"
#include "platform/atomic_file.hpp"
#include "platform/audio_capture_buffer.hpp"
#include "shell/browser_shell.hpp"
#include "sim/emulator.hpp"
#include "tests/support/ws_client.hpp"

using namespace telvik;
namespace fs = std::filesystem;

namespace {

// The back end with its browser shell, running for the whole benchmark program.
struct Backend {
    fs::path data = fs::temp_directory_path() / ("telvik-bench-" + std::to_string(::getpid()));
    runtime::TaskRunner runner;
    sim::EmulatorBackend hid;
    std::unique_ptr<app::Application> application;
    shell::BrowserShell browser{shell::BrowserShell::Options{0, false}};
    std::thread thread;
    unsigned short port = 0;
    std::string token;

    Backend() {
        fs::create_directories(data / "resources" / "app");
        // No devices are plugged, and no music is picked here: a silent source keeps the sound
        // server out of the figures.
        application = std::make_unique<app::Application>(
            data, runner, [](const std::string&) {}, app::Options{},
            app::DeviceSetup{hid, {}, [] { return std::make_unique<platform::BufferCapture>(); }});
        thread = std::thread([this] { browser.Run(application->shellConfig()); });
        std::string url;
        for (int i = 0; i < 500 && !platform::readFile(data / shell::BrowserShell::kUrlFile, url); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        port = browser.Port();
        token = url.substr(url.find("token=") + 6);
        while (!token.empty() && token.back() == '\n') token.pop_back();
    }
    ~Backend() {
        browser.Quit();
        thread.join();
        application->stop();
        runner.shutdown();
        application.reset();
        fs::remove_all(data);
    }
    testing::Headers headers() const {
        return {{"Cookie", "TELVIK_TOKEN_" + std::to_string(port) + "=" + token}, {"Origin", "http://127.0.0.1:" + std::to_string(port)}};
    }
};

Backend& backend() {
    static Backend b;
    return b;
}

void BM_CheckDriverRoundTrip(benchmark::State& state) {
    Backend& b = backend();
    testing::WsClient ws;
    if (!ws.connect(b.port, "/__shell/ws?window=main", b.headers())) {
        state.SkipWithError("cannot connect");
        return;
    }
    std::vector<double> micros;
    long long id = 0;
    for (auto _ : state) {
        const std::string tag = "\"id\":" + std::to_string(++id) + ",";
        auto start = std::chrono::steady_clock::now();
        ws.send("{\"id\":" + std::to_string(id) + ",\"name\":\"CheckDriver\"}");
        auto reply = ws.readUntil(tag);
        auto end = std::chrono::steady_clock::now();
        if (!reply) {
            state.SkipWithError("no reply");
            return;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(micros.begin(), micros.end());
    auto pct = [&](double p) { return micros[std::min(micros.size() - 1, static_cast<std::size_t>(p * micros.size()))]; };
    state.counters["p50_us"] = pct(0.50);
    state.counters["p99_us"] = pct(0.99);
}
BENCHMARK(BM_CheckDriverRoundTrip)->Iterations(5000)->UseRealTime();

// Many requests in flight: messages a second through one page's channel.
void BM_CheckDriverThroughput(benchmark::State& state) {
    Backend& b = backend();
    testing::WsClient ws;
    if (!ws.connect(b.port, "/__shell/ws?window=main", b.headers())) {
        state.SkipWithError("cannot connect");
        return;
    }
    const int inFlight = static_cast<int>(state.range(0));
    long long id = 0;
    for (auto _ : state) {
        for (int i = 0; i < inFlight; ++i) ws.send("{\"id\":" + std::to_string(++id) + ",\"name\":\"CheckDriver\"}");
        for (int i = 0; i < inFlight; ++i)
            if (!ws.read()) {
                state.SkipWithError("reply missing");
                return;
            }
    }
    state.SetItemsProcessed(state.iterations() * inFlight);
}
BENCHMARK(BM_CheckDriverThroughput)->Arg(64)->UseRealTime();

}  // namespace
