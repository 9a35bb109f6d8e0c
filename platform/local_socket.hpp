// Local (unix) sockets that only the current user may use.
#pragma once

#include <sys/un.h>

#include <filesystem>
#include <string>

namespace telvik::platform {

// The address of the unix socket at `path`; false with the reason when the path is empty or
// does not fit the address.
bool unixAddress(const std::filesystem::path& path, sockaddr_un& addr, std::string& error);

// Waits for the next connection on listenFd whose peer runs as the current user (others are
// closed at once). Returns the connected socket, or -1 once wakeFd becomes readable or the
// listening socket fails.
int acceptFromSameUser(int listenFd, int wakeFd);

// Whether the process at the other end of a connected local socket runs as the current user.
bool peerIsSameUser(int fd);

}  // namespace telvik::platform
