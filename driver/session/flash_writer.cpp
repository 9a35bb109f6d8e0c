#include "driver/session/flash_writer.hpp"

#include <algorithm>

namespace telvik::driver::session {

FlashTransport exchangeOn(hid::HidDevice& device, const Framing& framing) {
    return [&device, framing](const FlashCommand& c) { return exchange(device, framing, c); };
}

bool FlashWriter::send(const std::optional<FlashCommand>& command) const {
    // A command the builder could not make fails here, before the transport is called.
    return command && transport_(*command).has_value();
}

bool FlashWriter::stage(std::span<const std::uint8_t> chunk) const {
    if (chunk.size() > layout_.chunkSize || layout_.pieceSize == 0) return false;
    // A 256-byte chunk in 28-byte pieces takes ten sends: nine full ones, then 4 bytes at offset
    // 252.
    for (std::size_t off = 0; off < chunk.size(); off += layout_.pieceSize) {
        const std::size_t n = std::min(layout_.pieceSize, chunk.size() - off);
        if (!send(layout_.requests.stage(off, chunk.subspan(off, n)))) return false;
    }
    return true;
}

bool FlashWriter::write(std::uint32_t address, std::span<const std::uint8_t> data) const {
    if (layout_.chunkSize == 0 || (layout_.eraseBanks && layout_.bankSize == 0)) return false;
    // Compared by subtraction so that address plus size cannot wrap; data ending exactly at the
    // limit passes.
    if (address > layout_.addressLimit || data.size() > layout_.addressLimit - address) return false;
    for (std::size_t i = 0; i < data.size(); i += layout_.chunkSize) {
        const auto at = static_cast<std::uint32_t>(address + i);
        const auto chunk = data.subspan(i, std::min(layout_.chunkSize, data.size() - i));
        // With 128-byte chunks and 256-byte banks, the chunk at 0x100 erases bank 1 and the one at
        // 0x180 does not, which preserves the half just written.
        if (layout_.eraseBanks && at % layout_.bankSize == 0 && !send(layout_.requests.erase(at / layout_.bankSize)))
            return false;
        if (!stage(chunk)) return false;
        const std::uint16_t sum = layout_.checksum ? layout_.checksum(chunk) : 0;
        if (!send(layout_.requests.commit(at, chunk.size(), sum))) return false;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> FlashWriter::read(std::uint32_t address, std::size_t length) const {
    if (layout_.readPieceSize == 0 || address > layout_.addressLimit || length > layout_.addressLimit - address)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(length);
    for (std::size_t off = 0; off < length; off += layout_.readPieceSize) {
        const std::size_t n = std::min(layout_.readPieceSize, length - off);
        auto command = layout_.requests.read(static_cast<std::uint32_t>(address + off), n);
        if (!command) return std::nullopt;
        auto answer = transport_(*command);
        if (!answer) return std::nullopt;
        std::vector<std::uint8_t> piece = layout_.requests.readData(*answer);
        // A longer piece is cut to n bytes below, so the result has exactly the requested length.
        if (piece.size() < n) return std::nullopt;
        out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

}  // namespace telvik::driver::session
