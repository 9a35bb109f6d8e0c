// HidBackend over hidapi (hidraw on Linux). Text fields of the enumeration come from the
// platform as wide strings and are handed on as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/hid/hid.hpp"

namespace telvik::driver::hid {

class HidapiBackend final : public HidBackend {
public:
    HidapiBackend();
    ~HidapiBackend() override;
    HidapiBackend(const HidapiBackend&) = delete;
    HidapiBackend& operator=(const HidapiBackend&) = delete;

    // Enumeration and opening share one process-wide lock (hidapi's enumeration is not
    // re-entrant on every platform, and an open racing an enumeration has failed there).
    std::vector<HidDeviceInfo> Enumerate(std::uint16_t vendorID, std::uint16_t productID) override;
    // Error "hidapi: failed to open device" when the path cannot be opened.
    OpenResult Open(const std::string& path) override;
};

// Converts a platform wide string (UTF-32 on Linux, UTF-16 on Windows) to UTF-8; a null
// pointer gives an empty text and invalid code units become U+FFFD.
std::string wideToUTF8(const wchar_t* text);

// "hidapi: " followed by the platform's message, or "hidapi: unknown failure" when the
// platform gave none.
std::string hidapiError(const wchar_t* message);

}  // namespace telvik::driver::hid
