// The lines a local connection brings, one at a time, each at most a bound long: a peer that
// sends an endless line is told apart from one that ends.
#pragma once

#include <cstddef>
#include <string>

#include "platform/local_endpoint.hpp"

namespace telvik::platform {

class LineReader {
public:
    enum class Result { Line, End, TooLong };

    LineReader(LocalConnection& connection, std::size_t maxLine) : connection_(connection), maxLine_(maxLine) {}

    // The next line, without its '\n' (a '\r' before it stays); End when the connection
    // ended or broke, TooLong when more than maxLine bytes came without a '\n'.
    Result next(std::string& line);

private:
    LocalConnection& connection_;
    const std::size_t maxLine_;
    std::string buffer_;
    std::size_t start_ = 0;  // where the unread part of buffer_ begins
};

}  // namespace telvik::platform
