// A device operation through the whole program: the program is started in demo mode, a
// WebSocket client sends the page's messages, and the demo control channel sets the emulated
// mouse's answer latency. Reports
//  - "GetDPI" round trip p50/p99 with a mouse that answers at once (one request, one answer:
//    anything above the loopback round trip is time the operation waited for something else);
//  - the key-map write ("SetKeyDefine", 193 exchanges: 16 erases, 160 FIFO pieces, 16 commits,
//    one switch to the new map) at 1 ms answer latency as wall time / (193 x 1 ms).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include <benchmark/benchmark.h>

#include <signal.h>
#include <nlohmann/json.hpp>

#include "tests/support/program.hpp"

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kMouse = "sim/mouse0/cfg";
constexpr int kKeyMapExchanges = 193;

// The program in demo mode with its control channel, for the whole benchmark run.
struct Program {
    fs::path appdata = fs::temp_directory_path() / ("telvik-device-bench-" + std::to_string(::getpid()));
    fs::path sock = appdata / "control.sock";
    std::optional<telvik::testing::ProgramRun> run;
    bool ready = false;

    Program() {
        fs::remove_all(appdata);
        fs::create_directories(appdata);
        run.emplace(appdata);
        if (!run->start({"-demo", "-s", "-shell", "browser", "-control", sock.string()}, telvik::testing::benchExe()))
            return;
        // The manager lists the mouse within a refresh pass or two.
        for (int i = 0; i < 50; ++i) {
            auto list = call("GetDeviceList", "");
            if (list && list->find(kMouse) != std::string::npos) {
                ready = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~Program() {
        if (run) run->kill(SIGTERM);
        run.reset();
        fs::remove_all(appdata);
    }

    // One message and its reply (events in between are skipped).
    std::optional<std::string> call(const std::string& name, const std::string& payload) {
        return run->askText(name, payload, std::chrono::seconds(10));
    }

    bool latency(int ms) {
        auto r = telvik::testing::control(sock, {{"cmd", "fault"}, {"device", "mouse0"}, {"fault", "latency"}, {"ms", ms}});
        return r.is_object() && r.value("ok", false);
    }
};

Program& program() {
    static Program p;
    return p;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

void BM_GetDPIRoundTrip(benchmark::State& state) {
    Program& p = program();
    if (!p.ready || !p.latency(0)) {
        state.SkipWithError("the program or its emulated mouse did not come up");
        return;
    }
    const std::string payload = std::string("{\"Device\":\"") + kMouse + "\"}";
    std::vector<double> ms;
    for (auto _ : state) {
        auto start = Clock::now();
        auto reply = p.call("GetDPI", payload);
        auto end = Clock::now();
        if (!reply || reply->find("\"payload\":[") == std::string::npos) {
            state.SkipWithError("GetDPI failed");
            return;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["p99_ms"] = percentile(ms, 0.99);
}
BENCHMARK(BM_GetDPIRoundTrip)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_KeyMapWriteAt1ms(benchmark::State& state) {
    Program& p = program();
    if (!p.ready || !p.latency(1)) {
        state.SkipWithError("the program or its emulated mouse did not come up");
        return;
    }
    // One key per layer; the whole 4096-byte image is written whatever the profile holds.
    const std::string payload = std::string("{\"Device\":\"") + kMouse +
                                "\",\"Profile\":{\"KeySet\":[[{\"Index\":0,\"Value\":\"0x0101\"}],"
                                "[{\"Index\":1,\"Value\":\"0x0102\"}],[{\"Index\":2,\"Value\":\"0x0104\"}],"
                                "[{\"Index\":3,\"Value\":\"0x0108\"}]]}}";
    std::vector<double> ratio;
    for (auto _ : state) {
        auto start = Clock::now();
        auto reply = p.call("SetKeyDefine", payload);
        auto end = Clock::now();
        if (!reply || reply->find("true") == std::string::npos) {
            state.SkipWithError("SetKeyDefine failed");
            return;
        }
        ratio.push_back(std::chrono::duration<double, std::milli>(end - start).count() / kKeyMapExchanges);
    }
    p.latency(0);
    state.counters["ratio_p50"] = percentile(ratio, 0.50);
    state.counters["ratio_max"] = percentile(ratio, 1.0);
}
BENCHMARK(BM_KeyMapWriteAt1ms)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
