// The single instance's transport on Windows: a named mutex in the session's namespace marks
// the first start, which serves a named pipe that only the current user may open (its DACL
// names the user alone; remote clients are refused). Both ends use the pipe overlapped, so
// that every wait has its limit and the first's can be ended by closing.
#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <system_error>

#include "platform/single_instance.hpp"
#include "platform/single_instance_transport.hpp"
#include "platform/utf8_path_win.hpp"

namespace telvik::platform {

namespace {

std::string sysError(const std::string& what, DWORD code = ::GetLastError()) {
    return what + ": " + std::system_category().message(static_cast<int>(code));
}

std::wstring widen(const std::string& s) { return fromUtf8(s).native(); }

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
    LPWSTR sid = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) return false;
    std::wstring sddl = L"D:P(A;;GA;;;" + std::wstring(sid) + L")";
    ::LocalFree(sid);
    return ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr);
}

// Waits for an overlapped operation on `pipe` to end, or for `wake` (when given) or the
// time limit to come first, which cancel it. The transferred bytes are in `got`.
bool finish(HANDLE pipe, OVERLAPPED& ov, HANDLE wake, DWORD limitMs, DWORD& got) {
    HANDLE waits[2] = {ov.hEvent, wake};
    if (::WaitForMultipleObjects(wake ? 2 : 1, waits, FALSE, limitMs) != WAIT_OBJECT_0) {
        ::CancelIo(pipe);
        ::GetOverlappedResult(pipe, &ov, &got, TRUE);  // the cancel has landed
        return false;
    }
    return ::GetOverlappedResult(pipe, &ov, &got, FALSE) != 0;
}

// One end of a connection on the pipe, opened for overlapped use.
class PipeStream final : public instance::Stream {
public:
    // `served`: the first's end, disconnected when done; `wake` ends its waits early.
    PipeStream(HANDLE pipe, HANDLE event, HANDLE wake, bool served)
        : pipe_(pipe), event_(event), wake_(wake), served_(served) {}
    ~PipeStream() override {
        if (served_) {
            // Disconnecting drops what the peer has not read yet: the answer is flushed first.
            if (sent_) ::FlushFileBuffers(pipe_);
            ::DisconnectNamedPipe(pipe_);
            ::CloseHandle(pipe_);
        } else {
            ::CloseHandle(pipe_);
            ::CloseHandle(event_);
        }
    }

    bool send(const char* data, std::size_t size) override {
        sent_ = true;
        while (size > 0) {
            DWORD n = 0;
            if (!start(::WriteFile(pipe_, data, chunk(size), nullptr, &ov())) || !finish(pipe_, ov_, nullptr, INFINITE, n))
                return false;
            data += n;
            size -= n;
        }
        return true;
    }

    bool receive(char* data, std::size_t size, int quietMs) override {
        while (size > 0) {
            DWORD n = 0;
            if (!start(::ReadFile(pipe_, data, chunk(size), nullptr, &ov())) ||
                !finish(pipe_, ov_, wake_, static_cast<DWORD>(quietMs), n) || n == 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }

private:
    static DWORD chunk(std::size_t size) { return static_cast<DWORD>(std::min<std::size_t>(size, 65536)); }
    static bool start(BOOL done) { return done || ::GetLastError() == ERROR_IO_PENDING; }
    OVERLAPPED& ov() {
        ov_ = OVERLAPPED{};
        ov_.hEvent = event_;
        ::ResetEvent(event_);
        return ov_;
    }

    const HANDLE pipe_, event_, wake_;
    const bool served_;
    bool sent_ = false;
    OVERLAPPED ov_{};
};

class PipeHost final : public instance::Host {
public:
    PipeHost(HANDLE mutex, std::filesystem::path pipe, HANDLE wake) : mutex_(mutex), pipe_(std::move(pipe)), wake_(wake) {}
    ~PipeHost() override {
        if (connected_) ::CloseHandle(connected_);
        if (sd_) ::LocalFree(sd_);
        ::CloseHandle(wake_);
        ::ReleaseMutex(mutex_);
        ::CloseHandle(mutex_);
    }

    std::unique_ptr<instance::Stream> accept() override {
        if (::WaitForSingleObject(wake_, 0) == WAIT_OBJECT_0) return nullptr;
        if (!sd_ && !userOnlyDescriptor(sd_)) return nullptr;
        if (!connected_) connected_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        SECURITY_ATTRIBUTES sa{sizeof sa, sd_, FALSE};
        for (;;) {
            const DWORD flags = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first_ ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
            HANDLE pipe = ::CreateNamedPipeW(pipe_.c_str(), flags, PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                             1, 4096, 4096, 0, &sa);
            if (pipe == INVALID_HANDLE_VALUE) return nullptr;
            first_ = false;
            OVERLAPPED ov{};
            ov.hEvent = connected_;
            ::ResetEvent(connected_);
            bool ok = ::ConnectNamedPipe(pipe, &ov) != 0;
            const DWORD err = ::GetLastError();
            if (!ok && err == ERROR_IO_PENDING) {
                DWORD ignored = 0;
                HANDLE waits[2] = {connected_, wake_};
                if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                    ::CancelIo(pipe);
                    ::GetOverlappedResult(pipe, &ov, &ignored, TRUE);  // the cancel has landed
                    ::CloseHandle(pipe);
                    return nullptr;
                }
                ok = ::GetOverlappedResult(pipe, &ov, &ignored, FALSE) != 0;
            } else if (!ok && err == ERROR_PIPE_CONNECTED) {
                ok = true;
            }
            if (ok) return std::make_unique<PipeStream>(pipe, connected_, wake_, true);
            ::CloseHandle(pipe);
            if (::WaitForSingleObject(wake_, 0) == WAIT_OBJECT_0) return nullptr;
        }
    }

    void wake() override { ::SetEvent(wake_); }
    // The pipe's instances are made one connection at a time and end with it.
    void stopServing() override {}
    const std::filesystem::path& place() const override { return pipe_; }

private:
    const HANDLE mutex_;
    const std::filesystem::path pipe_;
    const HANDLE wake_;
    PSECURITY_DESCRIPTOR sd_ = nullptr;
    HANDLE connected_ = nullptr;
    bool first_ = true;
};

}  // namespace

namespace instance {

Claim claim(const std::filesystem::path&, const std::string& name) {
    Claim out;
    const std::wstring mutexName = L"Local\\" + widen(name);
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, mutexName.c_str());
    if (!mutex) {
        out.error = sysError("mutex " + name);
        return out;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        out.taken = true;
        return out;
    }
    HANDLE wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!wake) {
        out.error = sysError("event");
        ::ReleaseMutex(mutex);
        ::CloseHandle(mutex);
        return out;
    }
    out.host = std::make_unique<PipeHost>(mutex, std::filesystem::path(pipeName(name)), wake);
    return out;
}

Reach reach(const std::filesystem::path&, const std::string& name) {
    Reach out;
    const std::wstring path = pipeName(name);
    HANDLE pipe = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        out.error = sysError("connect " + name, err);
        if (err == ERROR_ACCESS_DENIED) {
            out.error = "the running instance belongs to another user";
            out.final = true;
        } else if (err == ERROR_PIPE_BUSY) {
            ::WaitNamedPipeW(path.c_str(), 200);
            out.waited = true;
        }
        return out;
    }
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event) {
        out.error = sysError("event");
        ::CloseHandle(pipe);
        out.final = true;
        return out;
    }
    DWORD mode = PIPE_READMODE_BYTE;
    ::SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
    out.stream = std::make_unique<PipeStream>(pipe, event, nullptr, false);
    return out;
}

std::string folderKey(const std::filesystem::path& canonicalFolder) {
    // Paths differ only in letter case on Windows when they name the same folder; the key is
    // the UTF-8 text.
    std::wstring text = canonicalFolder.native();
    for (auto& c : text) c = static_cast<wchar_t>(::towlower(c));
    return utf8(std::filesystem::path(text));
}

}  // namespace instance

std::optional<std::filesystem::path> runtimeFolder(const std::string& app, std::string& error) {
    // The user's own temporary folder (inside the profile, open to the user alone).
    wchar_t buf[MAX_PATH + 1];
    DWORD n = ::GetTempPathW(MAX_PATH + 1, buf);
    if (n == 0 || n > MAX_PATH) {
        error = sysError("GetTempPath");
        return std::nullopt;
    }
    std::filesystem::path dir = std::filesystem::path(std::wstring(buf, n)) / fromUtf8(app);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        error = utf8(dir) + ": " + (ec ? ec.message() : std::string("not a folder"));
        return std::nullopt;
    }
    return dir;
}

}  // namespace telvik::platform
