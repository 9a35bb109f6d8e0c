#include "platform/bounded_read.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace telvik::platform {

namespace {
constexpr const char* kMissing = "no such file";

std::string tooLarge(std::uint64_t maxBytes) {
    return "larger than " + std::to_string(maxBytes) + " bytes";
}
}  // namespace

bool isMissingFileError(const std::string& error) { return error == kMissing; }

std::string readRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::string& out) {
    out.clear();
#ifndef _WIN32
    // Non-blocking, so a FIFO without a writer does not hold the caller; fstat then refuses it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kMissing : std::strerror(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        std::string err = std::strerror(errno);
        ::close(fd);
        return err;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return "not a regular file";
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return tooLarge(maxBytes);
    }
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    std::string err;
    for (;;) {
        // One byte past the expected end tells a file that grew meanwhile.
        if (done == out.size()) {
            if (out.size() > maxBytes) break;
            // A few bytes at the expected end (most files end there: no 64 KiB to clear for
            // each), then larger steps for a file that keeps growing.
            const std::size_t step = done == static_cast<std::size_t>(st.st_size) ? 16 : 65536;
            out.resize(std::min<std::uint64_t>(maxBytes + 1, out.size() + step));
        }
        ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = std::strerror(errno);
            break;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (err.empty() && done > maxBytes) err = tooLarge(maxBytes);
    if (!err.empty()) {
        out.clear();
        return err;
    }
    out.resize(done);
    return {};
#else
    std::error_code ec;
    auto st = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(st)) return kMissing;
    if (!std::filesystem::is_regular_file(st)) return "not a regular file";
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return ec.message();
    if (size > maxBytes) return tooLarge(maxBytes);
    std::ifstream f(path, std::ios::binary);
    if (!f) return "cannot open the file";
    out.resize(static_cast<std::size_t>(size));
    f.read(out.data(), static_cast<std::streamsize>(size));
    if (static_cast<std::uint64_t>(f.gcount()) != size) {
        out.clear();
        return "read error";
    }
    return {};
#endif
}

}  // namespace telvik::platform
