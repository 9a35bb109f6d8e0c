/*
 * Sets the parser's size limits and gathers from a parsed request what the access decision needs.
 * Header values are views into the request, which must outlive them.
 */
#include "shell/http_request.hpp"

namespace telvik::shell::http {

namespace bhttp = boost::beast::http;

void limitRequest(RequestParser& parser) {
    parser.body_limit(kMaxRequestBody);
    parser.header_limit(kMaxRequestHeader);
}

// A header sent with an empty value gives an empty view, not an absent one.
std::optional<std::string_view> header(const HttpRequest& req, bhttp::field f) {
    auto it = req.find(f);
    if (it == req.end()) return std::nullopt;
    return std::string_view(it->value().data(), it->value().size());
}

access::Request accessRequest(const HttpRequest& req, const Target& target, bool upgrade) {
    access::Request ar;
    ar.host = header(req, bhttp::field::host);
    ar.origin = header(req, bhttp::field::origin);
    ar.cookieHeader = header(req, bhttp::field::cookie);
    if (auto q = target.query.find("token"); q != target.query.end()) ar.queryToken = q->second;
    ar.upgrade = upgrade;
    return ar;
}

}  // namespace telvik::shell::http
