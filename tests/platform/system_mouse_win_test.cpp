// The Windows mouse settings against the system itself: the current user's mouse key in the
// registry and the system parameters (under Wine in the tests' own prefix). The pointer
// speed is written as Windows documents it (the speed in pvParam); Wine reads it from the
// other parameter, so its read-back is not checked here: what is checked is every value the
// registry and the wheel setting can show.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/system_mouse.hpp"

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

}  // namespace
}  // namespace telvik::platform
