// Cost of the record codec on the two payloads the pages exchange most: the device list and
// a keyboard key map.
#include <benchmark/benchmark.h>

#include "driver/interfaces.hpp"
#include "codec/record_reader.hpp"

using namespace telvik::driver;
namespace codec = telvik::codec;

namespace {

class BenchDriver : public Driver {
public:
    DriverInfo Info() const override { return {}; }
    OpenResult Open(const HidDeviceInfo&) override { return {}; }
};

DeviceMap fourDevices() {
    DeviceMap m;
    auto driver = std::make_shared<BenchDriver>();
    for (int i = 0; i < 4; ++i) {
        auto d = std::make_shared<DeviceData>();
        d->Driver = driver;
        d->Model = std::make_shared<Model>(Model{"0x0071000" + std::to_string(i), "Mouse " + std::to_string(i), "Mouse",
                                                 0x00710000u + i, 0x0104});
        auto hid = std::make_shared<HidDeviceInfo>();
        hid->Path = "/dev/hidraw" + std::to_string(i);
        hid->VendorID = 0x32C2;
        hid->ProductID = 0x0024;
        hid->Product = "Gaming Mouse";
        hid->UsagePage = 0xFF0F;
        hid->Usage = 1;
        d->HID = hid;
        auto info = std::make_shared<DeviceInfo>();
        info->FWID = 0x00710004;
        info->FWVersion = 0x0104;
        info->DPILevels = std::vector<std::uint64_t>{1, 2, 3, 0};
        info->USBReports = std::vector<std::uint64_t>{3, 3, 3, 3};
        info->WLReports = std::vector<std::uint64_t>{3, 3, 2, 1};
        auto sensor = std::make_shared<SensorInfo>();
        sensor->Name = "S3395";
        sensor->DPIs.emplace();
        for (int k = 0; k < 16; ++k) sensor->DPIs->push_back({static_cast<std::uint8_t>(k + 1), 400 * (k + 1), static_cast<std::uint8_t>(k)});
        info->SensorInfo = sensor;
        d->Info = info;
        m[hid->Path] = d;
    }
    return m;
}

std::string keyboardProfileJSON() {
    Profile p;
    p.Version = 1;
    p.ModelID = "0x00960025";
    p.KeySet.emplace();
    for (int layer = 0; layer < 4; ++layer) {
        std::vector<KeyDefine> keys;
        for (int k = 0; k < 104; ++k) {
            KeyDefine d;
            d.Index = static_cast<std::uint64_t>(k);
            d.Name = "Key" + std::to_string(k);
            d.Value = "0x20" + std::string(k < 16 ? "0" : "") + std::to_string(k % 10) + "4";
            d.Lang = "kb_key_" + std::to_string(k);
            d.Show = "K" + std::to_string(k);
            d.Image = "";
            if (k == 50) {
                d.Value = "0x8000";
                d.Macro = std::make_shared<MacroDefine>();
                d.Macro->Category = "Games";
                d.Macro->Name = "combo";
                d.Macro->Type = "0";
                d.Macro->Cycles = "1";
            }
            keys.push_back(std::move(d));
        }
        p.KeySet->push_back(std::move(keys));
    }
    return codec::toJSON(p);
}

void BM_EncodeDeviceList(benchmark::State& state) {
    DeviceMap m = fourDevices();
    for (auto _ : state) {
        std::string s = codec::toJSON(m);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_EncodeDeviceList);

// The hand-written pull parser this reader replaced, side by side with it on the same loaded
// build machine (release flags, CPU time per decode of this 42 KB profile): 270-365 us
// before, 250-325 us through simdjson's On-Demand parser. Debian's simdjson compiles its
// On-Demand code for the baseline CPU (no SIMD kernel), so the gain is small.
void BM_DecodeKeyboardProfile(benchmark::State& state) {
    std::string text = keyboardProfileJSON();
    state.counters["bytes"] = static_cast<double>(text.size());
    for (auto _ : state) {
        Profile p;
        auto st = codec::fromJSON(text, p);
        benchmark::DoNotOptimize(st);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_DecodeKeyboardProfile);

}  // namespace
