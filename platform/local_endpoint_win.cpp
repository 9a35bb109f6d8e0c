// The local endpoint on Windows: a loopback TCP port announced with a per-start secret in
// the file at the path (local_endpoint.hpp). Sockets are kept in intptr_t fields: a SOCKET
// and a HANDLE are pointer-sized.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "platform/atomic_file.hpp"
#include "platform/bounded_read.hpp"
#include "platform/local_endpoint.hpp"
#include "platform/random.hpp"
#include "platform/utf8_path_win.hpp"

namespace telvik::platform {

namespace {

// The secret's length in random bytes, the longest first line read while admitting a
// client, and how long a client may take to send it: a stranger that connects and says
// nothing holds a connection slot only that long.
constexpr std::size_t kSecretBytes = 16;
constexpr std::size_t kMaxSecretLine = 128;
constexpr DWORD kAdmitMs = 5000;
// An address file is one short line.
constexpr std::uint64_t kMaxAddressFile = 4096;

SOCKET socketOf(std::intptr_t v) { return static_cast<SOCKET>(v); }
HANDLE handleOf(std::intptr_t v) { return reinterpret_cast<HANDLE>(v); }

std::string wsaError(const std::string& what, int code = ::WSAGetLastError()) {
    return what + ": " + std::system_category().message(code);
}

bool startWinsock(std::string& error) {
    // Once per process; WSACleanup is left to the process's end.
    static const int started = [] {
        WSADATA wsa;
        return ::WSAStartup(MAKEWORD(2, 2), &wsa);
    }();
    if (started != 0) error = "Winsock cannot start";
    return started == 0;
}

SOCKET newSocket() { return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT | WSA_FLAG_OVERLAPPED); }

void setReceiveTimeout(SOCKET s, DWORD ms) {
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}

// "<tag> 127.0.0.1 <port> <secret>" and nothing else.
bool parseAddress(const std::string& text, const std::string& tag, unsigned short& port, std::string& secret) {
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const std::string head = tag + " 127.0.0.1 ";
    if (line.rfind(head, 0) != 0) return false;
    const char* p = line.data() + head.size();
    const char* end = line.data() + line.size();
    unsigned value = 0;
    auto [after, ec] = std::from_chars(p, end, value);
    if (ec != std::errc() || value == 0 || value > 65535 || after == end || *after != ' ') return false;
    secret.assign(after + 1, end);
    if (secret.size() != kSecretBytes * 2) return false;
    for (char c : secret)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    port = static_cast<unsigned short>(value);
    return true;
}

}  // namespace

LocalConnection::~LocalConnection() {
    if (handle_ != -1) ::closesocket(socketOf(handle_));
}

std::size_t LocalConnection::receive(char* buffer, std::size_t size) {
    const int n = ::recv(socketOf(handle_), buffer, static_cast<int>(std::min<std::size_t>(size, 1u << 20)), 0);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool LocalConnection::sendAll(std::string_view data) {
    while (!data.empty()) {
        const int n = ::send(socketOf(handle_), data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1u << 20)), 0);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void LocalConnection::shutdown() {
    ::shutdown(socketOf(handle_), SD_BOTH);
    // A receive waiting on another thread is not always woken by the shutdown alone.
    ::CancelIoEx(handleOf(handle_), nullptr);
}

void LocalConnection::limitReceiveWait(std::chrono::milliseconds wait) {
    setReceiveTimeout(socketOf(handle_), static_cast<DWORD>(wait.count()));
}

bool LocalConnection::admit() {
    if (secret_.empty()) return true;
    const SOCKET s = socketOf(handle_);
    setReceiveTimeout(s, kAdmitMs);
    // One byte at a time: nothing after the secret's line is taken from the stream.
    std::string line;
    for (char c = 0; line.size() <= kMaxSecretLine;) {
        if (::recv(s, &c, 1, 0) != 1) return false;
        if (c == '\n') break;
        line.push_back(c);
    }
    if (line.size() > kMaxSecretLine) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    setReceiveTimeout(s, 0);
    return constantTimeEqual(line, secret_);
}

std::unique_ptr<LocalListener> LocalListener::open(const std::filesystem::path& path, const std::string& tag,
                                                   std::string& error) {
    if (path.empty()) {
        error = "address file path empty";
        return nullptr;
    }
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(path, ec);
    if (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
        error = utf8(path) + " exists and is not an address file";
        return nullptr;
    }
    if (!startWinsock(error)) return nullptr;
    std::unique_ptr<LocalListener> self(new LocalListener());
    const SOCKET s = newSocket();
    if (s == INVALID_SOCKET) {
        error = wsaError("socket");
        return nullptr;
    }
    self->listen_ = static_cast<std::intptr_t>(s);
    // Nobody else may take the port over while it is ours.
    BOOL exclusive = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    int len = sizeof addr;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 8) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        error = wsaError("listen for " + utf8(path));
        return nullptr;
    }
    // accept() waits on this event beside the wake event.
    HANDLE ready = ::WSACreateEvent();
    HANDLE wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ready == WSA_INVALID_EVENT || !wake || ::WSAEventSelect(s, ready, FD_ACCEPT) != 0) {
        error = wsaError("socket event");
        if (ready != WSA_INVALID_EVENT) ::WSACloseEvent(ready);
        if (wake) ::CloseHandle(wake);
        return nullptr;
    }
    self->ready_ = reinterpret_cast<std::intptr_t>(ready);
    self->wake_ = reinterpret_cast<std::intptr_t>(wake);
    self->secret_ = secureRandomHex(kSecretBytes);
    const std::string line = tag + " 127.0.0.1 " + std::to_string(ntohs(addr.sin_port)) + " " + self->secret_ + "\n";
    if (std::string err = writeFileAtomic(path, line, 0600); !err.empty()) {
        error = "address file " + utf8(path) + ": " + err;
        return nullptr;
    }
    self->path_ = path;
    return self;
}

LocalListener::~LocalListener() {
    if (listen_ != -1) ::closesocket(socketOf(listen_));
    if (ready_ != -1) ::WSACloseEvent(handleOf(ready_));
    if (wake_ != -1) ::CloseHandle(handleOf(wake_));
    if (!path_.empty()) {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
}

std::unique_ptr<LocalConnection> LocalListener::accept() {
    const SOCKET s = socketOf(listen_);
    // Out of sockets or memory the port stays ready: wait before the next try (longer each
    // time, up to a second) instead of spinning until something frees.
    DWORD pauseMs = 0;
    for (;;) {
        HANDLE waits[2] = {handleOf(wake_), handleOf(ready_)};
        const DWORD got = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (got != WAIT_OBJECT_0 + 1) return nullptr;
        ::WSAResetEvent(handleOf(ready_));
        const SOCKET c = ::accept(s, nullptr, nullptr);
        if (c == INVALID_SOCKET) {
            const int err = ::WSAGetLastError();
            if (err == WSAEWOULDBLOCK || err == WSAECONNRESET) continue;
            if (err != WSAEMFILE && err != WSAENOBUFS) return nullptr;
            pauseMs = pauseMs == 0 ? 20 : std::min<DWORD>(pauseMs * 2, 1000);
            if (::WaitForSingleObject(handleOf(wake_), pauseMs) == WAIT_OBJECT_0) return nullptr;
            // The event was reset above: look again without waiting for it.
            ::WSASetEvent(handleOf(ready_));
            continue;
        }
        pauseMs = 0;
        // An accepted socket inherits the listening socket's event selection, which makes it
        // non-blocking: the connection is served with blocking calls.
        ::WSAEventSelect(c, nullptr, 0);
        u_long blocking = 0;
        ::ioctlsocket(c, FIONBIO, &blocking);
        return std::make_unique<LocalConnection>(static_cast<std::intptr_t>(c), secret_);
    }
}

void LocalListener::wake() { ::SetEvent(handleOf(wake_)); }

std::unique_ptr<LocalConnection> connectLocal(const std::filesystem::path& path, const std::string& tag,
                                              std::string& error) {
    std::string text;
    if (std::string err = readRegularFile(path, kMaxAddressFile, text); !err.empty()) {
        error = "no address at " + utf8(path) + ": " + err;
        return nullptr;
    }
    unsigned short port = 0;
    std::string secret;
    if (!parseAddress(text, tag, port, secret)) {
        error = utf8(path) + " is not an address file";
        return nullptr;
    }
    if (!startWinsock(error)) return nullptr;
    const SOCKET s = newSocket();
    if (s == INVALID_SOCKET) {
        error = wsaError("socket");
        return nullptr;
    }
    auto conn = std::make_unique<LocalConnection>(static_cast<std::intptr_t>(s), std::string());
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = wsaError("connect " + utf8(path));
        return nullptr;
    }
    if (!conn->sendAll(secret + "\n")) {
        error = wsaError("connect " + utf8(path));
        return nullptr;
    }
    return conn;
}

}  // namespace telvik::platform
