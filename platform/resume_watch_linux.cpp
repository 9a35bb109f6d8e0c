// logind's PrepareForSleep signal through sd-bus: true before the system sleeps, false once it
// has resumed. The watch has a connection of its own, used only by its own thread, which
// waits for the bus or for the stop; a lost bus ends the notices, never the process.
#include "platform/resume_watch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

namespace telvik::platform {
namespace {

constexpr const char* kLoginName = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kLoginInterface = "org.freedesktop.login1.Manager";

// The connection to the bus at `address`, or to the system bus when it is empty; null when
// there is no bus to reach (a container, a minimal system).
sd_bus* connect(const std::string& address) {
    sd_bus* bus = nullptr;
    if (address.empty()) {
        if (sd_bus_open_system(&bus) < 0) return nullptr;
        return bus;
    }
    if (sd_bus_new(&bus) < 0) return nullptr;
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
        sd_bus_flush_close_unref(bus);
        return nullptr;
    }
    return bus;
}

// Milliseconds until sd-bus's next deadline (a call's time-out), -1 for none.
int pollTimeout(sd_bus* bus) {
    std::uint64_t until = 0;
    if (sd_bus_get_timeout(bus, &until) <= 0 || until == UINT64_MAX) return -1;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t nowUs = static_cast<std::uint64_t>(now.tv_sec) * 1000000u + now.tv_nsec / 1000;
    if (until <= nowUs) return 0;
    const std::uint64_t ms = (until - nowUs + 999) / 1000;
    return ms > 60000 ? 60000 : static_cast<int>(ms);
}

class SdBusResumeWatch final : public ResumeWatch {
public:
    // stopFd: an eventfd the watch owns and closes.
    SdBusResumeWatch(std::string address, std::function<void()> onResume, int stopFd)
        : address_(std::move(address)), onResume_(std::move(onResume)), stopFd_(stopFd) {
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mu_);
        ready_.wait(lock, [this] { return started_; });
    }

    ~SdBusResumeWatch() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(stopFd_, &one, sizeof one);
        thread_.join();
        ::close(stopFd_);
    }

    bool active() const override {
        std::lock_guard lock(mu_);
        return active_;
    }

private:
    static int onSignal(sd_bus_message* m, void* self, sd_bus_error*) {
        auto* watch = static_cast<SdBusResumeWatch*>(self);
        int sleeping = 1;
        if (sd_bus_message_read(m, "b", &sleeping) < 0 || sleeping) return 0;
        if (watch->fromLoginManager(m)) watch->onResume_();
        return 0;
    }

    // Only the login manager's own signals count: another client on the bus may send one with
    // the same names, and the sender, compared with the name's owner, is what tells them apart.
    bool fromLoginManager(sd_bus_message* m) {
        const char* sender = sd_bus_message_get_sender(m);
        if (!sender) return false;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        bool same = false;
        if (sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "GetNameOwner", &error, &reply, "s", kLoginName) >= 0) {
            const char* owner = nullptr;
            same = sd_bus_message_read(reply, "s", &owner) >= 0 && owner && std::strcmp(owner, sender) == 0;
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return same;
    }

    void run() {
        bus_ = connect(address_);
        sd_bus_slot* slot = nullptr;
        // Waits for the bus to take the match, so a signal sent once the watch exists arrives.
        if (bus_ && sd_bus_match_signal(bus_, &slot, kLoginName, kLoginPath, kLoginInterface, "PrepareForSleep",
                                        &SdBusResumeWatch::onSignal, this) < 0) {
            slot = nullptr;
        }
        {
            std::lock_guard lock(mu_);
            started_ = true;
            active_ = slot != nullptr;
        }
        ready_.notify_all();
        if (slot) loop();
        {
            std::lock_guard lock(mu_);
            active_ = false;
        }
        sd_bus_slot_unref(slot);
        if (bus_) sd_bus_flush_close_unref(bus_);
        bus_ = nullptr;
    }

    void loop() {
        for (;;) {
            const int r = sd_bus_process(bus_, nullptr);
            if (r < 0) return;  // the bus went away: no more notices
            if (r > 0) continue;
            pollfd fds[2] = {{sd_bus_get_fd(bus_), static_cast<short>(sd_bus_get_events(bus_)), 0},
                             {stopFd_, POLLIN, 0}};
            if (fds[0].fd < 0 || fds[0].events < 0) return;
            if (::poll(fds, 2, pollTimeout(bus_)) < 0 && errno != EINTR) return;
            if (fds[1].revents) return;
        }
    }

    const std::string address_;
    const std::function<void()> onResume_;
    const int stopFd_;
    sd_bus* bus_ = nullptr;  // the watch thread's alone
    mutable std::mutex mu_;
    std::condition_variable ready_;
    bool started_ = false;
    bool active_ = false;
    std::thread thread_;
};

std::unique_ptr<ResumeWatch> startWatch(std::string address, std::function<void()> onResume) {
    // With descriptors running out the watch is left out (the periodic pass still runs).
    const int stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0) return noResumeWatch();
    return std::make_unique<SdBusResumeWatch>(std::move(address), std::move(onResume), stopFd);
}

}  // namespace

std::unique_ptr<ResumeWatch> watchSystemResume(std::function<void()> onResume) {
    return startWatch(std::string(), std::move(onResume));
}

std::unique_ptr<ResumeWatch> watchResumeOnBus(const std::string& address, std::function<void()> onResume) {
    if (address.empty()) return noResumeWatch();
    return startWatch(address, std::move(onResume));
}

}  // namespace telvik::platform
