// The raw asset table that the build generates (tools/embed_assets): one entry per embedded
// file, its bytes stored as a gzip stream. Use app/assets.hpp to read it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace telvik::app {

struct EmbeddedAsset {
    const char* name;      // "resources/app/app.html"
    const char* gz;        // gzip stream
    std::size_t gzSize;
    std::size_t size;      // uncompressed length
    const char* md5;       // MD5 of the uncompressed bytes in base64, computed by the build
};

extern const EmbeddedAsset kEmbeddedAssets[];
extern const std::size_t kEmbeddedAssetCount;
extern const std::int64_t kEmbeddedAssetTime;  // build time, seconds since 1970

}  // namespace telvik::app
