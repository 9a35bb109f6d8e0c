#include "platform/line_reader.hpp"

namespace telvik::platform {

LineReader::Result LineReader::next(std::string& line) {
    for (std::size_t searched = start_;;) {
        if (auto nl = buffer_.find('\n', searched); nl != std::string::npos) {
            line.assign(buffer_, start_, nl - start_);
            start_ = nl + 1;
            return Result::Line;
        }
        if (buffer_.size() - start_ > maxLine_) return Result::TooLong;
        // What was read is kept from the line's start on; the rest is let go.
        buffer_.erase(0, start_);
        start_ = 0;
        searched = buffer_.size();
        char chunk[16384];
        const std::size_t n = connection_.receive(chunk, sizeof chunk);
        if (n == 0) return Result::End;
        buffer_.append(chunk, n);
    }
}

}  // namespace telvik::platform
