// Device-side pieces every emulated family's firmware shares: reading request bytes without
// reading past a short report, answers that echo the request's leading bytes, and the FIFO
// staging and flash reads whose wire rules the families have in common.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace telvik::sim {

// Byte i of a report, 0 past its end.
inline std::uint8_t at(std::span<const std::uint8_t> r, std::size_t i) { return i < r.size() ? r[i] : 0; }

// A zeroed answer of `length` bytes whose first `echo` bytes repeat the request's.
std::vector<std::uint8_t> answerTo(std::span<const std::uint8_t> r, std::size_t echo, std::size_t length = 32);

// A FIFO write (byte 2 offset, byte 3 count n, data from byte 4): stages the piece and echoes
// 4 + n bytes; silent when the piece is longer than pieceMax or runs past the FIFO.
std::vector<std::uint8_t> stageFIFOPiece(std::span<const std::uint8_t> r, std::span<std::uint8_t> fifo,
                                         std::size_t pieceMax);

// A flash read (bytes 2-3 address little-endian, byte 4 length): echoes 5 bytes and carries
// the data behind them; silent when more than readMax bytes are asked or the area runs past
// the flash.
std::vector<std::uint8_t> readFlashPiece(std::span<const std::uint8_t> r, std::span<const std::uint8_t> flash,
                                         std::size_t readMax);

}  // namespace telvik::sim
