// MD5 from the system's own provider (CNG), base64 from Boost.Beast.
#include <windows.h>

#include <bcrypt.h>

#include <array>
#include <boost/beast/core/detail/base64.hpp>
#include <cstdint>
#include <stdexcept>

#include "platform/digest.hpp"

namespace telvik::platform {

std::string md5Base64(std::string_view bytes) {
    std::array<std::uint8_t, 16> digest{};
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // The second call runs only if the first succeeds; a handle that was not opened stays null,
    // which the cleanup below tests.
    bool ok = BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&alg, BCRYPT_MD5_ALGORITHM, nullptr, 0)) &&
              BCRYPT_SUCCESS(::BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0));
    // CNG takes at most 4 GiB at a time.
    for (std::size_t done = 0; ok && done < bytes.size();) {
        // Keeps the length within a 32-bit ULONG: 2.5 GiB goes in as 1, 1 and 0.5 GiB. Empty input
        // skips the loop and still gets a valid digest.
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        ok = BCRYPT_SUCCESS(::BCryptHashData(
            hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + done)), chunk, 0));
        done += chunk;
    }
    ok = ok && BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    // The hash goes before the provider it was created from, and both before the throw, so a
    // failure leaks neither.
    if (hash) ::BCryptDestroyHash(hash);
    if (alg) ::BCryptCloseAlgorithmProvider(alg, 0);
    if (!ok) throw std::runtime_error("the system's MD5 is not available");
    namespace base64 = boost::beast::detail::base64;
    // 16 bytes encode to 4 * ((16 + 2) / 3) = 24 characters; encode returns the count written.
    std::string text(base64::encoded_size(digest.size()), '\0');
    text.resize(base64::encode(text.data(), digest.data(), digest.size()));
    return text;
}

}  // namespace telvik::platform
