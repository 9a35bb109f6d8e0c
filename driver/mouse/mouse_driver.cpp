#include "driver/mouse/mouse_driver.hpp"

#include "driver/mouse/mouse_device.hpp"

namespace telvik::driver::mouse {
namespace {

std::optional<std::vector<std::uint8_t>> run(hid::HidDevice& dev, const Command& c) {
    session::StatusCheck check;
    if (c.statusByte >= 0) {
        const auto at = static_cast<std::size_t>(c.statusByte);
        check = [at](std::span<const std::uint8_t> a) { return a[at] == 1; };
    }
    return session::exchange(dev, kFraming, c.request, c.K, kAnswerWaitMs, check);
}

std::optional<DeviceInfo> runStatus(hid::HidDevice& dev, const Command& c) {
    auto answer = run(dev, c);
    if (!answer) return std::nullopt;
    return parseDeviceInfo(*answer);
}

}  // namespace

Driver::OpenResult MouseDriver::Open(const HidDeviceInfo& hid) {
    hid::OpenResult opened = backend_.Open(hid.Path);
    if (!opened.device) return {nullptr, opened.error.empty() ? hid::kErrOpenFailed : opened.error};
    return {std::make_shared<MouseDevice>(hid, std::move(opened.device)), {}};
}

std::optional<DeviceInfo> MouseDriver::CMD_GetModelInfo(hid::HidDevice& dev) {
    auto answer = run(dev, requestGetModelInfo());
    if (!answer) return std::nullopt;
    return decodeModelInfo(*answer);
}

std::optional<DeviceInfo> MouseDriver::CMD_GetDeviceInfo(hid::HidDevice& dev, std::uint8_t control,
                                                         std::uint8_t parameter) {
    return runStatus(dev, requestGetDeviceInfo(control, parameter));
}

std::optional<DeviceInfo> MouseDriver::CMD_SetDPILevels(hid::HidDevice& dev, std::span<const std::uint64_t> levels) {
    return runStatus(dev, requestSetDPILevels(levels));
}

std::optional<DeviceInfo> MouseDriver::CMD_SetReportRate(hid::HidDevice& dev, std::span<const std::uint64_t> usb,
                                                         std::span<const std::uint64_t> wireless) {
    return runStatus(dev, requestSetReportRate(usb, wireless));
}

std::optional<DeviceInfo> MouseDriver::CMD_SetAdvanceSetting(hid::HidDevice& dev, const AdvanceSetting& s) {
    return runStatus(dev, requestSetAdvanceSetting(s));
}

std::optional<DeviceInfo> MouseDriver::CMD_SetLEDEffect(hid::HidDevice& dev, const LEDEffect& e) {
    return runStatus(dev, requestSetLEDEffect(e));
}

std::optional<DPIInfo> MouseDriver::CMD_GetDPIInfo(hid::HidDevice& dev, std::uint8_t control,
                                                   std::span<const std::uint8_t> codes) {
    auto answer = run(dev, requestGetDPIInfo(control, codes));
    if (!answer) return std::nullopt;
    return decodeDPIInfo(*answer);
}

bool MouseDriver::CMD_WriteFIFO(hid::HidDevice& dev, std::uint8_t offset, std::span<const std::uint8_t> data) {
    auto c = requestWriteFIFO(offset, data);
    return c && run(dev, *c).has_value();
}

bool MouseDriver::CMD_WriteFlash(hid::HidDevice& dev, std::uint16_t address, std::size_t length,
                                 std::uint16_t checksum) {
    return run(dev, requestWriteFlash(address, length, checksum)).has_value();
}

std::optional<std::vector<std::uint8_t>> MouseDriver::CMD_ReadFlash(hid::HidDevice& dev, std::uint16_t address,
                                                                    std::size_t length) {
    auto c = requestReadFlash(address, length);
    if (!c) return std::nullopt;
    auto answer = run(dev, *c);
    if (!answer) return std::nullopt;
    return decodeFlashRead(*answer);
}

bool MouseDriver::CMD_EraseFlash(hid::HidDevice& dev, std::uint8_t bank) {
    return run(dev, requestEraseFlash(bank)).has_value();
}

bool MouseDriver::CMD_Boot(hid::HidDevice& dev) { return run(dev, requestBoot()).has_value(); }

bool MouseDriver::CMD_Reset(hid::HidDevice& dev) {
    const Report r = requestReset();
    return session::sendWithoutAnswer(dev, r);
}

FlashCommands MouseDriver::flashCommands(hid::HidDevice& dev) {
    FlashCommands c;
    c.fifoPieceMax = kFIFOWriteMax;
    c.readPieceMax = kFlashReadMax;
    c.erase = [&dev](std::uint8_t bank) { return CMD_EraseFlash(dev, bank); };
    c.writeFIFO = [&dev](std::uint8_t offset, std::span<const std::uint8_t> piece) {
        return CMD_WriteFIFO(dev, offset, piece);
    };
    c.commit = [&dev](std::uint16_t address, std::size_t length, std::uint16_t checksum) {
        return CMD_WriteFlash(dev, address, length, checksum);
    };
    c.read = [&dev](std::uint16_t address, std::size_t length) { return CMD_ReadFlash(dev, address, length); };
    return c;
}

bool MouseDriver::WriteFlash(hid::HidDevice& dev, std::uint16_t address, std::span<const std::uint8_t> data) {
    return writeFlashData(flashCommands(dev), address, data);
}

bool MouseDriver::WriteFIFO(hid::HidDevice& dev, std::span<const std::uint8_t> chunk) {
    return writeFIFOChunk(flashCommands(dev), chunk);
}

std::optional<std::vector<std::uint8_t>> MouseDriver::ReadFlash(hid::HidDevice& dev, std::uint16_t address,
                                                                std::size_t length) {
    return readFlashData(flashCommands(dev), address, length);
}

std::shared_ptr<Driver> NewMouseDriver(hid::HidBackend& backend) { return std::make_shared<MouseDriver>(backend); }

}  // namespace telvik::driver::mouse
