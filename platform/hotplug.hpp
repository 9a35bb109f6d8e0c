// Notice of HID interfaces coming and going, so the device list can follow a plug at once
// instead of at the next periodic pass. Where the system offers no such notice the watch is a
// no-op and the periodic pass alone finds devices.
#pragma once

#include <functional>
#include <memory>

namespace telvik::platform {

class HotplugWatch {
public:
    virtual ~HotplugWatch() = default;
    // Whether notices actually arrive on this system (false for the no-op watch, and where
    // no device manager daemon runs to send them).
    virtual bool active() const = 0;
};

// Starts a watch that calls its argument on every change.
using HotplugWatchFactory = std::function<std::unique_ptr<HotplugWatch>(std::function<void()>)>;

// Starts watching HID raw interfaces. onChange is called from the watch's own thread after an
// interface was added or removed; it must return quickly. Destroying the watch stops it and
// waits for that thread, so onChange is never called afterwards.
std::unique_ptr<HotplugWatch> watchHidInterfaces(std::function<void()> onChange);

// A watch that never reports (systems without notices, or when the caller polls anyway).
std::unique_ptr<HotplugWatch> noHotplugWatch();

}  // namespace telvik::platform
