// The HID layer every driver stands on: enumerate interfaces, open one by path, write output
// reports, read input reports with a time-out. Implemented over hidapi for real hardware and
// by the emulator backend (sim/) for tests and demo mode.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/records.hpp"

namespace telvik::driver::hid {

// Result of a write or read: bytes moved, or an error text ("hidapi: ...", "hid: device closed").
struct IoResult {
    int bytes = 0;
    std::string error;
    bool ok() const { return error.empty(); }
};

inline constexpr const char* kErrDeviceClosed = "hid: device closed";
inline constexpr const char* kErrOpenFailed = "hidapi: failed to open device";
inline constexpr const char* kErrUnknown = "hidapi: unknown failure";

// True for a read or write error that says the interface itself is gone (unplugged): its
// handle never works again, even when an interface reappears at the same path.
inline bool meansGone(std::string_view error) {
    return error.find("No such device") != std::string_view::npos ||
           error.find("device disconnected") != std::string_view::npos;
}

// An open HID interface. Writes are serialised by the session lock; one reader at a time
// reads (the session's reader, or the operation itself when no reader runs), and a read may
// wait while another thread writes: a write never waits for a read's time-out. The handle
// only guards its own open/closed state.
class HidDevice {
public:
    virtual ~HidDevice() = default;
    // Writes the whole buffer as given: byte 0 is the report ID (0 for unnumbered reports).
    virtual IoResult Write(std::span<const std::uint8_t> report) = 0;
    // Reads one input report; 0 bytes and no error when the time-out passes.
    virtual IoResult Read(std::span<std::uint8_t> buffer, int timeoutMs) = 0;
    // Always succeeds; later writes and reads fail with "hid: device closed". A Read waiting
    // on an interruptible handle ends at once.
    virtual void Close() = 0;
    // Whether Interrupt() works on this handle: its reader may then wait for a report as long
    // as it likes instead of waking at a pace to look for a stop.
    virtual bool Interruptible() const { return false; }
    // Ends the Read that waits on this handle now, as a time-out (0 bytes, no error) unless
    // the device already holds a report, which it returns. A Read that begins afterwards is
    // not affected, so a caller that may have come too early interrupts again.
    virtual void Interrupt() {}
    // A report read while waiting for an answer that was not the answer: the device's own
    // news that came in between (a link or state report). A handle whose reports have a
    // handler hands it on there; a bare handle has nobody to tell.
    virtual void PassOn(std::span<const std::uint8_t> report) { (void)report; }
};

struct OpenResult {
    std::unique_ptr<HidDevice> device;
    std::string error;
    // The system refused access to the interface (its node's permissions), as opposed to a
    // device that is gone or busy: the user can mend this one by installing the udev rule.
    bool accessDenied = false;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    // Every present interface with this vendor and product ID (all usages).
    virtual std::vector<HidDeviceInfo> Enumerate(std::uint16_t vendorID, std::uint16_t productID) = 0;
    virtual OpenResult Open(const std::string& path) = 0;
};

}  // namespace telvik::driver::hid
