/*
 * Answers the web view's page requests from memory, each with a response whose whole body is read
 * beforehand. The scheme callback passes every request to serve together with a heap copy of the
 * config made at registration. serve checks the URI, then picks between the bridge script, built
 * anew for the asking window, and a file under the configured root; every outcome leaves through
 * finish.
 */
#include "shell/desktop/page_scheme.hpp"

#include "codec/json_writer.hpp"
#include "platform/bounded_read.hpp"
#include "shell/bridge_script.hpp"
#include "shell/http_util.hpp"

namespace telvik::shell::desktop {

namespace {

// Shifted by 20 bits this is 67,108,864 bytes (64 MiB), still within 32 bits before it widens.
constexpr std::uint64_t kMaxFile = 64u << 20;  // the largest firmware image is far below this

// Copies the body into the GBytes, so the string may die on return. The stream and the response
// take references of their own; the unrefs at the end drop only those made here.
void finish(WebKitURISchemeRequest* request, int status, std::string body, std::string_view type) {
    auto* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    // The scheme takes a bare MIME type; the pages' files are UTF-8.
    webkit_uri_scheme_response_set_content_type(response, std::string(type.substr(0, type.find(';'))).c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, const PageSchemeConfig& cfg) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* rawPath = webkit_uri_scheme_request_get_path(request);
    if (!uri || !isPageUri(uri) || !rawPath) return finish(request, 400, "bad request", "text/plain; charset=utf-8");
    const std::string path = rawPath;
    if (path == kBridgePath) {
        // The window is told by the page that asks: the frame's own document path.
        std::string window = "main";
        // Without a view, a view URI or a windowOf callback the name stays "main".
        if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
            const char* viewUri = webkit_web_view_get_uri(view);
            if (viewUri && cfg.windowOf) {
                std::string u = viewUri;
                auto slash = u.find('/', std::string_view(kPageOrigin).size());
                window = cfg.windowOf(slash == std::string::npos ? "/" : u.substr(slash));
            }
        }
        std::string script = wrapBridge("TELVIK desktop shell bridge", cfg.bridge, "{\"window\":" + codec::quote(window) + "}");
        return finish(request, 200, std::move(script), "text/javascript; charset=utf-8");
    }
    std::string why;
    auto file = http::resolvePagePath(cfg.root, path, why);
    if (!file) {
        // These texts must match the reasons resolvePagePath sets, letter for letter; with other
        // wording a missing page would be answered 400 instead of 404.
        bool missing = why == "not found" || why == "no page folder";
        return finish(request, missing ? 404 : 400, why, "text/plain; charset=utf-8");
    }
    std::string body;
    // The page gets a plain "not found"; the cause and the file name go only to the log.
    if (std::string err = platform::readRegularFile(*file, kMaxFile, body); !err.empty()) {
        if (cfg.log) cfg.log("desktop shell: reading " + file->filename().string() + " failed: " + err);
        return finish(request, 404, "not found", "text/plain; charset=utf-8");
    }
    finish(request, 200, std::move(body), http::contentType(*file));
}

}  // namespace

std::string pageUri(const std::string& page) { return std::string(kPageOrigin) + "/" + page; }

bool isPageUri(const std::string& uri) {
    const std::string_view origin = kPageOrigin;
    if (uri.compare(0, origin.size(), origin) != 0) return false;
    return uri.size() == origin.size() || uri[origin.size()] == '/' || uri[origin.size()] == '?' ||
           uri[origin.size()] == '#';
}

void registerPageScheme(WebKitWebContext* context, PageSchemeConfig config) {
    // WebKit owns this copy from here on and frees it through the destroy callback, so the pointer
    // stays valid for each request it delivers.
    auto* cfg = new PageSchemeConfig(std::move(config));
    webkit_web_context_register_uri_scheme(
        context, kScheme,
        [](WebKitURISchemeRequest* request, gpointer data) { serve(request, *static_cast<PageSchemeConfig*>(data)); },
        cfg, [](gpointer data) { delete static_cast<PageSchemeConfig*>(data); });
    // Pages fetch their description files from their own origin.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace telvik::shell::desktop
