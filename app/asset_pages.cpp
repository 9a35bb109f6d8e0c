/*
 * Finds the smallest address range that spans every non-empty embedded gzip array and passes it to
 * the platform layer for release in one call.
 */
#include "app/asset_pages.hpp"

#include <algorithm>
#include <cstdint>

#include "app/asset_table.hpp"
#include "platform/resident_pages.hpp"

namespace telvik::app {

void releaseEmbeddedAssetPages() {
    // The generated table's byte arrays lie together in the program's constant data.
    std::uintptr_t first = UINTPTR_MAX;
    // Starts below first and stays there for a table without data, so nothing is released.
    std::uintptr_t last = 0;
    for (std::size_t i = 0; i < kEmbeddedAssetCount; ++i) {
        const EmbeddedAsset& a = kEmbeddedAssets[i];
        if (a.gz == nullptr || a.gzSize == 0) continue;
        const auto at = reinterpret_cast<std::uintptr_t>(a.gz);
        first = std::min(first, at);
        last = std::max(last, at + a.gzSize);
    }
    if (last > first) platform::releaseReadOnlyPages(reinterpret_cast<const void*>(first), last - first);
}

}  // namespace telvik::app
