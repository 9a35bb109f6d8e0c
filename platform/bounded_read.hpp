// Reading a whole file that may be anything: a folder, a device, a pipe or a huge file put
// where a small one belongs. Only regular files of at most `maxBytes` are read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace telvik::platform {

// Reads the regular file at `path` whole into `out`. Empty text on success, else the
// failure text (no such file, not a regular file, larger than maxBytes, a read error);
// `out` is then empty. Never blocks on a pipe and never throws.
std::string readRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::string& out);

// Whether the failure of readRegularFile meant that nothing is there.
bool isMissingFileError(const std::string& error);

}  // namespace telvik::platform
