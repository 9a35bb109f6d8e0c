// The outcome of a decode: an empty message on success.
#pragma once

#include <string>
#include <utility>

namespace telvik::codec {

class [[nodiscard]] Status {
public:
    Status() = default;
    static Status error(std::string m) { Status s; s.msg_ = std::move(m); if (s.msg_.empty()) s.msg_ = "json: error"; return s; }
    bool ok() const { return msg_.empty(); }
    explicit operator bool() const { return ok(); }
    const std::string& message() const { return msg_; }
private:
    std::string msg_;
};

}  // namespace telvik::codec
