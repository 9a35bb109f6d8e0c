// A trivial firmware model for transport tests: it answers every output report with the
// same bytes as an input report of its input length (without byte 0 for unnumbered
// reports), optionally with a status byte, a short answer, or no answer at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "sim/firmware.hpp"

namespace telvik::sim {

class EchoFirmware final : public Firmware {
public:
    explicit EchoFirmware(std::size_t inputLength, bool unnumbered = false)
        : inputLength_(inputLength), unnumbered_(unnumbered) {}

    // Answers carry 1 in this byte (0 while failStatus() is counting down).
    void setStatusByte(std::size_t index) {
        std::lock_guard g(mutex_);
        statusIndex_ = index;
    }
    // The next n answers carry status 0.
    void failStatus(int n) {
        std::lock_guard g(mutex_);
        failStatus_ = n;
    }
    // Answers are cut to this many bytes (0: full length).
    void setAnswerLength(std::size_t n) {
        std::lock_guard g(mutex_);
        answerLength_ = n;
    }
    // A silent device takes every write and never answers.
    void setSilent(bool silent) {
        std::lock_guard g(mutex_);
        silent_ = silent;
    }
    std::size_t received() const {
        std::lock_guard g(mutex_);
        return received_;
    }

    void onOutputReport(std::span<const std::uint8_t> report, Bus& bus) override {
        std::lock_guard g(mutex_);
        ++received_;
        if (silent_) return;
        std::vector<std::uint8_t> answer(inputLength_, 0);
        const std::size_t skip = unnumbered_ ? 1 : 0;
        for (std::size_t i = skip; i < report.size() && i - skip < answer.size(); ++i) answer[i - skip] = report[i];
        if (statusIndex_ && *statusIndex_ < answer.size()) {
            answer[*statusIndex_] = failStatus_ > 0 ? 0 : 1;
            if (failStatus_ > 0) --failStatus_;
        }
        if (answerLength_ && answerLength_ < answer.size()) answer.resize(answerLength_);
        bus.sendInputReport(std::move(answer));
    }

private:
    mutable std::mutex mutex_;
    const std::size_t inputLength_;
    const bool unnumbered_;
    std::optional<std::size_t> statusIndex_;
    int failStatus_ = 0;
    std::size_t answerLength_ = 0;
    bool silent_ = false;
    std::size_t received_ = 0;
};

}  // namespace telvik::sim
