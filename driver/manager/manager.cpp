#include "driver/manager/manager.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

namespace telvik::driver::manager {
namespace {

// Open, start, stop and close failures go to standard output; the loop carries on.
void printError(const char* what, const std::string& key, const Error& error) {
    fmt::print(stdout, "device manager: {} {}: {}\n", what, key, error);
    std::fflush(stdout);
}

std::vector<std::shared_ptr<Driver>> checked(std::vector<std::shared_ptr<Driver>> drivers) {
    for (const auto& d : drivers)
        if (!d) throw std::invalid_argument("device manager: null driver");
    return drivers;
}

// What a new interface said when asked who it is over a short-lived session.
struct Probe {
    bool opened = false;
    bool accessDenied = false;
    std::optional<DeviceInfo> info;
};

Probe probe(Driver& driver, const HidDeviceInfo& hid) {
    Driver::OpenResult opened = driver.Open(hid);
    if (!opened.device) return {false, opened.accessDenied, std::nullopt};
    std::optional<DeviceInfo> info = opened.device->GetDeviceInfo();
    opened.device->Close();
    return {true, false, std::move(info)};
}

bool sameUnusable(const UnusableDevice& a, const UnusableDevice& b) {
    return a.Path == b.Path && a.Reason == b.Reason && a.FWID == b.FWID && a.FWVersion == b.FWVersion &&
           a.Driver == b.Driver;
}

}  // namespace

std::shared_ptr<const Model> findModel(const ModelList& models, const DeviceInfo& info) {
    const auto first = [&](std::uint32_t fwid) -> std::shared_ptr<const Model> {
        for (const auto& m : models)
            if (m && m->FWID == fwid && (m->FWVersion & 0xFF) == (info.FWVersion & 0xFF)) return m;
        return nullptr;
    };
    if (info.RealFWID != 0)
        if (auto m = first(info.RealFWID)) return m;
    return first(info.FWID);
}

Manager::Manager(hid::HidBackend& backend, DriverNotifier* notifier, std::vector<std::shared_ptr<Driver>> drivers,
                 ManagerOptions options)
    : backend_(backend),
      notifier_(notifier),
      drivers_([&] {
          std::vector<DriverEntry> entries;
          for (auto& d : checked(std::move(drivers))) {
              DriverInfo info = d->Info();
              entries.push_back({std::move(d), std::move(info)});
          }
          return entries;
      }()),
      options_(options),
      devices_(std::make_shared<const DeviceMap>()),
      view_(devices_),
      reports_(
          [this](Report& r) {
              try {
                  handleReport(r);
              } catch (...) {
                  Panic();
              }
          },
          [this](std::function<void()> t) { return startTask(std::move(t)); }),
      // The list as it stands when it is sent, not when the change was queued: a device change
      // sent meanwhile must not be undone by an older copy of its record.
      listEvents_([this](std::monostate&) { announceList(*GetDeviceList()); },
                  [this](std::function<void()> t) { return startTask(std::move(t)); }),
      mouseQueries_([this](std::string& mouseKey) {
                        try {
                            queryPairedMouse(mouseKey);
                        } catch (...) {
                            Panic();
                        }
                    },
                    [this](std::function<void()> t) { return startTask(std::move(t)); }),
      unusableEvents_(
          [this](std::vector<UnusableDevice>& list) {
              try {
                  if (notifier_) notifier_->UnusableDevicesChanged(list);
              } catch (...) {
                  Panic();
              }
          },
          [this](std::function<void()> t) { return startTask(std::move(t)); }),
      tasks_([&] {
          runtime::TaskRunner::Options o;
          o.share = options.tasks;
          return o;
      }()) {}

Manager::~Manager() {
    Stop();
    tasks_.shutdown();
}

void Manager::SetModelList(ModelList models) {
    std::lock_guard lock(mutex_);
    models_ = std::move(models);
}

Error Manager::Start() {
    std::lock_guard lock(mutex_);
    if (state_ != State::Stopped) return kErrAlreadyStarted;
    {
        std::lock_guard w(wakeMutex_);
        stopRequested_ = false;
        wakeRequested_ = false;
    }
    state_ = State::Running;
    {
        std::lock_guard s(snapshotMutex_);
        closing_ = false;
    }
    loopRunning_ = true;
    if (options_.watchHotplug && options_.watchHotplugWith)
        hotplug_ = options_.watchHotplugWith([this] { RefreshNow(); });
    if (options_.watchResume) resume_ = options_.watchResume([this] { Resumed(); });
    startTask([this] { refreshLoop(); });
    return {};
}

Error Manager::Stop() {
    std::unique_ptr<platform::HotplugWatch> hotplug;
    std::unique_ptr<platform::ResumeWatch> resume;
    std::unique_lock lock(mutex_);
    if (state_ != State::Running) return kErrAlreadyStopped;
    for (const auto& [key, rec] : *devices_) {
        if (!rec->Device) continue;
        if (rec->Device->IsRun()) rec->Device->Stop();
        rec->Device->Close();
    }
    state_ = State::Stopping;
    {
        std::lock_guard s(snapshotMutex_);
        closing_ = true;
        listPublished_.notify_all();
    }
    hotplug = std::move(hotplug_);
    resume = std::move(resume_);
    {
        std::lock_guard w(wakeMutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    loopEnded_.wait(lock, [this] { return !loopRunning_; });
    state_ = State::Stopped;
    lock.unlock();
    // Outside the manager lock: the watches' threads may be waiting in RefreshNow.
    hotplug.reset();
    resume.reset();
    return {};
}

void Manager::RefreshNow() {
    {
        std::lock_guard w(wakeMutex_);
        wakeRequested_ = true;
    }
    wake_.notify_all();
}

void Manager::Resumed() {
    {
        std::lock_guard w(wakeMutex_);
        wakeRequested_ = true;
        quickPasses_ = options_.resumePasses;
    }
    wake_.notify_all();
}

void Manager::refreshLoop() {
    try {
        for (;;) {
            bool idle = false;
            {
                std::lock_guard lock(mutex_);
                if (state_ != State::Running) break;
                refreshPassLocked();
                // Polling only stands in for notices that do not come; with nothing of ours
                // attached, a notice is the only news a pass could bring.
                idle = options_.idleInterval.count() > 0 && nothingAttached_ && hotplug_ && hotplug_->active();
            }
            std::unique_lock w(wakeMutex_);
            auto pause = idle ? std::max(options_.refreshInterval, options_.idleInterval) : options_.refreshInterval;
            if (quickPasses_ > 0) {
                --quickPasses_;
                pause = std::min(pause, options_.resumePace);
            }
            wake_.wait_for(w, pause, [this] { return wakeRequested_ || stopRequested_; });
            wakeRequested_ = false;
        }
    } catch (...) {
        Panic();
    }
    std::lock_guard lock(mutex_);
    loopRunning_ = false;
    loopEnded_.notify_all();
}

void Manager::refreshPassLocked() {
    const std::shared_ptr<const DeviceMap> old = devices_;
    UnusableMap unusable;
    DeviceMap next = enumerateLocked(*old, unusable);
    const bool reopened = reconcileLocked(*old, next);
    openNewLocked(*old, next);
    // An interface another driver claimed is usable after all.
    std::erase_if(unusable, [&](const auto& u) { return next.contains(u.first); });
    nothingAttached_ = next.empty() && unusable.empty() && silentPasses_.empty();
    publishUnusableLocked(std::move(unusable));

    bool changed = next.size() != old->size();
    for (auto it = next.begin(); !changed && it != next.end(); ++it) changed = !old->contains(it->first);
    if (!changed && !reopened) return;

    publishLocked(std::make_shared<const DeviceMap>(std::move(next)));
    if (changed) listEvents_.push({});
}

DeviceMap Manager::enumerateLocked(const DeviceMap& old, UnusableMap& unusable) {
    DeviceMap next;
    std::map<std::string, int> silent;
    for (const DriverEntry& d : drivers_) {
        if (!d.info.IDTtable) continue;
        for (const HIDDeviceID& id : *d.info.IDTtable) {
            for (const HidDeviceInfo& hid : backend_.Enumerate(id.VendorID, id.ProductID)) {
                // A known interface costs a lookup and no traffic.
                if (auto known = old.find(hid.Path); known != old.end()) {
                    next[hid.Path] = known->second;
                    continue;
                }
                if (hid.UsagePage != id.UsagePage || hid.Usage != id.Usage) continue;
                probeLocked(d, hid, next, unusable);
                if (auto u = unusable.find(hid.Path); u != unusable.end() && u->second.Reason == kReasonNoAnswer)
                    silent[hid.Path] = silentPasses_[hid.Path] + 1;
            }
        }
    }
    // A device just plugged may still be starting: silence counts only when it lasts.
    silentPasses_ = std::move(silent);
    std::erase_if(unusable, [&](const auto& u) {
        auto it = silentPasses_.find(u.first);
        return it != silentPasses_.end() && it->second < options_.silentPassesBeforeReport;
    });
    return next;
}

void Manager::probeLocked(const DriverEntry& d, const HidDeviceInfo& hid, DeviceMap& next, UnusableMap& unusable) {
    // Interfaces that fail here are probed again in the next pass.
    Probe p = probe(*d.driver, hid);
    std::shared_ptr<const Model> model = p.info ? findModel(models_, *p.info) : nullptr;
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

void Manager::publishUnusableLocked(UnusableMap unusable) {
    std::vector<UnusableDevice> list;
    for (auto& [path, u] : unusable) list.push_back(std::move(u));
    {
        std::lock_guard s(snapshotMutex_);
        if (std::equal(list.begin(), list.end(), unusable_.begin(), unusable_.end(), sameUnusable)) return;
        unusable_ = list;
    }
    unusableEvents_.push(std::move(list));
}

bool Manager::reconcileLocked(const DeviceMap& old, DeviceMap& next) {
    bool reopened = false;
    for (const auto& [key, rec] : old) {
        if (rec->RFDevice || !rec->Device) continue;
        Device& session = *rec->Device;
        if (next.contains(key)) {
            if (rec->Driver->ClaimsBootLoaders()) {
                // It may have left the bus during the failed upgrade and come back since,
                // before a pass saw the gap: its old handle is dead.
                if (reopen_.contains(key)) reopened |= reopenLocked(key, *rec, next);
                continue;
            }
            if (session.IsRun()) continue;
            // The reader ended while the interface is still there: drop the device for this
            // pass so that the next one finds it anew with a fresh session.
            if (Error e = session.Close(); !e.empty()) printError("close", key, e);
            next.erase(key);
        } else {
            if (session.IsRun())
                if (Error e = session.Stop(); !e.empty()) printError("stop", key, e);
            if (Error e = session.Close(); !e.empty()) printError("close", key, e);
        }
    }
    reopen_.clear();
    // A wireless peer stays exactly as long as its dongle: after the dongles' fate is known,
    // so that a dongle dropped above takes its mouse with it in the same pass. Its session
    // owns nothing (the dongle's session does), so there is nothing to close.
    for (const auto& [key, rec] : old)
        if (rec->RFDevice && next.contains(rec->Dongle)) next[key] = rec;
    return reopened;
}

bool Manager::reopenLocked(const std::string& key, const DeviceData& rec, DeviceMap& next) {
    // Waits for an upgrade that may have started on the old session meanwhile.
    if (Error e = rec.Device->Close(); !e.empty()) printError("close", key, e);
    Driver::OpenResult opened = rec.Driver->Open(*rec.HID);
    if (!opened.device) {
        // Found anew by the next pass.
        printError("open", key, opened.error);
        next.erase(key);
        return false;
    }
    auto fresh = std::make_shared<DeviceData>(rec);
    fresh->Device = std::move(opened.device);
    next[key] = std::move(fresh);
    return true;
}

void Manager::openNewLocked(const DeviceMap& old, DeviceMap& next) {
    DeviceMap peers;
    for (auto& [key, rec] : next) {
        if (rec->RFDevice || old.contains(key)) continue;
        Driver::OpenResult opened = rec->Driver->Open(*rec->HID);
        if (!opened.device) {
            // Stays listed without a session; routing to it fails until it is re-plugged.
            printError("open", key, opened.error);
            continue;
        }
        if (!rec->Driver->ClaimsBootLoaders())
            if (Error e = opened.device->Start(this); !e.empty()) printError("start", key, e);
        auto withSession = std::make_shared<DeviceData>(*rec);
        withSession->Device = std::move(opened.device);
        rec = std::move(withSession);
        if (auto peer = pairedMouseLocked(key, *rec)) peers[rec->Device->pairedMouseKey()] = std::move(peer);
    }
    next.merge(peers);
}

std::shared_ptr<const DeviceData> Manager::pairedMouseLocked(const std::string& dongleKey, const DeviceData& dongleRec) {
    if (!dongleRec.Device || dongleRec.Device->pairedMouseKey().empty() || !dongleRec.Info ||
        dongleRec.Info->Mouse.FWID == 0)
        return nullptr;
    // A paired mouse is known by its firmware identity alone: the version does not count.
    std::shared_ptr<const Model> model;
    for (const auto& m : models_)
        if (m && m->FWID == dongleRec.Info->Mouse.FWID) {
            model = m;
            break;
        }
    if (!model) return nullptr;
    auto rec = std::make_shared<DeviceData>();
    rec->Driver = dongleRec.Driver;
    rec->Model = std::move(model);
    rec->HID = dongleRec.HID;
    rec->RFDevice = true;
    rec->Dongle = dongleKey;
    if (dongleRec.Info->Mouse.Online)
        if ((rec->Device = dongleRec.Device->pairedMouseSession()))
            rec->Info = mouseInfoLocked(*rec->Device, dongleRec.Info->Mouse);
    return rec;
}

std::shared_ptr<const DeviceInfo> Manager::mouseInfoLocked(Device& mouse, const RFDeviceInfo& link) {
    std::optional<DeviceInfo> info = mouse.GetDeviceInfo();
    if (!info) return nullptr;
    // The mouse's identity and link state are the dongle's to tell.
    info->Mouse = link;
    return std::make_shared<const DeviceInfo>(std::move(*info));
}

void Manager::publishLocked(std::shared_ptr<const DeviceMap> map) {
    std::lock_guard s(snapshotMutex_);
    devices_ = std::move(map);
    rebuildViewLocked();
}

void Manager::announceList(const DeviceMap& list) {
    try {
        if (notifier_) notifier_->DeviceListChanged(list);
    } catch (...) {
        Panic();
    }
}

void Manager::ReadData(const std::string& key, const DeviceInfo& info) { reports_.push({key, info}); }

void Manager::notifyChanged(const std::string& key, const DeviceInfo& info) {
    if (notifier_) notifier_->DeviceChanged(key, info);
}

std::shared_ptr<const DeviceData> Manager::listedRecord(const std::string& key) const {
    std::lock_guard s(snapshotMutex_);
    auto it = devices_->find(key);
    return it == devices_->end() ? nullptr : it->second;
}

// Runs on the report queue with no manager lock: the application hears of the change with
// nothing of the manager's held, and a refresh pass never waits for it.
void Manager::handleReport(const Report& r) {
    if (r.kind != Report::Kind::Reported) {
        handlePairedMouseAnswer(r);
        return;
    }
    const std::shared_ptr<const DeviceData> rec = listedRecord(r.key);
    if (!rec) return;
    if (rec->RFDevice) {
        // A state report of the mouse behind a receiver: identity and link are the receiver's.
        DeviceInfo info = r.info;
        if (rec->Info) {
            info.Mouse = rec->Info->Mouse;
            info.KB = rec->Info->KB;
        }
        updateInfo(r.key, info);
        notifyChanged(r.key, info);
        return;
    }
    if (rec->Device && !rec->Device->pairedMouseKey().empty()) {
        handleLinkReport(r.key, r.info);
        return;
    }
    // The listed record follows the device's reports, so the list a page reloads is current.
    updateInfo(r.key, r.info);
    notifyChanged(r.key, r.info);
}

void Manager::handleLinkReport(const std::string& key, const DeviceInfo& report) {
    auto copyLink = [](RFDeviceInfo& to, const RFDeviceInfo& from) {
        to.Online = from.Online;
        to.Charge = from.Charge;
        to.Battery = from.Battery;
    };
    std::string mouseKey;
    std::shared_ptr<const DeviceInfo> mouseInfo;  // to announce now
    bool askMouse = false;
    {
        // Only for replacing the records: no device traffic and no notifier call under it.
        std::lock_guard lock(mutex_);
        auto it = devices_->find(key);
        if (it == devices_->end() || !it->second->Device) return;  // retired meanwhile
        const DeviceData& dongleRec = *it->second;
        mouseKey = dongleRec.Device->pairedMouseKey();
        // Records are snapshots: the changed ones are replaced in a new map of the same keys.
        auto next = std::make_shared<DeviceMap>(*devices_);
        auto dongleNow = std::make_shared<DeviceData>(dongleRec);
        DeviceInfo stored = dongleRec.Info ? *dongleRec.Info : DeviceInfo{};
        copyLink(stored.Mouse, report.Mouse);
        copyLink(stored.KB, report.KB);
        dongleNow->Info = std::make_shared<const DeviceInfo>(stored);
        (*next)[key] = dongleNow;

        if (auto m = next->find(mouseKey); m != next->end()) {
            auto mouseNow = std::make_shared<DeviceData>(*m->second);
            if (report.Mouse.Online) {
                if (!mouseNow->Device) mouseNow->Device = dongleRec.Device->pairedMouseSession();
                // Its state is asked over the radio off this queue: a mouse out of range
                // takes three long waits to say nothing, and no other device's report or
                // operation waits for them. The answer comes back through the queue.
                askMouse = mouseNow->Device != nullptr;
            } else if (mouseNow->Info) {
                DeviceInfo info = *mouseNow->Info;
                info.Mouse = stored.Mouse;
                mouseNow->Info = std::make_shared<const DeviceInfo>(std::move(info));
                mouseInfo = mouseNow->Info;
            }
            m->second = std::move(mouseNow);
        }
        publishLocked(std::move(next));
    }
    if (mouseInfo) notifyChanged(mouseKey, *mouseInfo);
    notifyChanged(key, report);
    if (askMouse) askPairedMouse(mouseKey);
}

void Manager::askPairedMouse(const std::string& mouseKey) {
    {
        std::lock_guard q(mouseQueryMutex_);
        // One question in the queue per mouse: a later link report asks again only once
        // the earlier question has been taken up.
        if (!mouseQueriesPending_.insert(mouseKey).second) return;
    }
    mouseQueries_.push(mouseKey);
}

void Manager::queryPairedMouse(const std::string& mouseKey) {
    {
        std::lock_guard q(mouseQueryMutex_);
        mouseQueriesPending_.erase(mouseKey);
    }
    const std::shared_ptr<const DeviceData> rec = listedRecord(mouseKey);
    if (!rec || !rec->Device) return;
    // The radio traffic, under the receiver's session lock alone.
    std::optional<DeviceInfo> info = rec->Device->GetDeviceInfo();
    Report answer;
    answer.key = mouseKey;
    answer.kind = info ? Report::Kind::MouseAnswered : Report::Kind::MouseSilent;
    if (info) answer.info = std::move(*info);
    reports_.push(std::move(answer));
}

void Manager::handlePairedMouseAnswer(const Report& r) {
    std::shared_ptr<const DeviceInfo> mouseInfo;
    {
        std::lock_guard lock(mutex_);
        auto m = devices_->find(r.key);
        if (m == devices_->end() || !m->second->RFDevice) return;
        auto d = devices_->find(m->second->Dongle);
        if (d == devices_->end() || !d->second->Info) return;
        const RFDeviceInfo link = d->second->Info->Mouse;
        // Gone out of range since it was asked: that report has told the page already.
        if (!link.Online) return;
        auto mouseNow = std::make_shared<DeviceData>(*m->second);
        if (r.kind == Report::Kind::MouseAnswered) {
            // The mouse's identity and link state are the receiver's to tell.
            DeviceInfo info = r.info;
            info.Mouse = link;
            mouseNow->Info = std::make_shared<const DeviceInfo>(std::move(info));
        } else if (mouseNow->Info) {
            // The mouse did not answer this time (busy radio, a loaded host): what was known
            // of it stays, with the link as the receiver tells it, so the page still hears
            // the battery and link.
            DeviceInfo info = *mouseNow->Info;
            info.Mouse = link;
            mouseNow->Info = std::make_shared<const DeviceInfo>(std::move(info));
        } else {
            return;
        }
        mouseInfo = mouseNow->Info;
        auto next = std::make_shared<DeviceMap>(*devices_);
        (*next)[r.key] = std::move(mouseNow);
        publishLocked(std::move(next));
    }
    notifyChanged(r.key, *mouseInfo);
}

void Manager::updateInfo(const std::string& key, const DeviceInfo& info) {
    std::lock_guard s(snapshotMutex_);
    auto it = devices_->find(key);
    if (it == devices_->end()) return;
    // A status report carries the state, not the identity: what it leaves out (zero or
    // absent) stays as the device said when it was listed.
    DeviceInfo merged = info;
    if (const auto& listed = it->second->Info) {
        if (!merged.FWID) merged.FWID = listed->FWID;
        if (!merged.RealFWID) merged.RealFWID = listed->RealFWID;
        if (!merged.FWVersion) merged.FWVersion = listed->FWVersion;
        if (!merged.SensorID) merged.SensorID = listed->SensorID;
        if (!merged.SensorInfo) merged.SensorInfo = listed->SensorInfo;
    }
    infos_[key] = CurrentInfo{it->second, std::make_shared<const DeviceInfo>(std::move(merged))};
    rebuildViewLocked();
}

void Manager::rebuildViewLocked() {
    // Upgrades wait for the list they need; whatever changed, they look again.
    listPublished_.notify_all();
    // States of records that left the list (or were listed anew) are dropped.
    std::erase_if(infos_, [&](const auto& entry) {
        auto it = devices_->find(entry.first);
        return it == devices_->end() || it->second != entry.second.listed;
    });
    if (infos_.empty()) {
        view_ = devices_;
        return;
    }
    // Records are immutable snapshots: changed copies in a new map replace them.
    auto view = std::make_shared<DeviceMap>(*devices_);
    for (const auto& [key, current] : infos_) {
        auto rec = std::make_shared<DeviceData>(*current.listed);
        rec->Info = current.info;
        (*view)[key] = std::move(rec);
    }
    view_ = std::move(view);
}

bool Manager::refreshInfoAfter(const std::string& key, bool ok) {
    if (!ok) return ok;
    std::shared_ptr<const DeviceData> rec = GetDeviceData(key);
    // A device behind a receiver shares the receiver's session, whose state is not its own.
    if (!rec || rec->RFDevice || !rec->Device) return ok;
    std::shared_ptr<Device> session = rec->Device;
    // Read outside the manager lock: a refresh pass holds it while it probes devices.
    std::optional<DeviceInfo> info = session->GetDeviceInfo();
    if (!info) return ok;
    updateInfo(key, *info);
    return ok;
}

void Manager::Panic() {
    if (notifier_) notifier_->Panic();
}

bool Manager::startTask(std::function<void()> task) {
    if (tasks_.run(std::move(task))) return true;
    // Only after shutdown began, i.e. while the manager is being destroyed.
    fmt::print(stdout, "device manager: task refused during shutdown\n");
    return false;
}

std::string Manager::driverName(const Driver* driver) const {
    for (const DriverEntry& d : drivers_)
        if (d.driver.get() == driver) return d.info.Name;
    return driver ? driver->Info().Name : std::string();
}

std::shared_ptr<const DeviceMap> Manager::GetDeviceList() const {
    std::lock_guard s(snapshotMutex_);
    return view_;
}

std::shared_ptr<const DeviceData> Manager::GetDeviceData(const std::string& key) const {
    std::shared_ptr<const DeviceMap> list = GetDeviceList();
    auto it = list->find(key);
    return it == list->end() ? nullptr : it->second;
}

std::size_t Manager::GetBootCount(const std::string& driverName) const {
    std::size_t n = 0;
    // The snapshot is held while it is walked (a temporary would end before the loop).
    const std::shared_ptr<const DeviceMap> list = GetDeviceList();
    for (const auto& [key, rec] : *list)
        if (this->driverName(rec->Driver.get()) == driverName) ++n;
    return n;
}

std::shared_ptr<const DeviceData> Manager::GetBootDevice(const std::string& driverName) const {
    const std::shared_ptr<const DeviceMap> list = GetDeviceList();
    for (const auto& [key, rec] : *list)
        if (this->driverName(rec->Driver.get()) == driverName) return rec;
    return nullptr;
}

std::vector<UnusableDevice> Manager::GetUnusableDevices() const {
    std::lock_guard s(snapshotMutex_);
    return unusable_;
}

std::shared_ptr<Device> Manager::sessionFor(const std::string& key) const {
    std::shared_ptr<const DeviceData> rec = GetDeviceData(key);
    return rec ? rec->Device : nullptr;
}

bool Manager::SetLEDEffect(const std::string& key, const LEDEffect& effect) {
    return refreshInfoAfter(key, route<&Device::SetLEDEffect>(key, false, effect));
}
std::vector<LEDDefine> Manager::GetCustomLE(const std::string& key) {
    return route<&Device::GetCustomLE>(key, std::vector<LEDDefine>{});
}
bool Manager::SetCustomLE(const std::string& key, const std::vector<LEDDefine>& leds) {
    return route<&Device::SetCustomLE>(key, false, leds);
}
bool Manager::UpdateLE(const std::string& key, const std::vector<LEDDefine>& leds) {
    return route<&Device::UpdateLE>(key, false, leds);
}
bool Manager::SetMode(const std::string& key, std::uint8_t mode) {
    return refreshInfoAfter(key, route<&Device::SetMode>(key, false, mode));
}
std::vector<DPI> Manager::GetDPI(const std::string& key) { return route<&Device::GetDPI>(key, std::vector<DPI>{}); }
bool Manager::SetDPI(const std::string& key, const std::vector<DPI>& dpis, const std::vector<std::uint64_t>& levels) {
    return refreshInfoAfter(key, route<&Device::SetDPI>(key, false, dpis, levels));
}
bool Manager::SetReportRate(const std::string& key, const std::vector<std::uint64_t>& usb,
                            const std::vector<std::uint64_t>& wl) {
    return refreshInfoAfter(key, route<&Device::SetReportRate>(key, false, usb, wl));
}
bool Manager::SetAdvanceSetting(const std::string& key, const AdvanceSetting& setting) {
    return refreshInfoAfter(key, route<&Device::SetAdvanceSetting>(key, false, setting));
}
std::optional<ConfigData> Manager::GetConfigData(const std::string& key) {
    return route<&Device::GetConfigData>(key, std::optional<ConfigData>{});
}
bool Manager::SetConfigData(const std::string& key, const ConfigData& config) {
    return route<&Device::SetConfigData>(key, false, config);
}
bool Manager::SetKeyDefine(const std::string& key, const Profile& profile) {
    return route<&Device::SetKeyDefine>(key, false, profile);
}
bool Manager::Reset(const std::string& key) { return refreshInfoAfter(key, route<&Device::Reset>(key, false)); }
void Manager::renewBootLoaderLocked(const std::string& key) {
    if (!reopen_.contains(key)) return;
    auto it = devices_->find(key);
    if (it == devices_->end()) return;
    DeviceMap next = *devices_;
    reopenLocked(key, *it->second, next);
    reopen_.erase(key);
    const bool gone = !next.contains(key);
    publishLocked(std::make_shared<const DeviceMap>(std::move(next)));
    if (gone) listEvents_.push({});
}

bool Manager::UpgradeFireware(const std::string& key, const std::string& firmwarePath) {
    return route<&Device::UpgradeFireware>(key, false, firmwarePath, notifier_);
}

UpgradeOutcome Manager::Upgrade(const std::string& key, std::span<const std::uint8_t> image,
                                const UpgradeProgressFn& progress) {
    return upgrades_.upgrade(key, image, progress);
}

bool Manager::Upgrading(const std::string& key) const { return upgrades_.upgrading(key); }

std::shared_ptr<const DeviceMap> Manager::WaitForList(const std::function<bool(const DeviceMap&)>& until,
                                                      std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock s(snapshotMutex_);
    for (;;) {
        if (closing_) return nullptr;
        if (until(*view_)) return view_;
        if (listPublished_.wait_until(s, deadline) == std::cv_status::timeout) {
            if (!closing_ && until(*view_)) return view_;
            return nullptr;
        }
    }
}

bool Manager::isBootLoader(const DeviceData& rec) const { return rec.Driver && rec.Driver->ClaimsBootLoaders(); }

std::shared_ptr<ImageWriter> Manager::bootSessionFor(const std::string& key) {
    {
        // A boot loader whose last upgrade failed may have left the bus and come back before
        // a pass saw the gap: its session is renewed before it is used again, not after a
        // second failure on a dead handle.
        std::lock_guard lock(mutex_);
        renewBootLoaderLocked(key);
    }
    std::shared_ptr<Device> session = sessionFor(key);
    ImageWriter* writer = session ? session->imageWriter() : nullptr;
    // The writer is the session itself: it shares the session's life.
    return writer ? std::shared_ptr<ImageWriter>(session, writer) : nullptr;
}

void Manager::bootLoaderFailed(const std::string& key) {
    auto rec = GetDeviceData(key);
    if (!rec || !isBootLoader(*rec)) return;
    {
        std::lock_guard lock(mutex_);
        reopen_.insert(key);
    }
    RefreshNow();
}

}  // namespace telvik::driver::manager
