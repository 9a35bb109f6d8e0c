// gzip compression (RFC 1952) with zlib: the asset table's format. Shared by the embedding
// tool and the tests and benchmarks that build tables of their own.
#pragma once

#include <zlib.h>

#include <string>

namespace telvik::tools {

inline bool gzip(const std::string& in, std::string& out) {
    z_stream zs{};
    // windowBits 15 + 16: a gzip wrapper instead of a zlib one.
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out.resize(deflateBound(&zs, static_cast<uLong>(in.size())) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return rc == Z_STREAM_END;
}

inline std::string gzip(const std::string& in) {
    std::string out;
    gzip(in, out);
    return out;
}

}  // namespace telvik::tools
