/*
 * Tells which names listings pass over, and sweeps a folder tree for temporary files recognised by
 * kind and name.
 */
#include "app/store/leftovers.hpp"

#include <system_error>

#include "platform/atomic_file.hpp"

namespace telvik::app::store {

namespace fs = std::filesystem;

bool isHiddenName(std::string_view name) { return !name.empty() && name.front() == '.'; }

std::size_t removeLeftoverTemporaries(const fs::path& folder) {
    std::size_t removed = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    if (ec) return 0;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        // Per-entry errors get their own codes: ec steers the walk, so one file that cannot be
        // examined or deleted does not end it.
        std::error_code kindEc;
        if (!it->is_regular_file(kindEc) || kindEc) continue;
        if (!platform::isAtomicTemporaryName(it->path().filename().string())) continue;
        std::error_code rmEc;
        if (fs::remove(it->path(), rmEc)) ++removed;
    }
    return removed;
}

}  // namespace telvik::app::store
