// Software cost of one command exchange (write, read the answer, compare, status check)
// against an emulated device that answers at once. Compare the CPU time with a 1 ms USB
// frame: the goal is under 20 microseconds.
#include <benchmark/benchmark.h>

#include <vector>

#include <memory>

#include "driver/session/exchange.hpp"
#include "driver/session/fair_mutex.hpp"
#include "sim/echo_firmware.hpp"
#include "sim/emulator.hpp"

namespace {

using namespace telvik;
using driver::session::Framing;

constexpr Framing kFraming{32, 32, 0x0E, false};

struct Rig {
    sim::EmulatorBackend backend;
    std::shared_ptr<sim::EchoFirmware> echo = std::make_shared<sim::EchoFirmware>(32);
    std::shared_ptr<sim::VirtualDevice> dev = backend.plug(sim::hidInfo("/sim/bench", 0x32C2, 0x0024, 0xFF0F, 1), echo);
    std::unique_ptr<driver::hid::HidDevice> handle = backend.Open("/sim/bench").device;
    Rig() { echo->setStatusByte(2); }
};

void BM_Exchange(benchmark::State& state) {
    Rig rig;
    std::vector<std::uint8_t> req(kFraming.outputLength, 0);
    req[0] = kFraming.reportID;
    req[1] = 0x44;
    const driver::session::StatusCheck statusIsOne = [](std::span<const std::uint8_t> a) { return a[2] == 1; };
    for (auto _ : state) {
        auto answer = driver::session::exchange(*rig.handle, kFraming, req, 2, 100, statusIsOne);
        if (!answer) state.SkipWithError("exchange failed");
        benchmark::DoNotOptimize(answer);
        // The emulator logs accepted writes for tests; keep the log from growing.
        if ((state.iterations() & 1023) == 0) rig.dev->clearWrites();
    }
}
BENCHMARK(BM_Exchange)->MeasureProcessCPUTime();

// One exchange as a session operation runs it: under the fair session lock.
void BM_LockedExchange(benchmark::State& state) {
    Rig rig;
    driver::session::FairMutex lock;
    std::vector<std::uint8_t> req(kFraming.outputLength, 0);
    req[0] = kFraming.reportID;
    req[1] = 0x44;
    for (auto _ : state) {
        std::lock_guard guard(lock);
        auto answer = driver::session::exchange(*rig.handle, kFraming, req, 2);
        benchmark::DoNotOptimize(answer);
        if ((state.iterations() & 1023) == 0) rig.dev->clearWrites();
    }
}
BENCHMARK(BM_LockedExchange)->MeasureProcessCPUTime();

}  // namespace
