// The start-up check of the resources folder: every embedded file under "resources" is
// decompressed and hashed, and the copy in the data folder is compared with it (target:
// well under 100 ms for a tree of a few megabytes).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <deque>
#include <filesystem>
#include <random>

#include "app/assets.hpp"
#include "tools/gzip.hpp"

using namespace telvik::app;
namespace fs = std::filesystem;

namespace {

std::string gzipped(const std::string& in) { return telvik::tools::gzip(in); }

struct TempData {
    fs::path path = fs::temp_directory_path() / ("telvik-bench-" + std::to_string(std::random_device{}()));
    ~TempData() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// A tree shaped like the shipped one: about 290 files, 4 MB, pages and scripts that
// compress well and pictures and firmware images that do not.
struct SyntheticTree {
    std::deque<std::string> storage;
    std::vector<AssetTable::Entry> entries;
    std::size_t bytes = 0;
    SyntheticTree() {
        std::mt19937 rng(7);
        auto add = [&](const std::string& name, std::string data) {
            bytes += data.size();
            storage.push_back(gzipped(data));
            entries.push_back({name, storage.back(), data.size(), 0666, 1700000000});
        };
        std::string text;
        for (int i = 0; i < 2000; ++i) text += "<div class=\"row\" data-key=\"" + std::to_string(i) + "\">label</div>\n";
        for (int i = 0; i < 150; ++i) add("resources/app/res/js/page" + std::to_string(i) + ".js", text.substr(0, 8000 + i * 50));
        for (int i = 0; i < 130; ++i) {
            std::string img(12000, '\0');
            for (auto& c : img) c = static_cast<char>(rng());
            add("resources/app/device/m" + std::to_string(i % 12) + "/img/p" + std::to_string(i) + ".png", img);
        }
        for (int i = 0; i < 10; ++i) {
            std::string fw(130000, '\0');
            for (auto& c : fw) c = static_cast<char>(rng());
            add("resources/app/device/f" + std::to_string(i) + "/data/firmware.bin", fw);
        }
    }
};

void checkOnce(benchmark::State& state, const AssetTable& table, std::size_t bytes) {
    TempData data;
    if (std::string err = restoreResources(table, data.path); !err.empty()) {
        state.SkipWithError(err.c_str());
        return;
    }
    for (auto _ : state) {
        auto sums = computeResourceChecksums(table);
        auto need = resourcesNeedRestore(data.path, sums.value);
        if (!need.ok() || need.value) state.SkipWithError("the restored folder does not match");
        benchmark::DoNotOptimize(need);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["files"] = static_cast<double>(computeResourceChecksums(table).value.size());
}

void BM_StartCheckEmbedded(benchmark::State& state) {
    const AssetTable& table = AssetTable::embedded();
    std::size_t bytes = 0;
    for (const auto& [path, sum] : computeResourceChecksums(table).value) bytes += Asset(path).value.size();
    checkOnce(state, table, bytes);
}
BENCHMARK(BM_StartCheckEmbedded)->Unit(benchmark::kMillisecond);

void BM_StartCheckFourMegabytes(benchmark::State& state) {
    static SyntheticTree tree;
    AssetTable table(tree.entries);
    checkOnce(state, table, tree.bytes);
}
BENCHMARK(BM_StartCheckFourMegabytes)->Unit(benchmark::kMillisecond);

}  // namespace
