// A local endpoint that only the current user may use, found by a path, and its
// connections: the transport of the demo control channel and of telvikctl's terminal
// channel (the serving around it is local_server.hpp).
//
// Linux: a unix stream socket at the path, bits 0600; every peer's user is checked, on both
// sides. Windows (where Wine offers no unix sockets): a TCP port on 127.0.0.1 chosen by the
// system, announced in a file at the path that holds one line "<tag> 127.0.0.1 <port>
// <secret>" (the secret: 32 random hex digits, new for each start). A client connects to
// that port and sends the secret as its first line; a connection whose first line is not the
// secret (compared in constant time, read within a few seconds, at most a short line) is
// closed unanswered, so only a process that can read the file (the user's own folder) can
// use the endpoint. The file is removed when the endpoint closes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace telvik::platform {

class LocalConnection {
public:
    // Takes over a connected socket (the system's handle); `secret`: what a client must send
    // first (Windows, server side), empty when nothing is asked.
    LocalConnection(std::intptr_t handle, std::string secret) : handle_(handle), secret_(std::move(secret)) {}
    ~LocalConnection();
    LocalConnection(const LocalConnection&) = delete;
    LocalConnection& operator=(const LocalConnection&) = delete;

    // What has arrived, up to `size` bytes; 0 at the end of the stream or on a failure.
    std::size_t receive(char* buffer, std::size_t size);
    // Sends all of `data`; false when the connection broke.
    bool sendAll(std::string_view data);
    // Cuts the connection both ways: a receive() waiting on another thread returns 0 and
    // later sends fail. Safe beside receive() and sendAll() on other threads.
    void shutdown();
    // From now on a receive() that gets nothing for `wait` returns 0 as at the end; zero:
    // it waits as long as it takes (the default).
    void limitReceiveWait(std::chrono::milliseconds wait);
    // Server side, before anything is sent: whether the client may be served (Windows: its
    // first line is the secret). Always true on Linux, where the peer was checked.
    bool admit();

private:
    std::intptr_t handle_;
    std::string secret_;
};

class LocalListener {
public:
    // Listens at `path` (Linux: an old socket there is replaced, any other file refused;
    // Windows: the address file, its first word `tag`). Null with the reason in `error`.
    static std::unique_ptr<LocalListener> open(const std::filesystem::path& path, const std::string& tag,
                                               std::string& error);
    // Closes the socket and removes the path.
    ~LocalListener();
    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;

    // The next connection of the current user (others are closed at once), still to be
    // admitted; null once wake() has been called or the socket failed. Backs off while the
    // system has no descriptors or memory to spare, instead of spinning.
    std::unique_ptr<LocalConnection> accept();
    // Ends the accept() under way and every later one. Safe from any thread.
    void wake();

private:
    LocalListener() = default;
    std::filesystem::path path_;
    std::intptr_t listen_ = -1;
    std::intptr_t wake_ = -1;
    std::intptr_t ready_ = -1;  // Windows: the event the listening socket signals
    std::string secret_;        // Windows: what each client must send first
};

// Connects to the endpoint at `path` (Windows: reads the address file, first word `tag`, and
// sends the secret). Null with the reason in `error` when nothing listens there or the peer
// is not the current user's.
std::unique_ptr<LocalConnection> connectLocal(const std::filesystem::path& path, const std::string& tag,
                                              std::string& error);

}  // namespace telvik::platform
