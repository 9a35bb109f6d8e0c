/*
 * Takes a page's frame text and decides where its handler runs. Shell operations go to the
 * operation sink; named messages are answered on the calling thread, in a task of their own, or
 * through a lane shared by messages of the same name. In each case replyFrame shapes the answer,
 * and an empty frame is not sent.
 */
#include "shell/message_router.hpp"

#include <utility>

namespace telvik::shell {

// The order matters: a name claimed by both predicates is answered at once.
MessageRuns messageRuns(const WindowOptions& options, const std::string& name) {
    if (options.answersAtOnce && options.answersAtOnce(name)) return MessageRuns::AtOnce;
    if (options.takesTurns && options.takesTurns(name)) return MessageRuns::InTurn;
    return MessageRuns::Task;
}

// An empty logger is replaced by the stderr one, so log_ can be called without a check.
MessageRouter::MessageRouter(std::string who, TaskStarter startTask, Logger log)
    : who_(std::move(who)), startTask_(std::move(startTask)), log_(log ? std::move(log) : stderrLogger()) {}

// Lanes are made on first use and keyed by name alone, so windows sending the same name share one.
// The map holds pointers, which keeps the returned reference valid as more lanes are added; the
// lock covers the lookup, not the work pushed later.
MessageRouter::Lane& MessageRouter::lane(const std::string& name) {
    std::lock_guard guard(mutex_);
    auto it = lanes_.find(name);
    if (it == lanes_.end()) {
        auto run = [](std::function<void()>& fn) { fn(); };
        // Tells the lane whether a task was really started; without a starter it reports false.
        auto start = [this](std::function<void()> fn) {
            if (!startTask_) return false;
            startTask_(std::move(fn));
            return true;
        };
        it = lanes_.emplace(name, std::make_unique<Lane>(run, start)).first;
    }
    return *it->second;
}

void MessageRouter::route(Window& window, const WindowOptions& options, const std::string& text,
                          const OperationSink& operation, ReplySink reply) {
    PageFrame f;
    if (auto st = parsePageFrame(text, f); !st.ok()) {
        log_(who_ + ": a page sent a frame that is not a message (" + st.message() + "); dropped: " + cutForLog(text));
        return;
    }
    // Tested before the name: a frame carrying both is treated as a shell operation, and is
    // ignored when no sink is given.
    if (f.shell) {
        if (operation) operation(f);
        return;
    }
    if (!f.name) {
        log_(who_ + ": a page sent a message without a name; dropped");
        return;
    }
    if (!options.handler) return;
    Message msg{std::move(*f.name), std::nullopt};
    if (f.payload.present()) msg.payload = std::move(f.payload.text);
    const std::optional<long long> id = f.id;

    const MessageRuns runs = messageRuns(options, msg.name);
    if (runs == MessageRuns::AtOnce) {
        // Nothing to wait for: answered here, without a task and a hop back.
        std::string frame = replyFrame(msg, options.handler(window, msg), id, log_);
        if (!frame.empty()) reply(std::move(frame), false);
        return;
    }
    // Looked up before the lambda below moves msg away, since the name is needed here.
    Lane* turns = runs == MessageRuns::InTurn ? &lane(msg.name) : nullptr;
    // window and options are captured by reference, as is the router itself: all three must
    // outlive the task. The message and the reply sink are moved in and belong to it.
    auto task = [this, &window, &options, msg = std::move(msg), id, reply = std::move(reply)] {
        std::string frame = replyFrame(msg, options.handler(window, msg), id, log_);
        if (!frame.empty()) reply(std::move(frame), true);
    };
    // A burst of requests that take turns needs one task, not a thread each.
    if (turns) turns->push(std::move(task));
    else if (startTask_) startTask_(std::move(task));
}

}  // namespace telvik::shell
