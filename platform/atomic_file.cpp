#include "platform/atomic_file.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace telvik::platform {

namespace {
std::string tempName(const std::filesystem::path& path) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    // A hidden name, so no listing of user data ever shows a save in progress.
    return "." + path.filename().string() + ".tmp" + std::to_string(rng() % 1000000000ULL);
}
}  // namespace

bool isAtomicTemporaryName(std::string_view name) {
    return name.size() > 1 && name.front() == '.' && name.find(".tmp", 1) != std::string_view::npos;
}

std::string writeFileAtomic(const std::filesystem::path& path, std::string_view content, unsigned mode,
                            Durability durability) {
    std::filesystem::path tmp = path.parent_path() / tempName(path);
#ifndef _WIN32
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return std::strerror(errno);
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string err = std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return err;
        }
        done += static_cast<std::size_t>(n);
    }
    if ((durability == Durability::Now && ::fsync(fd) != 0) || ::close(fd) != 0) {
        std::string err = std::strerror(errno);
        ::unlink(tmp.c_str());
        return err;
    }
    ::chmod(tmp.c_str(), mode);  // the umask may have narrowed the bits
#else
    (void)mode;
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) return "cannot create " + tmp.string();
        f.write(content.data(), static_cast<std::streamsize>(content.size()));
        f.flush();
        if (!f) {
            f.close();
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            return "cannot write " + tmp.string();
        }
    }
#endif
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignore;
        std::filesystem::remove(tmp, ignore);
        return ec.message();
    }
#ifndef _WIN32
    if (durability == Durability::Batch) return {};
    // The rename lives in the folder: flush it too, or a power cut can bring the old file back.
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);  // some file systems refuse it for folders; the file is in place either way
        ::close(dir);
    }
#endif
    return {};
}

std::string flushFileSystem(const std::filesystem::path& path) {
#ifndef _WIN32
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
#if defined(__linux__)
    // Data, metadata and folder entries of that one file system, in one call.
    const bool ok = ::syncfs(fd) == 0;
#else
    ::sync();
    const bool ok = true;
#endif
    std::string err = ok ? std::string() : std::strerror(errno);
    ::close(fd);
    return err;
#else
    (void)path;  // writeFileAtomic does not flush here either
    return {};
#endif
}

bool readFile(const std::filesystem::path& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

}  // namespace telvik::platform
