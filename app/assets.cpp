/*
 * Serves the embedded gzip assets by slash-separated name and copies them to disk. An AssetTable
 * indexes its entries twice: by full name for reads, and as a tree for folder listings and
 * recursive walks. At start the resources folder is compared with the expected checksums and, when
 * it differs, deleted and written anew. The checksums file comes last, in a separate seal step
 * after a flush, so a restore cut short leaves no record and is repeated at the next start.
 */
#include "app/assets.hpp"

#include <zlib.h>

#include <algorithm>
#include <system_error>

#include "app/asset_table.hpp"
#include "codec/record_reader.hpp"
#include "app/store/record_file.hpp"
#include "platform/bounded_read.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_times.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace telvik::app {

namespace fs = std::filesystem;

namespace {

// Lets "resources\app" and "resources/app" find the same entry; the table's own names are taken to
// use slashes.
std::string canonicalName(std::string_view name) {
    std::string s(name);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::string goQuoted(std::string_view s) {
    std::string r = "\"";
    for (char c : s) {
        // Only quotes and backslashes are escaped, so a name like a"b appears as "a\"b" in the
        // error text; other bytes pass unchanged.
        if (c == '"' || c == '\\') r.push_back('\\');
        r.push_back(c);
    }
    r.push_back('"');
    return r;
}

// Empty parts are kept: "a//b" gives "a", "" and "b". An empty string gives one empty part, not
// none, which is why findNode handles the empty name itself.
std::vector<std::string> splitSlash(std::string_view s) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t p = s.find('/', start);
        parts.emplace_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
        if (p == std::string_view::npos) break;
        start = p + 1;
    }
    return parts;
}

// Inflates a gzip stream; empty text on success, else the cause.
std::string gunzip(std::string_view gz, std::uint64_t sizeHint, std::string& out) {
    out.clear();
    // A gzip stream begins with the bytes 1f 8b. Checking them here gives an empty stream and a
    // foreign one their own error texts before zlib is set up.
    if (gz.size() < 2 || static_cast<unsigned char>(gz[0]) != 0x1f || static_cast<unsigned char>(gz[1]) != 0x8b)
        return gz.empty() ? "EOF" : "gzip: invalid header";
    z_stream zs{};
    // 15 is zlib's largest window, and adding 16 makes it accept the gzip wrapper only, so inflate
    // also verifies the stream's trailing checksum.
    if (inflateInit2(&zs, 15 + 16) != Z_OK) return "gzip: cannot start decompression";
    // The spare byte keeps the buffer non-empty even when the expected size is 0.
    out.resize(static_cast<std::size_t>(sizeHint) + 1);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    zs.avail_in = static_cast<uInt>(gz.size());
    std::string err;
    while (true) {
        // The size is only a hint, so a longer stream still fits: a hint of 9 gives 10 bytes, and
        // once these are full the buffer grows to 84.
        if (zs.total_out == out.size()) out.resize(out.size() * 2 + 64);
        // Worked out again on each pass, because the resize above may have moved the buffer.
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + zs.total_out);
        zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
        int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) break;
        if (rc == Z_OK) continue;
        // A truncated stream ends here: one pass uses up the input and returns Z_OK, and the next
        // can make no progress and has nothing left to read.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
            err = "unexpected EOF";
        } else if (rc == Z_DATA_ERROR && zs.msg && std::string_view(zs.msg) == "incorrect data check") {
            err = "gzip: invalid checksum";
        } else {
            err = std::string("flate: corrupt input: ") + (zs.msg ? zs.msg : "error");
        }
        break;
    }
    out.resize(zs.total_out);
    inflateEnd(&zs);
    // A stream can be intact and still have another length than the table states; that is reported
    // like a bad checksum.
    if (err.empty() && out.size() != sizeHint) err = "gzip: invalid checksum";
    return err;
}

}  // namespace

// Both indexes point at the elements of entries_, so the vector must not grow or be reordered
// after construction.
AssetTable::AssetTable(std::vector<Entry> entries) : entries_(std::move(entries)) {
    for (const Entry& e : entries_) {
        byName_.emplace(e.name, &e);
        Node* n = &root_;
        for (const std::string& part : splitSlash(e.name)) {
            auto& child = n->children[part];
            if (!child) child = std::make_unique<Node>();
            n = child.get();
        }
        n->file = &e;
    }
}

// Built on the first call; the language guarantees that concurrent first calls build it once. The
// entries only view the embedded bytes without copying them. Their mode 0666 becomes 0644 when
// writeAsset clears the group and other write bits.
const AssetTable& AssetTable::embedded() {
    static const AssetTable table = [] {
        std::vector<Entry> entries;
        entries.reserve(kEmbeddedAssetCount);
        for (std::size_t i = 0; i < kEmbeddedAssetCount; ++i) {
            const EmbeddedAsset& a = kEmbeddedAssets[i];
            entries.push_back({a.name, std::string_view(a.gz, a.gzSize), a.size, 0666, kEmbeddedAssetTime, a.md5});
        }
        return AssetTable(std::move(entries));
    }();
    return table;
}

const AssetTable::Entry* AssetTable::find(std::string_view canonical) const {
    auto it = byName_.find(canonical);
    return it == byName_.end() ? nullptr : it->second;
}

// The empty name stands for the root. For "resources/app" the walk takes two steps down and gives
// null as soon as a part has no child of that name.
const AssetTable::Node* AssetTable::findNode(std::string_view canonical) const {
    const Node* n = &root_;
    if (canonical.empty()) return n;
    for (const std::string& part : splitSlash(canonical)) {
        auto it = n->children.find(part);
        if (it == n->children.end()) return nullptr;
        n = it->second.get();
    }
    return n;
}

AssetResult<std::string> AssetTable::asset(std::string_view name) const {
    AssetResult<std::string> r;
    const Entry* e = find(canonicalName(name));
    if (!e) {
        r.error = "Asset " + std::string(name) + " not found";
        return r;
    }
    if (std::string cause = gunzip(e->gz, e->size, r.value); !cause.empty()) {
        // gunzip may have left the part it managed to inflate; a caller must not get that along
        // with an error.
        r.value.clear();
        r.error = "Asset " + std::string(name) + " can't read by error: Read " + goQuoted(e->name) + ": " + cause;
    }
    return r;
}

// Empty for an unknown name as well as for an entry without a checksum. The callers take that as a
// sign to compute it from the bytes.
std::string_view AssetTable::builtChecksum(std::string_view name) const {
    const Entry* e = find(canonicalName(name));
    return e ? e->md5 : std::string_view();
}

AssetResult<AssetFileInfo> AssetTable::info(std::string_view name) const {
    AssetResult<AssetFileInfo> r;
    const Entry* e = find(canonicalName(name));
    if (!e) {
        r.error = "AssetInfo " + std::string(name) + " not found";
        return r;
    }
    // The accessor decompresses to build the record, so a broken stream shows here too.
    std::string bytes;
    if (std::string cause = gunzip(e->gz, e->size, bytes); !cause.empty()) {
        r.error = "AssetInfo " + std::string(name) + " can't read by error: Read " + goQuoted(e->name) + ": " + cause;
        return r;
    }
    r.value = AssetFileInfo{e->name, e->size, e->mode, e->modTime, false};
    return r;
}

AssetResult<std::vector<std::string>> AssetTable::dir(std::string_view name) const {
    AssetResult<std::vector<std::string>> r;
    const Node* n = findNode(canonicalName(name));
    // A file counts as not found here. The recursive walks rely on this: a failed dir() is how
    // they tell a file from a folder.
    if (!n || n->file) {
        r.error = "Asset " + std::string(name) + " not found";
        return r;
    }
    for (const auto& [child, node] : n->children) r.value.push_back(child);
    return r;
}

std::string AssetTable::restoreAsset(const fs::path& target, std::string_view name,
                                     platform::Durability durability) const {
    // One decompression: the file information cannot fail where the bytes did not.
    auto data = asset(name);
    if (!data.ok()) return data.error;
    return writeAsset(target, name, data.value, durability);
}

std::string AssetTable::writeAsset(const fs::path& target, std::string_view name, std::string_view bytes,
                                   platform::Durability durability) const {
    // The bytes come from the caller, but the name must still be in the table, because the mode
    // and the time are taken from its entry.
    const Entry* found = find(canonicalName(name));
    if (!found) return "Asset " + std::string(name) + " not found";
    const Entry& entry = *found;
    fs::path path = target;
    for (const std::string& part : splitSlash(canonicalName(name))) path /= part;

    // Missing folders get 0755 whatever the process's umask.
    std::vector<fs::path> missing;
    std::error_code ec;
    // Climbs to the nearest existing folder. If only /d exists, writing resources/app/x.html there
    // collects /d/resources/app and then /d/resources; the loop below runs backwards so that
    // parents are created first. A root is its own parent, which ends the climb.
    for (fs::path p = path.parent_path(); !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        fs::create_directory(*it, ec);
        if (ec) return ec.message();
        fs::permissions(*it, fs::perms(0755), ec);
        if (ec) return ec.message();
    }
    // Pages are never left writable by other users, whatever bits the table carries.
    unsigned mode = entry.mode & ~022u;
    if (std::string err = platform::writeFileAtomic(path, bytes, mode, durability); !err.empty()) return err;
    // Comes after the write, which would otherwise leave the current time on the file.
    return platform::setFileTimes(path, entry.modTime);
}

std::string AssetTable::restoreAssets(const fs::path& target, std::string_view name,
                                      platform::Durability durability) const {
    // An unknown name takes the file path too, and restoreAsset then reports it as not found. The
    // first failure ends the walk, and files written before it stay.
    auto children = dir(name);
    if (!children.ok()) return restoreAsset(target, name, durability);  // a file
    for (const std::string& child : children.value) {
        // For the empty name the children stand alone, without a leading slash that would match no
        // entry, so "" restores the whole table.
        std::string childName = name.empty() ? child : canonicalName(name) + "/" + child;
        if (std::string err = restoreAssets(target, childName, durability); !err.empty()) return err;
    }
    return {};
}

AssetResult<std::string> Asset(std::string_view name) { return AssetTable::embedded().asset(name); }
AssetResult<AssetFileInfo> AssetInfo(std::string_view name) { return AssetTable::embedded().info(name); }
AssetResult<std::vector<std::string>> AssetDir(std::string_view name) { return AssetTable::embedded().dir(name); }
std::string RestoreAsset(const fs::path& target, std::string_view name) {
    return AssetTable::embedded().restoreAsset(target, name);
}
std::string RestoreAssets(const fs::path& target, std::string_view name) {
    return AssetTable::embedded().restoreAssets(target, name);
}

// ---- restore at start ------------------------------------------------------------------


namespace {
// Goes down the tree with two names in step: `name` with slashes for the table, and `joined` as a
// native path for the key. writeWithChecksums forms its keys the same way, so the stored and the
// expected maps can be compared directly.
std::string walkChecksums(const AssetTable& table, const std::string& name, const fs::path& joined,
                          ResourceChecksums& out) {
    auto children = table.dir(name);
    if (!children.ok()) {
        // The build's checksum spares decompressing every page at each start.
        if (std::string_view built = table.builtChecksum(name); !built.empty()) {
            out[joined.string()] = std::string(built);
            return {};
        }
        auto data = table.asset(name);
        if (!data.ok()) return data.error;
        out[joined.string()] = md5Base64(data.value);
        return {};
    }
    for (const std::string& child : children.value) {
        if (std::string err = walkChecksums(table, name + "/" + child, joined / child, out); !err.empty()) return err;
    }
    return {};
}
}  // namespace

AssetResult<ResourceChecksums> computeResourceChecksums(const AssetTable& table) {
    AssetResult<ResourceChecksums> r;
    // A table without resources has nothing to check; the folder is then empty.
    if (!table.dir("resources").ok()) return r;
    r.error = walkChecksums(table, "resources", fs::path("resources"), r.value);
    // Callers get the full map or none, never the part collected before the failure.
    if (!r.ok()) r.value.clear();
    return r;
}

// True asks for a restore, while an error means the question could not be settled. The cheap
// checks come first: the folder, its record, the record against the expected sums, and only then
// the bytes of every file.
AssetResult<bool> resourcesNeedRestore(const fs::path& dataFolder, const ResourceChecksums& expected) {
    AssetResult<bool> r;
    std::error_code ec;
    const fs::path folder = dataFolder / "resources";
    if (!fs::exists(folder, ec)) {
        r.value = true;
        return r;
    }
    const fs::path sums = folder / "checksums.json";
    if (!fs::exists(sums, ec)) {
        r.value = true;
        return r;
    }
    std::string text;
    if (std::string err = store::readText(sums, store::FileKind::Checksums, text); !err.empty()) {
        // A folder, a device or a huge file in its place is damage like any other: the
        // folder is written anew.
        if (!platform::isMissingFileError(err)) {
            r.value = true;
            return r;
        }
        // The record existed at the check above but was gone when read, so this is reported as a
        // failure.
        r.error = "reading " + sums.string() + " failed: " + err;
        return r;
    }
    ResourceChecksums stored;
    if (auto st = driver::codec::fromJSON(text, stored); !st.ok()) {
        r.error = "reading " + sums.string() + " failed: " + st.message();
        return r;
    }
    // A changed, added or dropped asset shows up here before any page is read.
    if (stored != expected) {
        r.value = true;
        return r;
    }
    // The record can be right while the copy is not (a page deleted or edited by hand):
    // every file must be there with the recorded bytes.
    for (const auto& [joined, sum] : expected) {
        // A file that cannot be read counts as damaged, whatever the cause, and its text is then
        // not hashed.
        if (!store::readText(dataFolder / joined, store::FileKind::Resource, text).empty() || md5Base64(text) != sum) {
            r.value = true;
            return r;
        }
    }
    return r;
}

namespace {

// Writes every asset under `name` below `target` (each decompressed once) and records the
// checksum of the bytes written.
std::string writeWithChecksums(const AssetTable& table, const std::string& name, const fs::path& joined,
                               const fs::path& target, ResourceChecksums& sums) {
    auto children = table.dir(name);
    if (!children.ok()) {
        auto data = table.asset(name);
        if (!data.ok()) return data.error;
        std::string_view built = table.builtChecksum(name);
        // Takes the checksum from the same source as walkChecksums, so the next start compares
        // like with like.
        sums[joined.string()] = built.empty() ? md5Base64(data.value) : std::string(built);
        return table.writeAsset(target, name, data.value, platform::Durability::Batch);
    }
    for (const std::string& child : children.value) {
        if (std::string err = writeWithChecksums(table, name + "/" + child, joined / child, target, sums); !err.empty())
            return err;
    }
    return {};
}

}  // namespace

// Has three outcomes: an error; neither error nor seal, when the folder is already right; or a
// seal, when the files are written. The caller must then run the seal, because until it does there
// is no checksums.json and the next start restores again.
UnsealedRestore restoreResourcesUnsealed(const AssetTable& table, const fs::path& dataFolder) {
    UnsealedRestore r;
    std::error_code ec;
    const fs::path folder = dataFolder / "resources";
    // Without its checksums file the folder is restored whatever it holds: the expected
    // checksums come from the restore itself, not from a pass of their own.
    if (fs::exists(folder / "checksums.json", ec)) {
        auto sums = computeResourceChecksums(table);
        if (!sums.ok()) {
            r.error = sums.error;
            return r;
        }
        auto need = resourcesNeedRestore(dataFolder, sums.value);
        if (!need.ok()) {
            r.error = need.error;
            return r;
        }
        if (!need.value) return r;
    }

    // Removes files of an earlier table along with the old record, so no stale checksums.json can
    // vouch for a half-written folder. A missing folder is not an error here.
    fs::remove_all(folder, ec);
    if (ec) {
        r.error = ec.message();
        return r;
    }
    ResourceChecksums sums;
    if (table.dir("resources").ok()) {
        // Each file still goes through a temporary name; one flush at the end makes them all
        // durable instead of one per file.
        r.error = writeWithChecksums(table, "resources", fs::path("resources"), dataFolder, sums);
    } else {
        // A table without resources still gets its folder, so that the seal can write an empty
        // record into it.
        fs::create_directories(folder, ec);
        if (ec) r.error = ec.message();
    }
    if (!r.error.empty()) return r;
    // Holds its own copies of the folder and the sums, so it can run after this function has
    // returned.
    r.seal = [folder, sums = std::move(sums)]() -> std::string {
        // The files reach the disk before the record that vouches for them.
        if (std::string err = platform::flushFileSystem(folder); !err.empty())
            return "flushing " + folder.string() + " failed: " + err;
        return platform::writeFileAtomic(folder / "checksums.json", driver::codec::toJSON(sums), 0644);
    };
    return r;
}

// Does both halves in one go. Without a seal there was nothing to restore, and the empty text
// means success.
std::string restoreResources(const AssetTable& table, const fs::path& dataFolder) {
    UnsealedRestore r = restoreResourcesUnsealed(table, dataFolder);
    if (!r.error.empty()) return r.error;
    return r.seal ? r.seal() : std::string();
}

}  // namespace telvik::app
