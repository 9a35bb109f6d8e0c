// The single instance's transport on Linux: an flock on "<name>.lock" marks the first start,
// which listens on the unix socket "<name>.sock" (bits 0600) beside it; both ends check that
// the peer runs as the same user.
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/local_socket.hpp"
#include "platform/single_instance_transport.hpp"

namespace telvik::platform {

namespace {

// Reads errno as it stands at the call, so a caller that closes a descriptor first has to put
// errno back, as claim does, or build the text before closing, as reach does.
std::string sysError(const std::string& what) { return what + ": " + std::strerror(errno); }

// A folder that only this user can enter: ours, a real folder (not a link), no bits for
// group or others.
bool privateFolder(const std::filesystem::path& p, std::string& error) {
    struct stat st {};
    // lstat looks at a link itself rather than at its target, so a symbolic link to a suitable
    // folder fails the S_ISDIR test below.
    if (::lstat(p.c_str(), &st) != 0) {
        error = sysError(p.string());
        return false;
    }
    // The mask 077 covers the bits of group and others: 0700 & 077 is 0 and passes, while 0750 &
    // 077 leaves 050 and is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        error = p.string() + " is not a private folder of this user";
        return false;
    }
    return true;
}

// Both the first start (claim) and a later one (reach) build the path here, so they meet at the
// same socket.
std::filesystem::path socketPathOf(const std::filesystem::path& folder, const std::string& name) {
    return folder / (name + ".sock");
}

// Owns the connected descriptor and closes it when destroyed.
class SocketStream final : public instance::Stream {
public:
    explicit SocketStream(int fd) : fd_(fd) {}
    ~SocketStream() override { ::close(fd_); }

    bool send(const char* data, std::size_t size) override {
        while (size > 0) {
            // MSG_NOSIGNAL turns a write to a departed peer into an EPIPE error; without it the
            // SIGPIPE could end the process. The call may take fewer bytes than offered, hence the
            // loop.
            ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    bool receive(char* data, std::size_t size, int quietMs) override {
        while (size > 0) {
            pollfd p{fd_, POLLIN, 0};
            // The limit starts anew with each poll, so it bounds the silence between two pieces
            // and not the whole transfer. A size of 0 never gets here and succeeds at once.
            int rc = ::poll(&p, 1, quietMs);
            if (rc < 0 && errno == EINTR) continue;
            if (rc <= 0) return false;
            ssize_t n = ::recv(fd_, data, size, 0);
            if (n < 0 && errno == EINTR) continue;
            // A result of 0 means the peer closed its side before all the bytes came, which counts
            // as failure even when some have arrived.
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    const int fd_;
};

// Owns the lock descriptor from construction on, so dropping a host whose listen() failed also
// gives up the lock.
class SocketHost final : public instance::Host {
public:
    SocketHost(int lockFd, std::filesystem::path socketPath) : lockFd_(lockFd), socketPath_(std::move(socketPath)) {}
    ~SocketHost() override {
        // The socket file goes while the lock is still held. Were the lock released first, a new
        // first start could bind its own socket at this path and have it unlinked here.
        stopServing();
        if (wakeFd_ >= 0) ::close(wakeFd_);
        ::close(lockFd_);
    }

    // Listens on the socket; false with the reason in `error`.
    bool listen(std::string& error) {
        // Whatever was opened before a failure stays in the fields, and the destructor cleans it
        // up. Call this only while holding the lock, since it removes the file at the socket's
        // path.
        sockaddr_un addr;
        if (!unixAddress(socketPath_, addr, error)) return false;
        ::unlink(socketPath_.c_str());  // left by an instance that did not end cleanly
        listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd_ < 0) {
            error = sysError("socket");
            return false;
        }
        // The order matters: bind creates the file, chmod narrows its mode, and connections are
        // refused until listen has run, so the mode is set before the first one can be made.
        if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::chmod(socketPath_.c_str(), 0600) != 0 || ::listen(listenFd_, 8) != 0) {
            error = sysError("listen on " + socketPath_.string());
            return false;
        }
        wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
        if (wakeFd_ < 0) {
            error = sysError("eventfd");
            return false;
        }
        return true;
    }

    std::unique_ptr<instance::Stream> accept() override {
        // The descriptor is -1 before listen() and after stopServing(); null ends the serving
        // loop.
        if (listenFd_ < 0) return nullptr;
        int fd = acceptFromSameUser(listenFd_, wakeFd_);
        if (fd < 0) return nullptr;
        return std::make_unique<SocketStream>(fd);
    }

    void wake() override {
        if (wakeFd_ < 0) return;
        // An eventfd takes an eight-byte integer and adds it to its counter; a counter above zero
        // makes the descriptor readable until it is read.
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
    }

    void stopServing() override {
        if (listenFd_ < 0) return;
        ::close(listenFd_);
        listenFd_ = -1;
        ::unlink(socketPath_.c_str());
    }

    const std::filesystem::path& place() const override { return socketPath_; }

private:
    const int lockFd_;
    const std::filesystem::path socketPath_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
};

}  // namespace

namespace instance {

Claim claim(const std::filesystem::path& folder, const std::string& name) {
    Claim out;
    const std::filesystem::path lockPath = folder / (name + ".lock");
    // O_CLOEXEC keeps the lock from passing to programs this process runs, where an inherited
    // descriptor would hold the flock after this one has ended. O_NOFOLLOW refuses a link in place
    // of the lock file.
    int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        out.error = sysError("open " + lockPath.string());
        return out;
    }
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK, which is the sign of another
    // instance and not an error.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        // close may change errno, which sysError reads below.
        const int err = errno;
        ::close(lockFd);
        errno = err;
        if (err == EWOULDBLOCK) out.taken = true;
        else out.error = sysError("lock " + lockPath.string());
        return out;
    }
    auto host = std::make_unique<SocketHost>(lockFd, socketPathOf(folder, name));
    // If listening fails, the host is not moved out and its destructor releases the lock on
    // return; the caller then sees neither host nor taken, just the error.
    if (host->listen(out.error)) out.host = std::move(host);
    return out;
}

Reach reach(const std::filesystem::path& folder, const std::string& name) {
    Reach out;
    const std::filesystem::path socketPath = socketPathOf(folder, name);
    sockaddr_un addr;
    if (!unixAddress(socketPath, addr, out.error)) {
        out.final = true;
        return out;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        out.error = sysError("socket");
        out.final = true;
        return out;
    }
    // Not marked final: the first may hold the lock and not listen yet, so handOver pauses and
    // tries again until its deadline.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        out.error = sysError("connect " + socketPath.string());
        ::close(fd);
        return out;
    }
    if (!peerIsSameUser(fd)) {
        ::close(fd);
        out.error = "the running instance belongs to another user";
        out.final = true;
        return out;
    }
    out.stream = std::make_unique<SocketStream>(fd);
    return out;
}

std::string folderKey(const std::filesystem::path& canonicalFolder) { return canonicalFolder.string(); }

}  // namespace instance

std::optional<std::filesystem::path> runtimeFolder(const std::string& app, std::string& error) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    // A relative or empty value is passed over, and so is a folder that fails the check; in both
    // cases the folder under /tmp is used and no error is reported.
    if (xdg && *xdg == '/') {
        std::string ignored;
        if (privateFolder(xdg, ignored)) return std::filesystem::path(xdg);
    }
    std::filesystem::path dir = "/tmp/" + app + "-" + std::to_string(::geteuid());
    // An existing folder is accepted at this step because privateFolder then checks its owner,
    // type and mode, whoever created it.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = sysError("mkdir " + dir.string());
        return std::nullopt;
    }
    if (!privateFolder(dir, error)) return std::nullopt;
    return dir;
}

}  // namespace telvik::platform
