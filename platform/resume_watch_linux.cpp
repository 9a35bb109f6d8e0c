// logind's PrepareForSleep signal from the system bus: true before the system sleeps, false
// once it has resumed. The watch has a connection of its own (dbus_wire.hpp), used only by
// its own thread, which waits for the bus or for the stop; a lost or misbehaving bus ends the
// notices, never the process.
#include "platform/resume_watch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/dbus_wire.hpp"

namespace telvik::platform {
namespace {

constexpr const char* kLoginName = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kLoginInterface = "org.freedesktop.login1.Manager";
constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kSystemBus = "unix:path=/var/run/dbus/system_bus_socket";
// How long the start-up (connection, authentication, subscription) may take.
constexpr auto kStartBound = std::chrono::seconds(10);
// Sender checks in flight; more signals than this at once are passed over.
constexpr std::size_t kMaxPending = 8;

using Clock = std::chrono::steady_clock;

class BusResumeWatch final : public ResumeWatch {
public:
    // stopFd: an eventfd the watch owns and closes.
    BusResumeWatch(std::string address, std::function<void()> onResume, int stopFd)
        : address_(std::move(address)), onResume_(std::move(onResume)), stopFd_(stopFd) {
        thread_ = std::thread([this] { run(); });
        std::unique_lock lock(mu_);
        ready_.wait(lock, [this] { return started_; });
    }

    ~BusResumeWatch() override {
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
    void run() {
        const bool subscribed = start();
        {
            std::lock_guard lock(mu_);
            started_ = true;
            active_ = subscribed;
        }
        ready_.notify_all();
        if (subscribed) {
            while (wait(-1) && receive() && dispatch()) {
            }
        }
        {
            std::lock_guard lock(mu_);
            active_ = false;
        }
        if (fd_ >= 0) ::close(fd_);
    }

    // Connects, authenticates as this user, says hello and subscribes to the signal; true once
    // the bus has taken the subscription, so a signal sent after the watch exists arrives.
    bool start() {
        std::string address = address_;
        if (address.empty()) {
            const char* env = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
            address = env && *env ? env : kSystemBus;
        }
        const std::string path = dbus::unixSocketPath(address);
        sockaddr_un sa{};
        if (path.empty() || path.size() >= sizeof sa.sun_path) return false;
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return false;
        sa.sun_family = AF_UNIX;
        std::memcpy(sa.sun_path, path.data(), path.size());
        const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (path[0] ? 1 : 0));
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), len) != 0) return false;

        const auto deadline = Clock::now() + kStartBound;
        const std::string uid = std::to_string(::getuid());
        std::string hex;
        for (unsigned char c : uid) {
            const char digits[] = "0123456789abcdef";
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        if (!send(std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n")) return false;
        // The answer is one line: "OK <guid>" when the bus accepts us.
        while (in_.find("\r\n") == std::string::npos) {
            if (in_.size() > 512 || !waitUntil(deadline) || !receive()) return false;
        }
        if (in_.compare(0, 3, "OK ") != 0) return false;
        in_.erase(0, in_.find("\r\n") + 2);
        if (!send("BEGIN\r\n")) return false;
        if (!send(dbus::methodCall(nextSerial_++, kBusName, kBusPath, kBusName, "Hello", nullptr))) return false;
        const std::string rule = std::string("type='signal',sender='") + kLoginName + "',path='" + kLoginPath +
                                 "',interface='" + kLoginInterface + "',member='PrepareForSleep'";
        const std::uint32_t addMatch = nextSerial_++;
        if (!send(dbus::methodCall(addMatch, kBusName, kBusPath, kBusName, "AddMatch", &rule))) return false;
        for (;;) {
            std::optional<dbus::Message> m;
            while (!(m = next())) {
                if (broken_ || !waitUntil(deadline) || !receive()) return false;
            }
            if (m->replySerial == addMatch) return m->type == dbus::Type::MethodReturn;
            handle(*m);
        }
    }

    // Handles every whole message received; false when the stream cannot be followed.
    bool dispatch() {
        while (auto m = next()) handle(*m);
        return !broken_;
    }

    // The next whole message taken from what has arrived, malformed ones passed over.
    std::optional<dbus::Message> next() {
        for (;;) {
            const auto length = dbus::messageLength(in_);
            if (!length) {
                broken_ = true;
                return std::nullopt;
            }
            if (*length == 0 || in_.size() < *length) return std::nullopt;
            auto m = dbus::parseMessage(std::string_view(in_).substr(0, *length));
            in_.erase(0, *length);
            if (m) return m;
        }
    }

    void handle(const dbus::Message& m) {
        if (m.type == dbus::Type::Signal) {
            // The bus passes on only the login manager's, but anyone may address one to us.
            if (m.member != "PrepareForSleep" || m.interface != kLoginInterface || m.path != kLoginPath) return;
            const auto sleeping = dbus::readBool(m);
            if (!sleeping || *sleeping || m.sender.empty() || pending_.size() >= kMaxPending) return;
            // Only the login manager's own signals count; the sender, compared with the name's
            // owner now, is what tells them apart.
            const std::string name = kLoginName;
            const std::uint32_t serial = nextSerial_++;
            if (send(dbus::methodCall(serial, kBusName, kBusPath, kBusName, "GetNameOwner", &name)))
                pending_.emplace(serial, m.sender);
            return;
        }
        if (m.type == dbus::Type::MethodCall) {
            // Answered by every bus client: a caller learns that what it sent before was read.
            if (m.interface == "org.freedesktop.DBus.Peer" && m.member == "Ping" && !m.sender.empty() &&
                !(m.flags & dbus::kNoReplyExpected))
                send(dbus::methodReturn(nextSerial_++, m.serial, m.sender));
            return;
        }
        const auto it = pending_.find(m.replySerial);
        if (it == pending_.end()) return;
        const std::string sender = std::move(it->second);
        pending_.erase(it);
        if (m.type != dbus::Type::MethodReturn) return;  // the name has no owner
        const auto owner = dbus::readString(m);
        if (owner && *owner == sender) onResume_();
    }

    bool send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                broken_ = true;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Appends what the bus has sent; false when it closed or failed.
    bool receive() {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                in_.append(buf, static_cast<std::size_t>(n));
                return true;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            broken_ = true;
            return false;
        }
    }

    // Waits for the bus to send (true) or for the stop or a failure (false).
    bool wait(int timeoutMs) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        for (;;) {
            const int r = ::poll(fds, 2, timeoutMs);
            if (r < 0 && errno == EINTR) continue;
            return r > 0 && !fds[1].revents && fds[0].revents;
        }
    }
    bool waitUntil(Clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return left > 0 && wait(static_cast<int>(left));
    }

    const std::string address_;
    const std::function<void()> onResume_;
    const int stopFd_;
    // The watch thread's alone:
    int fd_ = -1;
    std::string in_;  // received, not yet handled
    bool broken_ = false;
    std::uint32_t nextSerial_ = 1;
    std::map<std::uint32_t, std::string> pending_;  // GetNameOwner's serial -> the signal's sender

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
    return std::make_unique<BusResumeWatch>(std::move(address), std::move(onResume), stopFd);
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
