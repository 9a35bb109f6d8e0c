// How the browser shell reads one HTTP request: the limits its parser works under and what
// the access decision and the router take from a parsed request. The session reads from its
// socket with these; the request fuzz target feeds the same parser from memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <boost/beast/http.hpp>

#include "shell/access.hpp"
#include "shell/http_util.hpp"

namespace telvik::shell {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

namespace http {

constexpr std::size_t kMaxRequestBody = 64 * 1024;
constexpr std::size_t kMaxRequestHeader = 16 * 1024;

// Bounds a fresh parser before it reads: a request beyond these is refused by the parser.
void limitRequest(RequestParser& parser);

// The value of one header, absent when the request does not carry it.
std::optional<std::string_view> header(const HttpRequest& req, boost::beast::http::field f);

// What the access decision reads from a request and its parsed target (views into both).
access::Request accessRequest(const HttpRequest& req, const Target& target, bool upgrade);

}  // namespace http
}  // namespace telvik::shell
