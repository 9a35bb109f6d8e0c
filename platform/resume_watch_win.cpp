// The system waking from sleep on Windows: the power broadcast PBT_APMRESUMEAUTOMATIC, sent
// to every top-level window after each resume, on a hidden window. There is no message bus
// on Windows, so watchResumeOnBus is the no-op watch.
#include <windows.h>

#include "platform/message_window_win.hpp"
#include "platform/resume_watch.hpp"

namespace telvik::platform {
namespace {

class PowerResumeWatch final : public ResumeWatch {
public:
    explicit PowerResumeWatch(std::function<void()> onResume)
        : onResume_(std::move(onResume)), window_([this](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
              if (msg != WM_POWERBROADCAST) return false;
              // A resume the user started is announced as PBT_APMRESUMESUSPEND after the
              // automatic one; one notice per resume is enough.
              if (wParam == PBT_APMRESUMEAUTOMATIC) onResume_();
              result = TRUE;
              return true;
          }) {}

    bool active() const override { return window_.created(); }

private:
    std::function<void()> onResume_;
    MessageWindow window_;
};

}  // namespace

std::unique_ptr<ResumeWatch> watchSystemResume(std::function<void()> onResume) {
    return std::make_unique<PowerResumeWatch>(std::move(onResume));
}

std::unique_ptr<ResumeWatch> watchResumeOnBus(const std::string&, std::function<void()>) { return noResumeWatch(); }

}  // namespace telvik::platform
