/*
 * Converts profiles and LED colours to the byte images the keyboard stores or shows, and reads the
 * lighting block back. Each layer of the key map holds slots, then row check bytes and a marker,
 * then macros from offset 256. The stored lighting block and the live frame share one colour
 * layout, but only the stored block carries a check byte and marker, which decoding demands before
 * it trusts any colour.
 */
#include "driver/keyboard/keyboard_image.hpp"

#include <algorithm>

#include "driver/flash_checks.hpp"
#include "driver/keyboard/keyboard_protocol.hpp"
#include "driver/key_slots.hpp"
#include "driver/macro_block.hpp"

namespace telvik::driver::keyboard {
namespace {

constexpr std::size_t kRowChecks = 240;   // 15 check bytes, one per 16-byte row of slots
constexpr std::size_t kRowBytes = 16;
constexpr std::size_t kLayerMarker = 255;
constexpr std::uint8_t kMarker = 0xA5;
constexpr std::size_t kMacroStart = 256;
constexpr std::size_t kLEDCheck = 254;
constexpr std::size_t kLEDMarker = 255;

// Pauses under 256 ms are stored exactly: 200 gives 0x44C8. Longer ones count 250 ms units,
// rounded down: 300 gives 0x4601, which is 250 ms, and 1000 gives 0x4604.
std::uint16_t delayOP(std::uint64_t ms) {
    if (ms < 256) return static_cast<std::uint16_t>(0x4400 | ms);
    // The count of 250 ms units has eight bits; a longer pause would spill into the op's type
    // bits and become another op, so it is held at the longest count.
    const std::uint64_t units = std::min<std::uint64_t>(ms, kMaxMacroDelayMs) / 250;
    return static_cast<std::uint16_t>(0x4600 | units);
}

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void putColours(std::vector<std::uint8_t>& out, std::span<const LEDDefine> leds) {
    for (const LEDDefine& led : leds) {
        // The limit keeps the last write at bytes 238 and 239, inside both the frame and the block
        // and clear of the check byte. A colour that cannot be parsed leaves its bytes as they
        // were, and of duplicate indexes the last valid one wins.
        if (led.Index >= kKeySlots) continue;
        if (auto w = colourWord(led.Value)) put16(out, 2 * led.Index, *w);
    }
}

}  // namespace

std::uint16_t encodeMacroOP(const MacroContent& step) { return encodeMacroStep(step, delayOP); }

std::vector<std::uint8_t> encodeFlashData(const Profile& profile) {
    std::vector<std::uint8_t> img(kKeyMapSize, 0xFF);
    if (!profile.KeySet) return img;
    const auto& layers = *profile.KeySet;
    for (std::size_t L = 0; L < kLayerCount && L < layers.size(); ++L) {
        if (!layers[L]) continue;  // no list: the layer stays blank
        const std::size_t base = kLayerSize * L;
        encodeKeySlots(img, base, {kKeySlots, kMacroStart, kLayerSize}, *layers[L], delayOP);
        // Runs after the slots are filled, since the checks are computed from them. Row 2 of layer
        // 1 covers bytes 1056 to 1071 and its check goes to 1266. Macro bytes lie outside every
        // row.
        for (std::size_t r = 0; r < kRowChecks / kRowBytes; ++r)
            img[base + kRowChecks + r] = xorCheckByte(std::span(img).subspan(base + kRowBytes * r, kRowBytes));
        img[base + kLayerMarker] = kMarker;
    }
    return img;
}

std::optional<std::uint16_t> colourWord(std::string_view value) {
    if (value.size() != 7) return std::nullopt;
    auto rgb = parseHexBytes(value.substr(1));
    if (!rgb) return std::nullopt;
    const auto& c = *rgb;
    // Keeps the top five bits of each channel, red lowest: "#ff8000" gives 31, 16 and 0, so
    // 0x021F. Six hex digits always parse to three bytes, which keeps c[2] in range.
    return static_cast<std::uint16_t>((c[0] >> 3) | ((c[1] >> 3) << 5) | ((c[2] >> 3) << 10));
}

std::vector<std::uint8_t> encodeCustomLE(std::span<const LEDDefine> leds) {
    std::vector<std::uint8_t> block(kCustomLESize, 0x00);
    putColours(block, leds);
    // Must follow putColours. The check covers the colours and the unused zero bytes 240 to 253,
    // but not the marker.
    block[kLEDCheck] = xorCheckByte(std::span(block).first(kLEDCheck));
    block[kLEDMarker] = kMarker;
    return block;
}

std::optional<std::vector<LEDDefine>> decodeCustomLE(std::span<const std::uint8_t> block) {
    // The size test comes first because the tests after it index the block directly.
    if (block.size() != kCustomLESize || block[kLEDMarker] != kMarker ||
        block[kLEDCheck] != xorCheckByte(block.first(kLEDCheck)))
        return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::vector<LEDDefine> leds;
    leds.reserve(kKeySlots);
    for (std::size_t i = 0; i < kKeySlots; ++i) {
        const unsigned w = block[2 * i] | (block[2 * i + 1] << 8);
        std::string v = "#";
        for (unsigned shift : {0u, 5u, 10u}) {
            // The three low bits dropped in encoding come back as 0, so "#ff8000" is read back as
            // "#f88000".
            const unsigned c = ((w >> shift) & 0x1F) * 8;
            v += kHex[c >> 4];
            v += kHex[c & 0xF];
        }
        leds.push_back(LEDDefine{i, std::move(v)});
    }
    return leds;
}

std::vector<std::uint8_t> encodeUpdateLE(std::span<const LEDDefine> leds) {
    std::vector<std::uint8_t> frame(kLEDFrameSize, 0x00);
    putColours(frame, leds);
    return frame;
}

}  // namespace telvik::driver::keyboard
