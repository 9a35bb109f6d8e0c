// The command exchange every device family speaks: one request report out, one answer
// report back, matched by its leading bytes. Mouse, keyboard, dongle and boot loader
// sessions all send their commands through exchange() and sendWithoutAnswer(); a family
// supplies only its framing, the request bytes, how many leading bytes must echo (K), how
// long to wait for the answer and its own status rule. No family repeats the retry loop.
//
// Typical use in a session operation (the session lock is held, see session.hpp):
//
//     auto answer = exchange(dev, kFraming, requestSomething(value));  // a protocol's Command:
//                                           // request bytes, echo length K, status byte
//     if (!answer) return false;            // no answer, wrong echo or bad status 3 times
//     return decodeSomething(*answer);      // always inputLength bytes, zero-filled
//
// Rules of exchange():
//  - up to kAttempts (3) attempts with no pause between them;
//  - each attempt writes the request unchanged (the HID layer adds and strips nothing); a
//    write error ends the attempt;
//  - then reads one input report into a fresh zero-filled buffer of framing.inputLength,
//    waiting waitMs; a read error ends the attempt; a time-out leaves the buffer zero;
//  - the number of bytes read is not checked: a short answer is compared and decoded with
//    its zero-filled remainder;
//  - the first K answer bytes must equal request bytes 0..K-1 (numbered reports) or
//    request bytes 1..K (unnumbered reports, whose answers lack the report-ID byte);
//    a zero buffer never matches because the first compared request byte is never 0;
//  - any input report that arrives while waiting is taken as the answer, so an unsolicited
//    report whose leading bytes match is accepted; one that does not match spends the
//    attempt, and is handed to the device's PassOn() so that its news is not lost;
//  - the status check (when given) sees the matched answer; false spends the attempt.
//
// Two exchanges must never run at once on one handle (answers are matched only by their
// leading bytes): callers hold the session lock.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "driver/hid/hid.hpp"

namespace telvik::driver::session {

// Report lengths and numbering of one family's interface.
struct Framing {
    std::size_t inputLength = 0;   // every answer buffer has exactly this length
    std::size_t outputLength = 0;  // every request buffer has exactly this length
    std::uint8_t reportID = 0;     // byte 0 of every request (0 for unnumbered reports)
    bool unnumbered = false;       // answers lack the report-ID byte (boot loader)
};

inline constexpr int kAttempts = 3;
inline constexpr int kAnswerWaitMs = 100;

// The command's own success rule, applied to an answer whose leading bytes matched (for
// example "status byte equals 1"). An empty function accepts every matched answer.
using StatusCheck = std::function<bool(std::span<const std::uint8_t> answer)>;

// "The answer byte at statusByte reads 1"; empty (accept every matched answer) when statusByte is -1.
StatusCheck statusByteCheck(int statusByte);

// Runs one command exchange. Returns the accepted answer (exactly framing.inputLength
// bytes) or nothing after kAttempts failed attempts. compareBytes (K) must be at least 1 and
// fit both the answer and the request (std::invalid_argument otherwise). Does no locking.
std::optional<std::vector<std::uint8_t>> exchange(hid::HidDevice& device, const Framing& framing,
                                                  std::span<const std::uint8_t> request,
                                                  std::size_t compareBytes, int waitMs = kAnswerWaitMs,
                                                  const StatusCheck& check = {});

// One request with its answer rule, as every family's pure protocol builds it: the first K
// answer bytes must echo the request (see exchange(); 0 for a command that is never
// answered), the answer byte at statusByte, when it is not -1, must read 1, and each attempt
// waits waitMs for the answer.
struct Command {
    std::vector<std::uint8_t> request;
    std::size_t K = 2;
    int statusByte = -1;
    int waitMs = kAnswerWaitMs;

    bool answered() const { return K > 0; }
};

// A command on the framing: outputLength zero bytes with the report ID in byte 0; the
// family's builder fills in the rest.
Command blankCommand(const Framing& framing, std::size_t K = 2, int statusByte = -1);

// The command's status rule for the exchange (empty when it has none).
StatusCheck statusCheck(const Command& c);

// exchange() with the command's own rules: its echo length, status byte and answer wait.
std::optional<std::vector<std::uint8_t>> exchange(hid::HidDevice& device, const Framing& framing,
                                                  const Command& command);

// A command without an answer: writes the request up to kAttempts times until one write is
// accepted; reads nothing. True when a write was accepted.
bool sendWithoutAnswer(hid::HidDevice& device, std::span<const std::uint8_t> request);

}  // namespace telvik::driver::session
