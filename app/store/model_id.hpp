#pragma once

#include <string_view>

namespace telvik::app::store {

// A ModelID names a model's folder (description files, firmware, saved profile): "0x",
// eight hexadecimal digits, and optionally "-" and a tag of ASCII letters and digits
// ("0x00710012", "0x00710012-B"). Anything else never becomes a path element.
bool isValidModelID(std::string_view modelID);

}  // namespace telvik::app::store
