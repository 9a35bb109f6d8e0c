// UTF-8 text to the system's UTF-16 and back, for the native windows.
#pragma once

#include <windows.h>

#include <string>

namespace telvik::shell::win {

inline std::wstring widen(const std::string& s) {
    if (s.empty()) return {};
    int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

inline std::string narrow(const std::wstring& s) {
    if (s.empty()) return {};
    int n = ::WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Copies text into a fixed buffer of a system structure, cut to fit with its end mark.
template <std::size_t N>
void copyInto(wchar_t (&to)[N], const std::wstring& from) {
    const std::size_t n = from.size() < N - 1 ? from.size() : N - 1;
    from.copy(to, n);
    to[n] = L'\0';
}

}  // namespace telvik::shell::win
