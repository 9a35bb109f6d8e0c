// The loopback capture's module (telvik-pulse.so): the sound server's client libraries are
// loaded with it when the music lighting first starts, not by every idle program.
#pragma once

#include <string>

#include "platform/audio_capture.hpp"
#include "platform/module_file.hpp"

namespace telvik::platform {

inline constexpr const char* kCaptureModuleName = TELVIK_MODULE_FILE("telvik-pulse");
inline constexpr const char* kCaptureModuleEntry = "telvik_loopback_capture_new";
// A new loopback capture of the sound server at *server (empty: the library's default).
using CaptureModuleEntry = AudioCapture* (*)(const std::string* server);

}  // namespace telvik::platform
