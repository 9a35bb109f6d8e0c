// The Windows mouse settings against the system itself: the current user's mouse key in the
// registry and the system parameters (under Wine in the tests' own prefix). The pointer
// speed is written as Windows documents it (the speed in pvParam); Wine reads it from the
// other parameter, so its read-back is not checked here: what is checked is every value the
// registry and the wheel setting can show, and (through the seam of the system calls) the
// arguments the speed is written with. Wine never fails those calls, so the failures are
// made at that seam, in front of the real registry and system parameters.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_mouse.hpp"
#include "platform/system_mouse_win.hpp"

namespace telvik::platform {
namespace {

constexpr const wchar_t* kKey = L"Control Panel\\Mouse";

std::optional<std::wstring> registryText(const wchar_t* name) {
    wchar_t buf[64];
    DWORD size = sizeof buf;
    DWORD type = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_ANY, &type, buf, &size) != ERROR_SUCCESS) return std::nullopt;
    if (type != REG_SZ) return L"<not a string>";
    return std::wstring(buf);
}

void setRegistryText(const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
}

void removeRegistryValue(const wchar_t* name) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    ::RegDeleteValueW(key, name);
    ::RegCloseKey(key);
}

class SystemMouseWindows : public ::testing::Test {
protected:
    void SetUp() override {
        mouse = makeSystemMouse(std::nullopt);
        before = mouse->get();
    }
    void TearDown() override { mouse->set(before); }

    std::unique_ptr<SystemMouse> mouse;
    SystemConfig before;
};

TEST_F(SystemMouseWindows, WritesTheRegistryTripleDoubleClickTextAndWheelLines) {
    struct Case {
        bool precision;
        std::int32_t wheel;
        std::uint32_t doubleClick;
        const wchar_t* speed;
        const wchar_t* threshold1;
        const wchar_t* threshold2;
        const wchar_t* doubleClickText;
    } cases[] = {
        {true, 3, 480, L"1", L"6", L"10", L"480"},
        {false, -1, 900, L"0", L"0", L"0", L"900"},  // -1: a page per notch
        {true, 100, 200, L"1", L"6", L"10", L"200"},
    };
    for (const Case& c : cases) {
        SystemConfig want = before;
        want.MouseSpeed = 10;
        want.PointerAccuracy = c.precision;
        want.WheelScrollLines = c.wheel;
        want.DoubleClickTime = c.doubleClick;
        ASSERT_TRUE(mouse->set(want)) << c.wheel;
        EXPECT_EQ(registryText(L"MouseSpeed"), c.speed);
        EXPECT_EQ(registryText(L"MouseThreshold1"), c.threshold1);
        EXPECT_EQ(registryText(L"MouseThreshold2"), c.threshold2);
        EXPECT_EQ(registryText(L"DoubleClickSpeed"), c.doubleClickText);

        const SystemConfig got = mouse->get();
        EXPECT_EQ(got.PointerAccuracy, c.precision);
        EXPECT_EQ(got.WheelScrollLines, c.wheel);
        EXPECT_EQ(got.DoubleClickTime, c.doubleClick);
        // The page-scroll value is all 32 bits set, as the system itself reports it.
        UINT lines = 0;
        ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
        EXPECT_EQ(lines, static_cast<UINT>(c.wheel));
    }
}

TEST_F(SystemMouseWindows, ReadsOnlyTheExactPrecisionTextAndDecimalDoubleClickTimes) {
    struct Case {
        const wchar_t* speed;        // null: the value is removed
        const wchar_t* doubleClick;  // null: the value is removed
        bool precision;
        std::uint32_t doubleClickTime;
    } cases[] = {
        {L"1", L"480", true, 480},
        {L"2", L"500", false, 500},  // only "1" means enhanced precision
        {L"1 ", L"fast", false, 0},  // not a number reads 0
        {L"0", L"-5", false, 0},
        {L"1", L"4294967296", true, 0},  // beyond 32 bits
        {nullptr, nullptr, false, 0},
    };
    for (const Case& c : cases) {
        if (c.speed) setRegistryText(L"MouseSpeed", c.speed);
        else removeRegistryValue(L"MouseSpeed");
        if (c.doubleClick) setRegistryText(L"DoubleClickSpeed", c.doubleClick);
        else removeRegistryValue(L"DoubleClickSpeed");
        const SystemConfig got = mouse->get();
        EXPECT_EQ(got.PointerAccuracy, c.precision) << (c.speed ? c.speed : L"(none)");
        EXPECT_EQ(got.DoubleClickTime, c.doubleClickTime) << (c.doubleClick ? c.doubleClick : L"(none)");
    }
}

// The system's own calls, with one chosen call made to fail, and the arguments of the
// system-parameter calls kept.
class FailingCalls : public MouseSystemCalls {
public:
    struct Call {
        UINT action, uiParam;
        UINT_PTR pvParam;
        UINT winIni;
    };
    UINT failAction = 0;             // this system parameter fails
    std::optional<REGSAM> failOpen;  // opening the key with this access fails
    const wchar_t* failWrite = nullptr;  // writing this value fails
    std::vector<Call> calls;

    BOOL parametersInfo(UINT action, UINT uiParam, PVOID pvParam, UINT winIni) override {
        calls.push_back({action, uiParam, reinterpret_cast<UINT_PTR>(pvParam), winIni});
        if (action == failAction) {
            ::SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return MouseSystemCalls::parametersInfo(action, uiParam, pvParam, winIni);
    }
    LSTATUS openMouseKey(REGSAM access, HKEY* key) override {
        if (failOpen == access) return ERROR_ACCESS_DENIED;
        return MouseSystemCalls::openMouseKey(access, key);
    }
    LSTATUS setValue(HKEY key, const wchar_t* name, DWORD type, const BYTE* data, DWORD size) override {
        if (failWrite && std::wstring(name) == failWrite) return ERROR_ACCESS_DENIED;
        return MouseSystemCalls::setValue(key, name, type, data, size);
    }
};

using RegistryState = std::map<std::wstring, std::optional<std::wstring>>;

RegistryState registryState() {
    RegistryState s;
    for (const wchar_t* name : {L"MouseSpeed", L"MouseThreshold1", L"MouseThreshold2", L"DoubleClickSpeed"})
        s[name] = registryText(name);
    return s;
}

TEST_F(SystemMouseWindows, TheSpeedGoesInPvParamAsWindowsDocumentsAndTheWheelPageValueInUiParam) {
    auto calls = std::make_shared<FailingCalls>();
    auto seam = makeWindowsSystemMouse(calls);
    SystemConfig want = before;
    want.MouseSpeed = 14;
    want.WheelScrollLines = -1;
    ASSERT_TRUE(seam->set(want));
    ASSERT_EQ(calls->calls.size(), 2u);
    const FailingCalls::Call speed = calls->calls[0], wheel = calls->calls[1];
    EXPECT_EQ(speed.action, static_cast<UINT>(SPI_SETMOUSESPEED));
    EXPECT_EQ(speed.uiParam, 0u);
    EXPECT_EQ(speed.pvParam, 14u);
    EXPECT_EQ(speed.winIni, static_cast<UINT>(SPIF_SENDCHANGE));
    EXPECT_EQ(wheel.action, static_cast<UINT>(SPI_SETWHEELSCROLLLINES));
    EXPECT_EQ(wheel.uiParam, 0xFFFFFFFFu);
    EXPECT_EQ(wheel.pvParam, 0u);
    EXPECT_EQ(wheel.winIni, static_cast<UINT>(SPIF_SENDCHANGE));
}

TEST_F(SystemMouseWindows, AFailedSystemCallIsAFailureAndLeavesTheRegistryAsItWas) {
    struct Case {
        const char* what;
        UINT failAction;
        std::optional<REGSAM> failOpen;
        const wchar_t* failWrite;
        bool wheelApplied;  // the wheel lines were set before the failure
    } cases[] = {
        {"the speed", SPI_SETMOUSESPEED, std::nullopt, nullptr, false},
        {"the wheel lines", SPI_SETWHEELSCROLLLINES, std::nullopt, nullptr, false},
        {"the key opened for reading", 0, REGSAM(KEY_READ), nullptr, true},
        {"the key opened for writing", 0, REGSAM(KEY_SET_VALUE), nullptr, true},
        {"MouseSpeed", 0, std::nullopt, L"MouseSpeed", true},
        {"MouseThreshold1", 0, std::nullopt, L"MouseThreshold1", true},
        {"MouseThreshold2", 0, std::nullopt, L"MouseThreshold2", true},
        {"DoubleClickSpeed", 0, std::nullopt, L"DoubleClickSpeed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Precision off, a value that was never written, a double-click time of 500 ms and
        // one line per notch.
        setRegistryText(L"MouseSpeed", L"0");
        setRegistryText(L"MouseThreshold1", L"0");
        removeRegistryValue(L"MouseThreshold2");
        setRegistryText(L"DoubleClickSpeed", L"500");
        ASSERT_TRUE(::SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, 1, nullptr, 0));
        const RegistryState was = registryState();

        auto calls = std::make_shared<FailingCalls>();
        calls->failAction = c.failAction;
        calls->failOpen = c.failOpen;
        calls->failWrite = c.failWrite;
        SystemConfig want = before;
        want.MouseSpeed = 12;
        want.PointerAccuracy = true;
        want.WheelScrollLines = 7;
        want.DoubleClickTime = 480;
        EXPECT_FALSE(makeWindowsSystemMouse(calls)->set(want));

        EXPECT_EQ(registryState(), was);
        const SystemConfig got = mouse->get();
        EXPECT_FALSE(got.PointerAccuracy);
        EXPECT_EQ(got.DoubleClickTime, 500u);
        EXPECT_EQ(got.WheelScrollLines, c.wheelApplied ? 7 : 1);
        // A failed speed call is the last call made: nothing after it is tried.
        if (c.failAction == SPI_SETMOUSESPEED) EXPECT_EQ(calls->calls.size(), 1u);
    }
}

}  // namespace
}  // namespace telvik::platform
