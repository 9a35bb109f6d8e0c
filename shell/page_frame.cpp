/*
 * Turns what the shell tells a page into JSON text, and a page's text back into a PageFrame. Each
 * outgoing operation with arguments fills a small local record whose shell member names the
 * operation, and makeFrame wraps the JSON in a shared, immutable string. No state is kept between
 * calls.
 */
#include "shell/page_frame.hpp"

#include "codec/record_reader.hpp"

namespace telvik::shell {

namespace {

struct DevToolsOp {
    std::string shell;
    bool open = false;
};
TELVIK_RECORD(DevToolsOp, shell, open)

struct Area {
    std::int64_t x = 0, y = 0, width = 0, height = 0;
};
TELVIK_RECORD(Area, x, y, width, height)

struct MoveOp {
    std::string shell = "move";
    std::int64_t x = 0, y = 0, width = 0, height = 0;
    Area area;
};
TELVIK_RECORD(MoveOp, shell, x, y, width, height, area)

struct TrayOp {
    std::string shell = "tray";
    // Keeps no menu (nullopt) apart from a menu without items (an empty vector).
    std::optional<std::vector<std::string>> items;
};
TELVIK_RECORD(TrayOp, shell, items)

struct TrayTooltipOp {
    std::string shell = "trayTooltip";
    std::string text;
};
TELVIK_RECORD(TrayTooltipOp, shell, text)

struct NotifyOp {
    std::string shell = "notify";
    std::string title;
    std::string body;
};
TELVIK_RECORD(NotifyOp, shell, title, body)

}  // namespace

// A decoded frame may still lack both shell and name, as both are optional, so callers check for
// the one they need.
codec::Status parsePageFrame(std::string_view text, PageFrame& out) { return codec::fromJSON(text, out); }

Frame makeFrame(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

Frame operationFrame(const char* op) { return makeFrame("{\"shell\":" + codec::quote(op) + "}"); }

Frame devToolsFrame(bool open) { return makeFrame(codec::toJSON(DevToolsOp{"devtools", open})); }

Frame moveFrame(int x, int y, int width, int height, const WorkArea& a) {
    // The values are positional and must follow MoveOp's member order; two swapped integers would
    // still compile.
    return makeFrame(codec::toJSON(MoveOp{"move", x, y, width, height, {a.x, a.y, a.width, a.height}}));
}

Frame trayFrame(const std::optional<std::vector<std::string>>& labels) {
    return makeFrame(codec::toJSON(TrayOp{"tray", labels}));
}

Frame trayTooltipFrame(const std::string& text) { return makeFrame(codec::toJSON(TrayTooltipOp{"trayTooltip", text})); }

Frame notifyFrame(const std::string& title, const std::string& body) {
    return makeFrame(codec::toJSON(NotifyOp{"notify", title, body}));
}

}  // namespace telvik::shell
