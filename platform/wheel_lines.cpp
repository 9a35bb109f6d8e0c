/*
 * Keeps one number as decimal text in a file of the data folder; a stored 0 and an unreadable file
 * look the same to the reader.
 */
#include "platform/wheel_lines.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/atomic_file.hpp"

namespace telvik::platform {
namespace {
constexpr const char* kWheelFile = "WheelScrollLines";
}

std::int32_t readWheelLines(const std::optional<std::filesystem::path>& folder) {
    if (!folder) return 0;
    std::string text;
    if (!readFile(*folder / kWheelFile, text)) return 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // "3\n" gives 3, since text after the digits is ignored; "abc", "-2" and "100001" give 0. An
    // overflowing number is clamped by strtol and fails the range test too.
    if (end == text.c_str() || v < -1 || v > 100000) return 0;
    return static_cast<std::int32_t>(v);
}

bool writeWheelLines(const std::optional<std::filesystem::path>& folder, std::int32_t lines) {
    if (!folder || lines < -1) return false;
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    if (ec) return false;
    return writeFileAtomic(*folder / kWheelFile, std::to_string(lines), 0644).empty();
}

}  // namespace telvik::platform
