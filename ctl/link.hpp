// What telvikctl talks to: the running instance over its terminal channel, or the back end
// it runs itself for one command. Either way it sends the pages' named messages and gets
// their replies and events, so a command does exactly what the same action on a page does.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace telvik::ctl {

struct Reply {
    bool error = false;       // the reply was named "error"
    nlohmann::ordered_json payload;   // null when it had none
};

class Link {
public:
    using EventFn = std::function<void(const std::string& name, const nlohmann::ordered_json& payload)>;
    virtual ~Link() = default;

    // Sends one request (payload absent: none) and waits for its reply. Absent when the
    // message gets no reply or the link broke (lost() tells).
    virtual std::optional<Reply> ask(const std::string& name, const std::optional<nlohmann::ordered_json>& payload = {}) = 0;
    // Events from now on go to fn, on another thread; empty to stop.
    virtual void onEvent(EventFn fn) = 0;
    // The running instance went away in the middle.
    virtual bool lost() const = 0;
    // The back end runs against the emulated devices.
    virtual bool demo() const = 0;
    // The back end runs for this command only (the music lighting ends with it).
    virtual bool standalone() const = 0;
};

}  // namespace telvik::ctl
