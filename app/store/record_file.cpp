#include "app/store/record_file.hpp"

#include "platform/atomic_file.hpp"
#include "platform/bounded_read.hpp"

namespace telvik::app::store {

namespace {
constexpr std::uint64_t kMiB = 1024 * 1024;

// A path from a page may carry a NUL, which the system calls would take as its end.
std::string refusedPath(const std::filesystem::path& path) {
    if (path.native().find('\0') == std::filesystem::path::string_type::npos) return {};
    return "invalid path: it contains a NUL character";
}
}

std::uint64_t sizeCeiling(FileKind kind) {
    switch (kind) {
        case FileKind::Settings: return 1 * kMiB;
        case FileKind::Profile:
        case FileKind::Macro:
        case FileKind::Description:
        case FileKind::ModelList:
        case FileKind::Language:
        case FileKind::Checksums: return 4 * kMiB;
        // Pictures and firmware images of the resources folder are the largest files read.
        case FileKind::Resource: return 64 * kMiB;
    }
    // Reached only by a value outside the enumerators; a new kind needs its own case above.
    return 0;
}

std::string readText(const std::filesystem::path& path, FileKind kind, std::string& out) {
    if (std::string err = refusedPath(path); !err.empty()) return err;
    return platform::readRegularFile(path, sizeCeiling(kind), out);
}

std::string writeText(const std::filesystem::path& path, const std::string& text, unsigned mode) {
    if (std::string err = refusedPath(path); !err.empty()) return err;
    return platform::writeFileAtomic(path, text, mode);
}

}  // namespace telvik::app::store
