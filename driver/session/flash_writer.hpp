// The flash write procedure every family with writable flash shares: stage a chunk piece by
// piece in the device's buffer (the FIFO), commit it to an address with its checksum,
// erasing each bank first where the device needs it; and read flash back piece by piece.
//
// A family supplies a FlashLayout: the numbers and rules of its flash, and its pure request
// builders (protocol room; no I/O). The writer builds each request, sends it through a
// FlashTransport and checks the answer, so a write walks device → writer → exchange →
// HID and never back into the family:
//
//     family                 chunk  piece  bank  erase  read piece  commit checksum
//     mouse (own interface)  256    28     256   yes    27          16-bit LE word sum
//     mouse behind a dongle  256    12     256   yes    the relay's the mouse's
//                                   (22 relay pieces per bank; transport: the dongle's relay)
//     keyboard               128    its    -     no     its own     its own rule
//     boot loader            its image layout, its transport (unnumbered reports)
//
// Rules of write(): the data is cut into chunks of chunkSize bytes from `address` (the last
// one shorter); a chunk that begins a bank (address % bankSize == 0) erases that bank first
// when eraseBanks is set; the chunk is staged in pieces of at most pieceSize bytes, each at
// its offset within the chunk, then committed at its address with its length and the
// layout's checksum of the chunk. The first failure ends the write: chunks already committed
// stay written and nothing is rolled back. Nothing is sent when the data reaches beyond
// addressLimit, a chunk exceeds the device's buffer or the layout is unusable.
//
// Rules of read(): length bytes from address in pieces of at most readPieceSize bytes; a
// piece that fails or comes back short fails the whole read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "driver/hid/hid.hpp"
#include "driver/session/exchange.hpp"

namespace telvik::driver::session {

// Requests are session::Command (exchange.hpp): bytes, echo length, status byte, wait.
using FlashCommand = Command;

// The family's pure request builders. A builder that cannot express its arguments (a piece
// longer than a request holds) gives nothing, and the writer sends nothing.
struct FlashRequests {
    std::function<std::optional<FlashCommand>(std::uint32_t bank)> erase;
    std::function<std::optional<FlashCommand>(std::size_t offset, std::span<const std::uint8_t> piece)> stage;
    std::function<std::optional<FlashCommand>(std::uint32_t address, std::size_t length, std::uint16_t checksum)>
        commit;
    std::function<std::optional<FlashCommand>(std::uint32_t address, std::size_t length)> read;
    // The data bytes of a read's answer.
    std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t> answer)> readData;
};

struct FlashLayout {
    std::size_t chunkSize = 256;           // bytes staged per commit (the device's buffer)
    std::size_t pieceSize = 28;            // data bytes per staging write
    std::size_t bankSize = 256;            // bytes per erasable bank
    bool eraseBanks = true;                // erase a bank before the chunk that begins it
    std::size_t readPieceSize = 27;        // data bytes per read
    std::uint32_t addressLimit = 0x10000;  // first address beyond what the commands reach
    // The checksum a commit carries for its chunk.
    std::function<std::uint16_t(std::span<const std::uint8_t> chunk)> checksum;
    FlashRequests requests;
};

// Sends one command and gives its accepted answer, or nothing.
using FlashTransport = std::function<std::optional<std::vector<std::uint8_t>>(const FlashCommand&)>;

// The command exchange on a family's own handle, each command with its own answer wait (the
// caller holds the session lock).
FlashTransport exchangeOn(hid::HidDevice& device, const Framing& framing);

class FlashWriter {
public:
    FlashWriter(FlashLayout layout, FlashTransport transport)
        : layout_(std::move(layout)), transport_(std::move(transport)) {}

    bool write(std::uint32_t address, std::span<const std::uint8_t> data) const;
    // Stages one chunk (at most chunkSize bytes) piece by piece; stops at the first failure.
    bool stage(std::span<const std::uint8_t> chunk) const;
    std::optional<std::vector<std::uint8_t>> read(std::uint32_t address, std::size_t length) const;

private:
    bool send(const std::optional<FlashCommand>& command) const;

    const FlashLayout layout_;
    FlashTransport transport_;
};

}  // namespace telvik::driver::session
