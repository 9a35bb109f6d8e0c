#include "driver/bootloader/pairing_store.hpp"

#include <system_error>

#include "driver/bootloader/bootloader_protocol.hpp"
#include "platform/atomic_file.hpp"
#include "platform/bounded_read.hpp"

namespace telvik::driver::bootloader {

PairingStore::PairingStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::string PairingStore::placeOf(const HidDeviceInfo& hid) {
    if (!hid.Port.empty()) return "port:" + hid.Port;
    if (!hid.Serial.empty()) return "serial:" + hid.Serial;
    return "path:" + hid.Path;
}

std::filesystem::path PairingStore::fileOf(const std::string& place) const {
    // The place may hold any character: the file is named by its bytes in hex.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = "pairing-";
    for (unsigned char c : place) {
        name.push_back(kHex[c >> 4]);
        name.push_back(kHex[c & 0xF]);
    }
    return folder_ / (name + ".bin");
}

std::optional<std::vector<std::uint8_t>> PairingStore::get(const std::string& place) {
    std::lock_guard lock(mutex_);
    if (auto it = pages_.find(place); it != pages_.end()) return it->second;
    if (folder_.empty()) return std::nullopt;
    std::string bytes;
    if (!platform::readRegularFile(fileOf(place), kPairingPageSize, bytes).empty() || bytes.size() != kPairingPageSize)
        return std::nullopt;
    std::vector<std::uint8_t> page(bytes.begin(), bytes.end());
    pages_[place] = page;
    return page;
}

std::string PairingStore::put(const std::string& place, const std::vector<std::uint8_t>& page) {
    std::lock_guard lock(mutex_);
    pages_[place] = page;
    if (folder_.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec) return ec.message();
    return platform::writeFileAtomic(fileOf(place), std::string(page.begin(), page.end()), 0600);
}

void PairingStore::drop(const std::string& place) {
    std::lock_guard lock(mutex_);
    pages_.erase(place);
    if (folder_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(fileOf(place), ec);
}

}  // namespace telvik::driver::bootloader
