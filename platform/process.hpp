// Starting helper programs (the browser opener, the notifier) without a shell: the arguments
// go to the program as they are, so nothing in them is ever interpreted.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace telvik::platform {

// The full path of a program found on PATH, absent when there is none.
std::optional<std::string> findExecutable(const std::string& name);

// Starts argv[0] (looked up on PATH) with its arguments, standard input and output on
// /dev/null, and does not wait for it: it runs on as the init process's child, so nothing
// of this program waits to reap it. Empty text on success, else why not.
std::string spawnDetached(const std::vector<std::string>& argv);

// Opens a local file with the user's default program for it (xdg-open on Linux, the shell's
// "open" on Windows). Empty text on success, else why not.
std::string openWithDefaultProgram(const std::filesystem::path& file);

}  // namespace telvik::platform
