#include <windows.h>

#include <cwchar>
#include <map>
#include <mutex>

#include "tests/support/child_process.hpp"

namespace telvik::testing {

namespace {

std::wstring wide(const std::string& s) {
    if (s.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& s) {
    if (s.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// The children's process handles, kept until they have been waited for (so that their ids
// are not reused meanwhile).
std::mutex mu;
std::map<long long, HANDLE> children;

HANDLE childHandle(long long id) {
    std::lock_guard lock(mu);
    auto it = children.find(id);
    return it == children.end() ? nullptr : it->second;
}

HANDLE openInheritable(const std::wstring& path, bool write) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return ::CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                         write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

long long startChild(const std::string& exe, const std::vector<std::string>& args, const ChildOptions& options) {
    std::wstring command = quoted(std::filesystem::path(wide(exe)).make_preferred().wstring());
    for (const auto& a : args) command += L" " + quoted(wide(a));
    std::wstring env;
    for (const auto& e : options.environment) env += wide(e) + L'\0';
    env += L'\0';
    HANDLE in = openInheritable(L"NUL", false);
    HANDLE out = options.out.empty() ? ::GetStdHandle(STD_OUTPUT_HANDLE) : openInheritable(options.out.wstring(), true);
    HANDLE err = options.err.empty() ? ::GetStdHandle(STD_ERROR_HANDLE) : openInheritable(options.err.wstring(), true);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    const std::wstring folder = options.folder.wstring();
    const bool ok = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                     env.data(), folder.empty() ? nullptr : folder.c_str(), &si, &pi);
    ::CloseHandle(in);
    if (!options.out.empty()) ::CloseHandle(out);
    if (!options.err.empty()) ::CloseHandle(err);
    if (!ok) return -1;
    ::CloseHandle(pi.hThread);
    std::lock_guard lock(mu);
    children[pi.dwProcessId] = pi.hProcess;
    return pi.dwProcessId;
}

int waitChild(long long id, std::chrono::milliseconds bound) {
    HANDLE h = childHandle(id);
    if (!h) return -1;
    int status = -1;
    if (::WaitForSingleObject(h, static_cast<DWORD>(bound.count())) == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (::GetExitCodeProcess(h, &code)) status = static_cast<int>(code);
    } else {
        ::TerminateProcess(h, 1);
        ::WaitForSingleObject(h, INFINITE);
    }
    std::lock_guard lock(mu);
    children.erase(id);
    ::CloseHandle(h);
    return status;
}

bool childRuns(long long id) {
    HANDLE h = childHandle(id);
    return h && ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
}

std::vector<std::string> ownEnvironment() {
    std::vector<std::string> env;
    wchar_t* block = ::GetEnvironmentStringsW();
    for (const wchar_t* p = block; p && *p; p += std::wcslen(p) + 1) {
        // Entries for the drives' current folders ("=C:=C:\...") are the system's own.
        if (*p != L'=') env.push_back(narrow(p));
    }
    if (block) ::FreeEnvironmentStringsW(block);
    return env;
}

}  // namespace telvik::testing
