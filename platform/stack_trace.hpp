#pragma once

#include <string>

namespace telvik::platform {

// The stack of the calling thread as text, one frame a line, with function names.
std::string currentStackTrace();

}  // namespace telvik::platform
