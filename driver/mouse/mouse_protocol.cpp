#include "driver/mouse/mouse_protocol.hpp"

#include "driver/guards.hpp"
#include "driver/protocol_bytes.hpp"

namespace telvik::driver::mouse {
namespace {

using bytes::at;

Command make(std::uint8_t code, std::size_t K = 2, int statusByte = -1) {
    Command c;
    c.request.assign(kOutputLength, 0);
    c.request[0] = kReportID;
    c.request[1] = code;
    c.K = K;
    c.statusByte = statusByte;
    return c;
}

}  // namespace

Command requestGetModelInfo() { return make(kCmdModelInfo); }

Command requestGetDeviceInfo(std::uint8_t control, std::uint8_t parameter) {
    Command c = make(kCmdStatus);
    c.request[2] = control;
    c.request[3] = parameter;
    return c;
}

Command requestSetDPILevels(std::span<const std::uint64_t> levels) {
    Command c = make(kCmdStatus);
    c.request[2] = kControlRead;
    c.request[3] = kMaskDPILevels;
    // A list of another length leaves the four bytes 0 while the mask still announces them, so
    // callers must check the count first.
    if (levels.size() == 4)
        for (std::size_t m = 0; m < 4; ++m) c.request[4 + m] = static_cast<std::uint8_t>(levels[m] & 7);
    return c;
}

Command requestSetReportRate(std::span<const std::uint64_t> usb, std::span<const std::uint64_t> wireless) {
    Command c = make(kCmdStatus);
    c.request[2] = kControlRead;
    c.request[3] = kMaskReportRates;
    if (usb.size() == 4)
        for (std::size_t m = 0; m < 4; ++m) c.request[4 + m] = static_cast<std::uint8_t>((usb[m] & 3) << 6);
    // ORed in after the USB codes, which assign the whole byte, so the order matters. USB code 2
    // and wireless code 1 make 0x90.
    if (wireless.size() == 4)
        for (std::size_t m = 0; m < 4; ++m) c.request[4 + m] |= static_cast<std::uint8_t>((wireless[m] & 3) << 4);
    return c;
}

Command requestSetAdvanceSetting(const AdvanceSetting& s) {
    Command c = make(kCmdStatus);
    c.request[2] = kControlAdvance;
    c.request[3] = 0x00;
    // The deep-sleep code has three bits; a fourth is lost.
    c.request[12] = static_cast<std::uint8_t>((s.WLPrimarySleep & 7) | ((s.WLDeepSleep << 4) & 0x7F));
    // Primary sleep sits in bits 0-2 and deep sleep in bits 4-6: codes 3 and 5 give 0x53.
    c.request[13] = static_cast<std::uint8_t>((s.BLEPrimarySleep & 7) | ((s.BLEDeepSleep << 4) & 0x7F));
    c.request[14] = static_cast<std::uint8_t>((s.SilentAltitude & 3) | (s.UltraLowDelay ? 0x10 : 0) |
                                              (s.UltraLowPower ? 0x20 : 0) | (s.RippleControl ? 0x40 : 0) |
                                              (s.MoveWakeUp ? 0x80 : 0));
    return c;
}

Command requestSetLEDEffect(const LEDEffect& e) {
    Command c = make(kCmdStatus);
    c.request[2] = kControlRead;
    // The masks keep values off the marker bits, without which the mouse would ignore the field.
    // Mode 3 with direction 1 gives 0xE3; brightness 5 with speed 2 gives 0xAD in byte 10. Gain
    // and Smooth are not sent.
    c.request[8] = static_cast<std::uint8_t>((e.BLMode & 0x1F) | ((e.BLDirection & 1) << 5) | kLEDModeMarker);
    c.request[10] = static_cast<std::uint8_t>((e.Brightness & 7) | ((e.Speed & 7) << 4) | kLEDLevelMarker);
    c.request[11] = static_cast<std::uint8_t>((e.Color & 7) | kLEDColorMarker);
    return c;
}

Command requestGetDPIInfo(std::uint8_t control, std::span<const std::uint8_t> codes) {
    Command c = make(kCmdDPIInfo);
    c.request[2] = control;
    if (codes.size() == kDPIStages)
        for (std::size_t s = 0; s < kDPIStages; ++s) c.request[3 + s] = codes[s];
    return c;
}

std::optional<Command> requestWriteFIFO(std::uint8_t offset, std::span<const std::uint8_t> data) {
    // Four header bytes and 28 data bytes fill the 32-byte report exactly; one more would write
    // past the array.
    if (data.size() > kFIFOWriteMax) return std::nullopt;
    // The whole piece must come back, header and data, so a byte changed on the way fails the echo
    // check. A full piece compares all 32 bytes.
    Command c = make(kCmdWriteFIFO, data.size() + 4);
    c.request[2] = offset;
    c.request[3] = static_cast<std::uint8_t>(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) c.request[4 + i] = data[i];
    return c;
}

Command requestWriteFlash(std::uint16_t address, std::size_t length, std::uint16_t checksum) {
    // The echo covers the ID, code, address and length in bytes 0 to 4. It stops there because
    // byte 5 holds the write-enable value in the request but the status in the answer.
    Command c = make(kCmdWriteFlash, 5, 5);
    c.request[2] = static_cast<std::uint8_t>(address & 0xFF);
    c.request[3] = static_cast<std::uint8_t>(address >> 8);
    c.request[4] = static_cast<std::uint8_t>(length & 0xFF);
    c.request[5] = guards::kWriteEnable;
    c.request[6] = static_cast<std::uint8_t>(checksum & 0xFF);
    c.request[7] = static_cast<std::uint8_t>(checksum >> 8);
    return c;
}

std::optional<Command> requestReadFlash(std::uint16_t address, std::size_t length) {
    if (length > kFlashReadMax) return std::nullopt;
    // Echoing the address and length ties the answer to this read, so data from another address is
    // not accepted. The flash data follows from byte 5.
    Command c = make(kCmdReadFlash, 5);
    c.request[2] = static_cast<std::uint8_t>(address & 0xFF);
    c.request[3] = static_cast<std::uint8_t>(address >> 8);
    c.request[4] = static_cast<std::uint8_t>(length);
    return c;
}

Command requestEraseFlash(std::uint8_t bank) {
    Command c = make(kCmdEraseFlash, 3, 4);
    c.request[2] = bank;
    // The bank travels with its complement, 3 as 03 FC. Only the bank itself must be echoed; the
    // answer's byte 4 reports success.
    c.request[3] = static_cast<std::uint8_t>(~bank);
    c.request[4] = guards::kUnlockPattern[0];
    c.request[5] = guards::kUnlockPattern[1];
    return c;
}

Command requestBoot() {
    Command c = make(kCmdBoot, 2, 2);
    for (std::size_t i = 0; i < guards::kBootEntryPattern.size(); ++i) c.request[2 + i] = guards::kBootEntryPattern[i];
    return c;
}

Report requestReset() {
    Report r{};
    r[0] = kReportID;
    r[1] = kCmdReset;
    r[2] = guards::kUnlockPattern[0];
    r[3] = guards::kUnlockPattern[1];
    return r;
}

DeviceInfo parseDeviceInfo(std::span<const std::uint8_t> r) {
    DeviceInfo info;
    info.Mode = at(r, 2) & 3;
    std::vector<std::uint64_t> levels(4), wl(4), usb(4);
    for (std::size_t m = 0; m < 4; ++m) {
        // One byte per onboard mode: 0x93 reads as DPI level 3, wireless code 1 and USB code 2.
        std::uint8_t b = at(r, 4 + m);
        levels[m] = b & 7;
        wl[m] = (b >> 4) & 3;
        usb[m] = (b >> 6) & 3;
    }
    info.DPILevels = std::move(levels);
    info.WLReports = std::move(wl);
    info.USBReports = std::move(usb);
    info.LEDEffect.BLMode = at(r, 8) & 0x1F;
    info.LEDEffect.BLDirection = (at(r, 8) >> 5) & 1;
    info.LEDEffect.Brightness = at(r, 10) & 7;
    info.LEDEffect.Speed = (at(r, 10) >> 4) & 7;
    info.LEDEffect.Color = at(r, 11) & 7;
    AdvanceSetting& a = info.AdvanceSetting;
    a.WLPrimarySleep = at(r, 12) & 7;
    a.WLDeepSleep = (at(r, 12) >> 4) & 7;
    a.BLEPrimarySleep = at(r, 13) & 7;
    a.BLEDeepSleep = (at(r, 13) >> 4) & 7;
    a.SilentAltitude = at(r, 14) & 3;
    a.UltraLowDelay = (at(r, 14) & 0x10) != 0;
    a.UltraLowPower = (at(r, 14) & 0x20) != 0;
    a.RippleControl = (at(r, 14) & 0x40) != 0;
    a.MoveWakeUp = (at(r, 14) & 0x80) != 0;
    // Little-endian, unlike the big-endian firmware fields in decodeModelInfo. Firmware ID,
    // version and sensor ID stay 0 in this record; the model and DPI answers carry them.
    info.Mouse.DeviceID = bytes::le32(r, 28);
    return info;
}

DeviceInfo decodeModelInfo(std::span<const std::uint8_t> a) {
    DeviceInfo info;
    info.FWID = bytes::be32(a, 14);
    info.FWVersion = bytes::be16(a, 18);
    return info;
}

DPIInfo decodeDPIInfo(std::span<const std::uint8_t> a) {
    DPIInfo d;
    d.SensorID = at(a, 2);
    d.DPIValues.resize(kDPIStages);
    for (std::size_t s = 0; s < kDPIStages; ++s) d.DPIValues[s] = at(a, 3 + s);
    return d;
}

std::vector<std::uint8_t> decodeFlashRead(std::span<const std::uint8_t> a) {
    // The result has 27 bytes even when fewer were requested, so the caller must cut it to the
    // length it asked for.
    std::vector<std::uint8_t> data(kFlashReadMax);
    for (std::size_t i = 0; i < kFlashReadMax; ++i) data[i] = at(a, 5 + i);
    return data;
}

bool isStatusReport(std::span<const std::uint8_t> r) {
    // The length is tested first, which keeps the two index reads in range for an empty or short
    // report. An answer to a status command has the same form and passes as well.
    return r.size() == kInputLength && r[0] == kReportID && r[1] == kCmdStatus;
}

}  // namespace telvik::driver::mouse
