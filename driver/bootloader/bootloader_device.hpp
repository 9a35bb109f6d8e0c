// The boot loader's session (its family: bootloader_family.hpp, which claims the interface a
// device presents after restarting into its boot loader). BootV1Device tells which application the
// flash holds (so the manager lists the boot loader under that model) and writes, reads
// back, verifies and starts a new firmware image, reporting progress 0-50 while writing and
// 50-100 while reading back. It has no reader and supports no other operation. The image
// comes as bytes: the caller has read and checked its file once.
#pragma once

#include <memory>
#include <string>

#include "driver/bootloader/bootloader_protocol.hpp"
#include "driver/hid/hid.hpp"
#include "driver/interfaces.hpp"
#include "driver/session/session.hpp"
#include "driver/upgrade_roles.hpp"

namespace telvik::driver::bootloader {

class PairingStore;

class BootV1Device final : public session::HidSession, public ImageWriter {
public:
    BootV1Device(HidDeviceInfo hid, std::unique_ptr<hid::HidDevice> device,
                 std::shared_ptr<PairingStore> pairing = nullptr);

    // The application identity the flash holds (FWID and FWVersion only); FWID 0 when it is
    // not recognised; absent when the handle is closed or a read fails.
    std::optional<DeviceInfo> GetDeviceInfo() override;
    // Reads the file at `path` (bounded by the largest application area) and writes it as
    // WriteImage does, reporting progress under this interface's Path; true on success.
    bool UpgradeFireware(const std::string& path, DriverNotifier* notifier) override;

    // The whole upgrade under the session lock: the boot loader names itself, the image must
    // be for it (it fits its application area and carries the identity of the application
    // its flash holds, or held when listed if that flash was erased since; otherwise
    // ForeignImage, and nothing is erased or written), a
    // receiver's pairing page is kept (PairingStore), then begin (the erase: EraseFailed),
    // the chunks (WriteFailed with the chunk's number), the read-back and the boot loader's
    // own checksums (VerifyFailed), the pairing page written back, and the start
    // (StartFailed). Progress 0-50 while writing, 50-100 while reading back. Failed when the
    // handle is closed or the boot loader stops answering before the write began.
    UpgradeOutcome WriteImage(std::span<const std::uint8_t> image, std::uint32_t listedFWID,
                              const UpgradeProgressFn& progress) override;
    std::optional<DeviceInfo> ImageIdentity(std::span<const std::uint8_t> image) override;
    ImageWriter* imageWriter() override { return this; }

    // The parameters the last upgrade attempt set (all zero in a new session).
    UpgradeParameters parameters();

private:
    UpgradeOutcome writeLocked(hid::HidDevice& dev, std::span<const std::uint8_t> image, std::uint32_t listedFWID,
                               const UpgradeProgressFn& progress);

    const std::shared_ptr<PairingStore> pairing_;
    UpgradeParameters params_;  // guarded by the session lock
};

}  // namespace telvik::driver::bootloader
