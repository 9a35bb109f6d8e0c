// The one road of a page's frames into the program, the same in every shell: a frame is
// either a shell operation, handed back to the shell that received it, or a message for its
// window's handler. The handler runs at once on the shell's own thread when the window's
// options mark the name as answered at once, in turn with the other requests of its name on
// one task when they mark it as taking turns, and else on a task of its own; its result goes
// back to the page as the reply frame (see replyFrame).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/serial_queue.hpp"
#include "shell/page_frame.hpp"
#include "shell/shell.hpp"

namespace telvik::shell {

// How a message of this name runs, by the window's marks.
enum class MessageRuns { AtOnce, InTurn, Task };
MessageRuns messageRuns(const WindowOptions& options, const std::string& name);

class MessageRouter {
public:
    // Sends a reply frame to the page the message came from. `fromTask` is false when the
    // reply is given within route, on the shell's own thread, and true when a task gives it
    // (the shell then hands it to its own thread as it must).
    using ReplySink = std::function<void(std::string frame, bool fromTask)>;
    using OperationSink = std::function<void(const PageFrame& frame)>;

    // `who` begins the log lines about frames that are dropped ("browser shell").
    MessageRouter(std::string who, TaskStarter startTask, Logger log);
    MessageRouter(const MessageRouter&) = delete;
    MessageRouter& operator=(const MessageRouter&) = delete;

    // One frame of the page of `window`, whose options are `options` (both outlive every
    // task the router starts for them). A frame that is neither an operation nor a named
    // message is logged and dropped.
    void route(Window& window, const WindowOptions& options, const std::string& text, const OperationSink& operation,
               ReplySink reply);

private:
    using Lane = runtime::SerialQueue<std::function<void()>>;
    Lane& lane(const std::string& name);

    const std::string who_;
    const TaskStarter startTask_;
    const Logger log_;
    std::mutex mutex_;  // guards lanes_ (a shell may route from more than one thread)
    std::map<std::string, std::unique_ptr<Lane>, std::less<>> lanes_;
};

}  // namespace telvik::shell
