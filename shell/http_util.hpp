// Small pure helpers of the browser shell's HTTP side: request targets, page paths, cookies.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace telvik::shell::http {

// %XX decoding; absent for a malformed escape or an encoded NUL byte.
std::optional<std::string> percentDecode(std::string_view s, bool plusIsSpace = false);

struct Target {
    std::string path;  // still encoded
    std::map<std::string, std::string> query;  // decoded
};
Target parseTarget(std::string_view target);

// The file a request path names inside root, or absent (with the reason) when the path is
// malformed, climbs out with "..", is absolute, escapes through a link, or is not a regular file.
std::optional<std::filesystem::path> resolvePagePath(const std::filesystem::path& root, std::string_view encodedPath,
                                                     std::string& why);

// The value of one cookie in a Cookie header, absent when it is not there.
std::optional<std::string> cookieValue(std::string_view header, std::string_view name);

std::string_view contentType(const std::filesystem::path& file);

}  // namespace telvik::shell::http
