#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace telvik::platform {

// Sets the access and modification times of a file to `unixSeconds`. Empty text on
// success, else the system's message.
std::string setFileTimes(const std::filesystem::path& path, std::int64_t unixSeconds);

}  // namespace telvik::platform
