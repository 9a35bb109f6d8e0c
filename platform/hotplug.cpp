/*
 * Supplies the watch that never reports, and makes it the result of watchHidInterfaces, callback
 * dropped, on builds with neither libudev nor Windows.
 */
#include "platform/hotplug.hpp"

namespace telvik::platform {
namespace {

class NoHotplugWatch final : public HotplugWatch {
public:
    bool active() const override { return false; }
};

}  // namespace

std::unique_ptr<HotplugWatch> noHotplugWatch() { return std::make_unique<NoHotplugWatch>(); }

#if !defined(TELVIK_HAVE_LIBUDEV) && !defined(_WIN32)
std::unique_ptr<HotplugWatch> watchHidInterfaces(std::function<void()>) { return noHotplugWatch(); }
#endif

}  // namespace telvik::platform
