/*
 * Turns a recorded macro into one block of little-endian 16-bit words inside a key-map image the
 * caller owns. Each step becomes one word, placed between a header and an end word, and the
 * returned slot value points the key at the block. The play mode shapes several fields at once:
 * the header, the end word and the slot value. Nothing is kept between calls.
 */
#include "driver/macro_block.hpp"

#include <charconv>
#include <cstdint>

#include "driver/macro_keys.hpp"

namespace telvik::driver {
namespace {

constexpr std::size_t kHeader = 16;  // marker, play count, size, twelve 0xFF bytes

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

void put16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

std::optional<std::uint64_t> parseDecimalText(std::string_view s) {
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc::result_out_of_range) return UINT64_MAX;
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<std::vector<std::uint8_t>> parseHexBytes(std::string_view s) {
    if (s.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(s.size() / 2);
    for (std::size_t i = 0; i < s.size(); i += 2) {
        auto hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
        if (!hi || !lo) return std::nullopt;
        // Shift binds tighter than OR, so "a5" gives 10 << 4 | 5 = 0xA5.
        out.push_back(static_cast<std::uint8_t>(*hi << 4 | *lo));
    }
    return out;
}

std::uint16_t encodeMacroStep(const MacroContent& step, DelayOP delayOP) {
    if (step.Type == "KeyDown" || step.Type == "KeyUp") {
        auto code = macroKeyCode(step.Code);
        if (!code) return 0x0000;
        // A press is the key code with bit 13 set and a release is the bare code: 0x0004 goes down
        // as 0x2004.
        return step.Type == "KeyDown" ? static_cast<std::uint16_t>(0x2000 | *code) : *code;
    }
    if (step.Type == "MouseDown" || step.Type == "MouseUp") {
        const bool down = step.Type == "MouseDown";
        if (step.Code == "0") return down ? 0x4181 : 0x4101;
        if (step.Code == "2") return down ? 0x4182 : 0x4102;
        return 0x0000;
    }
    if (step.Type == "Delay") {
        auto ms = parseDecimalText(step.Code);
        return ms ? delayOP(*ms) : 0x0000;
    }
    return 0x0000;
}

std::uint16_t writeMacroBlock(std::span<std::uint8_t> img, std::size_t s, const MacroDefine& macro,
                              DelayOP delayOP) {
    const auto& steps = *macro.Content;
    const std::size_t a = 2 * steps.size();
    const std::string& mode = macro.Type;
    img[s] = 0x5A;
    if (mode == "0") {
        auto cycles = parseDecimalText(macro.Cycles);
        // A count that is not a number or exceeds 255 leaves the image's existing byte in place.
        if (cycles && *cycles <= 0xFF) img[s + 1] = static_cast<std::uint8_t>(*cycles);
    } else if (mode == "1" || mode == "2") {
        img[s + 1] = 0;
    }
    // Counts the ops plus the four trailing bytes: three steps give 6 + 4 = 10. The sum is even,
    // which leaves bit 0 free for the mode "2" flag.
    put16(img, s + 2, static_cast<std::uint16_t>(a + 4));
    if (mode == "2") img[s + 2] |= 1;
    // An unplayable step still takes its word, as 0x0000, so the sizes derived from the step count
    // hold.
    for (std::size_t i = 0; i < steps.size(); ++i) put16(img, s + kHeader + 2 * i, encodeMacroStep(steps[i], delayOP));

    // The end word tells the player how far back the ops begin and whether to loop.
    std::uint16_t end = 0xFFFF;
    // The mask keeps the length out of the mode bits above it. Three steps give 8 | 1 = 9, so the
    // end word is 0x7009, or 0x6809 in mode "1".
    const std::uint16_t span = static_cast<std::uint16_t>(((a + 2) & 0x7FF) | 1);
    if (mode == "0" || mode == "2") end = 0x7000 | span;
    else if (mode == "1") end = 0x6800 | span;
    put16(img, s + kHeader + a, end);
    put16(img, s + kHeader + a + 2, 0x0000);

    std::uint16_t code = static_cast<std::uint16_t>(kMacroKeyFlag | s);
    // Bit 0 can carry the mode only while s is even: offset 0x0200 yields 0x8201 here, otherwise
    // 0x8200.
    if (mode == "1") code |= 1;
    return code;
}

}  // namespace telvik::driver
