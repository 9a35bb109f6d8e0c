/*
 * Implements the emulated HID bus as a map of virtual interfaces, each guarding its handles,
 * queues and faults with one mutex. A host write runs the firmware synchronously under that mutex,
 * collects its answers, applies the faults and queues copies with a due time on the live handles.
 * Reads sleep on a condition variable until a report falls due, the timeout passes, or the handle
 * is interrupted, closed or cut off. A generation counter ties each handle to the connection it
 * was opened on. Where both locks are needed, the backend's is taken before the interface's.
 */
#include "sim/emulator.hpp"

#include <algorithm>
#include <stdexcept>

namespace telvik::sim {

using driver::hid::IoResult;
using Clock = std::chrono::steady_clock;

std::string emulatedPort(const std::string& path) {
    // The emulated bus: the interfaces of one device (and the boot loader it restarts into)
    // sit at the port its path prefix names, as a real device's sit at one USB port.
    const auto slash = path.rfind('/');
    // A slash at position 0 counts as no prefix, so "/mouse0" and "mouse0" both give an empty
    // port, while "/sim/mouse0" gives "/sim".
    return slash != std::string::npos && slash > 0 ? path.substr(0, slash) : std::string();
}

driver::HidDeviceInfo hidInfo(std::string path, std::uint16_t vendorID, std::uint16_t productID,
                              std::uint16_t usagePage, std::uint16_t usage, std::int64_t interface) {
    driver::HidDeviceInfo info;
    info.Path = std::move(path);
    info.VendorID = vendorID;
    info.ProductID = productID;
    info.UsagePage = usagePage;
    info.Usage = usage;
    info.Interface = interface;
    // Reads info.Path because path has already been moved from.
    info.Port = emulatedPort(info.Path);
    return info;
}

// One open handle on a virtual interface.
class EmulatedHandle final : public driver::hid::HidDevice {
public:
    EmulatedHandle(std::shared_ptr<VirtualDevice> device, std::shared_ptr<VirtualDevice::HandleState> state)
        : device_(std::move(device)), state_(std::move(state)) {}
    // Closing twice is harmless, since VirtualDevice::close() returns early on a closed handle, so
    // an explicit Close() before destruction is fine.
    ~EmulatedHandle() override { Close(); }

    IoResult Write(std::span<const std::uint8_t> report) override { return device_->write(*state_, report); }
    IoResult Read(std::span<std::uint8_t> buffer, int timeoutMs) override {
        return device_->read(*state_, buffer, timeoutMs);
    }
    void Close() override { device_->close(*state_); }
    bool Interruptible() const override { return true; }
    void Interrupt() override { device_->interrupt(*state_); }

private:
    // Shared ownership keeps the interface usable by this handle after the backend has dropped it
    // from its map; I/O then fails with an error instead of touching freed memory.
    std::shared_ptr<VirtualDevice> device_;
    std::shared_ptr<VirtualDevice::HandleState> state_;
};

VirtualDevice::VirtualDevice(driver::HidDeviceInfo info, std::shared_ptr<Firmware> firmware)
    : info_(std::move(info)), firmware_(std::move(firmware)) {
    if (!firmware_) throw std::invalid_argument("virtual device " + info_.Path + " without firmware");
}

bool VirtualDevice::plugged() const {
    std::lock_guard guard(mutex_);
    return plugged_;
}

void VirtualDevice::unplug() {
    std::lock_guard guard(mutex_);
    unplugLocked();
}

// The generation is left alone here: unplugLocked() has already advanced it, so only handles
// opened after the replug count as alive.
void VirtualDevice::replug() {
    std::lock_guard guard(mutex_);
    plugged_ = true;
}

// Callers hold mutex_. Dead handles stay in handles_ until they are closed, so the loop also meets
// handles of earlier connections.
void VirtualDevice::unplugLocked(bool keepQueued) {
    for (auto& h : handles_) {
        // A handle still draining a detach keeps its answers when the cable is pulled again.
        if (aliveLocked(*h)) h->drainsAfterDetach = keepQueued;
        if (!h->drainsAfterDetach) h->queue.clear();
    }
    plugged_ = false;
    // For example, a handle opened at generation 0 is dead once this makes it 1, and replug() does
    // not bring it back.
    ++generation_;  // handles of this connection stay dead after a replug
    // Wakes blocked reads so that they notice the loss at once instead of at their timeout.
    arrived_.notify_all();
}

bool VirtualDevice::aliveLocked(const HandleState& h) const { return plugged_ && h.generation == generation_; }

// Takes mutex_ unconditionally, so it must not be called from inside onOutputReport(), where this
// thread already holds it; a model answers through sendInputReport() instead.
void VirtualDevice::inject(std::vector<std::uint8_t> report) {
    std::lock_guard guard(mutex_);
    deliverLocked(std::move(report), Clock::now());
}

void VirtualDevice::setLatency(std::chrono::microseconds latency) {
    std::lock_guard guard(mutex_);
    latency_ = latency;
}
void VirtualDevice::dropAnswers(int n) {
    std::lock_guard guard(mutex_);
    dropAnswers_ = n;
}
void VirtualDevice::lateAnswers(int n, std::chrono::milliseconds delay) {
    std::lock_guard guard(mutex_);
    lateAnswers_ = n;
    lateBy_ = delay;
}
void VirtualDevice::corruptAnswers(int n) {
    std::lock_guard guard(mutex_);
    corruptAnswers_ = n;
}
void VirtualDevice::failWrites(int n) {
    std::lock_guard guard(mutex_);
    failWrites_ = n;
}
void VirtualDevice::failReads(int n) {
    std::lock_guard guard(mutex_);
    failReads_ = n;
}
// A count of zero or less unplugs at once; otherwise write() counts down and unplugs after the nth
// write the firmware has handled. -1 means nothing is armed.
void VirtualDevice::vanishAfterWrites(int n) {
    std::lock_guard guard(mutex_);
    if (n <= 0) {
        vanishAfter_ = -1;
        unplugLocked();
    } else {
        vanishAfter_ = n;
    }
}
void VirtualDevice::failOpens(int n) {
    std::lock_guard guard(mutex_);
    failOpens_ = n;
}
void VirtualDevice::denyAccess(bool denied) {
    std::lock_guard guard(mutex_);
    accessDenied_ = denied;
}
void VirtualDevice::mute(bool muted) {
    std::lock_guard guard(mutex_);
    muted_ = muted;
}
void VirtualDevice::faultAtWrite(int n, WriteFault fault) {
    std::lock_guard guard(mutex_);
    faultAtWrite_ = n > 0 ? n : 0;
    faultAtWriteKind_ = fault;
}
void VirtualDevice::setOnDetach(std::function<void(VirtualDevice&)> handler) {
    std::lock_guard guard(mutex_);
    onDetach_ = std::move(handler);
}

std::vector<std::vector<std::uint8_t>> VirtualDevice::writes() const {
    std::lock_guard guard(mutex_);
    return writes_;
}
std::size_t VirtualDevice::writeCalls() const {
    std::lock_guard guard(mutex_);
    return writeCalls_;
}
void VirtualDevice::limitWriteRecord(std::size_t limit) {
    std::lock_guard guard(mutex_);
    writeRecordLimit_ = limit;
}
void VirtualDevice::clearWrites() {
    std::lock_guard guard(mutex_);
    writes_.clear();
    writeCalls_ = 0;
}
std::vector<Traffic> VirtualDevice::traffic(std::size_t count) const {
    std::lock_guard guard(mutex_);
    const std::size_t n = std::min(count, traffic_.size());
    return std::vector<Traffic>(traffic_.end() - static_cast<std::ptrdiff_t>(n), traffic_.end());
}

// Input reports are logged when they are queued, not when they fall due or are read, and even with
// no handle open. Answers lost to a fault never get here, and corrupted ones are logged in their
// corrupted form.
void VirtualDevice::logLocked(bool written, std::span<const std::uint8_t> bytes) {
    traffic_.push_back(Traffic{written, {bytes.begin(), bytes.end()}});
    if (traffic_.size() > kTrafficLimit) traffic_.pop_front();
}

std::size_t VirtualDevice::openHandles() const {
    std::lock_guard guard(mutex_);
    // Handles cut off by an unplug remain in the list until closed, so its size alone would count
    // too many.
    return static_cast<std::size_t>(
        std::count_if(handles_.begin(), handles_.end(), [&](const auto& h) { return aliveLocked(*h); }));
}

// The thread check must come before locking: mutex_ is not recursive, and write() holds it while
// the firmware runs. writer_ is atomic because other threads read it here without the lock.
void VirtualDevice::sendInputReport(std::vector<std::uint8_t> report) {
    // From inside onOutputReport the lock is already ours: collect the answer.
    if (writer_.load() == std::this_thread::get_id()) {
        answers_.push_back(std::move(report));
        return;
    }
    std::lock_guard guard(mutex_);
    deliverLocked(std::move(report), Clock::now());
}

// During a write this only leaves a flag, which write() acts on once the answers are queued. At
// any other time the unplug is immediate and discards what is queued.
void VirtualDevice::detach() {
    if (writer_.load() == std::this_thread::get_id()) {
        detachRequested_ = true;  // after the write that asked for it
        return;
    }
    std::function<void(VirtualDevice&)> handler;
    {
        std::lock_guard guard(mutex_);
        unplugLocked();
        // Copied under the lock and called after its release, so the handler may call back into
        // this interface or replace the handler.
        handler = onDetach_;
    }
    if (handler) handler(*this);
}

// Callers hold mutex_. Each live handle gets its own copy of the report, and nothing is delivered
// or logged while the interface is unplugged.
void VirtualDevice::deliverLocked(std::vector<std::uint8_t> report, Clock::time_point due) {
    if (!plugged_) return;
    logLocked(false, report);
    for (auto& h : handles_) {
        if (!aliveLocked(*h)) continue;
        // Keeps the queue sorted by due time, with equal times in order of arrival. An unsolicited
        // report due now therefore overtakes a late answer queued before it.
        auto pos = std::upper_bound(h->queue.begin(), h->queue.end(), due,
                                    [](Clock::time_point t, const Pending& p) { return t < p.due; });
        h->queue.insert(pos, Pending{due, report});
        // Over the limit, the report with the earliest due time goes, which need not be the one
        // queued first.
        if (h->queue.size() > kQueueLimit) h->queue.pop_front();
    }
    arrived_.notify_all();
}

// Refused access is tested first, so a denied open does not use up a failOpens() count; an open of
// an unplugged interface does.
bool VirtualDevice::tryOpenLocked(std::shared_ptr<HandleState>& handle, driver::hid::OpenResult& failure) {
    if (plugged_ && accessDenied_) {
        failure = {nullptr, kErrAccessDenied, true};
        return false;
    }
    if (!plugged_ || failOpens_ > 0) {
        if (failOpens_ > 0) --failOpens_;
        failure = {nullptr, driver::hid::kErrOpenFailed};
        return false;
    }
    handle = std::make_shared<HandleState>();
    handle->generation = generation_;
    handles_.push_back(handle);
    return true;
}

// Runs the whole exchange under mutex_, so writes from several handles reach the firmware one at a
// time. Only the detach handler runs after the lock is released.
IoResult VirtualDevice::write(HandleState& h, std::span<const std::uint8_t> report) {
    std::function<void(VirtualDevice&)> handler;
    bool detached = false;
    {
        std::lock_guard guard(mutex_);
        // Counted before any check, so refused and failed writes are included.
        ++writeCalls_;
        if (h.closed) return {0, driver::hid::kErrDeviceClosed};
        if (!aliveLocked(h)) return {0, kErrUnplugged};
        if (report.empty()) return {};
        if (failWrites_ > 0) {
            --failWrites_;
            return {0, kErrWriteFailed};
        }
        bool dropThis = false, vanishThis = false;
        // With n = 3 the counter goes 3, 2, 1 over two untouched writes' worth of steps and
        // reaches 0 on the third, which meets the fault. Writes that already failed through
        // failWrites() do not count.
        if (faultAtWrite_ > 0 && --faultAtWrite_ == 0) {
            if (faultAtWriteKind_ == WriteFault::Fail) return {0, kErrWriteFailed};
            dropThis = faultAtWriteKind_ == WriteFault::Drop;
            vanishThis = faultAtWriteKind_ == WriteFault::Vanish;
        }
        // Trimmed in halves so that recording stays cheap per write.
        if (writeRecordLimit_ > 0 && writes_.size() >= 2 * writeRecordLimit_)
            writes_.erase(writes_.begin(), writes_.end() - static_cast<std::ptrdiff_t>(writeRecordLimit_ - 1));
        writes_.emplace_back(report.begin(), report.end());
        logLocked(true, report);

        // Discards anything left from an earlier write whose firmware call threw before its
        // answers were delivered.
        answers_.clear();
        writer_.store(std::this_thread::get_id());
        // Clears writer_ even if the firmware throws; otherwise this thread's later reports would
        // be taken for answers and never delivered.
        struct Reset {
            std::atomic<std::thread::id>& w;
            ~Reset() { w.store(std::thread::id{}); }
        } reset{writer_};
        firmware_->onOutputReport(report, *this);
        writer_.store(std::thread::id{});

        const auto now = Clock::now();
        for (auto& answer : answers_) {
            // Answers lost here use up none of the drop, late or corrupt counts, and a dropped
            // answer leaves the late and corrupt counts alone.
            if (dropThis || muted_) continue;
            if (dropAnswers_ > 0) {
                --dropAnswers_;
                continue;
            }
            // Measured from the firmware's return. With a latency of 2 ms and a lateness of 50 ms,
            // the answer falls due 52 ms after it.
            auto due = now + latency_;
            if (lateAnswers_ > 0) {
                --lateAnswers_;
                due += lateBy_;
            }
            if (corruptAnswers_ > 0) {
                --corruptAnswers_;
                // Byte 0 is kept; a 0x01 anywhere else becomes 0xFE.
                for (std::size_t i = 1; i < answer.size(); ++i) answer[i] = static_cast<std::uint8_t>(~answer[i]);
            }
            deliverLocked(std::move(answer), due);
        }
        answers_.clear();

        // The write still reports success, but this unplug clears the queues, so the answers just
        // delivered to open handles can no longer be read.
        if (vanishAfter_ > 0 && --vanishAfter_ == 0) {
            vanishAfter_ = -1;
            unplugLocked();
        }
        if (vanishThis) unplugLocked();
        if (detachRequested_) {
            detachRequested_ = false;
            // Must follow the delivery loop: deliverLocked() drops everything once the interface
            // is unplugged, and the acknowledgement would be lost.
            unplugLocked(/*keepQueued=*/true);
            handler = onDetach_;
            detached = true;
        }
    }
    if (detached && handler) handler(*this);
    return {static_cast<int>(report.size()), {}};
}

// A negative timeout waits without limit and zero polls once. A timeout and an interrupt both
// return an empty result without an error.
IoResult VirtualDevice::read(HandleState& h, std::span<std::uint8_t> buffer, int timeoutMs) {
    std::unique_lock guard(mutex_);
    const auto deadline = timeoutMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::uint64_t interrupts = h.interrupts;  // only those from now on end this read
    for (;;) {
        if (h.closed) return {0, driver::hid::kErrDeviceClosed};
        // After a detach the handle keeps reading until its queue is empty, waiting for answers
        // not yet due, and only then fails as unplugged.
        if (!aliveLocked(h) && (!h.drainsAfterDetach || h.queue.empty())) return {0, kErrUnplugged};
        if (failReads_ > 0) {
            --failReads_;
            return {0, kErrReadFailed};
        }
        const auto now = Clock::now();
        if (!h.queue.empty() && h.queue.front().due <= now) {
            std::vector<std::uint8_t> report = std::move(h.queue.front().report);
            h.queue.pop_front();
            // A report longer than the buffer is cut to fit and its remaining bytes are lost.
            const std::size_t n = std::min(report.size(), buffer.size());
            std::copy_n(report.begin(), n, buffer.begin());
            return {static_cast<int>(n), {}};
        }
        // Tested after the queue, so a report that is already due wins over an interrupt or an
        // expired timeout.
        if (now >= deadline || h.interrupts != interrupts) return {};
        // Sleeps until the deadline or the first due time, whichever is earlier. Every wake-up
        // rechecks all conditions from the top, which also covers spurious ones.
        auto wake = deadline;
        if (!h.queue.empty()) wake = std::min(wake, h.queue.front().due);
        if (wake == Clock::time_point::max()) arrived_.wait(guard);
        else arrived_.wait_until(guard, wake);
    }
}

void VirtualDevice::interrupt(HandleState& h) {
    std::lock_guard guard(mutex_);
    ++h.interrupts;
    arrived_.notify_all();
}

// The caller's own shared pointer keeps h alive when the list lets go of it here. The wake-up ends
// a read blocked on this handle in another thread.
void VirtualDevice::close(HandleState& h) {
    std::lock_guard guard(mutex_);
    if (h.closed) return;
    h.closed = true;
    h.queue.clear();
    std::erase_if(handles_, [&](const auto& p) { return p.get() == &h; });
    arrived_.notify_all();
}

std::shared_ptr<VirtualDevice> EmulatorBackend::plug(driver::HidDeviceInfo info, std::shared_ptr<Firmware> firmware,
                                                     const std::function<void(VirtualDevice&)>& prepare) {
    // Held through prepare, so that callback may configure the new interface but must not call
    // back into this backend, whose mutex is not recursive.
    std::lock_guard guard(mutex_);
    auto it = devices_.find(info.Path);
    if (it != devices_.end() && it->second->plugged())
        throw std::invalid_argument("an interface with path " + info.Path + " is already plugged in");
    if (info.Port.empty()) info.Port = emulatedPort(info.Path);
    auto device = std::make_shared<VirtualDevice>(std::move(info), std::move(firmware));
    if (writeRecordLimit_ > 0) device->limitWriteRecord(writeRecordLimit_);
    if (prepare) prepare(*device);
    // The key comes from the device because info has been moved into it. An unplugged interface
    // with the same path is replaced here, though its open handles still own it.
    devices_[device->info().Path] = device;
    return device;
}

void EmulatorBackend::limitWriteRecords(std::size_t limit) {
    std::lock_guard guard(mutex_);
    writeRecordLimit_ = limit;
}

bool EmulatorBackend::unplug(const std::string& path) {
    std::shared_ptr<VirtualDevice> device;
    {
        std::lock_guard guard(mutex_);
        auto it = devices_.find(path);
        if (it == devices_.end()) return false;
        device = it->second;
        devices_.erase(it);
    }
    // Done after the map lock is released, so a firmware call in progress on this interface does
    // not hold up the rest of the backend.
    device->unplug();
    return true;
}

std::shared_ptr<VirtualDevice> EmulatorBackend::find(const std::string& path) const {
    std::lock_guard guard(mutex_);
    auto it = devices_.find(path);
    return it == devices_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<VirtualDevice>> EmulatorBackend::devices() const {
    std::lock_guard guard(mutex_);
    std::vector<std::shared_ptr<VirtualDevice>> list;
    for (const auto& [path, device] : devices_) list.push_back(device);
    return list;
}

std::vector<driver::HidDeviceInfo> EmulatorBackend::Enumerate(std::uint16_t vendorID, std::uint16_t productID) {
    std::vector<driver::HidDeviceInfo> list;
    // Works on a snapshot, so the map is not locked while each interface is asked whether it is
    // plugged; that question waits for a write in progress.
    for (const auto& device : devices()) {
        const auto& info = device->info();
        if (info.VendorID == vendorID && info.ProductID == productID && device->plugged()) list.push_back(info);
    }
    return list;
}

driver::hid::OpenResult EmulatorBackend::Open(const std::string& path) {
    std::shared_ptr<VirtualDevice> device = find(path);
    if (!device) return {nullptr, driver::hid::kErrOpenFailed};
    std::shared_ptr<VirtualDevice::HandleState> state;
    driver::hid::OpenResult failure;
    {
        // find() has already released the backend's lock, so an interface may be unplugged in
        // between; tryOpenLocked() checks that again under the interface's own lock.
        std::lock_guard guard(device->mutex_);
        if (!device->tryOpenLocked(state, failure)) return failure;
    }
    return {std::make_unique<EmulatedHandle>(device, std::move(state)), {}};
}

}  // namespace telvik::sim
