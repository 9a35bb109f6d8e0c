#pragma once

#include <string>

namespace telvik::app {

inline constexpr const char* AppName = "TELVIK";

// "1.0.13" followed by CurrentCommit().
std::string Version();
// "+git." and the 7-digit commit of the build.
std::string CurrentCommit();
// Build time, only logged.
std::string BuiltAt();

}  // namespace telvik::app
