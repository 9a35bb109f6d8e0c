// The receivers' pairing pages kept across a firmware upgrade. A receiver's boot loader
// erases its whole flash when an upgrade begins, the 256-byte pairing page with it; the page
// is read before that and kept here, in memory and in a folder (each replaced whole, never
// left half-written), until an upgrade has written it back and read it back intact. So an
// upgrade that fails after the erase, even one that ends the program, does not make the
// receiver forget its mouse: the next upgrade of the same receiver writes the kept page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "driver/records.hpp"

namespace telvik::driver::bootloader {

class PairingStore {
public:
    // folder: where the pages are kept on disk; empty keeps them in memory only.
    explicit PairingStore(std::filesystem::path folder = {});

    // The receiver a boot loader belongs to, by what stays the same across its restarts:
    // its port, else its serial number, else its path.
    static std::string placeOf(const HidDeviceInfo& hid);

    // The page kept for that receiver, or nothing.
    std::optional<std::vector<std::uint8_t>> get(const std::string& place);
    // Keeps the page (memory first, then the folder). Empty text, or why the folder copy
    // could not be written (the memory copy is kept either way).
    std::string put(const std::string& place, const std::vector<std::uint8_t>& page);
    // The page is back in the receiver's flash: nothing is kept for it any more.
    void drop(const std::string& place);

private:
    std::filesystem::path fileOf(const std::string& place) const;

    const std::filesystem::path folder_;
    std::mutex mutex_;
    std::map<std::string, std::vector<std::uint8_t>> pages_;
};

}  // namespace telvik::driver::bootloader
