// The macro block that key-map images of every family share: marker 0x5A, play count, op
// area size, twelve 0xFF bytes, the op words, the end word and two zero bytes. The families
// differ only in where their macro area starts and in how a pause is encoded, so the op of a
// "Delay" step is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "driver/records.hpp"

namespace telvik::driver {

// Header and trailer bytes around the op words of one block.
inline constexpr std::size_t kMacroBlockOverhead = 20;
// The slot value of a macro key: this flag OR the block's image offset.
inline constexpr std::uint16_t kMacroKeyFlag = 0x8000;

// Bytes one block of n steps takes.
constexpr std::size_t macroBlockSize(std::size_t steps) { return 2 * steps + kMacroBlockOverhead; }

// A text of decimal digits only; nothing for any other text. Values too large for 64 bits
// count as the largest.
std::optional<std::uint64_t> parseDecimalText(std::string_view s);

// The bytes of an even-length run of hex digits (either case); nothing for any other text.
std::optional<std::vector<std::uint8_t>> parseHexBytes(std::string_view s);

// The op of a "Delay" step of d milliseconds.
using DelayOP = std::uint16_t (*)(std::uint64_t ms);

// One macro step as its 16-bit op: key and mouse-button steps through the macro key table,
// pauses through delayOP; 0x0000 for a step the device cannot play.
std::uint16_t encodeMacroStep(const MacroContent& step, DelayOP delayOP);

// Writes the block of `macro` (whose Content is present) at image offset `at`, which the
// caller has checked fits, and returns the key's slot value.
std::uint16_t writeMacroBlock(std::span<std::uint8_t> image, std::size_t at, const MacroDefine& macro,
                              DelayOP delayOP);

}  // namespace telvik::driver
