// The terminal's way into a running instance: a local endpoint that only the user may reach
// (platform/local_endpoint.hpp, "telvik-terminal" the address file's first word), over which
// telvikctl sends the same named messages as the pages and gets the same replies and
// events. Linux: a unix socket in the user's runtime folder, every peer's user checked.
// Windows: a loopback port with a per-start secret, announced in a file in the data folder
// (%APPDATA%\TELVIK). One frame a line: requests {"id","name","payload"} as a page's
// bridge sends them, replies as the shell's reply frames, events as envelopes; the first
// line a client reads is the "TerminalHello" envelope that says what the instance is.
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
        std::filesystem::path path;  // the endpoint: address() gives it
        MessageHandler handler;
        Window* window = nullptr;    // the window the requests are handled for
        TaskStarter startTask;
        Logger log;
        std::string hello;           // the JSON payload of the first line every client reads
    };

    // The endpoint's path for the instance `name` of the data folder `dataFolder`, whose
    // runtime folder is `runtimeFolder` (platform/single_instance.hpp): the same for the
    // instance and for telvikctl. Linux: <runtime>/<name>.ctl; Windows: the address file
    // <data>/telvikctl.address.
    static std::filesystem::path address(const std::filesystem::path& runtimeFolder,
                                         const std::filesystem::path& dataFolder, const std::string& name);
    // The address file's first word (Windows).
    static constexpr const char* kTag = "telvik-terminal";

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
    // endpoint's path. Also done by the destructor.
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
