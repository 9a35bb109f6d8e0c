#pragma once

#include <string>
#include <string_view>

namespace telvik::shell {

// Where the bridge script lies among the restored resources, and where pages load it from.
inline constexpr const char* kBridgeFile = "resources/shell/bridge.js";
inline constexpr const char* kBridgePath = "/__shell/bridge.js";

// The bridge script as served: the script file wrapped with its configuration. dpiPage is the
// path of the DPI indicator's page ("/dpi.html"); a page at that path is the "dpi" window,
// every other page the "main" window.
std::string bridgeScript(std::string_view script, const std::string& dpiPage);

}  // namespace telvik::shell
