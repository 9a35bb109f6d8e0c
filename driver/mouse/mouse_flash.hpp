// The mouse's flash image as pure functions over bytes: the 4096-byte key map with its macro
// blocks (four layers of 1024 bytes, one per onboard mode) and the 256-byte configuration
// block (snipe resolutions and DPI indicator colours).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "driver/records.hpp"

namespace telvik::driver::mouse {

// The longest pause one macro step can hold; longer delays are clamped to it.
inline constexpr std::uint32_t kMaxMacroDelayMs = 32766;

// The 4096-byte key-map image of a profile. Never fails: malformed keys are skipped and a
// macro that does not fit its layer stops that layer's remaining keys.
std::vector<std::uint8_t> encodeFlashData(const Profile& profile);

// One macro step as its 16-bit op; 0x0000 for a step the mouse cannot play.
std::uint16_t encodeMacroOP(const MacroContent& step);

// Writes the record into a 256-byte configuration block read from the mouse, keeping every
// byte it does not own; a block of any other size is left as it is.
void encodeConfigData(std::vector<std::uint8_t>& block, const ConfigData& config);

// The record held by a configuration block (the check byte is not verified).
ConfigData decodeConfigData(std::span<const std::uint8_t> block);

}  // namespace telvik::driver::mouse


namespace telvik::driver::mouse {

// The flash commands a mouse offers, whichever road they travel (the mouse's own interface,
// or relayed by a dongle with smaller FIFO pieces). The procedures below run over them.
struct FlashCommands {
    std::size_t fifoPieceMax = 28;  // data bytes per FIFO write
    std::size_t readPieceMax = 27;  // data bytes per flash read
    std::function<bool(std::uint8_t bank)> erase;
    std::function<bool(std::uint8_t offset, std::span<const std::uint8_t> piece)> writeFIFO;
    std::function<bool(std::uint16_t address, std::size_t length, std::uint16_t checksum)> commit;
    // The first `length` bytes at `address`, or nothing.
    std::function<std::optional<std::vector<std::uint8_t>>(std::uint16_t address, std::size_t length)> read;
};

// Stages one chunk (at most 256 bytes) in the FIFO, piece by piece; stops at the first
// failure.
bool writeFIFOChunk(const FlashCommands& cmds, std::span<const std::uint8_t> chunk);

// Writes data at address in chunks of 256 bytes: a chunk that begins a bank erases it first,
// then it is staged and committed with its checksum. Stops at the first failure: banks
// already written stay written and nothing is rolled back.
bool writeFlashData(const FlashCommands& cmds, std::uint16_t address, std::span<const std::uint8_t> data);

// Reads length bytes at address in pieces; nothing if any piece fails.
std::optional<std::vector<std::uint8_t>> readFlashData(const FlashCommands& cmds, std::uint16_t address,
                                                       std::size_t length);

}  // namespace telvik::driver::mouse
