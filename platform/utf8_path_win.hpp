// Paths as UTF-8 text, on Windows too, where a narrow string is read in the ANSI code page
// (C++20's u8string is of char8_t).
#pragma once

#include <filesystem>
#include <string>

namespace telvik::platform {

inline std::string utf8(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

inline std::filesystem::path fromUtf8(const std::string& s) {
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

}  // namespace telvik::platform
