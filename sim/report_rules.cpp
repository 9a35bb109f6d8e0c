/*
 * Builds device answers from request bytes: both piece functions check their bounds first and
 * return an empty vector for silence, otherwise they extend what answerTo echoes.
 */
#include "sim/report_rules.hpp"

#include <algorithm>

namespace telvik::sim {

std::vector<std::uint8_t> answerTo(std::span<const std::uint8_t> r, std::size_t echo, std::size_t length) {
    std::vector<std::uint8_t> a(length, 0);
    for (std::size_t i = 0; i < echo && i < length; ++i) a[i] = at(r, i);
    return a;
}

std::vector<std::uint8_t> stageFIFOPiece(std::span<const std::uint8_t> r, std::span<std::uint8_t> fifo,
                                         std::size_t pieceMax) {
    const std::size_t offset = at(r, 2), n = at(r, 3);
    // In a 256-byte FIFO, offset 250 takes 6 bytes; 7 are refused and nothing is staged.
    if (n > pieceMax || offset + n > fifo.size()) return {};
    for (std::size_t i = 0; i < n; ++i) fifo[offset + i] = at(r, 4 + i);
    return answerTo(r, 4 + n);
}

std::vector<std::uint8_t> readFlashPiece(std::span<const std::uint8_t> r, std::span<const std::uint8_t> flash,
                                         std::size_t readMax) {
    const std::size_t address = at(r, 2) | at(r, 3) << 8;
    const std::size_t length = at(r, 4);
    // readMax may be 27 at most, since the data follows 5 echoed bytes in a 32-byte answer.
    if (length > readMax || address + length > flash.size()) return {};
    std::vector<std::uint8_t> a = answerTo(r, 5);
    std::copy_n(flash.begin() + static_cast<std::ptrdiff_t>(address), length, a.begin() + 5);
    return a;
}

}  // namespace telvik::sim
