// The key map written to a wireless mouse through its dongle, with 1 ms on each side of the
// radio link (every relayed answer takes a 2 ms round trip). Reported as the ratio of the
// write's wall time to its 385 relayed exchanges (16 banks of one erase, 22 FIFO pieces and
// one commit, then the switch to the new key map) times that round trip (target: at most 1.05).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/key_map_profile.hpp"
#include "driver/dongle/dongle_device.hpp"
#include "driver/family/family_driver.hpp"
#include "driver/dongle/dongle_family.hpp"
#include "driver/dongle/dongle_mouse_link.hpp"
#include "sim/dongle/dongle_firmware.hpp"
#include "sim/emulator.hpp"

using namespace telvik;
using namespace telvik::driver;
using telvik::bench::fourLayersWithMacros;
using telvik::bench::tightTimers;

namespace {

constexpr int kExchangesPerKeyMap = 16 * (1 + 22 + 1) + 1;
constexpr auto kOneWay = std::chrono::milliseconds(1);

void BM_RelayedKeyMapWriteAt1msEachWay(benchmark::State& state) {
    sim::EmulatorBackend backend;
    sim::PluggedDongle plugged = sim::plugDongle(backend, "bench/dongle");
    plugged.firmware->radio().setLatency(kOneWay);
    auto driver = NewFamilyDriver(backend, dongle::dongleFamily());
    auto dongleSession = std::dynamic_pointer_cast<dongle::DongleDevice>(driver->Open(plugged.config->info()).device);
    if (!dongleSession) {
        state.SkipWithError("the dongle did not open");
        return;
    }
    auto mouse = dongle::NewDongleMouseDevice(dongleSession);
    const Profile p = fourLayersWithMacros();
    tightTimers();

    std::chrono::nanoseconds total{0};
    bool ok = true;
    for (auto _ : state) {
        plugged.config->clearWrites();
        const auto start = std::chrono::steady_clock::now();
        ok = mouse->SetKeyDefine(p) && ok;
        total += std::chrono::steady_clock::now() - start;
        // Every exchange answered at its first attempt: no retry hides in the ratio.
        ok = ok && plugged.config->writes().size() == kExchangesPerKeyMap;
    }
    if (!ok) state.SkipWithError("the relayed key-map write failed or needed retries");
    const double floor = static_cast<double>(state.iterations()) * kExchangesPerKeyMap *
                         std::chrono::duration<double, std::nano>(2 * kOneWay).count();
    state.counters["wall_per_round_trip"] = static_cast<double>(total.count()) / floor;
}
BENCHMARK(BM_RelayedKeyMapWriteAt1msEachWay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
