// The embedded assets: the files of resources/ stored gzipped inside the program, their
// access operations, and the restore of the resources folder in the data folder at start.
//
// Asset names are relative paths with "/" ("resources/app/app.html"); a backslash in a
// name passed to these operations is read as "/". Bytes are decompressed on every call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.hpp"
#include "platform/digest.hpp"

namespace telvik::app {

// A value or the failure text that reaches the caller.
template <class T>
struct AssetResult {
    T value{};
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
};

// The file information of an asset.
struct AssetFileInfo {
    std::string Name;          // the asset name
    std::uint64_t Size = 0;    // uncompressed length
    unsigned Mode = 0666;      // permission bits
    std::int64_t ModTime = 0;  // seconds since 1970 (the build time)
    bool IsDir = false;        // always false: an asset is a file
};

// A table of gzipped assets with its folder tree. The entries' bytes are not copied: they
// must outlive the table (the embedded table lives for the whole run).
class AssetTable {
public:
    struct Entry {
        std::string name;    // "/" separated
        std::string_view gz; // gzip stream
        std::uint64_t size = 0;
        unsigned mode = 0666;
        std::int64_t modTime = 0;
        std::string_view md5;  // MD5 of the bytes in base64 when the build computed it, else empty
    };

    explicit AssetTable(std::vector<Entry> entries);
    AssetTable(const AssetTable&) = delete;
    AssetTable& operator=(const AssetTable&) = delete;

    // The table built into the program.
    static const AssetTable& embedded();

    // Failures: "Asset %s not found", "Asset %s can't read by error: %v".
    AssetResult<std::string> asset(std::string_view name) const;
    // The MD5 (base64) the build recorded for a file, empty when the table has none for it.
    std::string_view builtChecksum(std::string_view name) const;
    // Failures: "AssetInfo %s not found", "AssetInfo %s can't read by error: %v".
    AssetResult<AssetFileInfo> info(std::string_view name) const;
    // Children of a folder ("" is the root), in no fixed order. Failure "Asset %s not found"
    // for an unknown name or a file.
    AssetResult<std::vector<std::string>> dir(std::string_view name) const;
    // Writes one asset below `target` at its relative path: missing folders are created
    // (0755), the file gets the asset's permission bits without group or other write, and
    // its access and modification times are the asset's. Empty text on success. With
    // Durability::Batch the caller flushes the file system once after the last file.
    std::string restoreAsset(const std::filesystem::path& target, std::string_view name,
                             platform::Durability durability = platform::Durability::Now) const;
    // restoreAsset with the asset's bytes already at hand (decompressed by the caller).
    std::string writeAsset(const std::filesystem::path& target, std::string_view name, std::string_view bytes,
                           platform::Durability durability) const;
    // A folder recursively (stopping at the first failure) or a single asset.
    std::string restoreAssets(const std::filesystem::path& target, std::string_view name,
                              platform::Durability durability = platform::Durability::Now) const;

private:
    struct Node {
        const Entry* file = nullptr;
        std::map<std::string, std::unique_ptr<Node>> children;
    };
    const Entry* find(std::string_view canonical) const;
    const Node* findNode(std::string_view canonical) const;

    std::vector<Entry> entries_;
    std::map<std::string, const Entry*, std::less<>> byName_;
    Node root_;
};

// The embedded table's operations.
AssetResult<std::string> Asset(std::string_view name);
AssetResult<AssetFileInfo> AssetInfo(std::string_view name);
AssetResult<std::vector<std::string>> AssetDir(std::string_view name);
std::string RestoreAsset(const std::filesystem::path& target, std::string_view name);
std::string RestoreAssets(const std::filesystem::path& target, std::string_view name);

// ---- restoring the resources folder at start --------------------------------------------

// Path below "resources" joined with the system separator ("resources/app/app.html" on
// Linux, "resources\app\app.html" on Windows) -> MD5 of the bytes in base64.
using ResourceChecksums = std::map<std::string, std::string>;

// The MD5 of `bytes` in standard base64 with "=" fill.
using platform::md5Base64;

// Checksums of every asset under "resources".
AssetResult<ResourceChecksums> computeResourceChecksums(const AssetTable& table);

// Whether <dataFolder>/resources must be restored: it is missing, its checksums.json is
// missing, the file's map differs from `expected`, or a file on disk is missing or differs
// from its recorded checksum. A checksums file that exists but
// cannot be read or parsed is a failure.
AssetResult<bool> resourcesNeedRestore(const std::filesystem::path& dataFolder, const ResourceChecksums& expected);

// Brings <dataFolder>/resources in line with the table: when it differs, the folder is
// deleted, every asset under "resources" written out, the file system flushed once, and
// only then resources/checksums.json written anew, so a start cut off anywhere before
// leaves no checksums file and the next start restores again. Empty text when the folder
// is current afterwards, else the failure (a start failure for the caller).
std::string restoreResources(const AssetTable& table, const std::filesystem::path& dataFolder);

// The same restore with its last step left to the caller, so that a first start need not
// wait for the disk: `seal`, when set, flushes the file system and then writes
// checksums.json (empty text on success). Until it has run, the pages are in place for this
// run but not vouched for, and a start cut off before it restores them again.
struct UnsealedRestore {
    std::string error;  // a start failure; nothing to seal then
    std::function<std::string()> seal;
};
UnsealedRestore restoreResourcesUnsealed(const AssetTable& table, const std::filesystem::path& dataFolder);

}  // namespace telvik::app
