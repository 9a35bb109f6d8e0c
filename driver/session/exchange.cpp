#include "driver/session/exchange.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace telvik::driver::session {

std::optional<std::vector<std::uint8_t>> exchange(hid::HidDevice& device, const Framing& framing,
                                                  std::span<const std::uint8_t> request,
                                                  std::size_t compareBytes, int waitMs,
                                                  const StatusCheck& check) {
    const std::size_t skip = framing.unnumbered ? 1 : 0;
    // Thrown before any I/O. Zero compared bytes would match whatever arrives, and the upper
    // bounds keep subspan() and std::equal() inside both buffers.
    if (compareBytes == 0 || compareBytes > framing.inputLength || compareBytes + skip > request.size())
        throw std::invalid_argument("exchange: " + std::to_string(compareBytes) +
                                    " compared bytes do not fit the reports");
    const auto expected = request.subspan(skip, compareBytes);

    std::vector<std::uint8_t> answer(framing.inputLength);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!device.Write(request).ok()) continue;
        // Without this, bytes from the previous attempt could pass for an answer after a short
        // read or a time-out.
        std::fill(answer.begin(), answer.end(), std::uint8_t{0});
        const hid::IoResult read = device.Read(answer, waitMs);
        if (!read.ok()) continue;
        if (!std::equal(expected.begin(), expected.end(), answer.begin())) {
            // Not the answer but a report of the device's own: it still counts as news.
            if (read.bytes > 0)
                device.PassOn(std::span<const std::uint8_t>(answer).first(
                    std::min(static_cast<std::size_t>(read.bytes), answer.size())));
            continue;
        }
        // A refused status leads back to the write, so the device can receive the same command up
        // to three times.
        if (check && !check(std::span<const std::uint8_t>(answer))) continue;
        return answer;
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> exchange(hid::HidDevice& device, const Framing& framing,
                                                  const Command& command) {
    return exchange(device, framing, command.request, command.K, command.waitMs, statusCheck(command));
}

StatusCheck statusCheck(const Command& c) { return statusByteCheck(c.statusByte); }

Command blankCommand(const Framing& framing, std::size_t K, int statusByte) {
    Command c;
    c.request.assign(framing.outputLength, 0);
    if (!c.request.empty()) c.request[0] = framing.reportID;
    c.K = K;
    c.statusByte = statusByte;
    return c;
}

StatusCheck statusByteCheck(int statusByte) {
    if (statusByte < 0) return {};
    const auto at = static_cast<std::size_t>(statusByte);
    // An index beyond the answer fails the check instead of reading outside it.
    return [at](std::span<const std::uint8_t> a) { return at < a.size() && a[at] == 1; };
}

bool sendWithoutAnswer(hid::HidDevice& device, std::span<const std::uint8_t> request) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (device.Write(request).ok()) return true;
    }
    return false;
}

}  // namespace telvik::driver::session
