#include "shell/terminal_channel.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

#include "platform/local_socket.hpp"
#include "shell/page_frame.hpp"

namespace telvik::shell {

namespace {

// Bounds: a request line (a profile with its macros stays far below), the clients at once,
// the requests one client may have under way, and what may wait unread for a client.
constexpr std::size_t kMaxLine = 4u << 20;
constexpr std::size_t kMaxClients = 16;
constexpr int kMaxInFlight = 32;
constexpr std::size_t kMaxQueued = 16u << 20;

std::string sysError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

struct TerminalChannel::Impl : std::enable_shared_from_this<TerminalChannel::Impl> {
    struct Client {
        int fd = -1;
        std::mutex mu;
        std::condition_variable cv;
        std::deque<std::string> out;
        std::size_t queued = 0;
        bool closed = false;  // nothing more is queued; the writer ends once the queue is out
        int inFlight = 0;     // requests of this client under way
        std::atomic<int> ended{0};  // threads of this client that have ended
        std::thread reader, writer;

        // Queues one line; a client that lets too much pile up is dropped.
        void send(std::string line) {
            std::lock_guard lock(mu);
            if (closed) return;
            if (queued + line.size() > kMaxQueued) {
                closed = true;
                out.clear();
                ::shutdown(fd, SHUT_RDWR);
                cv.notify_all();
                return;
            }
            queued += line.size();
            out.push_back(std::move(line));
            cv.notify_all();
        }
        // Cuts the connection: the reader sees its end, the writer's sends fail.
        void shut() {
            std::lock_guard lock(mu);
            ::shutdown(fd, SHUT_RDWR);
            cv.notify_all();
        }
        bool gone() const { return ended.load() == 2; }
    };

    Options options;
    int listenFd = -1;
    int wakeFd = -1;
    std::thread acceptor;
    std::mutex mu;
    std::condition_variable idle;
    std::list<std::shared_ptr<Client>> clients;
    int requests = 0;  // under way over all clients (mu)
    std::atomic<std::size_t> clientCount{0};  // clients.size(), read without the lock
    bool closing = false;

    void accept() {
        for (;;) {
            int fd = platform::acceptFromSameUser(listenFd, wakeFd);
            if (fd < 0) return;
            auto c = std::make_shared<Client>();
            c->fd = fd;
            std::lock_guard lock(mu);
            // Clients that have gone are forgotten here, once their threads have ended.
            for (auto it = clients.begin(); it != clients.end();) {
                if ((*it)->gone()) {
                    (*it)->reader.join();
                    (*it)->writer.join();
                    ::close((*it)->fd);
                    it = clients.erase(it);
                    clientCount = clients.size();
                } else {
                    ++it;
                }
            }
            if (closing || clients.size() >= kMaxClients) {
                ::close(fd);
                continue;
            }
            c->send(encodeEnvelope({"TerminalHello", options.hello}) + "\n");
            auto self = shared_from_this();
            c->writer = std::thread([c] { write(*c); });
            c->reader = std::thread([self, c] { self->read(c); });
            clients.push_back(c);
            clientCount = clients.size();
        }
    }

    static void write(Client& c) {
        for (;;) {
            std::string line;
            {
                std::unique_lock lock(c.mu);
                c.cv.wait(lock, [&] { return c.closed || !c.out.empty(); });
                if (c.out.empty()) break;
                line = std::move(c.out.front());
                c.out.pop_front();
                c.queued -= line.size();
            }
            const char* p = line.data();
            std::size_t left = line.size();
            bool failed = false;
            while (left > 0 && !failed) {
                ssize_t n = ::send(c.fd, p, left, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) failed = true;
                else p += n, left -= static_cast<std::size_t>(n);
            }
            if (failed) {
                c.shut();
                std::lock_guard lock(c.mu);
                c.closed = true;
                c.out.clear();
                break;
            }
        }
        ::shutdown(c.fd, SHUT_RDWR);
        ++c.ended;
    }

    void read(const std::shared_ptr<Client>& c) {
        std::string buf;
        char chunk[65536];
        for (bool go = true; go;) {
            ssize_t n = ::recv(c->fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            buf.append(chunk, static_cast<std::size_t>(n));
            std::size_t start = 0;
            for (std::size_t nl; go && (nl = buf.find('\n', start)) != std::string::npos; start = nl + 1)
                go = request(c, std::string_view(buf).substr(start, nl - start));
            buf.erase(0, start);
            if (buf.size() > kMaxLine) {
                options.log("terminal channel: a client sent a line longer than " + std::to_string(kMaxLine) +
                            " bytes; dropped it");
                break;
            }
        }
        // The replies of the requests under way still go out; then the writer ends.
        std::unique_lock lock(c->mu);
        c->cv.wait(lock, [&] { return c->inFlight == 0; });
        c->closed = true;
        c->cv.notify_all();
        lock.unlock();
        ++c->ended;
    }

    // One request line; false ends the client (it sent something that is not a frame).
    bool request(const std::shared_ptr<Client>& c, std::string_view line) {
        if (line.empty() || line == "\r") return true;
        PageFrame f;
        if (auto st = parsePageFrame(line, f); !st.ok() || !f.name) {
            options.log("terminal channel: a client sent a line that is not a message; dropped it");
            return false;
        }
        Message msg{std::move(*f.name), std::nullopt};
        if (f.payload.present()) msg.payload = std::move(f.payload.text);
        const std::optional<long long> id = f.id;
        {
            std::unique_lock lock(c->mu);
            c->cv.wait(lock, [&] { return c->inFlight < kMaxInFlight; });
            ++c->inFlight;
        }
        {
            std::lock_guard lock(mu);
            ++requests;
        }
        auto self = shared_from_this();
        options.startTask([self, c, msg = std::move(msg), id] {
            std::string frame;
            if (self->options.handler && self->options.window)
                frame = replyFrame(msg, self->options.handler(*self->options.window, msg), id, self->options.log);
            if (!frame.empty()) c->send(frame + "\n");
            {
                std::lock_guard lock(c->mu);
                --c->inFlight;
                c->cv.notify_all();
            }
            std::lock_guard lock(self->mu);
            --self->requests;
            self->idle.notify_all();
        });
        return true;
    }
};

std::unique_ptr<TerminalChannel> TerminalChannel::open(Options options, std::string& error) {
    auto impl = std::make_shared<Impl>();
    impl->options = std::move(options);
    if (!impl->options.log) impl->options.log = [](const std::string&) {};
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = impl->options.path.string();
    if (path.size() >= sizeof addr.sun_path) {
        error = "socket path too long: " + path;
        return nullptr;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());  // left by a run that did not end cleanly; we hold the instance lock
    impl->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (impl->listenFd < 0) {
        error = sysError("socket");
        return nullptr;
    }
    // Nobody else may even connect: the folder is the user's own, the socket too.
    const mode_t old = ::umask(077);
    const bool bound = ::bind(impl->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(old);
    if (!bound || ::chmod(path.c_str(), 0600) != 0 || ::listen(impl->listenFd, 8) != 0) {
        error = sysError("listen on " + path);
        ::close(impl->listenFd);
        return nullptr;
    }
    impl->wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (impl->wakeFd < 0) {
        error = sysError("eventfd");
        ::close(impl->listenFd);
        ::unlink(path.c_str());
        return nullptr;
    }
    impl->acceptor = std::thread([impl] { impl->accept(); });
    return std::unique_ptr<TerminalChannel>(new TerminalChannel(impl));
}

void TerminalChannel::broadcast(const Message& event) {
    // Most of the time nobody listens: the events to the page (music frames twenty times a
    // second among them) then cost nothing more.
    if (!impl_ || impl_->clientCount.load() == 0) return;
    std::string line = encodeEnvelope(event) + "\n";
    std::lock_guard lock(impl_->mu);
    for (auto& c : impl_->clients) c->send(line);
}

void TerminalChannel::close() {
    if (!impl_ || impl_->listenFd < 0) return;
    {
        std::lock_guard lock(impl_->mu);
        impl_->closing = true;
    }
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(impl_->wakeFd, &one, sizeof one);
    if (impl_->acceptor.joinable()) impl_->acceptor.join();
    std::list<std::shared_ptr<Impl::Client>> clients;
    {
        std::unique_lock lock(impl_->mu);
        clients = impl_->clients;
    }
    for (auto& c : clients) c->shut();
    for (auto& c : clients) {
        if (c->reader.joinable()) c->reader.join();
        if (c->writer.joinable()) c->writer.join();
        ::close(c->fd);
    }
    {
        std::unique_lock lock(impl_->mu);
        impl_->idle.wait(lock, [&] { return impl_->requests == 0; });
        impl_->clients.clear();
    }
    ::close(impl_->listenFd);
    ::close(impl_->wakeFd);
    impl_->listenFd = -1;
    ::unlink(impl_->options.path.c_str());
}

TerminalChannel::~TerminalChannel() { close(); }

}  // namespace telvik::shell
