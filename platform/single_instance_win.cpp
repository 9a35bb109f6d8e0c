// One running instance per user and data folder on Windows: a named mutex in the session's
// namespace marks the first start, which serves a named pipe that only the current user may
// open (its DACL names the user alone; remote clients are refused). A later start writes its
// arguments (each ended by a NUL byte) into the pipe and waits for the first's nod. Handles
// are kept in the class's int fields: Windows defines kernel handles to fit in 32 bits
// (HandleToLong/LongToHandle).
#include <windows.h>

#include <sddl.h>

#include <chrono>
#include <system_error>

#include "platform/utf8_path_win.hpp"
#include "platform/single_instance.hpp"

namespace telvik::platform {

namespace {

// Compared with the announced length before anything is allocated; a blob of exactly 1048576 bytes
// still passes.
constexpr std::size_t kMaxArgsBytes = 1 << 20;
constexpr char kAck = 0x06;
// The answer of a one-shot command holding the lock (refuseHandOvers): it took nothing.
constexpr char kBusy = 0x15;

// The default argument reads the last error at the call, so a caller that makes other system calls
// in between must save the code and pass it, as handOver does.
std::string sysError(const std::string& what, DWORD code = ::GetLastError()) {
    return what + ": " + std::system_category().message(static_cast<int>(code));
}

std::wstring widen(const std::string& s) { return fromUtf8(s).native(); }

// Client and server both take the path from here. The name must hold no backslash, which a pipe
// name does not allow.
std::wstring pipeName(const std::string& name) { return L"\\\\.\\pipe\\" + widen(name); }

// "D:P(A;;GA;;;<user SID>)": full access for the current user, nobody else.
bool userOnlyDescriptor(PSECURITY_DESCRIPTOR& sd) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    char buffer[256];
    DWORD size = 0;
    bool ok = ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    ::CloseHandle(token);
    if (!ok) return false;
    // The system allocates this string; it is copied into the descriptor text before LocalFree
    // releases it.
    LPWSTR sid = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) return false;
    std::wstring sddl = L"D:P(A;;GA;;;" + std::wstring(sid) + L")";
    ::LocalFree(sid);
    // On success the descriptor belongs to the caller, which frees it with LocalFree, as serve
    // does at its end. The P in the text keeps inherited entries out of the access list.
    return ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr);
}

bool writeAll(HANDLE h, const char* data, std::size_t size) {
    // WriteFile counts in a DWORD, so the data goes in pieces of at most 65536 bytes: 150000 bytes
    // take 65536, 65536 and 18928 when each call writes its whole piece.
    while (size > 0) {
        DWORD n = 0;
        if (!::WriteFile(h, data, static_cast<DWORD>(std::min<std::size_t>(size, 65536)), &n, nullptr)) return false;
        data += n;
        size -= n;
    }
    return true;
}

// `busy` tells a holder that took nothing because it ends soon.
std::string handOver(const std::string& name, const std::vector<std::string>& args, bool& busy) {
    const std::wstring path = pipeName(name);
    // The first instance may hold the mutex but not serve the pipe yet: try for a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Each round makes one attempt to open the pipe. Once it opens, the outcome is settled in that
    // round and the arguments are not sent a second time.
    for (;;) {
        // SECURITY_IDENTIFICATION lets the serving process learn who the client is but not act in
        // its name.
        HANDLE pipe = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            DWORD mode = PIPE_READMODE_BYTE;
            ::SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
            std::string blob;
            for (const auto& a : args) blob.append(a).push_back('\0');
            // An empty message ends the arguments (a byte pipe has no half-close).
            std::uint32_t length = static_cast<std::uint32_t>(blob.size());
            // The length goes out as it lies in memory, least significant byte first on Windows.
            // For the arguments "a" and "bc" the blob is 5 bytes long, so 05 00 00 00 comes before
            // it.
            bool ok = writeAll(pipe, reinterpret_cast<const char*>(&length), sizeof length) &&
                      writeAll(pipe, blob.data(), blob.size());
            char ack = 0;
            DWORD got = 0;
            // The answer comes after the first's listener has returned, so the wait here includes
            // the time that listener takes.
            ok = ok && ::ReadFile(pipe, &ack, 1, &got, nullptr) && got == 1;
            ::CloseHandle(pipe);
            if (ok && ack == kBusy) {
                busy = true;
                return {};
            }
            ok = ok && ack == kAck;
            return ok ? std::string() : "the running instance did not take the arguments";
        }
        // Saved at once because WaitNamedPipeW may replace the last error, and both the message
        // and the choice of pause below need the one from CreateFileW.
        const DWORD err = ::GetLastError();
        // Busy means that the single pipe instance is serving another client. The wait of up to
        // 200 ms takes the place of the 50 ms sleep below, which serves the case where the pipe
        // does not exist yet.
        if (err == ERROR_PIPE_BUSY) ::WaitNamedPipeW(path.c_str(), 200);
        else if (err == ERROR_ACCESS_DENIED) return "the running instance belongs to another user";
        if (std::chrono::steady_clock::now() > deadline) return sysError("connect " + name, err);
        if (err != ERROR_PIPE_BUSY) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

HANDLE handleOf(int v) { return LongToHandle(v); }
int intOf(HANDLE h) { return HandleToLong(h); }

}  // namespace

std::optional<std::filesystem::path> runtimeFolder(const std::string& app, std::string& error) {
    // The user's own temporary folder (inside the profile, open to the user alone).
    wchar_t buf[MAX_PATH + 1];
    DWORD n = ::GetTempPathW(MAX_PATH + 1, buf);
    // Zero is a failure; a value above MAX_PATH is the size that would have been needed, in which
    // case the buffer holds no path to use.
    if (n == 0 || n > MAX_PATH) {
        error = sysError("GetTempPath");
        return std::nullopt;
    }
    std::filesystem::path dir = std::filesystem::path(std::wstring(buf, n)) / fromUtf8(app);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The second test catches a path that exists but is not a folder. It sets ec again, so the
    // message below is either the system's reason or the fixed text.
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        error = utf8(dir) + ": " + (ec ? ec.message() : std::string("not a folder"));
        return std::nullopt;
    }
    return dir;
}

std::string instanceName(const std::string& app, const std::filesystem::path& dataFolder) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(dataFolder, ec);
    // When the path cannot be resolved, the folder is hashed as given, so two spellings of it may
    // then yield different names.
    if (ec) p = dataFolder;
    // Paths differ only in letter case on Windows when they name the same folder.
    std::wstring text = p.native();
    // "C:\Data" and "c:\data" both become "c:\data" and so yield the same instance name.
    for (auto& c : text) c = static_cast<wchar_t>(::towlower(c));
    std::uint64_t h = 1469598103934665603ULL;  // FNV-1a over the UTF-8 text
    // Each byte is mixed in by xor and then a multiplication that wraps modulo 2^64, as unsigned
    // arithmetic does. Changing any step changes the names, and starts with different names do not
    // find each other.
    for (unsigned char c : utf8(std::filesystem::path(text))) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    // Sixteen hexadecimal digits, padded with zeros, and the closing NUL.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return app + "-" + buf;
}

SingleInstance::Acquired SingleInstance::acquire(const std::filesystem::path& folder, const std::string& name,
                                                 const std::vector<std::string>& args) {
    Acquired out;
    const std::wstring mutexName = L"Local\\" + widen(name);
    // CreateMutexW also succeeds when the mutex exists, and then returns a handle to the existing
    // one. It is the existence of the object, not its ownership, that tells a later start from the
    // first.
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, mutexName.c_str());
    if (!mutex) {
        out.error = sysError("mutex " + name);
        return out;
    }
    // The last error has to be read before any other system call can replace it. The extra handle
    // is closed before the hand-over, so that this start does not keep the name alive after the
    // first has ended.
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        out.error = handOver(name, args, out.busy);
        out.handedOver = out.error.empty() && !out.busy;
        return out;
    }
    std::unique_ptr<SingleInstance> self(new SingleInstance());
    // Stored before the event is created, so that if this fails the destructor of self gives the
    // mutex back.
    self->lockFd_ = intOf(mutex);
    self->socketPath_ = std::filesystem::path(pipeName(name));
    // A manual-reset event stays set once close() has set it, so each wait in serve() sees it,
    // whichever one the thread reaches next.
    HANDLE wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!wake) {
        out.error = sysError("event");
        return out;
    }
    self->wakeFd_ = intOf(wake);
    out.primary = std::move(self);
    return out;
}

void SingleInstance::watch(Listener fn) {
    // Does nothing while a serving thread runs or after close(), which sets wakeFd_ to -1. The
    // first of watch and refuseHandOvers therefore decides how later starts are answered.
    if (thread_.joinable() || wakeFd_ < 0) return;
    listener_ = std::move(fn);
    thread_ = std::thread([this] { serve(); });
}

void SingleInstance::refuseHandOvers() {
    if (thread_.joinable() || wakeFd_ < 0) return;
    // Set before the thread starts, which makes it visible there without a lock; it must not
    // change while the thread runs.
    refusing_ = true;
    thread_ = std::thread([this] { serve(); });
}

void SingleInstance::serve() {
    PSECURITY_DESCRIPTOR sd = nullptr;
    // Without the descriptor no pipe is created, and later starts report a failed connection once
    // their five seconds are over.
    if (!userOnlyDescriptor(sd)) return;
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    const std::wstring path = socketPath_.native();
    HANDLE wake = handleOf(wakeFd_);
    // One event serves connecting, reading and writing in turn, and is reset before each
    // operation.
    HANDLE connected = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool first = true;
    for (;;) {
        // In the first round the flag makes creation fail if a pipe of this name already exists,
        // and the thread then ends instead of joining it.
        DWORD flags = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
        // With a limit of one instance, clients are served one after another; a second one gets
        // ERROR_PIPE_BUSY and waits in handOver.
        HANDLE pipe = ::CreateNamedPipeW(path.c_str(), flags, PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                         4096, 4096, 0, &sa);
        if (pipe == INVALID_HANDLE_VALUE) break;
        first = false;
        OVERLAPPED ov{};
        ov.hEvent = connected;
        ::ResetEvent(connected);
        // An overlapped connect normally returns zero. ERROR_IO_PENDING means that no client is
        // there yet, ERROR_PIPE_CONNECTED that one came between the creation of the pipe and this
        // call.
        bool ok = ::ConnectNamedPipe(pipe, &ov) != 0;
        DWORD err = ::GetLastError();
        if (!ok && err == ERROR_IO_PENDING) {
            HANDLE waits[2] = {connected, wake};
            // If both events are set, the lower index wins and the client is still taken up; the
            // check at the end of the loop then sees wake.
            if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                ::CancelIo(pipe);
                ::CloseHandle(pipe);
                break;
            }
            DWORD ignored = 0;
            ok = ::GetOverlappedResult(pipe, &ov, &ignored, FALSE) != 0;
        } else if (!ok && err == ERROR_PIPE_CONNECTED) {
            ok = true;
        }
        if (ok) {
            // Reads with a time limit, so a client that stops writing does not hold the pipe.
            auto readExact = [&](char* p, std::size_t n) {
                // A count of 0 succeeds without a read, so a later start without arguments is
                // accepted and the listener gets an empty list.
                while (n > 0) {
                    OVERLAPPED rov{};
                    rov.hEvent = connected;
                    ::ResetEvent(connected);
                    DWORD got = 0;
                    if (!::ReadFile(pipe, p, static_cast<DWORD>(std::min<std::size_t>(n, 65536)), nullptr, &rov) &&
                        ::GetLastError() != ERROR_IO_PENDING)
                        return false;
                    HANDLE waits[2] = {connected, wake};
                    // The 2000 ms apply to each read, not to the whole message. Being woken by
                    // close() counts as failure too, so a silent client does not delay the end.
                    if (::WaitForMultipleObjects(2, waits, FALSE, 2000) != WAIT_OBJECT_0) {
                        ::CancelIo(pipe);
                        return false;
                    }
                    if (!::GetOverlappedResult(pipe, &rov, &got, FALSE) || got == 0) return false;
                    p += got;
                    n -= got;
                }
                return true;
            };
            std::uint32_t length = 0;
            std::string blob;
            // The length is checked before the blob is resized, so a client cannot make this
            // process allocate more than the bound.
            if (readExact(reinterpret_cast<char*>(&length), sizeof length) && length <= kMaxArgsBytes) {
                blob.resize(length);
                if (readExact(blob.data(), blob.size())) {
                    std::vector<std::string> args;
                    std::size_t start = 0;
                    while (start < blob.size()) {
                        // For "a\0bc\0" the first NUL is at 1 and gives "a"; start becomes 2, the
                        // next NUL at 4 gives "bc", and start 5 ends the loop. Two NULs in a row
                        // give an empty argument, so empty ones are kept.
                        std::size_t end = blob.find('\0', start);
                        if (end == std::string::npos) end = blob.size();
                        args.push_back(blob.substr(start, end - start));
                        start = end + 1;
                    }
                    // Runs on the serving thread and before the answer, so the nod means that the
                    // listener has returned. The listener must not call close(), which would join
                    // its own thread.
                    if (!refusing_ && listener_) listener_(std::move(args));
                    DWORD written = 0;
                    OVERLAPPED wov{};
                    wov.hEvent = connected;
                    ::ResetEvent(connected);
                    const char* answer = refusing_ ? &kBusy : &kAck;
                    if (::WriteFile(pipe, answer, 1, nullptr, &wov) || ::GetLastError() == ERROR_IO_PENDING)
                        ::GetOverlappedResult(pipe, &wov, &written, TRUE);
                    ::FlushFileBuffers(pipe);
                }
            }
            ::DisconnectNamedPipe(pipe);
        }
        ::CloseHandle(pipe);
        // Catches a close() that came while a client was being served, before another pipe is
        // created.
        if (::WaitForSingleObject(wake, 0) == WAIT_OBJECT_0) break;
    }
    ::CloseHandle(connected);
    ::LocalFree(sd);
}

void SingleInstance::close() {
    // The event is set first to end the thread's waits, and its handle is closed after the join
    // because the thread uses it until then. A second call finds nothing left to do.
    if (wakeFd_ >= 0) ::SetEvent(handleOf(wakeFd_));
    if (thread_.joinable()) thread_.join();
    if (wakeFd_ >= 0) {
        ::CloseHandle(handleOf(wakeFd_));
        wakeFd_ = -1;
    }
}

SingleInstance::~SingleInstance() {
    // The thread ends before the mutex goes, so this object no longer serves the pipe when a new
    // first start can claim the name.
    close();
    if (lockFd_ >= 0) {
        ::ReleaseMutex(handleOf(lockFd_));
        ::CloseHandle(handleOf(lockFd_));
    }
}

}  // namespace telvik::platform
