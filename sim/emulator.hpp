// The emulator backend: virtual HID interfaces behind the same HidBackend interface as
// hidapi, for tests and demo mode.
//
// How a family emulator plugs in: write a sim::Firmware (sim/firmware.hpp) that receives
// each output report the host writes and answers through its Bus, then plug it in:
//
//     sim::EmulatorBackend backend;
//     auto mouse = std::make_shared<sim::MouseFirmware>();             // a family model
//     auto dev = backend.plug(sim::hidInfo("/sim/mouse0", 0x32C2, 0x0024, 0xFF0F, 1), mouse);
//     auto opened = backend.Open("/sim/mouse0");                       // as the manager does
//
// Answers sent from inside onOutputReport() are "answers": answer latency and the answer
// faults apply to them. Reports sent at any other time (a model's own timer, a test pressing
// a button on the model, or VirtualDevice::inject()) are unsolicited and are delivered at
// once. Every input report goes to every handle open on the interface, as hidraw copies it
// to every open file; each handle keeps its own queue (at most kQueueLimit reports, the
// oldest dropped first).
//
// Tests inject reports with VirtualDevice::inject(report), plug and unplug with unplug() /
// replug() (or EmulatorBackend::unplug()), and set faults on the VirtualDevice:
// dropAnswers(n), lateAnswers(n, delay), corruptAnswers(n), failWrites(n), failReads(n),
// vanishAfterWrites(n), failOpens(n), denyAccess(on), mute(on), setLatency(d),
// faultAtWrite(n, fault). writes() lists
// the output reports the interface accepted and writeCalls() counts every write the host
// tried; traffic(n) gives the last reports that went either way (a bounded log).
//
// A firmware that leaves the bus (Bus::detach(), a reboot into its boot loader) is
// unplugged right after the write that asked for it; the answers of that write stay
// readable on the handles that were open (a device acknowledges, then restarts), after
// which they fail as unplugged. setOnDetach() lets a test or a family emulator plug the
// boot loader in its place.
//
// Thread-safe: any thread may do anything at any time. Firmware calls are made with the
// interface's lock held, one at a time. A model that test code also drives (a button press)
// guards its state with its own lock and calls the Bus after releasing it: the emulator
// takes the interface lock first and the model's second, the test thread the other way.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <atomic>
#include <span>
#include <vector>

#include "driver/hid/hid.hpp"
#include "driver/records.hpp"
#include "sim/firmware.hpp"

namespace telvik::sim {

// What hidapi reports for I/O on a device that is gone.
inline constexpr const char* kErrUnplugged = "hidapi: No such device";
// What an injected write or read failure reports.
inline constexpr const char* kErrWriteFailed = "hidapi: Broken pipe";
inline constexpr const char* kErrReadFailed = "hidapi: Input/output error";
// What an open of an interface the user may not access reports.
inline constexpr const char* kErrAccessDenied = "hidapi: Permission denied";

// Where an emulated interface sits on the bus: its path up to the last '/'. "sim/mouse0/cfg",
// "sim/mouse0/ptr" and the boot loader "sim/mouse0/boot" share the port "sim/mouse0", as the
// interfaces of one real device (and the boot loader it restarts into) share its USB port.
// EmulatorBackend::plug() sets it on every interface that has none.
std::string emulatedPort(const std::string& path);

// A HidDeviceInfo with the fields the drivers look at (its Port as emulatedPort() says).
driver::HidDeviceInfo hidInfo(std::string path, std::uint16_t vendorID, std::uint16_t productID,
                              std::uint16_t usagePage, std::uint16_t usage, std::int64_t interface = 0);

class EmulatorBackend;

// One report on the wire: written by the host, or sent by the device (an answer or a report
// of its own), as the host receives it.
struct Traffic {
    bool written = false;
    std::vector<std::uint8_t> bytes;
};

// What hits the one write faultAtWrite() aims at.
enum class WriteFault {
    Fail,    // the write fails with "hidapi: Broken pipe" and does not reach the firmware
    Drop,    // the firmware handles it, but its answers are lost
    Vanish,  // the firmware handles it, then the device is gone
};

class VirtualDevice final : public Bus, public std::enable_shared_from_this<VirtualDevice> {
public:
    static constexpr std::size_t kQueueLimit = 64;
    // How many reports the traffic log keeps (the oldest go first).
    static constexpr std::size_t kTrafficLimit = 1024;

    VirtualDevice(driver::HidDeviceInfo info, std::shared_ptr<Firmware> firmware);

    const driver::HidDeviceInfo& info() const { return info_; }
    Firmware& firmware() const { return *firmware_; }
    bool plugged() const;

    // Pulls the cable: open handles fail every read and write with "hidapi: ..." from now
    // on, even after a replug (the host must open the interface again).
    void unplug();
    void replug();

    // Queues an unsolicited input report on every open handle.
    void inject(std::vector<std::uint8_t> report);

    // Delay between a write and the arrival of its answers.
    void setLatency(std::chrono::microseconds latency);
    // The next n answers are lost.
    void dropAnswers(int n);
    // The next n answers arrive `delay` later than usual.
    void lateAnswers(int n, std::chrono::milliseconds delay);
    // The next n answers arrive with every byte after byte 0 inverted.
    void corruptAnswers(int n);
    // The next n writes fail with "hidapi: Broken pipe" and do not reach the firmware.
    void failWrites(int n);
    // The next n reads fail with "hidapi: Input/output error" (queued reports stay queued).
    void failReads(int n);
    // The next n writes are accepted, then the device is gone (unplugged).
    void vanishAfterWrites(int n);
    // The next n opens of this path fail.
    void failOpens(int n);
    // While set, every open is refused as the system refuses a node the user may not access
    // (no udev rule gave the seat's user access).
    void denyAccess(bool denied);
    // While set, the firmware still takes every write but no answer ever reaches the host (a
    // device whose firmware hangs until it is re-plugged).
    void mute(bool muted);
    // The nth write from now (1: the next one) meets `fault`; the writes before it pass, so a
    // multi-report operation can be cut in its middle. n <= 0 clears it.
    void faultAtWrite(int n, WriteFault fault);
    // Called (outside every lock) after the firmware left the bus.
    void setOnDetach(std::function<void(VirtualDevice&)> handler);

    // Output reports the interface accepted, in order, and every write tried (accepted,
    // failed or refused because unplugged).
    std::vector<std::vector<std::uint8_t>> writes() const;
    std::size_t writeCalls() const;
    void clearWrites();
    // Keeps the last `limit` accepted reports in writes(), at most twice that (0: all, the
    // default). A device that runs for hours, as in demo mode, would otherwise grow by every
    // report written to it.
    void limitWriteRecord(std::size_t limit);
    // The last `count` reports of the traffic log, oldest first.
    std::vector<Traffic> traffic(std::size_t count) const;
    // Handles open now.
    std::size_t openHandles() const;

    // Bus: for the firmware model.
    void sendInputReport(std::vector<std::uint8_t> report) override;
    void detach() override;

private:
    friend class EmulatorBackend;
    friend class EmulatedHandle;
    struct Pending {
        std::chrono::steady_clock::time_point due;
        std::vector<std::uint8_t> report;
    };
    struct HandleState {
        std::deque<Pending> queue;
        bool closed = false;
        std::uint64_t generation = 0;
        // The firmware left the bus after answering: what is queued may still be read.
        bool drainsAfterDetach = false;
        std::uint64_t interrupts = 0;  // Interrupt() calls so far
    };

    bool tryOpenLocked(std::shared_ptr<HandleState>& handle, driver::hid::OpenResult& failure);
    driver::hid::IoResult write(HandleState& h, std::span<const std::uint8_t> report);
    driver::hid::IoResult read(HandleState& h, std::span<std::uint8_t> buffer, int timeoutMs);
    void close(HandleState& h);
    void interrupt(HandleState& h);
    void deliverLocked(std::vector<std::uint8_t> report, std::chrono::steady_clock::time_point due);
    void logLocked(bool written, std::span<const std::uint8_t> bytes);
    void unplugLocked(bool keepQueued = false);
    bool aliveLocked(const HandleState& h) const;

    const driver::HidDeviceInfo info_;
    const std::shared_ptr<Firmware> firmware_;

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    bool plugged_ = true;
    std::uint64_t generation_ = 0;
    std::vector<std::shared_ptr<HandleState>> handles_;
    std::chrono::microseconds latency_{0};
    int dropAnswers_ = 0;
    int lateAnswers_ = 0;
    std::chrono::milliseconds lateBy_{0};
    int corruptAnswers_ = 0;
    int failWrites_ = 0;
    int failReads_ = 0;
    int vanishAfter_ = -1;
    int failOpens_ = 0;
    bool accessDenied_ = false;
    bool muted_ = false;
    int faultAtWrite_ = 0;
    WriteFault faultAtWriteKind_ = WriteFault::Fail;
    std::deque<Traffic> traffic_;
    std::function<void(VirtualDevice&)> onDetach_;
    std::vector<std::vector<std::uint8_t>> writes_;
    std::size_t writeRecordLimit_ = 0;
    std::size_t writeCalls_ = 0;
    // Set while the firmware handles a write: reports it sends then are answers.
    std::atomic<std::thread::id> writer_{};
    std::vector<std::vector<std::uint8_t>> answers_;
    bool detachRequested_ = false;
};

class EmulatorBackend final : public driver::hid::HidBackend {
public:
    // Plugs a new interface in (replacing an unplugged one with the same path). Throws
    // std::invalid_argument when a plugged interface already has this path. `prepare` sets
    // the interface up (a fault, refused access) before any enumeration can see it.
    std::shared_ptr<VirtualDevice> plug(driver::HidDeviceInfo info, std::shared_ptr<Firmware> firmware,
                                        const std::function<void(VirtualDevice&)>& prepare = nullptr);
    // Unplugs and forgets the interface; false when there is none with this path.
    bool unplug(const std::string& path);
    // The interface with this path (plugged or not), or null.
    std::shared_ptr<VirtualDevice> find(const std::string& path) const;
    std::vector<std::shared_ptr<VirtualDevice>> devices() const;
    // VirtualDevice::limitWriteRecord for every interface plugged from now on.
    void limitWriteRecords(std::size_t limit);

    std::vector<driver::HidDeviceInfo> Enumerate(std::uint16_t vendorID, std::uint16_t productID) override;
    driver::hid::OpenResult Open(const std::string& path) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<VirtualDevice>> devices_;
    std::size_t writeRecordLimit_ = 0;
};

}  // namespace telvik::sim
