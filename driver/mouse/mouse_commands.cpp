#include "driver/mouse/mouse_commands.hpp"

#include "driver/flash_checks.hpp"

namespace telvik::driver::mouse {


const session::FlashLayout& flashLayout() {
    static const session::FlashLayout layout = [] {
        session::FlashLayout l;
        l.chunkSize = kFIFOSize;
        l.pieceSize = kFIFOWriteMax;
        l.bankSize = kBankSize;
        l.eraseBanks = true;
        l.readPieceSize = kFlashReadMax;
        l.addressLimit = 0x10000;  // what 16-bit addresses reach
        l.checksum = chunkChecksum;
        // Addresses fit 16 bits and banks 8 (addressLimit keeps them there).
        l.requests.erase = [](std::uint32_t bank) {
            return std::optional(requestEraseFlash(static_cast<std::uint8_t>(bank)));
        };
        l.requests.stage = [](std::size_t offset, std::span<const std::uint8_t> piece) {
            return requestWriteFIFO(static_cast<std::uint8_t>(offset), piece);
        };
        l.requests.commit = [](std::uint32_t address, std::size_t length, std::uint16_t checksum) {
            return std::optional(requestWriteFlash(static_cast<std::uint16_t>(address), length, checksum));
        };
        l.requests.read = [](std::uint32_t address, std::size_t length) {
            return requestReadFlash(static_cast<std::uint16_t>(address), length);
        };
        l.requests.readData = [](std::span<const std::uint8_t> answer) { return decodeFlashRead(answer); };
        return l;
    }();
    return layout;
}

const MouseWire& ownInterface() {
    static const MouseWire wire{kFraming, nullptr, &flashLayout(), true};
    return wire;
}

std::optional<std::vector<std::uint8_t>> MouseCommands::run(const Command& c) {
    return session::exchange(dev_, wire_.framing, carried(c));
}

std::optional<DeviceInfo> MouseCommands::runStatus(const Command& c) {
    auto answer = run(c);
    if (!answer) return std::nullopt;
    DeviceInfo info = parseDeviceInfo(*answer);
    if (!wire_.radioIdentity) info.Mouse = RFDeviceInfo{};
    return info;
}

std::optional<DeviceInfo> MouseCommands::GetModelInfo() {
    auto answer = run(requestGetModelInfo());
    if (!answer) return std::nullopt;
    return decodeModelInfo(*answer);
}

std::optional<DeviceInfo> MouseCommands::GetDeviceInfo(std::uint8_t control, std::uint8_t parameter) {
    return runStatus(requestGetDeviceInfo(control, parameter));
}

std::optional<DeviceInfo> MouseCommands::SetDPILevels(std::span<const std::uint64_t> levels) {
    return runStatus(requestSetDPILevels(levels));
}

std::optional<DeviceInfo> MouseCommands::SetReportRate(std::span<const std::uint64_t> usb,
                                                       std::span<const std::uint64_t> wireless) {
    return runStatus(requestSetReportRate(usb, wireless));
}

std::optional<DeviceInfo> MouseCommands::SetAdvanceSetting(const AdvanceSetting& s) {
    return runStatus(requestSetAdvanceSetting(s));
}

std::optional<DeviceInfo> MouseCommands::SetLEDEffect(const LEDEffect& e) { return runStatus(requestSetLEDEffect(e)); }

std::optional<DPIInfo> MouseCommands::GetDPIInfo(std::uint8_t control, std::span<const std::uint8_t> codes) {
    auto answer = run(requestGetDPIInfo(control, codes));
    if (!answer) return std::nullopt;
    return decodeDPIInfo(*answer);
}

// Any accepted answer counts as success; its contents are not decoded.
bool MouseCommands::Boot() { return run(requestBoot()).has_value(); }

bool MouseCommands::Reset() {
    const Report r = requestReset();
    Command c;
    c.request.assign(r.begin(), r.end());
    c.K = 0;
    return session::sendWithoutAnswer(dev_, carried(c).request);
}

session::FlashWriter MouseCommands::flash() {
    return session::FlashWriter(*wire_.flash, session::exchangeOn(dev_, wire_.framing));
}

}  // namespace telvik::driver::mouse
