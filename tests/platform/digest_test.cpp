// MD5 in base64 against the digest's published reference suite, lengths at the edges of its
// 64-byte blocks (where the padding changes shape) and bytes that are not text.
#include "platform/digest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace telvik::platform {
namespace {

TEST(Digest, Md5Base64KnownValues) {
    struct Case {
        std::string input;
        const char* sum;
    };
    const Case cases[] = {
        {"", "1B2M2Y8AsgTpgAmY7PhCfg=="},
        {"a", "DMF1ucDxtqgxw5niaXcmYQ=="},
        {"abc", "kAFQmDzST7DWlj99KOF/cg=="},
        {"message digest", "+WtpfXy3k41SWi8xqvFh0A=="},
        {"abcdefghijklmnopqrstuvwxyz", "w/zT12GS5AB9+0lsymfhOw=="},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "0XSrmNJ32fWlYRwsn0Gdnw=="},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "V+30oivjyVWsSdouIQe2eg=="},
        {std::string(55, 'a'), "7xdytt/5oSI1hVKVStDfZQ=="},
        {std::string(56, 'a'), "OwyKxwP4KLBMbBlwBtFyGA=="},
        {std::string(63, 'a'), "sGUh85FT1hhVBga+KXRm1Q=="},
        {std::string(64, 'a'), "AUhC1IC1cUlaSgNjeT9zZw=="},
        {std::string(65, 'a'), "x0OkXg0uapXLhZra4CSENQ=="},
        {std::string(1000000, 'a'), "dwfWrk4CfHDuoqk1wilvIQ=="},
        {std::string("\0\xff\x80\0", 4), "xe/OYTQQ23l8mxsjXYkGuA=="},  // zero and high bytes are data
    };
    for (const Case& c : cases) EXPECT_EQ(md5Base64(c.input), c.sum) << c.input.size() << " bytes";
}

}  // namespace
}  // namespace telvik::platform
