/*
 * Stamps a file with a time in whole seconds, through utimensat or, on Windows, the standard
 * library, and returns failures as text.
 */
#include "platform/file_times.hpp"

#include <chrono>
#include <system_error>

#ifndef _WIN32
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace telvik::platform {

std::string setFileTimes(const std::filesystem::path& path, std::int64_t unixSeconds) {
#ifndef _WIN32
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(unixSeconds);
    times[0].tv_nsec = 0;
    // utimensat takes the access time first and the modification time second; both get the same
    // value.
    times[1] = times[0];
    // With flags 0 a symbolic link is followed, so its target is stamped.
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return std::strerror(errno);
    return {};
#else
    // Only the modification time is set here.
    auto t = std::chrono::clock_cast<std::filesystem::file_time_type::clock>(
        std::chrono::system_clock::time_point(std::chrono::seconds(unixSeconds)));
    std::error_code ec;
    std::filesystem::last_write_time(path, t, ec);
    return ec ? ec.message() : std::string();
#endif
}

}  // namespace telvik::platform
