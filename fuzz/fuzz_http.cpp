// The browser shell's reading of what a browser sends over HTTP: request targets with their
// query, percent escapes, cookies, and the page path a target names under a root.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/http_util.hpp"

namespace http = telvik::shell::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)http::percentDecode(text, false);
    (void)http::percentDecode(text, true);
    const auto target = http::parseTarget(text);
    (void)http::cookieValue(text, "TELVIK_TOKEN_8080");
    // A root that does not exist: the path is judged without touching real files.
    std::string why;
    (void)http::resolvePagePath(std::filesystem::path("/nonexistent-fuzz-root"), target.path, why);
    return 0;
}
