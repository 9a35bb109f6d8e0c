/*
 * Talks to a running instance in JSON frames, one to a line. start checks the hello on the
 * caller's thread and then hands all reading to one reader thread. That thread files frames with
 * an integer id in answers_, where ask waits for its own id, and passes named frames without one
 * to the event function. When reading ends, lost_ is set and the waiting callers are woken.
 */
#include "ctl/instance_link.hpp"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/line_reader.hpp"
#include "platform/local_endpoint.hpp"
#include "shell/terminal_channel.hpp"

namespace telvik::ctl {

namespace {

// A frame from the instance is never this long; a longer line means the peer is not one.
constexpr std::size_t kMaxLine = 64u << 20;
constexpr std::chrono::milliseconds kHelloWait{10000};

class InstanceLink final : public Link {
public:
    explicit InstanceLink(std::unique_ptr<platform::LocalConnection> c) : connection_(std::move(c)), lines_(*connection_, kMaxLine) {}
    ~InstanceLink() override {
        // The shutdown comes before the join so that a reader blocked on the connection can
        // return.
        connection_->shutdown();
        if (reader_.joinable()) reader_.join();
    }

    // Reads the hello (the first line), then starts the reader.
    bool start(std::string& error) {
        std::string line;
        // An instance greets at once; a peer that says nothing is not one (on Windows the
        // port of an address file an ended instance left may be someone else's by now).
        connection_->limitReceiveWait(kHelloWait);
        if (!readLine(line)) {
            error = "the instance closed the connection at once";
            return false;
        }
        // The limit is for the hello alone; the reader has to sit through quiet spells of any
        // length.
        connection_->limitReceiveWait(std::chrono::milliseconds(0));
        auto hello = nlohmann::ordered_json::parse(line, nullptr, false);
        if (!hello.is_object() || hello.value("name", "") != "TerminalHello") {
            error = "the peer is not a TELVIK instance";
            return false;
        }
        // A missing payload reads as null here, which leaves demo_ false.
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
            // Numbers are given out under mu_, so concurrent callers get different ones, starting
            // at 1.
            id = ++lastId_;
        }
        frame["id"] = id;
        if (payload) frame["payload"] = *payload;
        // dump escapes newlines inside strings, so the one added here is the only one in the
        // frame.
        std::string text = frame.dump() + "\n";
        {
            // Keeps frames of concurrent callers from mixing. It is not mu_, so the reader can
            // still file answers while a send blocks.
            std::lock_guard w(writeMu_);
            if (!connection_->sendAll(text)) {
                std::lock_guard lock(mu_);
                lost_ = true;
                return std::nullopt;
            }
        }
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return lost_ || answers_.contains(id); });
        // Looked up whatever lost_ says: an answer that came in before the link broke is still
        // delivered.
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
    bool readLine(std::string& line) { return lines_.next(line) == platform::LineReader::Result::Line; }

    void read() {
        std::string line;
        while (readLine(line)) {
            auto frame = nlohmann::ordered_json::parse(line, nullptr, false);
            if (!frame.is_object()) continue;
            if (frame.contains("id") && frame["id"].is_number_integer()) {
                // The id is taken out first because the frame is moved into the map below.
                const long long id = frame["id"].get<long long>();
                std::lock_guard lock(mu_);
                answers_[id] = std::move(frame);
                cv_.notify_all();
                continue;
            }
            if (!frame.contains("name") || !frame["name"].is_string()) continue;
            // Held during the call, so once onEvent returns the former function is no longer
            // running. The function itself must not call onEvent, which would lock this mutex
            // again, nor ask, whose answer only this thread can file.
            std::lock_guard lock(eventMu_);
            if (events_)
                events_(frame["name"].get<std::string>(),
                        frame.contains("payload") ? frame["payload"] : nlohmann::ordered_json(nullptr));
        }
        std::lock_guard lock(mu_);
        lost_ = true;
        cv_.notify_all();
    }

    std::unique_ptr<platform::LocalConnection> connection_;
    // Built from *connection_, so it has to be declared after it.
    platform::LineReader lines_;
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
    auto connection = platform::connectLocal(socket, shell::TerminalChannel::kTag, error);
    if (!connection) return nullptr;
    auto link = std::make_unique<InstanceLink>(std::move(connection));
    if (!link->start(error)) return nullptr;
    return link;
}

}  // namespace telvik::ctl
