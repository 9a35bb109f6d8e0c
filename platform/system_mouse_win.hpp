// The calls into Windows that the system mouse settings make, as one narrow seam: the
// program uses the system's own (the defaults below); a test stands in front of them to make
// a chosen call fail or to see the arguments it was given, while the settings' logic and the
// registry stay the real ones.
#pragma once

#include <windows.h>

#include <memory>

#include "platform/system_mouse.hpp"

namespace telvik::platform {

class MouseSystemCalls {
public:
    virtual ~MouseSystemCalls() = default;
    virtual BOOL parametersInfo(UINT action, UINT uiParam, PVOID pvParam, UINT winIni) {
        return ::SystemParametersInfoW(action, uiParam, pvParam, winIni);
    }
    // HKEY_CURRENT_USER\Control Panel\Mouse
    virtual LSTATUS openMouseKey(REGSAM access, HKEY* key) {
        return ::RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Mouse", 0, access, key);
    }
    virtual LSTATUS queryValue(HKEY key, const wchar_t* name, DWORD* type, BYTE* data, DWORD* size) {
        return ::RegQueryValueExW(key, name, nullptr, type, data, size);
    }
    virtual LSTATUS setValue(HKEY key, const wchar_t* name, DWORD type, const BYTE* data, DWORD size) {
        return ::RegSetValueExW(key, name, 0, type, data, size);
    }
    virtual LSTATUS deleteValue(HKEY key, const wchar_t* name) { return ::RegDeleteValueW(key, name); }
    virtual LSTATUS closeKey(HKEY key) { return ::RegCloseKey(key); }
};

// The settings over these calls (makeSystemMouse uses the system's own).
std::unique_ptr<SystemMouse> makeWindowsSystemMouse(std::shared_ptr<MouseSystemCalls> calls);

}  // namespace telvik::platform
