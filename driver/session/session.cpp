/*
 * Ties an open HID handle to a session lock and, for reader sessions, to a relay whose thread
 * feeds unsolicited reports to a notifier. Reports pass from the relay through onReport, which
 * filters and decodes them before ReadData. Closing only ends access to the handle; the reader is
 * stopped separately.
 */
#include "driver/session/session.hpp"

#include <algorithm>

namespace telvik::driver::session {

HidSession::HidSession(HidDeviceInfo hid, std::unique_ptr<hid::HidDevice> device, Framing framing)
    : hid_(std::move(hid)), framing_(framing), opened_(std::move(device)), device_(opened_.get()) {}

HidSession::~HidSession() = default;

Error HidSession::Close() {
    std::lock_guard guard(lock_);
    if (!device_) return kErrAlreadyClosed;
    // Must precede the reset below: the base operationHandle() dereferences device_.
    operationHandle().Close();
    device_ = nullptr;
    return {};
}

namespace {

InputRelay::Pace paceOf(const Framing& framing, const ReaderConfig& reader) {
    InputRelay::Pace pace;
    pace.inputLength = framing.inputLength;
    pace.readTimeoutMs = reader.readTimeoutMs;
    pace.endOnReadError = reader.endOnReadError;
    return pace;
}

}  // namespace

// config_ is declared before relay_, so paceOf reads an initialised copy, not the moved-from
// reader.
ReaderSession::ReaderSession(HidDeviceInfo hid, std::unique_ptr<hid::HidDevice> device, Framing framing,
                             ReaderConfig reader, ReportDecoder decode)
    : HidSession(std::move(hid), std::move(device), framing),
      config_(std::move(reader)),
      decode_(std::move(decode)),
      relay_(sharedDevice(), paceOf(framing, config_)) {}

// Stops here because notifierMutex_ and notifier_ are destroyed before relay_, while the reader's
// callbacks still use them.
ReaderSession::~ReaderSession() { Stop(); }

Error ReaderSession::Start(DeviceNotifier* notifier) {
    std::lock_guard starting(startMutex_);
    // Not in the middle of an operation that reads the device itself.
    std::lock_guard operation(sessionLock());
    // Checked before notifier_ is replaced, so a refused Start leaves the running reader's
    // notifier alone.
    if (relay_.running()) return kErrAlreadyStarted;
    {
        // Released before relay_.start, which may join an old reader whose fault callback needs
        // this mutex.
        std::lock_guard guard(notifierMutex_);
        notifier_ = notifier;
    }
    auto fault = [this] {
        DeviceNotifier* n = nullptr;
        {
            std::lock_guard g(notifierMutex_);
            n = notifier_;
        }
        if (n) n->Panic();
    };
    if (!relay_.start([this](std::span<const std::uint8_t> r) { onReport(r); }, fault)) return kErrAlreadyStarted;
    return {};
}

Error ReaderSession::Stop() {
    relay_.stop();
    return {};
}

bool ReaderSession::IsRun() { return relay_.running(); }

void ReaderSession::onReport(std::span<const std::uint8_t> report) {
    const Framing& f = framing();
    // With inputLength 64, a 63-byte report is dropped.
    if (report.size() != f.inputLength || report.size() < 2 || report[0] != f.reportID) return;
    // An empty reportTypes drops every report.
    if (std::find(config_.reportTypes.begin(), config_.reportTypes.end(), report[1]) == config_.reportTypes.end())
        return;
    if (!decode_) return;
    std::optional<ReaderReport> decoded = decode_(report, hid().Path);
    DeviceNotifier* notifier = nullptr;
    {
        std::lock_guard guard(notifierMutex_);
        notifier = notifier_;
    }
    if (decoded && notifier) notifier->ReadData(decoded->key, decoded->info);
}

}  // namespace telvik::driver::session
