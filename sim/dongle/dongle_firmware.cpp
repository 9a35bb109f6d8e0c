/*
 * Emulates a receiver that answers its own commands and passes others on to a wireless mouse.
 * Relay codes are lowered by 0x40 on the way to the mouse and raised by 0x40 on the way back, with
 * both directions carried by radio_. Changes to the mouse or keyboard link go to the host as
 * unrequested reports. One mutex guards the state and the host pointer; it is released before
 * anything is sent or relayed, because those paths can lead back into this object.
 */
#include "sim/dongle/dongle_firmware.hpp"

#include <algorithm>
#include <array>

#include "sim/emulator.hpp"
#include "sim/reboot.hpp"

namespace telvik::sim::dongle {
namespace {

// The dongle's side of the wire.
constexpr std::uint8_t kReportID = 0x0E;
constexpr std::size_t kAnswerLength = 32;
constexpr std::size_t kRequestLength = 16;
// The relay widens a 16-byte request to this length, and the added bytes are zero.
constexpr std::size_t kMouseRequestLength = 32;
constexpr std::uint8_t kBoot = 0x1E;
constexpr std::array<std::uint8_t, 4> kBootEntry = {0x5C, 0xA3, 0x42, 0x4C};  // carried by the boot command
constexpr std::uint8_t kLinkState = 0x20;
constexpr std::uint8_t kModelInfo = 0x21;
constexpr std::uint8_t kMouseID = 0x2D;
constexpr std::uint8_t kKBID = 0x2E;
// Relays carry the mouse's code plus 0x40.
constexpr std::uint8_t kRelayOffset = 0x40;
constexpr std::uint8_t kRelayWriteFIFO = 0x51;
constexpr std::size_t kRelayFIFOMax = 12;  // all a 16-byte request holds

bool isRelay(std::uint8_t code) {
    // Less 0x40, these are the mouse's codes 0x10 to 0x13, 0x1F and 0x20 to 0x22. Code 0x5E is
    // left out, so it goes to handleOwn and gets no answer.
    return (code >= 0x50 && code <= 0x53) || code == 0x5F || (code >= 0x60 && code <= 0x62);
}

std::uint8_t at(std::span<const std::uint8_t> r, std::size_t i) { return i < r.size() ? r[i] : 0; }

std::vector<std::uint8_t> answerTo(std::span<const std::uint8_t> r) {
    std::vector<std::uint8_t> a(kAnswerLength, 0);
    a[0] = at(r, 0);
    a[1] = at(r, 1);
    return a;
}

std::uint8_t powerByte(const PeerLink& p) {
    // Bit 7 is the charging flag and the low seven bits are the battery level: 80 while charging
    // gives 0x50 | 0x80 = 0xD0.
    return static_cast<std::uint8_t>((p.Battery & 0x7F) | (p.Charge ? 0x80 : 0));
}

// Peer identity: device id little-endian at 2-5, firmware id as two little-endian halves (high
// half at 8-9, low half at 10-11), version big-endian at 12-13.
void putPeer(std::vector<std::uint8_t>& a, std::uint32_t deviceID, std::uint32_t fwid, std::uint16_t version) {
    for (std::size_t i = 0; i < 4; ++i) a[2 + i] = static_cast<std::uint8_t>(deviceID >> (8 * i));
    // Firmware id 0x00710106 is sent as 71 00 06 01: the high half comes first, but the low byte
    // leads within each half.
    a[8] = static_cast<std::uint8_t>(fwid >> 16);
    a[9] = static_cast<std::uint8_t>(fwid >> 24);
    a[10] = static_cast<std::uint8_t>(fwid);
    a[11] = static_cast<std::uint8_t>(fwid >> 8);
    a[12] = static_cast<std::uint8_t>(version >> 8);
    a[13] = static_cast<std::uint8_t>(version);
}

driver::HidDeviceInfo receiverInterface(const std::string& path, std::uint16_t page, std::uint16_t usage,
                                        std::int64_t iface, std::uint16_t release) {
    driver::HidDeviceInfo h;
    h.Path = path;
    h.VendorID = 0x32C2;
    h.ProductID = 0x0027;
    h.Release = release;
    h.Manufacturer = "TELVIK";
    h.Product = "TELVIK Link Receiver";
    h.UsagePage = page;
    h.Usage = usage;
    h.Interface = iface;
    return h;
}

}  // namespace

mouse::MouseFactory wirelessMouseFactory() {
    mouse::MouseFactory f;
    f.FWID = 0x00710106;
    f.FWVersion = 0x0404;
    f.DeviceID = 0x3C2A9B41;
    f.SensorID = 16;
    f.DPICodes = {0x10, 0x18, 0x20, 0x30, 0x40, 0xFF, 0xFF, 0xFF};
    return f;
}

DongleFirmware::DongleFirmware(DongleFactory factory, std::shared_ptr<mouse::MouseFirmware> mouse)
    : factory_(factory), mouse_(std::move(mouse)) {
    state_.KB = factory_.KB;
    // Battery levels are masked here and in the setters so that bit 7 stays free for the charging
    // flag and changeLink compares like with like.
    state_.KB.Battery &= 0x7F;
    // A mouse counts as online from the start when one is given; without one the link stays
    // offline.
    state_.Mouse = PeerLink{mouse_ != nullptr, factory_.MouseCharge, static_cast<std::uint8_t>(factory_.MouseBattery & 0x7F)};
}

void DongleFirmware::attach(std::weak_ptr<Bus> host) {
    std::lock_guard g(mutex_);
    host_ = std::move(host);
}

void DongleFirmware::onOutputReport(std::span<const std::uint8_t> r, Bus& bus) {
    bool reboot = false;
    Report answer;
    {
        std::lock_guard g(mutex_);
        state_.Reports++;
        // If no live host is attached, the device that delivered this report becomes the host, so
        // later reports from the mouse have somewhere to go.
        if (host_.expired())
            if (auto* device = dynamic_cast<VirtualDevice*>(&bus)) host_ = device->weak_from_this();
        if (at(r, 0) != kReportID) return;
        if (!isRelay(at(r, 1))) answer = handleOwn(r, reboot);
    }
    // Outside our lock: the relay may come back at once through mouseRadio().
    if (isRelay(at(r, 1))) relay(r);
    if (!answer.empty()) bus.sendInputReport(std::move(answer));
    // The acknowledgement stays readable although the receiver restarts with it.
    if (reboot) leaveBusAfter(bus, factory_.RebootDelay);
}

DongleFirmware::Report DongleFirmware::handleOwn(std::span<const std::uint8_t> r, bool& reboot) {
    Report a = answerTo(r);
    switch (at(r, 1)) {
        case kLinkState: return linkReportLocked();
        case kModelInfo:
            // Here the firmware id is plain big-endian, unlike the two swapped halves that putPeer
            // writes.
            for (std::size_t i = 0; i < 4; ++i) a[14 + i] = static_cast<std::uint8_t>(factory_.FWID >> (24 - 8 * i));
            a[18] = static_cast<std::uint8_t>(factory_.FWVersion >> 8);
            a[19] = static_cast<std::uint8_t>(factory_.FWVersion);
            return a;
        case kMouseID:
            // With no mouse the answer still goes out, with zeros where the identity would be. A
            // keyboard device id of 0 gives the same result below.
            if (mouse_) {
                const mouse::MouseFactory& m = mouse_->factory();
                putPeer(a, m.DeviceID, m.FWID, m.FWVersion);
            }
            return a;
        case kKBID:
            if (factory_.KBDeviceID != 0) putPeer(a, factory_.KBDeviceID, factory_.KBFWID, factory_.KBFWVersion);
            return a;
        case kBoot: {
            bool ok = true;
            // All four entry bytes must match at bytes 2 to 5. Otherwise the answer carries status
            // 0 and the receiver stays on the bus.
            for (std::size_t i = 0; i < kBootEntry.size(); ++i)
                ok = ok && at(r, 2 + i) == kBootEntry[i];
            a[2] = ok ? 1 : 0;
            if (ok) state_.BootRequested = true;
            reboot = ok;
            return a;
        }
        default: return {};  // unknown commands go unanswered
    }
}

void DongleFirmware::relay(std::span<const std::uint8_t> r) {
    // A FIFO piece longer than the request can hold is not the host's data: refuse it.
    if (!mouse_ || (at(r, 1) == kRelayWriteFIFO && at(r, 3) > kRelayFIFOMax)) return;
    Report request(kMouseRequestLength, 0);
    for (std::size_t i = 0; i < kRequestLength; ++i) request[i] = at(r, i);
    // For example 0x51 becomes 0x11, while the report id in byte 0 stays as it is.
    request[1] = static_cast<std::uint8_t>(request[1] - kRelayOffset);
    {
        std::lock_guard g(mutex_);
        state_.RelayedRequests++;
    }
    // The lambda owns its copy of the request, since the caller's span may be gone by the time it
    // runs. The mouse gets mouseRadio_ as its bus, which brings its answers back here.
    radio_.carry([this, request = std::move(request)] { mouse_->onOutputReport(request, mouseRadio_); });
}

void DongleFirmware::MouseRadio::sendInputReport(std::vector<std::uint8_t> report) {
    // The lambda must be mutable, or the captured report would be const and moving from it would
    // copy instead.
    dongle_.radio_.carry([d = &dongle_, report = std::move(report)]() mutable { d->fromMouse(std::move(report)); });
}

void DongleFirmware::fromMouse(Report report) {
    // The mouse's answers and its own status reports go to the host under the raised code.
    if (report.size() < 2) return;
    report.resize(kAnswerLength, 0);
    report[1] = static_cast<std::uint8_t>(report[1] + kRelayOffset);
    {
        std::lock_guard g(mutex_);
        state_.RelayedReports++;
    }
    toHost(std::move(report));
}

void DongleFirmware::toHost(Report report) {
    std::shared_ptr<Bus> host;
    {
        std::lock_guard g(mutex_);
        // The strong pointer keeps the host alive during the send, which happens after unlocking.
        // If the host is gone, the report is dropped.
        host = host_.lock();
    }
    if (host) host->sendInputReport(std::move(report));
}

template <class Change>
void DongleFirmware::changeLink(Change change) {
    Report report;
    {
        std::lock_guard g(mutex_);
        const PeerLink mouse = state_.Mouse, kb = state_.KB;
        change();
        // Setting the values already in place sends nothing and leaves LinkReports alone. The
        // report is built under the same lock as the change, so it shows exactly that state.
        if (state_.Mouse == mouse && state_.KB == kb) return;
        state_.LinkReports++;
        report = linkReportLocked();
    }
    toHost(std::move(report));
}

void DongleFirmware::setMouseInRange(bool inRange) {
    // The radio switches before the link report goes out, so a host that reacts to "online" finds
    // the radio already in range. Without a mouse Online stays false and no report is sent.
    radio_.setInRange(inRange);
    changeLink([&] { state_.Mouse.Online = mouse_ != nullptr && inRange; });
}

void DongleFirmware::setMouseBattery(std::uint8_t percent, bool charging) {
    changeLink([&] {
        state_.Mouse.Battery = percent & 0x7F;
        state_.Mouse.Charge = charging;
    });
}

void DongleFirmware::setKeyboardLink(PeerLink link) {
    link.Battery &= 0x7F;
    changeLink([&] { state_.KB = link; });
}

// The caller must hold mutex_. This function does not lock, because handleOwn and changeLink call
// it while already holding the mutex.
DongleFirmware::Report DongleFirmware::linkReportLocked() const {
    Report a(kAnswerLength, 0);
    a[0] = kReportID;
    a[1] = kLinkState;
    a[8] = powerByte(state_.Mouse);
    a[9] = state_.Mouse.Online ? 0x80 : 0;
    a[10] = powerByte(state_.KB);
    a[11] = state_.KB.Online ? 0x80 : 0;
    return a;
}

DongleState DongleFirmware::state() const {
    std::lock_guard g(mutex_);
    return state_;
}

std::vector<std::uint8_t> DongleFirmware::linkReport() const {
    std::lock_guard g(mutex_);
    return linkReportLocked();
}

PluggedDongle plugDongle(EmulatorBackend& backend, const std::string& pathPrefix, DongleFactory factory,
                         std::optional<mouse::MouseFactory> mouse) {
    // Creates a fresh mouse, or none for an empty optional. The overload below takes an existing
    // mouse, which lets the same one stay paired when a receiver is plugged again.
    return plugDongle(backend, pathPrefix, factory, mouse ? std::make_shared<mouse::MouseFirmware>(*mouse) : nullptr);
}

PluggedDongle plugDongle(EmulatorBackend& backend, const std::string& pathPrefix, DongleFactory factory,
                         std::shared_ptr<mouse::MouseFirmware> mouse) {
    PluggedDongle p;
    p.mouse = std::move(mouse);
    p.firmware = std::make_shared<DongleFirmware>(factory, p.mouse);
    p.config = backend.plug(receiverInterface(pathPrefix + "/cfg", 0xFF0F, 0x0001, 1, factory.FWVersion), p.firmware);
    p.pointer = backend.plug(receiverInterface(pathPrefix + "/ptr", 0x0001, 0x0002, 0, factory.FWVersion),
                             std::make_shared<mouse::SilentFirmware>());
    // Attaching now lets link and mouse reports reach the host through the config interface before
    // the host has sent its first request.
    p.firmware->attach(p.config);
    return p;
}

}  // namespace telvik::sim::dongle
