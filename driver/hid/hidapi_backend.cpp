#include "driver/hid/hidapi_backend.hpp"

#include <hidapi/hidapi.h>

#include "platform/usb_port.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/eventfd.h>
#endif

#include <atomic>
#include <cstring>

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

// On Linux a handle reads its input reports from a descriptor of its own on the same hidraw
// node (every open descriptor gets every report) and waits for it beside an eventfd, so a
// read can be interrupted; hidapi's own read cannot. Writes go through hidapi. Where the node
// cannot be opened again, reads fall back to hidapi's, which cannot be interrupted.
class HidapiDevice final : public HidDevice {
public:
    HidapiDevice(hid_device* dev, const std::string& path) : dev_(dev) {
#ifdef __linux__
        readFd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (readFd_ >= 0) {
            wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
            if (wakeFd_ < 0) {
                ::close(readFd_);
                readFd_ = -1;
            }
        }
#else
        (void)path;
#endif
        interruptible_ = readFd_ >= 0;
    }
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
        if (!dev_ || closing_) return {0, kErrDeviceClosed};
        if (readFd_ >= 0) return readOwn(buffer, timeoutMs);
        int n = hid_read_timeout(dev_, buffer.data(), buffer.size(), timeoutMs);
        if (n < 0) return {0, hidapiError(hid_error(dev_))};
        return {n, {}};
    }
    void Close() override {
        // A read that waits ends first, so the close does not wait for its time-out.
        closing_ = true;
        wake();
        std::unique_lock lock(mutex_);
        if (dev_) {
            hid_close(dev_);
            dev_ = nullptr;
        }
#ifdef __linux__
        if (readFd_ >= 0) ::close(readFd_);
        if (wakeFd_ >= 0) ::close(wakeFd_);
#endif
        readFd_ = wakeFd_ = -1;
    }
    bool Interruptible() const override { return interruptible_; }
    void Interrupt() override {
        std::shared_lock lock(mutex_);
        wake();
    }

private:
    void wake() {
#ifdef __linux__
        if (wakeFd_ >= 0) {
            std::uint64_t one = 1;
            [[maybe_unused]] auto w = ::write(wakeFd_, &one, sizeof one);
        }
#endif
    }

    // With the lock shared.
    IoResult readOwn(std::span<std::uint8_t> buffer, int timeoutMs) {
#ifdef __linux__
        // Interrupts sent before this read began are not for it.
        std::uint64_t drained;
        while (::read(wakeFd_, &drained, sizeof drained) > 0) {
        }
        if (closing_) return {0, kErrDeviceClosed};
        for (;;) {
            ssize_t n = ::read(readFd_, buffer.data(), buffer.size());
            if (n >= 0) return {static_cast<int>(n), {}};
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return {0, std::string("hidapi: ") + std::strerror(errno)};
            pollfd fds[2] = {{readFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            int r = ::poll(fds, 2, timeoutMs);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return {0, std::string("hidapi: ") + std::strerror(errno)};
            if (r == 0) return {};  // time-out
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                // Gone: the read says how (ENODEV when unplugged).
                n = ::read(readFd_, buffer.data(), buffer.size());
                if (n >= 0) return {static_cast<int>(n), {}};
                return {0, std::string("hidapi: ") + std::strerror(errno == EAGAIN ? ENODEV : errno)};
            }
            if (fds[0].revents & POLLIN) continue;
            // Interrupted: what the device already holds is still given.
            n = ::read(readFd_, buffer.data(), buffer.size());
            return n > 0 ? IoResult{static_cast<int>(n), {}} : IoResult{};
        }
#else
        (void)buffer;
        (void)timeoutMs;
        return {};
#endif
    }

    // Guards the handle's open/closed state: a close never frees the handle under a
    // running read or write. A write and a read run side by side (the session's reader waits
    // in its read while an operation writes its request): hidraw reads and writes on one
    // descriptor are independent.
    std::shared_mutex mutex_;
    hid_device* dev_;
    int readFd_ = -1;
    int wakeFd_ = -1;
    bool interruptible_ = false;  // set once, before the handle is shared
    std::atomic<bool> closing_{false};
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
    return {std::make_unique<HidapiDevice>(dev, path), {}};
}

}  // namespace telvik::driver::hid
