#include "driver/session/session.hpp"

#include <algorithm>
#include <chrono>

namespace telvik::driver::session {

HidSession::HidSession(HidDeviceInfo hid, std::unique_ptr<hid::HidDevice> device, Framing framing)
    : hid_(std::move(hid)), framing_(framing), device_(std::move(device)) {}

HidSession::~HidSession() = default;

Error HidSession::Close() {
    std::lock_guard guard(lock_);
    if (!device_) return kErrAlreadyClosed;
    device_->Close();
    device_.reset();
    return {};
}

ReaderSession::ReaderSession(HidDeviceInfo hid, std::unique_ptr<hid::HidDevice> device, Framing framing,
                             ReaderConfig reader, ReportDecoder decode)
    : HidSession(std::move(hid), std::move(device), framing), config_(std::move(reader)), decode_(std::move(decode)) {}

ReaderSession::~ReaderSession() { Stop(); }

Error ReaderSession::Start(DeviceNotifier* notifier) {
    std::lock_guard joiner(joinMutex_);
    std::lock_guard guard(sessionLock());
    if (running_) return kErrAlreadyStarted;
    // A reader that ended on its own (read error, fault) has already let go of the lock and
    // is only returning; collect it before starting the next one.
    joinFinishedReader();
    notifier_ = notifier;
    running_ = true;
    stopping_ = false;
    reader_ = std::thread([this] { readerLoop(); });
    return {};
}

Error ReaderSession::Stop() {
    std::lock_guard joiner(joinMutex_);
    {
        std::lock_guard guard(sessionLock());
        if (running_) stopping_ = true;
    }
    wake_.notify_all();
    joinFinishedReader();
    return {};
}

bool ReaderSession::IsRun() {
    std::lock_guard guard(sessionLock());
    return running_;
}

void ReaderSession::joinFinishedReader() {
    // The reader never joins itself; Stop from inside ReadData or Panic only raises the stop.
    if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) reader_.join();
}

void ReaderSession::readerLoop() {
    const auto pause = std::chrono::milliseconds(std::max(config_.readTimeoutMs, 1));
    const Framing& f = framing();
    std::vector<std::uint8_t> report(f.inputLength);
    try {
        for (;;) {
            std::unique_lock guard(sessionLock());
            if (stopping_) {
                running_ = false;
                stopping_ = false;
                return;
            }
            hid::HidDevice* dev = deviceLocked();
            if (!dev) {
                // Closed under a running reader: idle until stopped rather than spin.
                wake_.wait_for(guard, pause, [&] { return stopping_; });
                continue;
            }
            std::fill(report.begin(), report.end(), std::uint8_t{0});
            hid::IoResult r = dev->Read(report, config_.readTimeoutMs);
            if (!r.ok()) {
                if (config_.endOnReadError) {
                    running_ = false;
                    stopping_ = false;
                    return;
                }
                // An unplugged device fails every read at once; keep the pace of reads.
                wake_.wait_for(guard, pause, [&] { return stopping_; });
                continue;
            }
            if (r.bytes != static_cast<int>(f.inputLength) || report.size() < 2 || report[0] != f.reportID) continue;
            if (std::find(config_.reportTypes.begin(), config_.reportTypes.end(), report[1]) ==
                config_.reportTypes.end())
                continue;
            if (!decode_) continue;
            std::optional<ReaderReport> decoded = decode_(std::span<const std::uint8_t>(report), hid().Path);
            if (decoded && notifier_) notifier_->ReadData(decoded->key, decoded->info);
        }
    } catch (...) {
        DeviceNotifier* notifier = nullptr;
        {
            std::lock_guard guard(sessionLock());
            running_ = false;
            stopping_ = false;
            notifier = notifier_;
        }
        if (notifier) notifier->Panic();
    }
}

}  // namespace telvik::driver::session
