// The terminal channel's serving, the same on every system: each client is served by a
// worker of the local server (its reader) and a writer of its own, so that a client that
// reads slowly never holds up the events to the others.
#include "shell/terminal_channel.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/line_reader.hpp"
#include "platform/local_server.hpp"
#include "shell/page_frame.hpp"

namespace telvik::shell {

namespace {

// Bounds: a request line (a profile with its macros stays far below), the clients at once,
// the requests one client may have under way, and what may wait unread for a client.
constexpr std::size_t kMaxLine = 4u << 20;
constexpr std::size_t kMaxClients = 16;
constexpr int kMaxInFlight = 32;
constexpr std::size_t kMaxQueued = 16u << 20;

}  // namespace

struct TerminalChannel::Impl : std::enable_shared_from_this<TerminalChannel::Impl> {
    struct Client {
        explicit Client(platform::LocalConnection& c) : connection(c) {}
        platform::LocalConnection& connection;  // lives while the client is served
        std::mutex mu;
        std::condition_variable cv;
        std::deque<std::string> out;
        std::size_t queued = 0;
        bool closed = false;  // nothing more is queued; the writer ends once the queue is out
        int inFlight = 0;     // requests of this client under way
        std::thread writer;

        // Queues one line; a client that lets too much pile up is dropped.
        void send(std::string line) {
            std::lock_guard lock(mu);
            if (closed) return;
            if (queued + line.size() > kMaxQueued) {
                closed = true;
                out.clear();
                connection.shutdown();
                cv.notify_all();
                return;
            }
            queued += line.size();
            out.push_back(std::move(line));
            cv.notify_all();
        }
    };

    Options options;
    platform::LocalServer server;
    std::mutex mu;
    std::condition_variable idle;
    std::list<std::shared_ptr<Client>> clients;  // those being served (mu)
    int requests = 0;                            // under way over all clients (mu)
    std::atomic<std::size_t> clientCount{0};     // clients.size(), read without the lock
    bool open = false;

    // One admitted connection, on the server's worker, until it ends.
    void serve(platform::LocalConnection& connection) {
        auto c = std::make_shared<Client>(connection);
        c->send(encodeEnvelope({"TerminalHello", options.hello}) + "\n");
        try {
            c->writer = std::thread([c] { write(*c); });
        } catch (const std::system_error&) {
            return;  // no thread to be had: the connection closes unanswered
        }
        {
            std::lock_guard lock(mu);
            clients.push_back(c);
            clientCount = clients.size();
        }
        read(c);
        c->writer.join();
        std::lock_guard lock(mu);
        clients.remove(c);
        clientCount = clients.size();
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
            if (!c.connection.sendAll(line)) {
                std::lock_guard lock(c.mu);
                c.connection.shutdown();
                c.closed = true;
                c.out.clear();
                break;
            }
        }
        c.connection.shutdown();
    }

    void read(const std::shared_ptr<Client>& c) {
        platform::LineReader lines(c->connection, kMaxLine);
        std::string line;
        for (;;) {
            const auto got = lines.next(line);
            if (got == platform::LineReader::Result::TooLong)
                options.log("terminal channel: a client sent a line longer than " + std::to_string(kMaxLine) +
                            " bytes; dropped it");
            if (got != platform::LineReader::Result::Line || !request(c, line)) break;
        }
        // The replies of the requests under way still go out; then the writer ends.
        std::unique_lock lock(c->mu);
        c->cv.wait(lock, [&] { return c->inFlight == 0; });
        c->closed = true;
        c->cv.notify_all();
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
    // The server's workers end before the channel does (close()), so they may use it plainly.
    Impl* self = impl.get();
    error = impl->server.start({impl->options.path, kTag, kMaxClients,
                                platform::LocalServer::WhenFull::Refuse,
                                [self](platform::LocalConnection& c) { self->serve(c); }});
    if (!error.empty()) return nullptr;
    impl->open = true;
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
    if (!impl_ || !impl_->open) return;
    impl_->open = false;
    // Cuts every client; each one's reader waits for its requests under way, then its writer
    // ends, then the server's worker.
    impl_->server.stop();
    std::unique_lock lock(impl_->mu);
    impl_->idle.wait(lock, [&] { return impl_->requests == 0; });
    impl_->clients.clear();
}

TerminalChannel::~TerminalChannel() { close(); }

}  // namespace telvik::shell
