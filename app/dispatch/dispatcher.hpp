// The message handlers of the two windows: handleMessages for the main window's page and
// handleDPIMessages for the DPI indicator's page. The names are looked up in one table
// (dispatcher.cpp); the handlers live per area beside it.
//
// Replies follow the shell's reply rules: a value is the "<name>.callback" reply, a value
// with a failure the "error" reply, no value no reply. The shell runs every request on a
// task of its own, except those the table marks as answered at once (answersAtOnce), which
// it runs on its own thread, and those that take turns (takesTurns), whose pipelined requests
// share one task; the handlers keep no lock of their own.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "app/dispatch/snapshot_text.hpp"
#include "app/events/event_pusher.hpp"
#include "shell/message.hpp"
#include "shell/shell.hpp"

namespace telvik::app {

// What the handlers work with.
struct HandlerContext {
    AppState& state;
    DeviceEventPusher& notifier;
    // Relabels the tray after the UI language changed.
    std::function<void()> relabelTray;
    // The device list's JSON, made once per list.
    SnapshotText deviceList{};
};

class Dispatcher {
public:
    Dispatcher(AppState& state, DeviceEventPusher& notifier, std::function<void()> relabelTray)
        : context_{state, notifier, std::move(relabelTray)} {}

    shell::Result handleMessages(shell::Window& window, const shell::Message& message);
    shell::Result handleDPIMessages(shell::Window& window, const shell::Message& message);

    // Every request name handleMessages knows.
    static std::vector<std::string_view> names();
    // Whether handleMessages answers this name at once, touching no device and no file.
    static bool answersAtOnce(std::string_view name);
    // Whether pipelined requests of this name take turns on one task (quick reads).
    static bool takesTurns(std::string_view name);
    // The DPI indicator's messages are all window control.
    static bool dpiAnswersAtOnce(std::string_view) { return true; }

private:
    HandlerContext context_;
};

}  // namespace telvik::app
