// The upgrade's progress: a bar redrawn in place on a terminal, one percentage a line
// otherwise (a log or a script reads those).
#pragma once

#include <mutex>
#include <ostream>
#include <string>

namespace telvik::ctl {

class Progress {
public:
    Progress(std::ostream& out, bool terminal, std::string label, int width = 40)
        : out_(out), terminal_(terminal), label_(std::move(label)), width_(width) {}
    // Shows `percent` (0 to 100; others are clamped); a repeat of the last one draws nothing.
    void update(long long percent);
    // Ends the bar's line (nothing when nothing was drawn).
    void finish();

private:
    std::ostream& out_;
    bool terminal_;
    std::string label_;
    int width_;
    std::mutex mu_;
    long long last_ = -1;
};

}  // namespace telvik::ctl
