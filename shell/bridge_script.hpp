// The page's side of the channel: the bridge scripts among the restored resources. Both
// shells serve the shared core (bridge_core.js: request numbers, callbacks, listeners, events
// held until the page listens) followed by their own script, in one wrapper that passes the
// shell's configuration as CONFIG.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace telvik::shell {

// Where the bridge scripts lie among the restored resources, and where pages load them from.
inline constexpr const char* kBridgeCoreFile = "resources/shell/bridge_core.js";
inline constexpr const char* kBridgeFile = "resources/shell/bridge.js";
inline constexpr const char* kDesktopBridgeFile = "resources/shell/desktop_bridge.js";
inline constexpr const char* kBridgePath = "/__shell/bridge.js";

// The shared core and the shell's own script (one of the files above, relative to the data
// folder) as one text to wrap; empty text on success, else what failed (the pages then
// cannot reach the program).
std::string readBridgeScripts(const std::filesystem::path& dataFolder, const char* shellScript, std::string& out);

// A bridge text wrapped with its configuration, a JSON object: (function (CONFIG) {...})(...).
std::string wrapBridge(std::string_view label, std::string_view scripts, std::string_view configJson);

// The browser shell's bridge as served. dpiPage is the path of the DPI indicator's page
// ("/dpi.html"); a page at that path is the "dpi" window, every other page the "main" window.
// nativeDialogs: the shell shows the system's own open and save dialogs (else the bridge
// asks for a path in the page).
std::string bridgeScript(std::string_view scripts, const std::string& dpiPage, bool nativeDialogs = false);

}  // namespace telvik::shell
