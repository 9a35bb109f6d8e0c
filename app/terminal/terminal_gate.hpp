// What the terminal (telvikctl) may ask of the back end: everything the main page may, the
// same messages with the same replies, except that a device write while a firmware upgrade
// is under way is refused with a text that says so (the page hides its controls then; a
// script cannot see that, and its write would meet a device that is in its boot loader).
#pragma once

#include <string>
#include <string_view>

#include "app/app_state.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "shell/shell.hpp"

namespace telvik::app::terminal {

inline constexpr const char* kErrUpgradeUnderWay =
    "A firmware upgrade is under way; try again when it has finished";

// Whether a message of this name writes to a device (settings, lighting, key map, reset,
// firmware).
bool writesDevice(std::string_view name);

// The main page's handler behind the rule above, which also answers "GetUpgrade" (the
// terminal's own question, no page sends it): the device key of the upgrade under way,
// empty when none.
shell::MessageHandler terminalHandler(AppState& state, Dispatcher& dispatcher);

// The payload of the "TerminalHello" a client reads first: {"Version":..., "Demo":...}.
std::string helloPayload(bool demo);

}  // namespace telvik::app::terminal
