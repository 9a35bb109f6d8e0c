// Local (unix) sockets that only the current user may use.
#pragma once

namespace telvik::platform {

// Waits for the next connection on listenFd whose peer runs as the current user (others are
// closed at once). Returns the connected socket, or -1 once wakeFd becomes readable or the
// listening socket fails.
int acceptFromSameUser(int listenFd, int wakeFd);

// Whether the process at the other end of a connected local socket runs as the current user.
bool peerIsSameUser(int fd);

}  // namespace telvik::platform
