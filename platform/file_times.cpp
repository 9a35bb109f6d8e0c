/*
 * Sets a file's access and modification times to the same whole second, returning empty text on
 * success and the system's message on failure.
 */
#include "platform/file_times.hpp"

#include <chrono>
#include <system_error>

#ifndef _WIN32
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#else
#include <windows.h>
#endif

namespace telvik::platform {

std::string setFileTimes(const std::filesystem::path& path, std::int64_t unixSeconds) {
#ifndef _WIN32
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(unixSeconds);
    times[0].tv_nsec = 0;
    // Entry 0 is the access time, entry 1 the modification time.
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return std::strerror(errno);
    return {};
#else
    // Both times, as FILETIME: 100-nanosecond steps since 1601.
    const std::int64_t ticks = (unixSeconds + 11644473600LL) * 10000000LL;
    FILETIME ft;
    // FILETIME holds the 64-bit count as two halves: unixSeconds 0 gives 116444736000000000 ticks,
    // high 0x019DB1DE and low 0xD53E8000.
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    // Backup semantics let a directory be opened too; the share flags admit other users of the
    // file.
    HANDLE h = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::system_category().message(static_cast<int>(::GetLastError()));
    // The null creation time leaves that one unchanged.
    const bool ok = ::SetFileTime(h, nullptr, &ft, &ft) != 0;
    // Read before CloseHandle, which may overwrite the thread's last error.
    const DWORD err = ::GetLastError();
    ::CloseHandle(h);
    return ok ? std::string() : std::system_category().message(static_cast<int>(err));
#endif
}

}  // namespace telvik::platform
