// What the key-map write benchmarks share: the profile they write (and, through
// timer_slack.hpp, the timer setting they measure under).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bench/timer_slack.hpp"
#include "driver/records.hpp"

namespace telvik::bench {

using namespace telvik::driver;

// A macro key of `steps` steps (key presses with a pause every fourth) run in `mode`.
inline KeyDefine macroKey(std::string mode, std::size_t steps) {
    KeyDefine k;
    k.Value = "0x8000";
    k.Macro = std::make_shared<MacroDefine>();
    k.Macro->Type = std::move(mode);
    k.Macro->Cycles = "3";
    k.Macro->Content.emplace();
    const char* keys[] = {"KeyA", "ShiftLeft", "Digit5", "F7", "NumpadAdd"};
    for (std::size_t i = 0; i < steps; ++i) {
        if (i % 4 == 3) k.Macro->Content->push_back({"Delay", "", std::to_string(20 + i), ""});
        else k.Macro->Content->push_back({i % 2 ? "KeyUp" : "KeyDown", "", keys[i % 5], ""});
    }
    return k;
}

// Four modes, each with buttons and three macros of 12, 40 and 100 steps.
inline Profile fourLayersWithMacros() {
    Profile p;
    p.KeySet.emplace();
    for (int L = 0; L < 4; ++L) {
        std::vector<KeyDefine> keys;
        const char* plain[] = {"0x4181", "0x4182", "0x4184", "0x4188", "0x4190", "0x4802", "0x50E9", "0x2204", "0x4201"};
        for (std::uint64_t i = 0; i < 9; ++i) {
            KeyDefine k;
            k.Index = i;
            k.Value = plain[i];
            keys.push_back(k);
        }
        const std::size_t sizes[] = {12, 40, 100};
        for (std::uint64_t i = 0; i < 3; ++i) {
            KeyDefine k = macroKey(std::to_string(i), sizes[i]);
            k.Index = 9 + i;
            keys.push_back(k);
        }
        p.KeySet->push_back(keys);
    }
    return p;
}

}  // namespace telvik::bench
