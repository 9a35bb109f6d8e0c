// The hand-over between two starts, the same on every system: a later start sends its
// arguments framed as their length in four bytes (least significant first), then each
// argument ended by a NUL byte; the first answers with one byte, that it took them or that
// it is a one-shot command which takes nothing. The transport is the system's
// (single_instance_transport.hpp).
#include "platform/single_instance.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/single_instance_transport.hpp"

namespace telvik::platform {

namespace {

constexpr std::size_t kMaxArgsBytes = 1 << 20;
constexpr char kAck = 0x06;
constexpr char kBusy = 0x15;  // the holder is a one-shot command: try again when it has ended
// How long a later start keeps trying while the first holds the lock but does not serve yet.
constexpr auto kReachFor = std::chrono::seconds(5);
constexpr auto kReachPause = std::chrono::milliseconds(50);
// How long a later start waits for the answer, and the first for each part of the arguments.
constexpr int kAnswerWaitMs = 5000;
constexpr int kQuietMs = 2000;

std::string frame(const std::vector<std::string>& args) {
    std::string blob;
    for (const auto& a : args) blob.append(a).push_back('\0');
    const auto length = static_cast<std::uint32_t>(blob.size());
    std::string out;
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((length >> shift) & 0xFF));
    return out + blob;
}

// The arguments of one later start, or none when the frame is too long, cut short or late.
std::optional<std::vector<std::string>> readFrame(instance::Stream& stream) {
    unsigned char head[4];
    if (!stream.receive(reinterpret_cast<char*>(head), sizeof head, kQuietMs)) return std::nullopt;
    const std::size_t length = head[0] | head[1] << 8 | head[2] << 16 | std::size_t{head[3]} << 24;
    if (length > kMaxArgsBytes) return std::nullopt;
    std::string blob(length, '\0');
    if (!stream.receive(blob.data(), blob.size(), kQuietMs)) return std::nullopt;
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < blob.size()) {
        std::size_t end = blob.find('\0', start);
        if (end == std::string::npos) end = blob.size();
        args.push_back(blob.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

// Hands args to the running instance and waits for its nod; `busy` tells a holder that took
// nothing because it ends soon.
std::string handOver(const std::filesystem::path& folder, const std::string& name,
                     const std::vector<std::string>& args, bool& busy) {
    // The first instance may hold the lock but not serve yet: try for a while.
    const auto deadline = std::chrono::steady_clock::now() + kReachFor;
    for (;;) {
        instance::Reach reach = instance::reach(folder, name);
        if (reach.stream) {
            const std::string framed = frame(args);
            char answer = 0;
            const bool answered = reach.stream->send(framed.data(), framed.size()) &&
                                  reach.stream->receive(&answer, 1, kAnswerWaitMs);
            if (answered && answer == kBusy) {
                busy = true;
                return {};
            }
            return answered && answer == kAck ? std::string() : "the running instance did not take the arguments";
        }
        if (reach.final || std::chrono::steady_clock::now() > deadline) return reach.error;
        if (!reach.waited) std::this_thread::sleep_for(kReachPause);
    }
}

}  // namespace

std::string instanceName(const std::string& app, const std::filesystem::path& dataFolder) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(dataFolder, ec);
    if (ec) p = dataFolder;
    std::uint64_t h = 1469598103934665603ULL;  // FNV-1a
    for (unsigned char c : instance::folderKey(p)) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return app + "-" + buf;
}

SingleInstance::Acquired SingleInstance::acquire(const std::filesystem::path& folder, const std::string& name,
                                                 const std::vector<std::string>& args) {
    Acquired out;
    instance::Claim claim = instance::claim(folder, name);
    if (claim.taken) {
        out.error = handOver(folder, name, args, out.busy);
        out.handedOver = out.error.empty() && !out.busy;
    } else if (claim.host) {
        std::unique_ptr<SingleInstance> self(new SingleInstance());
        self->socketPath_ = claim.host->place();
        self->host_ = std::move(claim.host);
        out.primary = std::move(self);
    } else {
        out.error = claim.error;
    }
    return out;
}

void SingleInstance::watch(Listener fn) {
    if (thread_.joinable() || !host_) return;
    listener_ = std::move(fn);
    thread_ = std::thread([this] { serve(); });
}

void SingleInstance::refuseHandOvers() {
    if (thread_.joinable() || !host_) return;
    refusing_ = true;
    thread_ = std::thread([this] { serve(); });
}

void SingleInstance::serve() {
    while (auto stream = host_->accept()) {
        auto args = readFrame(*stream);
        if (!args) continue;
        if (refusing_) {
            stream->send(&kBusy, 1);
        } else {
            if (listener_) listener_(std::move(*args));
            stream->send(&kAck, 1);
        }
    }
}

void SingleInstance::close() {
    if (host_) host_->wake();
    if (thread_.joinable()) thread_.join();
    if (host_) host_->stopServing();
}

SingleInstance::~SingleInstance() { close(); }

}  // namespace telvik::platform
