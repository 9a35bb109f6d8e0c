// HID interfaces coming and going on Windows: the device-interface notices of the HID class
// (WM_DEVICECHANGE with DBT_DEVICEARRIVAL / DBT_DEVICEREMOVECOMPLETE) on a hidden window.
#include <windows.h>

#include <dbt.h>

#include <memory>

#include "platform/hotplug.hpp"
#include "platform/message_window_win.hpp"

namespace telvik::platform {
namespace {

// The HID device interface class.
const GUID kHidInterface = {0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

class WindowsHotplugWatch final : public HotplugWatch {
public:
    explicit WindowsHotplugWatch(std::function<void()> onChange)
        : onChange_(std::move(onChange)),
          window_(
              [this](HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
                  if (msg != WM_DEVICECHANGE) return false;
                  auto* hdr = reinterpret_cast<DEV_BROADCAST_HDR*>(lParam);
                  if ((wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) && hdr &&
                      hdr->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE)
                      onChange_();
                  result = TRUE;
                  return true;
              },
              [this](HWND window) {
                  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
                  filter.dbcc_size = sizeof filter;
                  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
                  filter.dbcc_classguid = kHidInterface;
                  notify_ = ::RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
              },
              [this](HWND) {
                  if (notify_) ::UnregisterDeviceNotification(notify_);
              }) {}

    bool active() const override { return notify_ != nullptr; }

private:
    std::function<void()> onChange_;
    HDEVNOTIFY notify_ = nullptr;
    MessageWindow window_;  // last: its thread stops before the rest goes
};

}  // namespace

std::unique_ptr<HotplugWatch> watchHidInterfaces(std::function<void()> onChange) {
    return std::make_unique<WindowsHotplugWatch>(std::move(onChange));
}

}  // namespace telvik::platform
