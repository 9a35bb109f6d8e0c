// libudev watch: the udev daemon announces hidraw nodes after its rules ran, so by the time
// the notice arrives the node exists with its final permissions.
#include "platform/hotplug.hpp"

#ifdef TELVIK_HAVE_LIBUDEV

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <thread>

namespace telvik::platform {
namespace {

class UdevHotplugWatch final : public HotplugWatch {
public:
    UdevHotplugWatch(udev* u, udev_monitor* mon, int stopFd, std::function<void()> onChange)
        : udev_(u), monitor_(mon), stopFd_(stopFd), active_(daemonRuns(u)), onChange_(std::move(onChange)),
          thread_([this] { run(); }) {}

    ~UdevHotplugWatch() override {
        const std::uint64_t one = 1;
        // An eventfd write of 8 bytes cannot be short; it only fails if the counter would
        // overflow, which one write never does.
        [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
        thread_.join();
        ::close(stopFd_);
        udev_monitor_unref(monitor_);
        udev_unref(udev_);
    }

    bool active() const override { return active_; }

private:
    // The notices come from the udev daemon: without it (a container, a minimal system) the
    // monitor opens but stays silent.
    static bool daemonRuns(udev* u) {
        udev_queue* queue = udev_queue_new(u);
        const bool runs = queue != nullptr && udev_queue_get_udev_is_active(queue) != 0;
        if (queue != nullptr) udev_queue_unref(queue);
        return runs;
    }

    void run() {
        pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {stopFd_, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            if ((fds[0].revents & POLLIN) == 0) continue;
            udev_device* dev = udev_monitor_receive_device(monitor_);
            if (dev == nullptr) continue;
            const char* action = udev_device_get_action(dev);
            const bool relevant = action != nullptr &&
                                  (std::string_view(action) == "add" || std::string_view(action) == "remove");
            udev_device_unref(dev);
            if (relevant) onChange_();
        }
    }

    udev* udev_;
    udev_monitor* monitor_;
    int stopFd_;
    const bool active_;
    std::function<void()> onChange_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<HotplugWatch> watchHidInterfaces(std::function<void()> onChange) {
    udev* u = udev_new();
    if (u == nullptr) return noHotplugWatch();
    udev_monitor* mon = udev_monitor_new_from_netlink(u, "udev");
    if (mon == nullptr || udev_monitor_filter_add_match_subsystem_devtype(mon, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(mon) < 0) {
        if (mon != nullptr) udev_monitor_unref(mon);
        udev_unref(u);
        return noHotplugWatch();
    }
    const int stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (stopFd < 0) {
        udev_monitor_unref(mon);
        udev_unref(u);
        return noHotplugWatch();
    }
    return std::make_unique<UdevHotplugWatch>(u, mon, stopFd, std::move(onChange));
}

}  // namespace telvik::platform

#endif
