/*
 * Hashes the bytes with libmd, then writes the 16-byte digest as 24 characters of base64.
 */
#include "platform/digest.hpp"

#include <boost/beast/core/detail/base64.hpp>
#include <md5.h>

#include <array>

namespace telvik::platform {

std::string md5Base64(std::string_view bytes) {
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::array<std::uint8_t, MD5_DIGEST_LENGTH> digest{};
    MD5Final(digest.data(), &ctx);
    namespace base64 = boost::beast::detail::base64;
    std::string text(base64::encoded_size(digest.size()), '\0');
    // The buffer was sized by encoded_size; encode returns the count it wrote, and the text is cut
    // to that.
    text.resize(base64::encode(text.data(), digest.data(), digest.size()));
    return text;
}

}  // namespace telvik::platform
