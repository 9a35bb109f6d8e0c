#include "driver/hid/hidapi_backend.hpp"

#include <hidapi/hidapi.h>

#include "platform/usb_port.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cerrno>
#include <cwchar>
#include <mutex>
#include <shared_mutex>

namespace telvik::driver::hid {

namespace {

// One lock for the whole process, whatever the number of backends: hidapi's enumeration
// and open share global state.
std::mutex& enumerateOpenLock() {
    static std::mutex m;
    return m;
}

void ensureInit() {
    static std::once_flag once;
    std::call_once(once, [] { hid_init(); });
}

void appendUTF8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

class HidapiDevice final : public HidDevice {
public:
    explicit HidapiDevice(hid_device* dev) : dev_(dev) {}
    ~HidapiDevice() override { Close(); }

    IoResult Write(std::span<const std::uint8_t> report) override {
        std::shared_lock lock(mutex_);
        if (!dev_) return {0, kErrDeviceClosed};
        if (report.empty()) return {};
        int n = hid_write(dev_, report.data(), report.size());
        if (n < 0) return {0, hidapiError(hid_error(dev_))};
        return {n, {}};
    }

    IoResult Read(std::span<std::uint8_t> buffer, int timeoutMs) override {
        std::shared_lock lock(mutex_);
        if (!dev_) return {0, kErrDeviceClosed};
        int n = hid_read_timeout(dev_, buffer.data(), buffer.size(), timeoutMs);
        if (n < 0) return {0, hidapiError(hid_error(dev_))};
        return {n, {}};
    }

    void Close() override {
        std::unique_lock lock(mutex_);
        if (dev_) {
            hid_close(dev_);
            dev_ = nullptr;
        }
    }

private:
    // Guards the handle's open/closed state: a close never frees the handle under a
    // running read or write. A write and a read run side by side (the session's reader waits
    // in hid_read_timeout while an operation writes its request): hidraw reads and writes
    // on one descriptor are independent.
    std::shared_mutex mutex_;
    hid_device* dev_;
};

// Whether a failed open was the system refusing the user (the node's permissions) rather than
// a device that left or is busy. hidapi keeps errno to itself, so the node is asked again.
bool accessDenied(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    if (::access(path.c_str(), R_OK | W_OK) == 0) return false;
    return errno == EACCES || errno == EPERM;
#endif
}

}  // namespace

std::string wideToUTF8(const wchar_t* text) {
    std::string out;
    if (!text) return out;
    if constexpr (sizeof(wchar_t) == 2) {
        for (const wchar_t* p = text; *p; ++p) {
            char32_t c = static_cast<char16_t>(*p);
            if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(p[1]) - 0xDC00);
                ++p;
            }
            appendUTF8(out, c);
        }
    } else {
        for (const wchar_t* p = text; *p; ++p) appendUTF8(out, static_cast<char32_t>(*p));
    }
    return out;
}

std::string hidapiError(const wchar_t* message) {
    std::string text = wideToUTF8(message);
    if (text.empty()) return kErrUnknown;
    return "hidapi: " + text;
}

HidapiBackend::HidapiBackend() {
    std::lock_guard lock(enumerateOpenLock());
    ensureInit();
}

// hid_exit is left to process exit: another backend (or a handle still open) may still use
// the library.
HidapiBackend::~HidapiBackend() = default;

std::vector<HidDeviceInfo> HidapiBackend::Enumerate(std::uint16_t vendorID, std::uint16_t productID) {
    std::vector<HidDeviceInfo> list;
    std::lock_guard lock(enumerateOpenLock());
    hid_device_info* all = hid_enumerate(vendorID, productID);
    for (hid_device_info* d = all; d; d = d->next) {
        HidDeviceInfo info;
        info.Path = d->path ? d->path : "";
        info.VendorID = d->vendor_id;
        info.ProductID = d->product_id;
        info.Release = d->release_number;
        info.Serial = wideToUTF8(d->serial_number);
        info.Manufacturer = wideToUTF8(d->manufacturer_string);
        info.Product = wideToUTF8(d->product_string);
        info.UsagePage = d->usage_page;
        info.Usage = d->usage;
        info.Interface = d->interface_number;
        info.Port = platform::usbPortOf(info.Path);
        list.push_back(std::move(info));
    }
    hid_free_enumeration(all);
    return list;
}

OpenResult HidapiBackend::Open(const std::string& path) {
    std::lock_guard lock(enumerateOpenLock());
    hid_device* dev = hid_open_path(path.c_str());
    if (!dev) return {nullptr, kErrOpenFailed, accessDenied(path)};
    return {std::make_unique<HidapiDevice>(dev), {}};
}

}  // namespace telvik::driver::hid
