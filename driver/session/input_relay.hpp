// The one reader of an open device and the handle its operations see.
//
// While a session's reader runs, it is the only thread that reads the device, and it reads
// without the session lock, so an operation starts at once instead of waiting for a read
// time-out. Every input report goes to one place, in the order it arrived:
//  - while an operation is in progress (between begin() and end(), the session lock held),
//    into the operation's queue: the operation's Read() takes them one by one, exactly as it
//    would have read them from the device itself (any report is taken as the answer; the
//    exchange matches it by its leading bytes);
//  - otherwise to the session's report handler (decoded, handed to the notifier).
// Reports an operation left unread (a command without an answer, an answer that came late)
// go to the report handler when the operation ends, as the reader would have read them next.
// A report an operation read but did not take as its answer (PassOn: a link or state report
// that came while a command waited) goes to the handler at once. The handler sees every
// report in the order the device sent it, whichever thread hands it on.
//
// An operation's Read() that reaches its deadline with nothing queued waits for the reader's
// read under way (or its next one) to end before it reports a time-out: on a busy machine the
// reader thread may not have run yet although the device answered in time, and a command
// that is not repeated harmlessly (the switch to the boot loader, after which the device has
// left) must not lose that answer. A time-out so lasts at most one reader read longer. The
// report handler therefore must not wait for anything an operation holds.
//
// When no reader runs (before Start, after Stop, or after a read error ended it) the
// operation's Read() reads the device directly, as before. A session closed under a running
// reader leaves the reader idle (not reading, not ended) until it is stopped.
//
// The relay is itself a hid::HidDevice: Write and Close pass through to the device, so the
// command exchange and every family's commands run over it unchanged. On a handle whose
// reads can be interrupted (hid::HidDevice::Interruptible) the reader waits for a report for
// as long as kInterruptibleReadMs, and a stop, a close or an operation past its deadline
// interrupts that read: an idle device wakes the program about never. On any other handle
// each read waits the family's pace at most (100 ms for the mouse and dongle, 10 ms for the
// keyboard), which is then the idle cost and the longest a stop waits. Nothing polls.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "driver/hid/hid.hpp"

namespace telvik::driver::session {

class InputRelay final : public hid::HidDevice {
public:
    // Called for a report no operation takes: its bytes (exactly what the read returned).
    using ReportHandler = std::function<void(std::span<const std::uint8_t> report)>;

    struct Pace {
        std::size_t inputLength = 0;   // read buffer size
        int readTimeoutMs = 100;       // each read of the reader waits this long at most
        bool endOnReadError = false;   // a read error ends the reader (else it reads on at its pace)
    };

    InputRelay(std::shared_ptr<hid::HidDevice> device, Pace pace);
    // Stops the reader.
    ~InputRelay() override;

    // Starts the reader thread; false when one runs or is being stopped. A handler that
    // throws ends the reader, which then calls onFault (outside every lock).
    bool start(ReportHandler handler, std::function<void()> onFault);
    // Ends the reader and waits for it (at most one read time-out). Never from the handler.
    void stop();
    // Raises the stop without waiting (from the report handler itself).
    void requestStop();
    // The reader runs and has not been asked to stop.
    bool running() const;

    // An operation begins / ends (the caller holds the session lock).
    void begin();
    void end();

    hid::IoResult Write(std::span<const std::uint8_t> report) override { return device_->Write(report); }
    hid::IoResult Read(std::span<std::uint8_t> buffer, int timeoutMs) override;
    // A report the operation read that was not its answer: handed on at once.
    void PassOn(std::span<const std::uint8_t> report) override;
    // Closes the device; a running reader then idles until it is stopped (the session was
    // closed under it, which is not the device failing).
    void Close() override;

private:
    struct Input {
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    static constexpr std::size_t kQueueLimit = 64;  // reports an operation leaves unread, oldest dropped
    static constexpr int kInterruptibleReadMs = 60000;
    // An interrupt sent before the reader was in its read is lost: sent again after this.
    static constexpr std::chrono::milliseconds kInterruptAgain{5};
    static constexpr std::size_t kOutboxLimit = 128;  // reports waiting for a slow handler, oldest dropped

    void loop();
    // Waits until `done`, interrupting the reader's read (when its handle allows) so that it
    // ends now rather than at its time-out. Called and returns with the lock held.
    void catchUpLocked(std::unique_lock<std::mutex>& guard, const std::function<bool()>& done);
    // Hands the outbox to the handler in order, unless another thread is doing so already
    // (that one takes what was added meanwhile). Called and returns with the lock held.
    void deliverLocked(std::unique_lock<std::mutex>& guard);

    const std::shared_ptr<hid::HidDevice> device_;
    const Pace pace_;
    ReportHandler handler_;
    std::function<void()> onFault_;

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Input> queue_;  // reports for the operation in progress
    std::deque<std::vector<std::uint8_t>> outbox_;    // for the handler, oldest first
    bool delivering_ = false;  // a thread is handing the outbox on
    bool inOperation_ = false;
    bool running_ = false;     // the reader thread reads
    bool stopping_ = false;    // it has been asked to end
    bool closed_ = false;      // the session closed the device
    std::uint64_t readsBegun_ = 0;  // device reads the reader has started
    std::uint64_t readsEnded_ = 0;  // ... and ended, their report (if any) placed
    std::thread reader_;
    std::mutex joinMutex_;     // one joiner at a time
};

}  // namespace telvik::driver::session
