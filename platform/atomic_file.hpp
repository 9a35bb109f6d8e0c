#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace telvik::platform {

// Replaces the file at `path` with `content` whole: the bytes go to a temporary file in the
// same folder, are flushed, and the temporary file is renamed over the target, so a crash or
// a full disk never leaves a truncated file. Returns an empty text on success, else the
// system's message. `mode` sets the permission bits of the new file (POSIX).
std::string writeFileAtomic(const std::filesystem::path& path, std::string_view content, unsigned mode = 0644);

// Whether a file name is one of writeFileAtomic's temporary names (".<name>.tmp<n>"): a
// leftover of a save that was cut off, never user data.
bool isAtomicTemporaryName(std::string_view name);

// Reads a whole file; false when it cannot be read.
bool readFile(const std::filesystem::path& path, std::string& out);

}  // namespace telvik::platform
