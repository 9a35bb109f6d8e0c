#include "driver/mouse/mouse_image.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "driver/flash_checks.hpp"
#include "driver/macro_keys.hpp"
#include "driver/mouse/mouse_protocol.hpp"

namespace telvik::driver::mouse {
namespace {

constexpr std::size_t kKeySlots = 12;
constexpr std::size_t kLayerNumberOffset = 30;
constexpr std::size_t kLayerCheckOffset = 31;
constexpr std::size_t kMacroStart = 32;
constexpr std::size_t kMacroHeader = 16;   // marker, repeat, size, 12 bytes 0xFF
constexpr std::size_t kMacroOverhead = 20; // header + loop word + end word
constexpr std::uint16_t kMacroKeyFlag = 0x8000;

constexpr std::size_t kConfigColours = 20;
constexpr std::size_t kConfigColourStride = 8;
constexpr std::size_t kConfigCheck = 254;
constexpr std::size_t kConfigValid = 255;

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// Bytes of an even-length run of hex digits.
std::optional<std::vector<std::uint8_t>> hexBytes(std::string_view s) {
    if (s.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < s.size(); i += 2) {
        auto hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
        if (!hi || !lo) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(*hi << 4 | *lo));
    }
    return out;
}

// A decimal text of digits only. Values too large for 64 bits count as the largest.
std::optional<std::uint64_t> parseDecimal(std::string_view s) {
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc::result_out_of_range) return UINT64_MAX;
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Writes one macro block at s (which the caller has checked fits) and returns the key's
// function code.
std::uint16_t writeMacroBlock(std::vector<std::uint8_t>& img, std::size_t s, const MacroDefine& macro) {
    const auto& steps = *macro.Content;
    const std::size_t a = 2 * steps.size();
    const std::string& mode = macro.Type;
    img[s] = 0x5A;
    if (mode == "0") {
        auto cycles = parseDecimal(macro.Cycles);
        if (cycles && *cycles <= 0xFF) img[s + 1] = static_cast<std::uint8_t>(*cycles);
    } else if (mode == "1" || mode == "2") {
        img[s + 1] = 0;
    }
    put16(img, s + 2, static_cast<std::uint16_t>(a + 4));
    if (mode == "2") img[s + 2] |= 1;
    for (std::size_t i = 0; i < steps.size(); ++i) put16(img, s + kMacroHeader + 2 * i, encodeMacroOP(steps[i]));

    std::uint16_t loop = 0xFFFF;
    const std::uint16_t span = static_cast<std::uint16_t>(((a + 2) & 0x7FF) | 1);
    if (mode == "0" || mode == "2") loop = 0x7000 | span;
    else if (mode == "1") loop = 0x6800 | span;
    put16(img, s + kMacroHeader + a, loop);
    put16(img, s + kMacroHeader + a + 2, 0x0000);

    std::uint16_t code = static_cast<std::uint16_t>(kMacroKeyFlag | s);
    if (mode == "1") code |= 1;
    return code;
}

}  // namespace

std::uint16_t encodeMacroOP(const MacroContent& step) {
    if (step.Type == "KeyDown" || step.Type == "KeyUp") {
        auto code = macroKeyCode(step.Code);
        if (!code) return 0x0000;
        return step.Type == "KeyDown" ? static_cast<std::uint16_t>(0x2000 | *code) : *code;
    }
    if (step.Type == "MouseDown" || step.Type == "MouseUp") {
        const bool down = step.Type == "MouseDown";
        if (step.Code == "0") return down ? 0x4181 : 0x4101;
        if (step.Code == "2") return down ? 0x4182 : 0x4102;
        return 0x0000;
    }
    if (step.Type == "Delay") {
        auto ms = parseDecimal(step.Code);
        if (!ms) return 0x0000;
        // The op keeps half the milliseconds in 14 bits; a longer pause would spill into the
        // op's type bits and turn into another kind of step, so it is held at the longest.
        const std::uint64_t clamped = *ms > kMaxMacroDelayMs ? kMaxMacroDelayMs : *ms;
        return static_cast<std::uint16_t>(0xC000 | (clamped / 2));
    }
    return 0x0000;
}

std::vector<std::uint8_t> encodeFlashData(const Profile& profile) {
    std::vector<std::uint8_t> img(kKeyMapSize, 0xFF);
    if (!profile.KeySet) return img;
    const auto& layers = *profile.KeySet;
    for (std::size_t L = 0; L < kLayerCount && L < layers.size(); ++L) {
        const std::size_t base = kLayerSize * L;
        const std::size_t end = base + kLayerSize;
        std::size_t next = base + kMacroStart;
        if (layers[L]) {
            for (const KeyDefine& key : *layers[L]) {
                if (key.Index >= kKeySlots || key.Value.size() != 6) continue;
                const std::size_t slot = base + 2 * key.Index;
                if (key.Value == "0x8000" && key.Macro && key.Macro->Content) {
                    const std::size_t a = 2 * key.Macro->Content->size();
                    if (next + a + kMacroOverhead > end) break;
                    put16(img, slot, writeMacroBlock(img, next, *key.Macro));
                    next += a + kMacroOverhead;
                    continue;
                }
                if (auto bytes = hexBytes(std::string_view(key.Value).substr(2))) {
                    img[slot] = (*bytes)[1];
                    img[slot + 1] = (*bytes)[0];
                }
            }
        }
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
            auto rgb = hexBytes(std::string_view(led.Value).substr(1));
            if (!rgb) continue;
            const std::size_t at = kConfigColours + kConfigColourStride * led.Index;
            for (std::size_t i = 0; i < 3; ++i) block[at + i] = (*rgb)[i];
        }
    }
    block[kConfigCheck] = xorCheckByte(std::span(block).first(kConfigCheck));
    block[kConfigValid] = 1;
}

ConfigData decodeConfigData(std::span<const std::uint8_t> block) {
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
