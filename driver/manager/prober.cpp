/*
 * Sorts what the HID layer shows in a pass into records to list and entries saying why an
 * interface cannot be. enumerate walks the drivers' identity tables, carries over paths found in
 * the old map and sends the others to probe, which questions the device through ask and looks the
 * answer up with findModel. Between passes only the silence counts are remembered here.
 */
#include "driver/manager/prober.hpp"

#include <optional>
#include <utility>

namespace telvik::driver::manager {
namespace {

// What a new interface said when asked who it is over a short-lived session.
struct Probe {
    bool opened = false;
    bool accessDenied = false;
    std::optional<DeviceInfo> info;
};

// The session is closed before returning, so a probe leaves nothing open. opened without info
// means the device was reached but did not identify itself; accessDenied is filled in only when
// opening failed.
Probe ask(Driver& driver, const HidDeviceInfo& hid) {
    Driver::OpenResult opened = driver.Open(hid);
    if (!opened.device) return {false, opened.accessDenied, std::nullopt};
    std::optional<DeviceInfo> info = opened.device->GetDeviceInfo();
    opened.device->Close();
    return {true, false, std::move(info)};
}

}  // namespace

std::shared_ptr<const Model> findModel(const ModelList& models, const DeviceInfo& info) {
    // Only the low version byte is compared: a device at 0x0105 matches a model at 0x0305 with the
    // same FWID, since both end in 0x05.
    const auto first = [&](std::uint32_t fwid) -> std::shared_ptr<const Model> {
        for (const auto& m : models)
            if (m && m->FWID == fwid && (m->FWVersion & 0xFF) == (info.FWVersion & 0xFF)) return m;
        return nullptr;
    };
    if (info.RealFWID != 0)
        if (auto m = first(info.RealFWID)) return m;
    return first(info.FWID);
}

DeviceMap Prober::enumerate(hid::HidBackend& backend, const std::vector<DriverEntry>& drivers, const DeviceMap& old,
                            const ModelList& models, UnusableMap& unusable) {
    DeviceMap next;
    std::map<std::string, int> silent;
    for (const DriverEntry& d : drivers) {
        if (!d.info.IDTtable) continue;
        for (const HIDDeviceID& id : *d.info.IDTtable) {
            for (const HidDeviceInfo& hid : backend.Enumerate(id.VendorID, id.ProductID)) {
                // A known interface costs a lookup and no traffic.
                if (auto known = old.find(hid.Path); known != old.end()) {
                    // The same record pointer is carried over, so a session held in it lives on.
                    next[hid.Path] = known->second;
                    continue;
                }
                if (hid.UsagePage != id.UsagePage || hid.Usage != id.Usage) continue;
                probe(d, hid, models, next, unusable);
                if (auto u = unusable.find(hid.Path); u != unusable.end() && u->second.Reason == kReasonNoAnswer)
                    silent[hid.Path] = silentPasses_[hid.Path] + 1;
            }
        }
    }
    // A device just plugged may still be starting: silence counts only when it lasts.
    silentPasses_ = std::move(silent);
    // The counts were rebuilt from this pass alone, so an interface that answered or vanished
    // starts again at 1. With a threshold of 2, the first silent pass counts 1 and the entry is
    // dropped here; the second counts 2 and it stays.
    std::erase_if(unusable, [&](const auto& u) {
        auto it = silentPasses_.find(u.first);
        return it != silentPasses_.end() && it->second < silentPassesBeforeReport_;
    });
    return next;
}

void Prober::probe(const DriverEntry& d, const HidDeviceInfo& hid, const ModelList& models, DeviceMap& next,
                   UnusableMap& unusable) {
    Probe p = ask(*d.driver, hid);
    std::shared_ptr<const Model> model = p.info ? findModel(models, *p.info) : nullptr;
    if (!model) {
        UnusableDevice u;
        u.Path = hid.Path;
        u.VendorID = hid.VendorID;
        u.ProductID = hid.ProductID;
        u.Product = hid.Product;
        u.Driver = d.info.Name;
        if (p.info) {
            u.Reason = kReasonUnknownModel;
            u.FWID = p.info->RealFWID ? p.info->RealFWID : p.info->FWID;
            u.FWVersion = p.info->FWVersion;
        } else if (p.opened) {
            u.Reason = kReasonNoAnswer;
        } else if (p.accessDenied) {
            u.Reason = kReasonPermission;
        } else {
            return;  // gone again, or busy for a moment: nothing the user needs to do yet
        }
        // The first driver's word stands (the boot loader's before the families').
        unusable.try_emplace(hid.Path, std::move(u));
        return;
    }
    auto rec = std::make_shared<DeviceData>();
    rec->Driver = d.driver;
    rec->Model = std::move(model);
    rec->HID = std::make_shared<const HidDeviceInfo>(hid);
    rec->Info = std::make_shared<const DeviceInfo>(std::move(*p.info));
    next[hid.Path] = std::move(rec);
}

}  // namespace telvik::driver::manager
