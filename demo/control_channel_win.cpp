// The demo control channel's transport on Windows: a loopback TCP port announced with a
// per-start secret in the file at the -control path (control_channel.hpp), one connection
// served by one worker of a bounded set; the commands are control_commands.cpp's. Sockets are kept in the class's int fields: Winsock's socket
// handles are kernel handles, which Windows defines to fit in 32 bits.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <system_error>

#include "platform/utf8_path_win.hpp"
#include "demo/control_channel.hpp"
#include "platform/atomic_file.hpp"
#include "platform/random.hpp"

namespace telvik::demo {

namespace {

constexpr std::size_t kMaxLine = 1u << 20;

SOCKET socketOf(int v) { return static_cast<SOCKET>(static_cast<unsigned int>(v)); }
int intOf(SOCKET s) { return static_cast<int>(static_cast<unsigned int>(s)); }

std::string wsaError(const std::string& what) {
    return what + ": " + std::system_category().message(::WSAGetLastError());
}

// The secret each connection must send first; one per process is enough (one channel).
std::string& secret() {
    static std::string s;
    return s;
}

bool sendAll(SOCKET s, const std::string& text) {
    std::size_t off = 0;
    while (off < text.size()) {
        int w = ::send(s, text.data() + off, static_cast<int>(std::min<std::size_t>(text.size() - off, 1 << 20)), 0);
        if (w <= 0) return false;
        off += static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

std::string DemoControl::start(const std::filesystem::path& path) {
    if (path.empty()) return "control socket path empty";
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(path, ec);
    if (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st))
        return platform::utf8(path) + " exists and is not an address file";
    WSADATA wsa;
    if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return "Winsock cannot start";
    SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return wsaError("socket");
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
        std::string err = wsaError("control socket " + platform::utf8(path));
        ::closesocket(s);
        return err;
    }
    secret() = platform::secureRandomHex(16);
    const std::string line =
        "telvik-control 127.0.0.1 " + std::to_string(ntohs(addr.sin_port)) + " " + secret() + "\n";
    if (std::string err = platform::writeFileAtomic(path, line, 0600); !err.empty()) {
        ::closesocket(s);
        return "control address file " + platform::utf8(path) + ": " + err;
    }
    listenFd_ = intOf(s);
    path_ = path;
    acceptor_ = std::thread([this] { acceptLoop(); });
    return {};
}

void DemoControl::acceptLoop() {
    for (;;) {
        // While every worker is busy, further connections wait in the socket's backlog.
        if (!workers_.waitForRoom()) return;
        SOCKET c = ::accept(socketOf(listenFd_), nullptr, nullptr);
        if (c == INVALID_SOCKET) {
            std::lock_guard lock(mu_);
            if (stopping_ || listenFd_ < 0) return;
            const int err = ::WSAGetLastError();
            if (err == WSAENOTSOCK || err == WSAEINTR || err == WSAEINVAL) return;
            continue;
        }
        const int fd = intOf(c);
        {
            std::lock_guard lock(mu_);
            if (stopping_) {
                ::closesocket(c);
                return;
            }
            clients_.push_back(fd);
        }
        // Refused (no thread to be had): closed unanswered, and the channel goes on with the
        // next.
        if (!workers_.start([this, fd] { serve(fd); })) {
            std::lock_guard lock(mu_);
            if (stopping_) return;
            std::erase(clients_, fd);
            ::closesocket(c);
        }
    }
}

void DemoControl::serve(int fd) {
    serveLines(fd);
    std::lock_guard lock(mu_);
    if (stopping_) return;
    std::erase(clients_, fd);
    ::closesocket(socketOf(fd));
}

void DemoControl::serveLines(int fd) {
    const SOCKET s = socketOf(fd);
    std::string buffer;
    char chunk[4096];
    bool admitted = false;
    for (;;) {
        int n = ::recv(s, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        if (buffer.size() > kMaxLine) break;
        std::size_t nl;
        while ((nl = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!admitted) {
                if (!platform::constantTimeEqual(line, secret())) return;
                admitted = true;
                continue;
            }
            if (line.empty()) continue;
            if (!sendAll(s, handle(line) + "\n")) return;
        }
    }
}

void DemoControl::stop() {
    workers_.close();
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
        // Closing the listening socket ends the acceptor's wait.
        if (listenFd_ >= 0) {
            ::closesocket(socketOf(listenFd_));
            listenFd_ = -1;
        }
    }
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard lock(mu_);
        for (int fd : clients_) ::shutdown(socketOf(fd), SD_BOTH);
    }
    workers_.joinAll();
    {
        std::lock_guard lock(mu_);
        for (int fd : clients_) ::closesocket(socketOf(fd));
        clients_.clear();
    }
    if (!path_.empty()) {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        path_.clear();
    }
}

DemoControl::~DemoControl() { stop(); }

}  // namespace telvik::demo
