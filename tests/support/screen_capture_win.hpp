// The whole screen as a PNG file, for the artefacts of the Windows tests (under Wine, the
// test run's own X display): drawn by GDI, written by the system's imaging component.
#pragma once

#include <filesystem>
#include <string>

namespace telvik::testing {

// Empty on success, else what failed.
std::string captureScreen(const std::filesystem::path& png);

}  // namespace telvik::testing
