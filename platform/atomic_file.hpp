#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace telvik::platform {

// When a replaced file reaches the disk.
enum class Durability {
    Now,    // flushed with its folder before the call returns
    Batch,  // left to the caller, who writes many files and then calls flushFileSystem once
};

// Replaces the file at `path` with `content` whole: the bytes go to a temporary file in the
// same folder, are flushed (Durability::Now), and the temporary file is renamed over the
// target, so a crash or a full disk never leaves a truncated file. Returns an empty text on
// success, else the system's message. `mode` sets the permission bits of the new file (POSIX).
std::string writeFileAtomic(const std::filesystem::path& path, std::string_view content, unsigned mode = 0644,
                            Durability durability = Durability::Now);

// Makes everything written so far on the file system that holds `path` durable: one flush
// for a whole batch of Durability::Batch writes. Empty text on success.
std::string flushFileSystem(const std::filesystem::path& path);

// Whether a file name is one of writeFileAtomic's temporary names (".<name>.tmp<n>"): a
// leftover of a save that was cut off, never user data.
bool isAtomicTemporaryName(std::string_view name);

// Reads a whole file; false when it cannot be read.
bool readFile(const std::filesystem::path& path, std::string& out);

}  // namespace telvik::platform
