// The local endpoint on Linux: a unix stream socket at the path, bits 0600, peers of the
// current user only.
#include "platform/local_endpoint.hpp"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/local_socket.hpp"

namespace telvik::platform {

namespace {

std::string sysError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

LocalConnection::~LocalConnection() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

// A wait limited by limitReceiveWait makes recv fail with EAGAIN when it runs out, so it ends here
// as 0, the same as an orderly close or another error; only an interruption by a signal is
// retried.
std::size_t LocalConnection::receive(char* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = ::recv(static_cast<int>(handle_), buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

bool LocalConnection::sendAll(std::string_view data) {
    while (!data.empty()) {
        // Without MSG_NOSIGNAL a peer that has gone would raise SIGPIPE, which by default ends the
        // whole process; with it the call fails and this returns false.
        ssize_t n = ::send(static_cast<int>(handle_), data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // One send may take only part of the data: of 10 bytes with 4 taken, the next round offers
        // the remaining 6.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The descriptor stays open until the destructor, so its number cannot be reused while another
// thread still waits in recv.
void LocalConnection::shutdown() { ::shutdown(static_cast<int>(handle_), SHUT_RDWR); }

void LocalConnection::limitReceiveWait(std::chrono::milliseconds wait) {
    timeval tv{};
    // 1500 ms becomes 1 s and 500000 µs. Zero gives an all-zero timeval, which the socket takes as
    // no limit.
    tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
    ::setsockopt(static_cast<int>(handle_), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

bool LocalConnection::admit() { return true; }

std::unique_ptr<LocalListener> LocalListener::open(const std::filesystem::path& path, const std::string&,
                                                   std::string& error) {
    sockaddr_un addr;
    if (!unixAddress(path, addr, error)) return nullptr;
    const std::string p = path.string();
    struct stat st {};
    // lstat looks at the path itself, so a symbolic link, even one to a socket, is refused rather
    // than followed.
    if (::lstat(p.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = p + " exists and is not a socket";
            return nullptr;
        }
        ::unlink(p.c_str());  // left by a run that did not end cleanly
    }
    // Takes each resource as soon as it exists: on an early return the destructor closes what was
    // opened and skips fields still at -1.
    std::unique_ptr<LocalListener> self(new LocalListener());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = sysError("socket");
        return nullptr;
    }
    self->listen_ = fd;
    // Nobody can connect before listen(), so narrowing the bits in between leaves no gap.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = sysError("listen on " + p);
        return nullptr;
    }
    // Set only once bind has made the socket file, so a failed bind leaves the path alone, while a
    // later failure removes it through the destructor.
    self->path_ = path;
    if (::chmod(p.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        error = sysError("listen on " + p);
        return nullptr;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        error = sysError("eventfd");
        return nullptr;
    }
    self->wake_ = wake;
    return self;
}

LocalListener::~LocalListener() {
    if (listen_ >= 0) ::close(static_cast<int>(listen_));
    if (wake_ >= 0) ::close(static_cast<int>(wake_));
    if (!path_.empty()) ::unlink(path_.c_str());
}

std::unique_ptr<LocalConnection> LocalListener::accept() {
    const int fd = acceptFromSameUser(static_cast<int>(listen_), static_cast<int>(wake_));
    if (fd < 0) return nullptr;
    return std::make_unique<LocalConnection>(fd, std::string());
}

void LocalListener::wake() {
    // An eventfd adds an 8-byte integer to its counter, hence the 64-bit value.
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(static_cast<int>(wake_), &one, sizeof one);
}

std::unique_ptr<LocalConnection> connectLocal(const std::filesystem::path& path, const std::string&,
                                              std::string& error) {
    sockaddr_un addr;
    if (!unixAddress(path, addr, error)) return nullptr;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = sysError("socket");
        return nullptr;
    }
    // Owns the descriptor from here on, so both failures below close it by destroying conn.
    auto conn = std::make_unique<LocalConnection>(fd, std::string());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = sysError("connect " + path.string());
        return nullptr;
    }
    // Only a peer of this user is told anything.
    if (!peerIsSameUser(fd)) {
        error = "the peer at " + path.string() + " belongs to another user";
        return nullptr;
    }
    return conn;
}

}  // namespace telvik::platform
