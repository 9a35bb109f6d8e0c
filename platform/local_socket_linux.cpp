#include "platform/local_socket.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace telvik::platform {

bool unixAddress(const std::filesystem::path& path, sockaddr_un& addr, std::string& error) {
    addr = {};
    addr.sun_family = AF_UNIX;
    const std::string p = path.string();
    if (p.empty() || p.size() >= sizeof addr.sun_path) {
        error = "socket path empty or too long: " + p;
        return false;
    }
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    return true;
}

bool peerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

int acceptFromSameUser(int listenFd, int wakeFd) {
    // Out of descriptors or memory, the listening socket stays readable: wait before the
    // next try (longer each time, up to a second) instead of spinning until something frees.
    int pauseMs = 0;
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (fds[1].revents) return -1;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                pauseMs = pauseMs == 0 ? 20 : std::min(pauseMs * 2, 1000);
                pollfd wake{wakeFd, POLLIN, 0};
                if (::poll(&wake, 1, pauseMs) > 0) return -1;
            }
            continue;
        }
        pauseMs = 0;
        if (peerIsSameUser(fd)) return fd;
        ::close(fd);
    }
}

}  // namespace telvik::platform
