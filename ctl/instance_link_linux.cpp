/*
 * Connects to a running instance over a Unix socket and exchanges JSON frames with it, one to a
 * line. connectInstance checks that the peer is the same user before it reads or sends anything,
 * then start reads the hello and launches the reader thread. From then on only that thread
 * receives: it files frames with an integer id for the ask that waits on them and passes other
 * named frames to the event function. The end of the stream sets lost_ and wakes the waiting
 * callers.
 */
#include "ctl/instance_link.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/local_socket.hpp"

namespace telvik::ctl {

namespace {

// A frame from the instance is never this long; a longer line means the peer is not one.
constexpr std::size_t kMaxLine = 64u << 20;

class InstanceLink final : public Link {
public:
    explicit InstanceLink(int fd) : fd_(fd) {}
    ~InstanceLink() override {
        ::shutdown(fd_, SHUT_RDWR);
        // The shutdown above makes a blocked recv return, so the join ends. The descriptor is
        // closed only afterwards, or its number could be reused while the reader still receives on
        // it.
        if (reader_.joinable()) reader_.join();
        ::close(fd_);
    }

    // Reads the hello (the first line), then starts the reader.
    bool start(std::string& error) {
        std::string line;
        if (!readLine(line)) {
            error = "the instance closed the connection at once";
            return false;
        }
        auto hello = nlohmann::ordered_json::parse(line, nullptr, false);
        if (!hello.is_object() || hello.value("name", "") != "TerminalHello") {
            error = "the peer is not a TELVIK instance";
            return false;
        }
        demo_ = hello["payload"].is_object() && hello["payload"].value("Demo", false);
        reader_ = std::thread([this] { read(); });
        return true;
    }

    std::optional<Reply> ask(const std::string& name, const std::optional<nlohmann::ordered_json>& payload) override {
        nlohmann::ordered_json frame = {{"name", name}};
        long long id;
        {
            std::lock_guard lock(mu_);
            if (lost_) return std::nullopt;
            id = ++lastId_;
        }
        frame["id"] = id;
        if (payload) frame["payload"] = *payload;
        std::string text = frame.dump() + "\n";
        {
            std::lock_guard w(writeMu_);
            const char* p = text.data();
            std::size_t left = text.size();
            // send may take only part of the frame: if it accepts 60 of 100 bytes, p moves on by
            // 60 and left becomes 40. writeMu_ stays held to the end so that no other frame lands
            // in between.
            while (left > 0) {
                // MSG_NOSIGNAL turns a write to a closed peer into an error; the default SIGPIPE
                // would end the program.
                ssize_t n = ::send(fd_, p, left, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    std::lock_guard lock(mu_);
                    lost_ = true;
                    return std::nullopt;
                }
                p += n;
                left -= static_cast<std::size_t>(n);
            }
        }
        std::unique_lock lock(mu_);
        // The reader changes both conditions under mu_ before it notifies, so a wake-up cannot be
        // missed. Other callers' answers wake this one too, hence the check for its own id.
        cv_.wait(lock, [&] { return lost_ || answers_.contains(id); });
        auto it = answers_.find(id);
        if (it == answers_.end()) return std::nullopt;
        nlohmann::ordered_json answer = std::move(it->second);
        answers_.erase(it);
        if (!answer.contains("name")) return std::nullopt;  // the message has no reply
        Reply r;
        r.error = answer["name"] == "error";
        r.payload = answer.contains("payload") ? answer["payload"] : nlohmann::ordered_json(nullptr);
        return r;
    }

    void onEvent(EventFn fn) override {
        std::lock_guard lock(eventMu_);
        events_ = std::move(fn);
    }
    bool lost() const override {
        std::lock_guard lock(mu_);
        return lost_;
    }
    bool demo() const override { return demo_; }
    bool standalone() const override { return false; }

private:
    // Returns one line without its newline and keeps what came after it: with "a\nb" in buf_, line
    // becomes "a" and "b" waits for the next call.
    bool readLine(std::string& line) {
        for (;;) {
            if (auto nl = buf_.find('\n'); nl != std::string::npos) {
                line = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return true;
            }
            // Tested only when no newline is buffered, so complete lines already received are
            // still handed out.
            if (buf_.size() > kMaxLine) return false;
            char chunk[65536];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            // Zero is the peer's orderly end, a negative value an error; an unfinished last line
            // is dropped either way.
            if (n <= 0) return false;
            buf_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    void read() {
        std::string line;
        while (readLine(line)) {
            auto frame = nlohmann::ordered_json::parse(line, nullptr, false);
            if (!frame.is_object()) continue;
            if (frame.contains("id") && frame["id"].is_number_integer()) {
                const long long id = frame["id"].get<long long>();
                std::lock_guard lock(mu_);
                answers_[id] = std::move(frame);
                cv_.notify_all();
                continue;
            }
            if (!frame.contains("name") || !frame["name"].is_string()) continue;
            // The event function runs on this thread with eventMu_ held, so it must call neither
            // onEvent nor ask: the first would lock the mutex again, the second would wait for an
            // answer this thread has to read.
            std::lock_guard lock(eventMu_);
            if (events_)
                events_(frame["name"].get<std::string>(),
                        frame.contains("payload") ? frame["payload"] : nlohmann::ordered_json(nullptr));
        }
        std::lock_guard lock(mu_);
        lost_ = true;
        cv_.notify_all();
    }

    int fd_;
    // Used by start and then by the reader. It needs no lock, because start has finished reading
    // before the thread exists.
    std::string buf_;
    bool demo_ = false;
    std::thread reader_;
    std::mutex writeMu_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    long long lastId_ = 0;
    bool lost_ = false;
    std::map<long long, nlohmann::ordered_json> answers_;
    std::mutex eventMu_;
    EventFn events_;
};

}  // namespace

std::unique_ptr<Link> connectInstance(const std::filesystem::path& socket, std::string& error) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = socket.string();
    // The terminating zero must fit too: with Linux's 108 bytes the longest path is 107.
    if (path.size() >= sizeof addr.sun_path) {
        error = "socket path too long: " + path;
        return nullptr;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return nullptr;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = "connect " + path + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // Only an instance of this user is told anything.
    if (!platform::peerIsSameUser(fd)) {
        error = "the instance at " + path + " belongs to another user";
        ::close(fd);
        return nullptr;
    }
    // The link owns fd from here on, so a failed start closes it through the destructor.
    auto link = std::make_unique<InstanceLink>(fd);
    if (!link->start(error)) return nullptr;
    return link;
}

}  // namespace telvik::ctl
