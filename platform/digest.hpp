// Message digests of the system's own libraries (GLib here), so the program carries no
// cryptography library for one checksum.
#pragma once

#include <string>
#include <string_view>

namespace telvik::platform {

// The MD5 of `bytes` in standard base64 with "=" fill.
std::string md5Base64(std::string_view bytes);

}  // namespace telvik::platform
