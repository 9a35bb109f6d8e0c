// The demo control channel's transport on Linux: a unix stream socket at the given path,
// bits 0600, served to processes of the same user only. The commands are in
// control_channel.cpp.
#include "demo/control_channel.hpp"

#include "platform/local_socket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace telvik::demo {

std::string DemoControl::start(const std::filesystem::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string p = path.string();
    // The terminating zero must fit too: with Linux's 108-byte sun_path the longest path is 107
    // bytes.
    if (p.empty() || p.size() >= sizeof addr.sun_path) return "control socket path empty or too long";
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    struct stat st {};
    // lstat() looks at the path itself, so a symbolic link is refused even when it leads to a
    // socket.
    if (::lstat(p.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return p + " exists and is not a socket";
        ::unlink(p.c_str());
    }
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return std::string("socket: ") + std::strerror(errno);
    // Nobody can connect before listen(), so narrowing the bits in between leaves no gap.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(p.c_str(), 0600) != 0 ||
        ::listen(listenFd_, 8) != 0) {
        // The text is built before close(), which may overwrite errno.
        std::string err = std::string("control socket ") + p + ": " + std::strerror(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        return err;
    }
    // Made before the thread starts, because acceptLoop() waits on it as well as on the listening
    // socket.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    path_ = path;
    acceptor_ = std::thread([this] { acceptLoop(); });
    return {};
}

void DemoControl::acceptLoop() {
    for (;;) {
        int fd = platform::acceptFromSameUser(listenFd_, wakeFd_);
        if (fd < 0) return;
        std::lock_guard lock(mu_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        // Descriptor and thread are recorded under one lock, so a worker that finishes at once
        // still waits in serve() until both are listed.
        clients_.push_back(fd);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void DemoControl::serve(int fd) {
    serveLines(fd);
    // Closed here unless stop() is closing every connection.
    std::lock_guard lock(mu_);
    // From here stop() owns the descriptors in clients_; closing one here too could hit a number
    // already reused elsewhere.
    if (stopping_) return;
    std::erase(clients_, fd);
    ::close(fd);
}

// Bytes after the last newline stay in the buffer for the next recv(), so a command may arrive in
// pieces, and several in one chunk are answered in order.
void DemoControl::serveLines(int fd) {
    std::string buffer;
    char chunk[4096];
    for (;;) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        // Checked before lines are taken out, so it limits everything buffered, not just one line;
        // going over 1 MiB ends the connection without a reply.
        if (buffer.size() > (1u << 20)) break;
        std::size_t nl;
        while ((nl = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            std::string reply = handle(line) + "\n";
            std::size_t off = 0;
            while (off < reply.size()) {
                // Without MSG_NOSIGNAL, a client that has gone away would raise SIGPIPE, which by
                // default ends the process.
                ssize_t w = ::send(fd, reply.data() + off, reply.size() - off, MSG_NOSIGNAL);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) return;
                off += static_cast<std::size_t>(w);
            }
        }
    }
}

// The acceptor is joined first so that no client can be added while the workers are being ended. A
// second call finds nothing left to do, so the destructor may follow an explicit stop().
void DemoControl::stop() {
    if (wakeFd_ >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto w = ::write(wakeFd_, &one, sizeof one);
    }
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
        // shutdown() ends a worker's blocked recv() but keeps the descriptor number reserved until
        // the worker is joined.
        for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    // Joined without the lock, since serve() needs mu_ to finish.
    for (auto& t : workers) t.join();
    {
        std::lock_guard lock(mu_);
        for (int fd : clients_) ::close(fd);
        clients_.clear();
    }
    // A failed start() leaves -1 here, so a file it refused to replace is not removed.
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        ::unlink(path_.c_str());
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
}

DemoControl::~DemoControl() { stop(); }

}  // namespace telvik::demo
