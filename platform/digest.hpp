// Message digests from small libraries (libmd's MD5, Boost.Beast's base64), so the program
// carries no cryptography or general-purpose library for one checksum.
#pragma once

#include <string>
#include <string_view>

namespace telvik::platform {

// The MD5 of `bytes` in standard base64 with "=" fill.
std::string md5Base64(std::string_view bytes);

}  // namespace telvik::platform
