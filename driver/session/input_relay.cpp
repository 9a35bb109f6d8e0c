#include "driver/session/input_relay.hpp"

#include <algorithm>
#include <chrono>
#include <functional>

namespace telvik::driver::session {

InputRelay::InputRelay(std::shared_ptr<hid::HidDevice> device, Pace pace) : device_(std::move(device)), pace_(pace) {}

InputRelay::~InputRelay() { stop(); }

bool InputRelay::start(ReportHandler handler, std::function<void()> onFault) {
    std::lock_guard joiner(joinMutex_);
    std::unique_lock guard(mutex_);
    if (running_) return false;
    // A reader that ended on its own (read error, fault) is only returning: collect it.
    if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) {
        guard.unlock();
        reader_.join();
        guard.lock();
    }
    handler_ = std::move(handler);
    onFault_ = std::move(onFault);
    running_ = true;
    stopping_ = false;
    reader_ = std::thread([this] { loop(); });
    return true;
}

void InputRelay::requestStop() {
    std::lock_guard guard(mutex_);
    if (running_) stopping_ = true;
    arrived_.notify_all();
}

void InputRelay::stop() {
    std::lock_guard joiner(joinMutex_);
    requestStop();
    // The reader never joins itself (stop from inside the handler only raises the stop).
    if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) {
        {
            // A reader that waits as long as it likes is woken for the stop.
            std::unique_lock guard(mutex_);
            catchUpLocked(guard, [this] { return !running_; });
        }
        reader_.join();
    }
}

void InputRelay::catchUpLocked(std::unique_lock<std::mutex>& guard, const std::function<bool()>& done) {
    if (!device_->Interruptible()) {
        // Its reads end by their time-out, at most one pace from now.
        arrived_.wait(guard, done);
        return;
    }
    // An interrupt reaches only a read that waits already: one that comes before the reader
    // is in its read is lost, so it is sent again after a short while until the reader has
    // answered (once, nearly always).
    while (!done()) {
        guard.unlock();
        device_->Interrupt();
        guard.lock();
        arrived_.wait_for(guard, kInterruptAgain, done);
    }
}

bool InputRelay::running() const {
    std::lock_guard guard(mutex_);
    return running_;
}

void InputRelay::begin() {
    std::lock_guard guard(mutex_);
    inOperation_ = true;
    queue_.clear();
}

void InputRelay::end() {
    std::unique_lock guard(mutex_);
    inOperation_ = false;
    for (Input& in : queue_)
        if (in.error.empty()) outbox_.push_back(std::move(in.bytes));
    queue_.clear();
    deliverLocked(guard);
}

void InputRelay::PassOn(std::span<const std::uint8_t> report) {
    std::unique_lock guard(mutex_);
    outbox_.emplace_back(report.begin(), report.end());
    deliverLocked(guard);
}

hid::IoResult InputRelay::Read(std::span<std::uint8_t> buffer, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = timeoutMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock guard(mutex_);
    bool caughtUp = false;  // the reader's late read was waited for
    for (;;) {
        if (!queue_.empty()) {
            Input in = std::move(queue_.front());
            queue_.pop_front();
            if (!in.error.empty()) return {0, std::move(in.error)};
            const std::size_t n = std::min(in.bytes.size(), buffer.size());
            std::copy_n(in.bytes.begin(), n, buffer.begin());
            return {static_cast<int>(n), {}};
        }
        if (!running_) {
            // No reader: this operation (which holds the session lock) reads itself.
            guard.unlock();
            int left = -1;
            if (deadline != Clock::time_point::max()) {
                const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                left = static_cast<int>(std::max<long long>(ms, 0));
            }
            return device_->Read(buffer, left);
        }
        if (Clock::now() >= deadline) {
            if (caughtUp || closed_) return {};
            // What the device holds by now is given at once to the read under way, or to the
            // next one when the reader is between reads: wait for that read, not for a clock.
            // A reader being stopped ends after that read; its end hands the device back here.
            const std::uint64_t read = readsBegun_ > readsEnded_ ? readsBegun_ : readsBegun_ + 1;
            catchUpLocked(guard, [&] { return !queue_.empty() || readsEnded_ >= read || !running_ || closed_; });
            caughtUp = true;
            continue;
        }
        if (deadline == Clock::time_point::max()) arrived_.wait(guard);
        else arrived_.wait_until(guard, deadline);
    }
}

void InputRelay::Close() {
    {
        std::lock_guard guard(mutex_);
        closed_ = true;
    }
    // Ends a read that waits (the reader then idles until it is stopped).
    device_->Close();
}

void InputRelay::deliverLocked(std::unique_lock<std::mutex>& guard) {
    while (outbox_.size() > kOutboxLimit) outbox_.pop_front();
    if (delivering_) return;
    delivering_ = true;
    try {
        while (!outbox_.empty()) {
            const std::vector<std::uint8_t> report = std::move(outbox_.front());
            outbox_.pop_front();
            guard.unlock();
            if (handler_) handler_(report);
            guard.lock();
        }
    } catch (...) {
        if (!guard.owns_lock()) guard.lock();
        delivering_ = false;
        throw;
    }
    delivering_ = false;
}

void InputRelay::loop() {
    const auto pause = std::chrono::milliseconds(std::max(pace_.readTimeoutMs, 1));
    // A read that a stop or a late operation can interrupt waits for a report as long as it
    // likes: an idle device costs no wake-ups. Otherwise the family's pace bounds each read.
    const int readMs = device_->Interruptible() ? kInterruptibleReadMs : pace_.readTimeoutMs;
    std::vector<std::uint8_t> report(pace_.inputLength);
    std::unique_lock guard(mutex_);
    try {
        for (;;) {
            if (stopping_) break;
            ++readsBegun_;
            guard.unlock();
            std::fill(report.begin(), report.end(), std::uint8_t{0});
            hid::IoResult r = device_->Read(report, readMs);
            guard.lock();
            // An operation past its deadline waits for this read; its report is placed below,
            // before the lock is let go.
            ++readsEnded_;
            arrived_.notify_all();
            if (closed_ && !stopping_) {
                // Closed under the reader: idle until it is stopped.
                arrived_.wait(guard, [&] { return stopping_; });
                break;
            }
            if (!r.ok()) {
                if (closed_) {
                    arrived_.wait(guard, [&] { return stopping_; });
                    break;
                }
                if (inOperation_) {
                    queue_.push_back(Input{{}, r.error});
                    arrived_.notify_all();
                }
                // A handle whose device is gone never reads again: end even where other read
                // errors are ridden out, so the manager opens the interface anew, also when it
                // came back at the same path before the manager looked.
                if (pace_.endOnReadError || hid::meansGone(r.error)) break;
                // A closed or unplugged handle fails every read at once: keep the pace.
                arrived_.wait_for(guard, pause, [&] { return stopping_; });
                continue;
            }
            if (r.bytes <= 0) continue;  // time-out
            const std::span<const std::uint8_t> got(report.data(), std::min<std::size_t>(r.bytes, report.size()));
            if (inOperation_) {
                queue_.push_back(Input{{got.begin(), got.end()}, {}});
                if (queue_.size() > kQueueLimit) queue_.pop_front();
                arrived_.notify_all();
                continue;
            }
            outbox_.emplace_back(got.begin(), got.end());
            deliverLocked(guard);
        }
    } catch (...) {
        if (!guard.owns_lock()) guard.lock();
        running_ = false;
        stopping_ = false;
        arrived_.notify_all();
        auto fault = onFault_;
        guard.unlock();
        if (fault) fault();
        return;
    }
    running_ = false;
    stopping_ = false;
    arrived_.notify_all();
}

}  // namespace telvik::driver::session
