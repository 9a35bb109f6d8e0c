// Saves cut off by a crash or a kill leave their hidden temporary file beside the target.
// They are never user data: listings skip hidden names, and start-up removes them.
#pragma once

#include <filesystem>
#include <string_view>

namespace telvik::app::store {

// Whether a listing of user data leaves this entry out (hidden names, including the
// temporary files of saves in progress).
bool isHiddenName(std::string_view name);

// Removes the temporary files of cut-off saves below `folder` (links are not followed).
// Returns how many were removed; failures are skipped.
std::size_t removeLeftoverTemporaries(const std::filesystem::path& folder);

}  // namespace telvik::app::store
