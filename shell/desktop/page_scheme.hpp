// The "telvik" URI scheme the desktop windows load their pages from: telvik://app/<path>
// serves files inside resources/app of the data folder only (no "..", no links out, regular
// files only, bounded in size), and /__shell/bridge.js is the desktop bridge script made
// for the window that asks. Pages never see file:// URIs, so they cannot read other files.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/message.hpp"

namespace telvik::shell::desktop {

inline constexpr const char* kScheme = "telvik";
inline constexpr const char* kPageOrigin = "telvik://app";

struct PageSchemeConfig {
    std::filesystem::path root;  // the page folder
    std::string bridge;          // the bridge script's text as stored
    // The window name a page at this path gets ("dpi" or "main").
    std::function<std::string(const std::string& path)> windowOf;
    Logger log;
};

// Registers the scheme on the context; the config lives as long as the context.
void registerPageScheme(WebKitWebContext* context, PageSchemeConfig config);

// The URI a window loads its page from.
std::string pageUri(const std::string& page);

// Whether a URI lies inside the page folder's origin (navigation elsewhere is refused).
bool isPageUri(const std::string& uri);

}  // namespace telvik::shell::desktop
