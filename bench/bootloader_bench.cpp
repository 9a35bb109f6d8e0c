// A whole mouse firmware upgrade (45,056 bytes: 176 chunks of ten FIFO pieces and a commit,
// 1,610 read-back pieces, begin, end and start) through the boot loader session against an
// emulated boot loader whose answers take 1 ms. Reported as the ratio of wall time to the
// answer waits it cannot avoid, one per exchange (target: at most 1.05).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "bench/timer_slack.hpp"
#include "driver/family/family_driver.hpp"
#include "driver/bootloader/bootloader_family.hpp"
#include "driver/bootloader/bootloader_device.hpp"
#include "sim/bootloader/boot_loaders.hpp"
#include "sim/emulator.hpp"

using namespace telvik;
using telvik::bench::tightTimers;

namespace {

void BM_MouseUpgradeAt1msLatency(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path file = fs::temp_directory_path() / ("telvik-bench-fw-" + std::to_string(::getpid()));
    std::vector<char> image(0xB000);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 31 + (i >> 8));
    // It names the application the boot loader holds (FWID little-endian at 0x10), or the
    // boot loader would refuse it as another device's.
    const char identity[] = {0x12, 0x00, 0x71, 0x00, 0x05, 0x02};
    std::copy(std::begin(identity), std::end(identity), image.begin() + 0x10);
    std::ofstream(file, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));

    sim::EmulatorBackend backend;
    const auto model = sim::bootloader::mouseBootLoader();
    auto firmware = std::make_shared<sim::bootloader::BootLoaderFirmware>(
        model, sim::bootloader::applicationFlash(model, std::vector<std::uint8_t>(image.begin(), image.end())));
    auto dev = sim::bootloader::plugBootLoader(backend, "bench/boot", firmware);
    dev->setLatency(std::chrono::milliseconds(1));
    auto driver = driver::NewFamilyDriver(backend, driver::bootloader::bootLoaderFamily());
    tightTimers();

    std::chrono::nanoseconds total{0};
    std::size_t exchanges = 0;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        // The boot loader left the bus after starting the application: bring it back.
        if (!dev->plugged()) dev->replug();
        auto session = driver->Open(sim::bootloader::bootLoaderInfo("bench/boot")).device;
        dev->clearWrites();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        ok = session && session->UpgradeFireware(file.string(), nullptr) && ok;
        total += std::chrono::steady_clock::now() - start;
        exchanges += dev->writeCalls();
    }
    fs::remove(file);
    if (!ok) state.SkipWithError("the upgrade failed");
    state.counters["exchanges"] = static_cast<double>(exchanges) / static_cast<double>(state.iterations());
    state.counters["wall_per_answer_wait"] = static_cast<double>(total.count()) / (static_cast<double>(exchanges) * 1e6);
}
BENCHMARK(BM_MouseUpgradeAt1msLatency)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
