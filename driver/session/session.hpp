// The session pattern shared by every device family. Three layers, each a Device:
//
//   UnsupportedDevice   every operation fails at once with its failure value (false, absent,
//                       empty) without a lock or any traffic; Start/Stop answer
//                       "device not supported Start()" / "device not supported Stop()",
//                       IsRun is false, Close succeeds and does nothing. A session reached
//                       through another one (the mouse behind a dongle) starts here.
//   HidSession          adds the open handle, the fair session lock and Close
//                       ("drvice already close" the second time). withDevice() runs an
//                       operation under the lock with the open handle and fails at once
//                       when the handle is closed. The boot loader session starts here.
//   ReaderSession       adds Start / Stop / IsRun and the reader (input_relay.hpp) that
//                       turns the device's unsolicited reports into DeviceNotifier::ReadData
//                       calls. The reader reads without the session lock and hands the
//                       reports that arrive during an operation to that operation, so an
//                       operation never waits for a read time-out. Mouse, keyboard and
//                       dongle sessions start here.
//
// A family session overrides only the operations it supports, each one as
//
//     bool SetMode(std::uint8_t mode) override {
//         return withDevice(false, [&](hid::HidDevice& dev) {
//             return exchange(dev, framing(), requestSetMode(mode)).has_value();
//         });
//     }
//
// so every operation holds the session lock for its whole length: its exchanges never
// overlap another operation's, and every report that arrives meanwhile is the operation's to
// read, as if it had read the device itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "driver/hid/hid.hpp"
#include "driver/interfaces.hpp"
#include "driver/records.hpp"
#include "driver/session/exchange.hpp"
#include "driver/session/fair_mutex.hpp"
#include "driver/session/input_relay.hpp"

namespace telvik::driver::session {

inline constexpr const char* kErrAlreadyStarted = "device already started";
inline constexpr const char* kErrAlreadyClosed = "drvice already close";
inline constexpr const char* kErrStartUnsupported = "device not supported Start()";
inline constexpr const char* kErrStopUnsupported = "device not supported Stop()";

class UnsupportedDevice : public Device {
public:
    Error Close() override { return {}; }
    std::optional<ConfigData> GetConfigData() override { return std::nullopt; }
    std::vector<LEDDefine> GetCustomLE() override { return {}; }
    std::vector<DPI> GetDPI() override { return {}; }
    std::optional<DeviceInfo> GetDeviceInfo() override { return std::nullopt; }
    bool IsRun() override { return false; }
    bool Reset() override { return false; }
    bool SetAdvanceSetting(const AdvanceSetting&) override { return false; }
    bool SetConfigData(const ConfigData&) override { return false; }
    bool SetCustomLE(const std::vector<LEDDefine>&) override { return false; }
    bool SetDPI(const std::vector<DPI>&, const std::vector<std::uint64_t>&) override { return false; }
    bool SetKeyDefine(const Profile&) override { return false; }
    bool SetLEDEffect(const LEDEffect&) override { return false; }
    bool SetMode(std::uint8_t) override { return false; }
    bool SetReportRate(const std::vector<std::uint64_t>&, const std::vector<std::uint64_t>&) override {
        return false;
    }
    Error Start(DeviceNotifier*) override { return kErrStartUnsupported; }
    Error Stop() override { return kErrStopUnsupported; }
    bool UpdateLE(const std::vector<LEDDefine>&) override { return false; }
    bool UpgradeFireware(const std::string&, DriverNotifier*) override { return false; }
};

// A session that owns one open HID interface.
class HidSession : public UnsupportedDevice {
public:
    HidSession(HidDeviceInfo hid, std::unique_ptr<hid::HidDevice> device, Framing framing);
    ~HidSession() override;

    // Closes the handle (waiting for a running operation to finish); the second call fails
    // with "drvice already close". Does not stop a reader (its reads fail from now on): the
    // manager stops a running session first.
    Error Close() override;

    const HidDeviceInfo& hid() const { return hid_; }
    const Framing& framing() const { return framing_; }

protected:
    // Runs op(handle) under the session lock and returns its result, or `failure` at once
    // (without calling op) when the handle is closed. The lock is held for the whole of op:
    // put every exchange of one operation inside one call.
    template <class R, class Op>
    R withDevice(R failure, Op&& op) {
        std::unique_lock guard(lock_);
        if (!device_) return failure;
        beginOperation();
        struct End {
            HidSession& s;
            ~End() { s.endOperation(); }
        } end{*this};
        return std::forward<Op>(op)(operationHandle());
    }

    // The handle an operation uses, and the end of its use (session lock held): the plain
    // handle here; a reader session's relay, which owns the reads while its reader runs.
    virtual hid::HidDevice& operationHandle() { return *device_; }
    virtual void beginOperation() {}
    virtual void endOperation() {}
    // The opened handle, shared with a reader that may outlive Close.
    const std::shared_ptr<hid::HidDevice>& sharedDevice() const { return opened_; }

    // The session lock, for subclasses that guard their own state with it.
    FairMutex& sessionLock() { return lock_; }


private:
    FairMutex lock_;
    const HidDeviceInfo hid_;
    const Framing framing_;
    const std::shared_ptr<hid::HidDevice> opened_;  // lives as long as its last user
    hid::HidDevice* device_;                        // null after Close
};

// What a family's reader does with the input reports that arrive between operations.
struct ReaderConfig {
    // Time-out of each read: how long a stop waits for the reader, and the pace of reads on
    // a failing handle. Operations never wait for it.
    int readTimeoutMs = 100;
    // Values of byte 1 (report type) that are decoded. A report is decoded only when the
    // read returned exactly the input length and byte 0 is the report ID.
    std::vector<std::uint8_t> reportTypes;
    // A read error ends the reader and IsRun turns false (mouse), instead of reading on.
    bool endOnReadError = false;
};

// One decoded unsolicited report: the key to report it under (the session's Path, or a key
// derived from it such as Path + "_mouse") and its state.
struct ReaderReport {
    std::string key;
    DeviceInfo info;
};

// Decodes one accepted report (exactly inputLength bytes; `path` is the session's Path);
// nothing when it carries nothing to pass on. It runs on the reader thread (or, for a report
// an operation left unread, on that operation's thread as it ends) without the session lock
// and may be called until the ReaderSession destructor has stopped the reader: use pure
// protocol decoders and the session's immutable data only (or stop the reader in the
// family destructor).
using ReportDecoder =
    std::function<std::optional<ReaderReport>(std::span<const std::uint8_t> report, const std::string& path)>;

class ReaderSession : public HidSession {
public:
    ReaderSession(HidDeviceInfo hid, std::unique_ptr<hid::HidDevice> device, Framing framing,
                  ReaderConfig reader, ReportDecoder decode);
    // Stops the reader if it still runs.
    ~ReaderSession() override;

    // Fails with "device already started" while a reader runs (or is being stopped).
    Error Start(DeviceNotifier* notifier) override;
    // Asks the reader to end and waits for it; returns at once when no reader runs.
    // Never call it from the reader itself (ReadData, Panic).
    Error Stop() override;
    bool IsRun() override;

protected:
    // Stops and joins the reader; for family destructors whose decoder uses their members.
    void stopReader() { Stop(); }

    hid::HidDevice& operationHandle() override { return relay_; }
    void beginOperation() override { relay_.begin(); }
    void endOperation() override { relay_.end(); }

private:
    void onReport(std::span<const std::uint8_t> report);

    const ReaderConfig config_;
    const ReportDecoder decode_;
    InputRelay relay_;
    std::mutex startMutex_;     // one Start at a time
    std::mutex notifierMutex_;
    DeviceNotifier* notifier_ = nullptr;  // guarded by notifierMutex_
};

}  // namespace telvik::driver::session
