#include "driver/mouse/mouse_image.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "driver/flash_checks.hpp"
#include "driver/key_slots.hpp"
#include "driver/macro_block.hpp"
#include "driver/mouse/mouse_protocol.hpp"

namespace telvik::driver::mouse {
namespace {

constexpr std::size_t kKeySlots = 12;
constexpr std::size_t kLayerNumberOffset = 30;
constexpr std::size_t kLayerCheckOffset = 31;
constexpr std::size_t kMacroStart = 32;

constexpr std::size_t kConfigColours = 20;
constexpr std::size_t kConfigColourStride = 8;
constexpr std::size_t kConfigCheck = 254;
constexpr std::size_t kConfigValid = 255;

// The op keeps half the milliseconds in 14 bits; a longer pause would spill into the op's
// type bits and turn into another kind of step, so it is held at the longest.
std::uint16_t delayOP(std::uint64_t ms) {
    const std::uint64_t clamped = ms > kMaxMacroDelayMs ? kMaxMacroDelayMs : ms;
    // Odd milliseconds round down: 100 and 101 ms both give 0xC032. The clamped 32766 ms gives
    // 16383, which fills all 14 bits as 0xFFFF.
    return static_cast<std::uint16_t>(0xC000 | (clamped / 2));
}

}  // namespace

std::uint16_t encodeMacroOP(const MacroContent& step) { return encodeMacroStep(step, delayOP); }

std::vector<std::uint8_t> encodeFlashData(const Profile& profile) {
    std::vector<std::uint8_t> img(kKeyMapSize, 0xFF);
    if (!profile.KeySet) return img;
    const auto& layers = *profile.KeySet;
    for (std::size_t L = 0; L < kLayerCount && L < layers.size(); ++L) {
        const std::size_t base = kLayerSize * L;
        if (layers[L]) encodeKeySlots(img, base, {kKeySlots, kMacroStart, kLayerSize}, *layers[L], delayOP);
        img[base + kLayerNumberOffset] = static_cast<std::uint8_t>(L);
        img[base + kLayerCheckOffset] = xorCheckByte(std::span(img).subspan(base, kLayerCheckOffset));
    }
    return img;
}

void encodeConfigData(std::vector<std::uint8_t>& block, const ConfigData& config) {
    if (block.size() != kConfigSize) return;
    block[kConfigSnipePlus] = config.SnipeDPIPlus.Value;
    block[kConfigSnipeSub] = config.SnipeDPISub.Value;
    if (config.DPILEDs) {
        for (const LEDDefine& led : *config.DPILEDs) {
            if (led.Index >= kDPIStages || led.Value.size() != 7) continue;
            auto rgb = parseHexBytes(std::string_view(led.Value).substr(1));
            if (!rgb) continue;
            // Stage 2 has its colour at bytes 36 to 38; the other five bytes of its entry stay as
            // read.
            const std::size_t at = kConfigColours + kConfigColourStride * led.Index;
            for (std::size_t i = 0; i < 3; ++i) block[at + i] = (*rgb)[i];
        }
    }
    // Covers bytes 0 to 253, so it must follow every change above.
    block[kConfigCheck] = xorCheckByte(std::span(block).first(kConfigCheck));
    block[kConfigValid] = 1;
}

ConfigData decodeConfigData(std::span<const std::uint8_t> block) {
    // Bytes beyond a short block read as 0, so an empty block gives eight stages of #000000.
    auto at = [&](std::size_t i) -> std::uint8_t { return i < block.size() ? block[i] : 0; };
    static constexpr char kHex[] = "0123456789abcdef";
    ConfigData c;
    c.SnipeDPIPlus.Value = at(kConfigSnipePlus);
    c.SnipeDPISub.Value = at(kConfigSnipeSub);
    std::vector<LEDDefine> leds;
    for (std::size_t i = 0; i < kDPIStages; ++i) {
        std::string v = "#";
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint8_t b = at(kConfigColours + kConfigColourStride * i + k);
            v += kHex[b >> 4];
            v += kHex[b & 0xF];
        }
        leds.push_back(LEDDefine{i, std::move(v)});
    }
    c.DPILEDs = std::move(leds);
    return c;
}

}  // namespace telvik::driver::mouse
