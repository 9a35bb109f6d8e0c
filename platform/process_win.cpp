// Helper programs on Windows: CreateProcessW with each argument quoted by the rules the C
// runtime uses to split a command line, so every argument arrives as it was given.
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/utf8_path_win.hpp"
#include "platform/process.hpp"

namespace telvik::platform {

namespace {

std::string systemMessage(DWORD code) { return std::system_category().message(static_cast<int>(code)); }

// One argument in the form CommandLineToArgvW and the C runtime read back unchanged.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    // An empty argument must be written as "" or it would vanish from the line; backslashes alone
    // need no quotes, being literal unless a quote follows.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote: each is doubled and one more escapes
        // the quote, so two backslashes and a quote become five backslashes and a quote.
        if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
        else line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

std::optional<std::string> findExecutable(const std::string& name) {
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos) return std::nullopt;
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    const std::filesystem::path base = fromUtf8(name);
    const bool hasExtension = base.has_extension();
    std::string dirs = path;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(';', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        // Moved on before the empty-entry check, or its continue would loop forever.
        start = end + 1;
        if (dir.empty()) continue;
        for (const char* ext : {"", ".exe", ".com"}) {
            // A name with an extension is tried only as it stands; one without is tried as .exe,
            // then .com, before the next folder.
            if (hasExtension != (*ext == '\0')) continue;
            std::filesystem::path full = fromUtf8(dir) / base;
            full += ext;
            std::error_code ec;
            if (std::filesystem::is_regular_file(full, ec)) return utf8(full);
        }
    }
    return std::nullopt;
}

std::string spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return "no program";
    auto program = findExecutable(argv[0]);
    if (!program) return argv[0] + ": not found";
    std::wstring line;
    for (const auto& a : argv) appendQuoted(line, fromUtf8(a).native());
    const std::wstring exe = fromUtf8(*program).native();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The path found is passed apart from the command line, so Windows does not search for the
    // program again. The line must be writable, as CreateProcessW may change it. No handles are
    // inherited, and closing the two returned ones does not end the program.
    if (!::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW | DETACHED_PROCESS,
                          nullptr, nullptr, &si, &pi))
        return argv[0] + ": " + systemMessage(::GetLastError());
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return {};
}

std::string openWithDefaultProgram(const std::filesystem::path& file) {
    // Only an existing local file: the shell's verb never sees an address or a command.
    std::error_code ec;
    // With ec, a check that fails counts as not a file instead of throwing.
    if (!std::filesystem::is_regular_file(file, ec)) return utf8(file) + ": not a file";
    const auto rc = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW's result is no real handle: above 32 means success, the rest are error codes.
    if (rc <= 32) return "the file has no program to open it (" + std::to_string(rc) + ")";
    return {};
}

}  // namespace telvik::platform
