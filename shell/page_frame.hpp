// The frames between a page's bridge script and the shell, whatever carries them: a page
// sends either a message {"id", "name", "payload"} or a shell operation {"shell": ...}; the
// shell sends envelopes and its own operations (show, hide, move, tray, ...). The payload
// stays the text the page sent: it is decoded once, by the handler that knows its record.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/record.hpp"
#include "codec/status.hpp"
#include "shell/shell.hpp"

namespace telvik::shell {

using Frame = std::shared_ptr<const std::string>;

struct ScreenArea {
    std::int64_t x = 0, y = 0, width = 0, height = 0;
};
TELVIK_RECORD(ScreenArea, x, y, width, height)

struct PageFrame {
    std::optional<std::string> shell;  // a shell operation: "hello", "tray", "trayClick"
    std::optional<std::string> name;   // a message
    std::optional<std::int64_t> id;    // the page's request number
    codec::RawJson payload;            // as the page wrote it
    std::optional<ScreenArea> screen;  // "hello": the page's screen
    std::optional<std::int64_t> index; // "tray": the item chosen
};
TELVIK_RECORD(PageFrame, shell, name, id, payload, screen, index)

// Splits a page's frame; a failure names what was wrong.
codec::Status parsePageFrame(std::string_view text, PageFrame& out);

// Frames the shell sends to a page.
Frame makeFrame(std::string text);
Frame operationFrame(const char* op);  // {"shell":"show"} and the like
Frame devToolsFrame(bool open);
Frame moveFrame(int x, int y, int width, int height, const WorkArea& area);
// The tray menu's labels, or null when there is no menu.
Frame trayFrame(const std::optional<std::vector<std::string>>& labels);
Frame notifyFrame(const std::string& title, const std::string& body);
// The tray's tooltip (the button standing for the tray shows it).
Frame trayTooltipFrame(const std::string& text);

}  // namespace telvik::shell
