// embed_assets: turns resource folders into the program's asset table.
//
//   embed_assets --out <table.cpp> [--depfile <file.d>] <root> [<root> ...]
//
// Each root is a folder whose own name becomes the first element of its asset names: the
// root ".../resources" gives "resources/app/app.html". Several roots with the same name are
// merged (the committed tree and the tree rendered into the build folder); the same asset in
// two roots is an error. Hidden files (names starting with ".") are skipped. Every file is
// gzipped (RFC 1952) and written into the generated source as a string literal, with the
// table of names, sizes, the MD5 of each file (base64, as the restored folder's checksums
// record it), permission bits and the build time (SOURCE_DATE_EPOCH when set).
// The optional depfile lists every file and folder read, so the table is rebuilt when a
// file changes or a folder gains or loses one.
#include <zlib.h>
#include "platform/digest.hpp"
#include "tools/gzip.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Input {
    std::string name;  // asset name with "/" separators
    fs::path file;
};

bool readWhole(const fs::path& p, std::string& out) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return !f.bad();
}

using telvik::tools::gzip;

// A depfile path: spaces and '#' escaped the way make and ninja read them.
std::string depPath(const fs::path& p) {
    std::string s = fs::absolute(p).lexically_normal().generic_string();
    std::string r;
    for (char c : s) {
        if (c == ' ' || c == '#') r.push_back('\\');
        if (c == '$') r.push_back('$');
        r.push_back(c);
    }
    return r;
}

void writeLiteral(std::ostream& o, const std::string& bytes) {
    static const char* hex = "0123456789abcdef";
    std::size_t col = 0;
    o << "\"";
    for (unsigned char c : bytes) {
        if (col >= 160) {
            o << "\"\n\"";
            col = 0;
        }
        // Hex escapes end only at a non-hex character, so each byte gets its own
        // escape and the literal never merges a following digit into it.
        o << "\\x" << hex[c >> 4] << hex[c & 15];
        col += 4;
    }
    o << "\"";
}

int usage() {
    std::cerr << "usage: embed_assets --out <table.cpp> [--depfile <file.d>] <root> [<root> ...]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path out, depfile;
    std::vector<fs::path> roots;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) out = argv[++i];
        else if (a == "--depfile" && i + 1 < argc) depfile = argv[++i];
        else if (!a.empty() && a[0] == '-') return usage();
        else roots.emplace_back(a);
    }
    if (out.empty() || roots.empty()) return usage();

    std::map<std::string, Input> inputs;
    std::vector<fs::path> read;  // for the depfile
    for (const fs::path& rootArg : roots) {
        fs::path root = fs::absolute(rootArg).lexically_normal();
        if (root.filename().empty()) root = root.parent_path();
        std::error_code ec;
        // A generated tree may not exist yet: create it empty, so the depfile names it and
        // the table is rebuilt when files appear in it.
        if (!fs::exists(root, ec)) fs::create_directories(root, ec);
        if (!fs::is_directory(root, ec)) {
            std::cerr << "embed_assets: " << root.string() << " is not a folder\n";
            return 1;
        }
        read.push_back(root);
        const std::string top = root.filename().generic_string();
        fs::recursive_directory_iterator it(root, fs::directory_options::follow_directory_symlink, ec), end;
        if (ec) {
            std::cerr << "embed_assets: " << root.string() << ": " << ec.message() << "\n";
            return 1;
        }
        for (; it != end; it.increment(ec)) {
            if (ec) {
                std::cerr << "embed_assets: " << ec.message() << "\n";
                return 1;
            }
            const fs::path& p = it->path();
            if (p.filename().string().front() == '.') {
                if (it->is_directory()) it.disable_recursion_pending();
                continue;
            }
            if (it->is_directory()) {
                read.push_back(p);
                continue;
            }
            if (!it->is_regular_file()) continue;
            std::string name = top + "/" + p.lexically_relative(root).generic_string();
            auto [pos, added] = inputs.emplace(name, Input{name, p});
            if (!added) {
                std::cerr << "embed_assets: " << name << " is in two roots: " << pos->second.file.string()
                          << " and " << p.string() << "\n";
                return 1;
            }
            read.push_back(p);
        }
    }

    std::int64_t buildTime = static_cast<std::int64_t>(std::time(nullptr));
    if (const char* sde = std::getenv("SOURCE_DATE_EPOCH"); sde && *sde) buildTime = std::strtoll(sde, nullptr, 10);

    std::ostringstream src;
    src << "// Generated by embed_assets at build time. Do not edit.\n"
        << "#include \"app/asset_table.hpp\"\n\n"
        << "namespace telvik::app {\n\nnamespace {\n";
    std::size_t n = 0;
    std::vector<std::uint64_t> sizes, gzSizes;
    std::vector<std::string> sums;
    for (const auto& [name, in] : inputs) {
        std::string bytes, packed;
        if (!readWhole(in.file, bytes)) {
            std::cerr << "embed_assets: cannot read " << in.file.string() << "\n";
            return 1;
        }
        if (!gzip(bytes, packed)) {
            std::cerr << "embed_assets: cannot compress " << in.file.string() << "\n";
            return 1;
        }
        src << "const char kData" << n << "[] =\n";
        writeLiteral(src, packed);
        src << ";\n";
        sizes.push_back(bytes.size());
        sums.push_back(telvik::platform::md5Base64(bytes));
        gzSizes.push_back(packed.size());
        ++n;
    }
    src << "}  // namespace\n\n";
    src << "const EmbeddedAsset kEmbeddedAssets[] = {\n";
    n = 0;
    for (const auto& [name, in] : inputs) {
        std::string quoted;
        for (char c : name) {
            if (c == '"' || c == '\\') quoted.push_back('\\');
            quoted.push_back(c);
        }
        src << "    {\"" << quoted << "\", kData" << n << ", " << gzSizes[n] << "u, " << sizes[n] << "u, \"" << sums[n]
            << "\"},\n";
        ++n;
    }
    if (inputs.empty()) src << "    {\"\", nullptr, 0u, 0u, \"\"},\n";  // an array may not be empty
    src << "};\n"
        << "const std::size_t kEmbeddedAssetCount = " << inputs.size() << "u;\n"
        << "const std::int64_t kEmbeddedAssetTime = " << buildTime << ";\n\n"
        << "}  // namespace telvik::app\n";

    // Write only when changed, so an unchanged table does not recompile.
    std::string text = src.str(), old;
    if (!readWhole(out, old) || old != text) {
        fs::create_directories(out.parent_path());
        std::ofstream f(out, std::ios::binary | std::ios::trunc);
        f << text;
        if (!f) {
            std::cerr << "embed_assets: cannot write " << out.string() << "\n";
            return 1;
        }
    }
    if (!depfile.empty()) {
        std::ofstream d(depfile, std::ios::trunc);
        d << depPath(out) << ":";
        for (const fs::path& p : read) d << " \\\n  " << depPath(p);
        d << "\n";
        if (!d) {
            std::cerr << "embed_assets: cannot write " << depfile.string() << "\n";
            return 1;
        }
    }
    return 0;
}
