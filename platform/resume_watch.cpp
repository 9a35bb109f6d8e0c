#include "platform/resume_watch.hpp"

namespace telvik::platform {
namespace {

class NoResumeWatch final : public ResumeWatch {
public:
    bool active() const override { return false; }
};

}  // namespace

std::unique_ptr<ResumeWatch> noResumeWatch() { return std::make_unique<NoResumeWatch>(); }

#ifdef _WIN32
// Windows announces resume through a window message (PBT_APMRESUMEAUTOMATIC); until the
// desktop shell forwards it there, the periodic pass finds the devices again.
std::unique_ptr<ResumeWatch> watchSystemResume(std::function<void()>) { return noResumeWatch(); }
std::unique_ptr<ResumeWatch> watchResumeOnBus(const std::string&, std::function<void()>) { return noResumeWatch(); }
#endif

}  // namespace telvik::platform
