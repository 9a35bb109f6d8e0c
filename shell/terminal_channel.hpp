// The terminal's way into a running instance: a local socket in the user's runtime folder
// (only the user may reach it, and every peer's user is checked) over which telvikctl sends
// the same named messages as the pages and gets the same replies and events. One frame a
// line: requests {"id","name","payload"} as a page's bridge sends them, replies as the
// shell's reply frames, events as envelopes; the first line a client reads is the
// "TerminalHello" envelope that says what the instance is.
//
// It is a transport beside the windows, not a window: requests go to the handler given,
// as if the main window's page had sent them, each on a task of its own.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "shell/shell.hpp"

namespace telvik::shell {

class TerminalChannel {
public:
    struct Options {
        std::filesystem::path path;  // the socket; its folder must be the user's private one
        MessageHandler handler;
        Window* window = nullptr;    // the window the requests are handled for
        TaskStarter startTask;
        Logger log;
        std::string hello;           // the JSON payload of the first line every client reads
    };

    // Listens at options.path (replacing a socket an earlier run left); null with the reason
    // in `error` when it cannot.
    static std::unique_ptr<TerminalChannel> open(Options options, std::string& error);
    ~TerminalChannel();
    TerminalChannel(const TerminalChannel&) = delete;
    TerminalChannel& operator=(const TerminalChannel&) = delete;

    // Sends an event to every client; never waits for one (a client that reads nothing for
    // long is dropped instead).
    void broadcast(const Message& event);
    // Stops listening, drops the clients, waits for the requests under way and removes the
    // socket. Also done by the destructor.
    void close();

    // A window that does all that `inner` does and also hands each event sent to it to
    // `also`: the terminal's clients see what the main page sees.
    static std::unique_ptr<Window> tee(Window& inner, std::function<void(const Message&)> also);

    struct Impl;

private:
    explicit TerminalChannel(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

}  // namespace telvik::shell
