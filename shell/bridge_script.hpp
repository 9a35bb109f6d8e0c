#pragma once

#include <string>

namespace telvik::shell {

// The script served at /__shell/bridge.js: it gives each page the `shellBridge` object.
// dpiPage is the path of the DPI indicator's page ("/dpi.html"); a page at that path is the
// "dpi" window, every other page the "main" window.
std::string bridgeScript(const std::string& dpiPage);

}  // namespace telvik::shell
