#include "platform/single_instance.hpp"

#include "platform/local_socket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace telvik::platform {

namespace {

constexpr std::size_t kMaxArgsBytes = 1 << 20;
constexpr char kAck = 0x06;
constexpr char kBusy = 0x15;  // the holder is a one-shot command: try again when it has ended

std::string sysError(const std::string& what) { return what + ": " + std::strerror(errno); }

// A folder that only this user can enter: ours, a real folder (not a link), no bits for
// group or others.
bool privateFolder(const std::filesystem::path& p, std::string& error) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
        error = sysError(p.string());
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        error = p.string() + " is not a private folder of this user";
        return false;
    }
    return true;
}

bool fillAddress(const std::filesystem::path& path, sockaddr_un& addr, std::string& error) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string s = path.string();
    if (s.size() >= sizeof addr.sun_path) {
        error = "socket path too long: " + s;
        return false;
    }
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return true;
}

bool waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int rc;
    while ((rc = ::poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    return rc > 0;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Hands args (each ended by a NUL byte) to the running instance and waits for its nod;
// `busy` tells a holder that took nothing because it ends soon.
std::string handOver(const std::filesystem::path& socketPath, const std::vector<std::string>& args, bool& busy) {
    sockaddr_un addr;
    std::string error;
    if (!fillAddress(socketPath, addr, error)) return error;
    // The first instance may hold the lock but not listen yet: try for a while.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return sysError("socket");
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            if (!peerIsSameUser(fd)) {
                ::close(fd);
                return "the running instance belongs to another user";
            }
            std::string blob;
            for (const auto& a : args) blob.append(a).push_back('\0');
            bool ok = writeAll(fd, blob.data(), blob.size());
            ::shutdown(fd, SHUT_WR);
            char ack = 0;
            ok = ok && waitFor(fd, POLLIN, 5000) && ::recv(fd, &ack, 1, 0) == 1;
            ::close(fd);
            if (ok && ack == kBusy) {
                busy = true;
                return {};
            }
            ok = ok && ack == kAck;
            return ok ? std::string() : "the running instance did not take the arguments";
        }
        std::string why = sysError("connect " + socketPath.string());
        ::close(fd);
        if (std::chrono::steady_clock::now() > deadline) return why;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

std::optional<std::filesystem::path> runtimeFolder(const std::string& app, std::string& error) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg == '/') {
        std::string ignored;
        if (privateFolder(xdg, ignored)) return std::filesystem::path(xdg);
    }
    std::filesystem::path dir = "/tmp/" + app + "-" + std::to_string(::geteuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = sysError("mkdir " + dir.string());
        return std::nullopt;
    }
    if (!privateFolder(dir, error)) return std::nullopt;
    return dir;
}

std::string instanceName(const std::string& app, const std::filesystem::path& dataFolder) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(dataFolder, ec);
    if (ec) p = dataFolder;
    std::uint64_t h = 1469598103934665603ULL;  // FNV-1a
    for (unsigned char c : p.string()) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return app + "-" + buf;
}

SingleInstance::Acquired SingleInstance::acquire(const std::filesystem::path& folder, const std::string& name,
                                                 const std::vector<std::string>& args) {
    Acquired out;
    std::filesystem::path lockPath = folder / (name + ".lock");
    std::filesystem::path socketPath = folder / (name + ".sock");
    int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        out.error = sysError("open " + lockPath.string());
        return out;
    }
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);
        if (errno != EWOULDBLOCK) {
            out.error = sysError("lock " + lockPath.string());
            return out;
        }
        out.error = handOver(socketPath, args, out.busy);
        out.handedOver = out.error.empty() && !out.busy;
        return out;
    }
    std::unique_ptr<SingleInstance> self(new SingleInstance());
    self->lockFd_ = lockFd;
    self->socketPath_ = socketPath;
    sockaddr_un addr;
    if (!fillAddress(socketPath, addr, out.error)) return out;
    ::unlink(socketPath.c_str());  // left by an instance that did not end cleanly
    self->listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (self->listenFd_ < 0) {
        out.error = sysError("socket");
        return out;
    }
    if (::bind(self->listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(self->listenFd_, 8) != 0) {
        out.error = sysError("listen on " + socketPath.string());
        return out;
    }
    self->wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (self->wakeFd_ < 0) {
        out.error = sysError("eventfd");
        return out;
    }
    out.primary = std::move(self);
    return out;
}

void SingleInstance::watch(Listener fn) {
    if (thread_.joinable() || listenFd_ < 0) return;
    listener_ = std::move(fn);
    thread_ = std::thread([this] { serve(); });
}

void SingleInstance::refuseHandOvers() {
    if (thread_.joinable() || listenFd_ < 0) return;
    refusing_ = true;
    thread_ = std::thread([this] { serve(); });
}

void SingleInstance::serve() {
    for (;;) {
        int fd = acceptFromSameUser(listenFd_, wakeFd_);
        if (fd < 0) return;
        std::string blob;
        char buf[4096];
        bool complete = false;
        while (blob.size() <= kMaxArgsBytes && waitFor(fd, POLLIN, 2000)) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                complete = n == 0;
                break;
            }
            blob.append(buf, static_cast<std::size_t>(n));
        }
        if (complete && blob.size() <= kMaxArgsBytes) {
            std::vector<std::string> args;
            std::size_t start = 0;
            while (start < blob.size()) {
                std::size_t end = blob.find('\0', start);
                if (end == std::string::npos) end = blob.size();
                args.push_back(blob.substr(start, end - start));
                start = end + 1;
            }
            if (refusing_) {
                writeAll(fd, &kBusy, 1);
            } else {
                if (listener_) listener_(std::move(args));
                writeAll(fd, &kAck, 1);
            }
        }
        ::close(fd);
    }
}

void SingleInstance::close() {
    if (wakeFd_ >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        ::unlink(socketPath_.c_str());
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
}

SingleInstance::~SingleInstance() {
    close();
    if (lockFd_ >= 0) ::close(lockFd_);
}

}  // namespace telvik::platform
