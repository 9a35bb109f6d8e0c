#include "platform/digest.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <memory>

namespace telvik::platform {

std::string md5Base64(std::string_view bytes) {
    std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sum(g_checksum_new(G_CHECKSUM_MD5), g_checksum_free);
    // GLib takes the length as a signed size: feed very large inputs in pieces.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, bytes.size() - at);
        g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(bytes.data() + at), static_cast<gssize>(n));
    }
    std::array<guint8, 16> digest{};
    gsize len = digest.size();
    g_checksum_get_digest(sum.get(), digest.data(), &len);
    std::unique_ptr<gchar, decltype(&g_free)> text(g_base64_encode(digest.data(), len), g_free);
    return text ? std::string(text.get()) : std::string();
}

}  // namespace telvik::platform
