// The Windows mouse settings of the current user: speed and wheel lines through the
// system parameters (applied at once and broadcast), precision and double-click time in
// HKEY_CURRENT_USER\Control Panel\Mouse (read by Windows at the next sign-in). Every call
// into the system goes through MouseSystemCalls.
#include "platform/system_mouse_win.hpp"

#include <array>
#include <optional>
#include <string>

namespace telvik::platform {

namespace {

// The registry values written, in their order: the precision triple, then the double-click time.
constexpr std::array<const wchar_t*, 4> kWritten{L"MouseSpeed", L"MouseThreshold1", L"MouseThreshold2",
                                                  L"DoubleClickSpeed"};
constexpr DWORD kMaxText = 64 * sizeof(wchar_t);  // these values are a few digits

// A key opened through the calls, closed whichever way the function ends.
class Key {
public:
    Key(MouseSystemCalls& calls, REGSAM access) : calls_(calls) {
        if (calls_.openMouseKey(access, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~Key() {
        if (key_) calls_.closeKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    explicit operator bool() const { return key_ != nullptr; }
    HKEY get() const { return key_; }

private:
    MouseSystemCalls& calls_;
    HKEY key_ = nullptr;
};

// A REG_SZ value; absent when missing, of another kind or longer than these values are.
std::optional<std::wstring> readString(MouseSystemCalls& calls, HKEY key, const wchar_t* name) {
    DWORD type = 0, size = 0;
    if (calls.queryValue(key, name, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || size > kMaxText) return std::nullopt;
    std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    if (calls.queryValue(key, name, &type, reinterpret_cast<BYTE*>(buf.data()), &got) != ERROR_SUCCESS)
        return std::nullopt;
    buf.resize(got / sizeof(wchar_t));
    while (!buf.empty() && buf.back() == L'\0') buf.pop_back();
    return buf;
}

bool writeString(MouseSystemCalls& calls, HKEY key, const wchar_t* name, const std::wstring& value) {
    return calls.setValue(key, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// A decimal unsigned 32-bit number; 0 when it does not parse.
std::uint32_t parseDecimal(const std::wstring& s) {
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum, so the range test
    // can wait until the end: "4294967296" gives 0. Signs and spaces also give 0.
    if (s.empty() || s.size() > 10) return 0;
    std::uint64_t v = 0;
    for (wchar_t c : s) {
        if (c < L'0' || c > L'9') return 0;
        v = v * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    return v > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(v);
}

class WindowsSystemMouse : public SystemMouse {
public:
    explicit WindowsSystemMouse(std::shared_ptr<MouseSystemCalls> calls) : calls_(std::move(calls)) {}

    SystemSupport supports() override { return {"Windows", true, true, true, true}; }

    SystemConfig get() override {
        SystemConfig c;
        UINT speed = 0;
        if (calls_->parametersInfo(SPI_GETMOUSESPEED, 0, &speed, 0)) c.MouseSpeed = speed;
        INT lines = 0;
        if (calls_->parametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) c.WheelScrollLines = lines;
        Key key(*calls_, KEY_READ);
        if (!key) return c;
        c.PointerAccuracy = readString(*calls_, key.get(), L"MouseSpeed") == L"1";
        const auto clicks = readString(*calls_, key.get(), L"DoubleClickSpeed");
        c.DoubleClickTime = clicks ? parseDecimal(*clicks) : 0;
        return c;
    }

    bool set(const SystemConfig& c) override {
        // As Windows documents it: the speed itself in pvParam, uiParam 0.
        if (!calls_->parametersInfo(SPI_SETMOUSESPEED, 0, reinterpret_cast<PVOID>(static_cast<UINT_PTR>(c.MouseSpeed)),
                                    SPIF_SENDCHANGE))
            return false;
        // -1 becomes all bits set, the page-scroll value.
        if (!calls_->parametersInfo(SPI_SETWHEELSCROLLLINES, static_cast<UINT>(c.WheelScrollLines), nullptr,
                                    SPIF_SENDCHANGE))
            return false;
        return writeRegistry(c);
    }

private:
    // The precision triple and the double-click time, whole or not at all: a key that cannot
    // be opened is a failure (the two settings that need it are not applied), and a write
    // that fails puts back the values written before it, so the key never holds half a
    // triple that reads as a setting the user did not get.
    bool writeRegistry(const SystemConfig& c) {
        std::array<std::optional<std::wstring>, kWritten.size()> before;
        {
            Key read(*calls_, KEY_READ);
            if (!read) return false;
            for (std::size_t i = 0; i < kWritten.size(); ++i) before[i] = readString(*calls_, read.get(), kWritten[i]);
        }
        Key key(*calls_, KEY_SET_VALUE);
        if (!key) return false;
        const std::array<std::wstring, kWritten.size()> values{
            c.PointerAccuracy ? L"1" : L"0", c.PointerAccuracy ? L"6" : L"0", c.PointerAccuracy ? L"10" : L"0",
            std::to_wstring(c.DoubleClickTime)};
        for (std::size_t i = 0; i < kWritten.size(); ++i) {
            if (writeString(*calls_, key.get(), kWritten[i], values[i])) continue;
            for (std::size_t j = 0; j < i; ++j) {
                if (before[j]) writeString(*calls_, key.get(), kWritten[j], *before[j]);
                else calls_->deleteValue(key.get(), kWritten[j]);
            }
            return false;
        }
        return true;
    }

    std::shared_ptr<MouseSystemCalls> calls_;
};

}  // namespace

std::unique_ptr<SystemMouse> makeWindowsSystemMouse(std::shared_ptr<MouseSystemCalls> calls) {
    return std::make_unique<WindowsSystemMouse>(std::move(calls));
}

std::unique_ptr<SystemMouse> makeSystemMouse(const std::optional<std::filesystem::path>&) {
    return makeWindowsSystemMouse(std::make_shared<MouseSystemCalls>());
}

}  // namespace telvik::platform
