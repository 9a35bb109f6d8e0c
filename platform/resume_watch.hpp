// Notice of the system waking from sleep, so the device list is checked at once: a USB device
// is often reset across a suspend, and its old handle is dead when the system comes back.
// Where the system offers no such notice the watch is a no-op and the periodic pass alone
// finds the devices again.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace telvik::platform {

class ResumeWatch {
public:
    virtual ~ResumeWatch() = default;
    // Whether notices actually arrive (false for the no-op watch or when the bus is absent).
    virtual bool active() const = 0;
};

// Starts a watch; onResume is called from the watch's own thread each time the system has
// resumed and must return quickly. Destroying the watch waits for that thread, so onResume is
// never called afterwards.
using ResumeWatchFactory = std::function<std::unique_ptr<ResumeWatch>(std::function<void()> onResume)>;

// The login manager's announcement on the system bus (Linux); a no-op watch elsewhere or
// when the bus cannot be reached.
std::unique_ptr<ResumeWatch> watchSystemResume(std::function<void()> onResume);

// The same announcement on the message bus at `address` (a private bus in tests). Only
// signals sent by the owner of the login manager's bus name count.
std::unique_ptr<ResumeWatch> watchResumeOnBus(const std::string& address, std::function<void()> onResume);

// A watch that never reports.
std::unique_ptr<ResumeWatch> noResumeWatch();

}  // namespace telvik::platform
