/*
 * Supplies the watch that holds no callback and reports itself inactive, for callers without
 * resume notices.
 */
#include "platform/resume_watch.hpp"

namespace telvik::platform {
namespace {

class NoResumeWatch final : public ResumeWatch {
public:
    bool active() const override { return false; }
};

}  // namespace

std::unique_ptr<ResumeWatch> noResumeWatch() { return std::make_unique<NoResumeWatch>(); }

}  // namespace telvik::platform
