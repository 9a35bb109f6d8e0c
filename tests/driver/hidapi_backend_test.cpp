// The hidapi backend's text conversion and error texts, and its answers on a machine where
// the asked-for device is absent.
#include "driver/hid/hidapi_backend.hpp"

#include <gtest/gtest.h>

namespace telvik::driver::hid {
namespace {

TEST(HidapiBackendTest, WideStringsBecomeUTF8) {
    struct Case {
        const wchar_t* in;
        std::string out;
    };
    // A null pointer converts like an empty string. U+00E9 needs two bytes: its upper bits go into
    // 0xC3, its low six into 0xA9. U+1F5B1 is one unit where wchar_t has 32 bits and a surrogate
    // pair where it has 16.
    const Case cases[] = {
        {nullptr, ""},
        {L"", ""},
        {L"Gaming Mouse", "Gaming Mouse"},
        {L"\u00e9", "\xc3\xa9"},
        {L"\u9f20\u6807", "\xe9\xbc\xa0\xe6\xa0\x87"},
        {L"\U0001F5B1", "\xf0\x9f\x96\xb1"},
    };
    for (const Case& c : cases) EXPECT_EQ(wideToUTF8(c.in), c.out);
    // Only a 32-bit wchar_t can hold 0x110000. The lone surrogate and the value past U+10FFFF each
    // become U+FFFD, three bytes apiece.
    if constexpr (sizeof(wchar_t) == 4) {
        const wchar_t bad[] = {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), 0};
        EXPECT_EQ(wideToUTF8(bad), "\xef\xbf\xbd\xef\xbf\xbd");
    }
}

TEST(HidapiBackendTest, ErrorTexts) {
    EXPECT_EQ(hidapiError(L"Broken pipe"), "hidapi: Broken pipe");
    EXPECT_EQ(hidapiError(nullptr), "hidapi: unknown failure");
    EXPECT_EQ(hidapiError(L""), "hidapi: unknown failure");
}

TEST(HidapiBackendTest, AbsentDeviceIsNotListedAndCannotBeOpened) {
    HidapiBackend backend;
    EXPECT_TRUE(backend.Enumerate(0x32C2, 0xFFFE).empty());
    // Failure comes back as an empty device plus a text, not as an exception.
    OpenResult r = backend.Open("/dev/hidraw-telvik-absent");
    EXPECT_FALSE(r.device);
    EXPECT_EQ(r.error, "hidapi: failed to open device");
}

}  // namespace
}  // namespace telvik::driver::hid
