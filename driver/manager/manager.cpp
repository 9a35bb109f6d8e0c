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

}  // namespace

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
      prober_(options.silentPassesBeforeReport),
      refresher_({options.refreshInterval, options.idleInterval, options.resumePace, options.resumePasses}),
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
    refresher_.begin();
    state_ = State::Running;
    list_.setClosing(false);
    loopRunning_ = true;
    refresher_.watch(options_.watchHotplug ? options_.watchHotplugWith : nullptr, options_.watchResume);
    startTask([this] { refreshLoop(); });
    return {};
}

Error Manager::Stop() {
    std::unique_lock lock(mutex_);
    if (state_ != State::Running) return kErrAlreadyStopped;
    const std::shared_ptr<const DeviceMap> listed = list_.listed();  // held while walked
    for (const auto& [key, rec] : *listed) {
        if (!rec->Device) continue;
        if (rec->Device->IsRun()) rec->Device->Stop();
        rec->Device->Close();
    }
    state_ = State::Stopping;
    list_.setClosing(true);
    Refresher::Watches watches = refresher_.stop();
    loopEnded_.wait(lock, [this] { return !loopRunning_; });
    state_ = State::Stopped;
    lock.unlock();
    // Outside the manager lock: the watches' threads may be waiting in RefreshNow.
    watches = {};
    return {};
}

void Manager::RefreshNow() { refresher_.wakeNow(); }

void Manager::Resumed() { refresher_.resumed(); }

void Manager::refreshLoop() {
    try {
        for (;;) {
            bool idle = false;
            std::vector<NewReceiver> receivers;
            {
                std::lock_guard lock(mutex_);
                if (state_ != State::Running) break;
                receivers = refreshPassLocked();
            }
            // The radio is slow (a mouse out of range takes three long waits to say nothing):
            // nothing of the manager's is held meanwhile.
            for (NewReceiver& r : receivers) askNewMouse(r);
            {
                std::lock_guard lock(mutex_);
                if (state_ != State::Running) {
                    retireUnlisted(receivers);
                    break;
                }
                if (!receivers.empty()) listNewReceiversLocked(std::move(receivers));
                list_.passEnded();
                // Polling only stands in for notices that do not come; with nothing of ours
                // attached, a notice is the only news a pass could bring.
                idle = options_.idleInterval.count() > 0 && nothingAttached_ && refresher_.hotplugActive();
            }
            refresher_.pause(idle);
        }
    } catch (...) {
        Panic();
    }
    std::lock_guard lock(mutex_);
    loopRunning_ = false;
    loopEnded_.notify_all();
}

std::vector<Manager::NewReceiver> Manager::refreshPassLocked() {
    const std::shared_ptr<const DeviceMap> old = list_.listed();
    UnusableMap unusable;
    DeviceMap next = prober_.enumerate(backend_, drivers_, *old, models_, unusable);
    const bool reopened = reconcileLocked(*old, next);
    std::vector<NewReceiver> receivers;
    openNewLocked(*old, next, receivers);
    // An interface another driver claimed is usable after all.
    std::erase_if(unusable, [&](const auto& u) {
        return next.contains(u.first) ||
               std::any_of(receivers.begin(), receivers.end(), [&](const NewReceiver& r) { return r.key == u.first; });
    });
    nothingAttached_ = next.empty() && receivers.empty() && unusable.empty() && !prober_.waitingForSilent();
    publishUnusableLocked(std::move(unusable));

    bool changed = next.size() != old->size();
    for (auto it = next.begin(); !changed && it != next.end(); ++it) changed = !old->contains(it->first);
    if (changed || reopened) {
        publishLocked(std::make_shared<const DeviceMap>(std::move(next)));
        if (changed) listEvents_.push({});
    }
    return receivers;
}

void Manager::askNewMouse(NewReceiver& r) {
    if (!r.mouse || !r.mouse->Device || !r.receiver->Info) return;
    // The radio traffic, under the receiver's session lock alone.
    std::optional<DeviceInfo> info = r.mouse->Device->GetDeviceInfo();
    if (!info) return;
    // The mouse's identity and link state are the receiver's to tell.
    info->Mouse = r.receiver->Info->Mouse;
    r.mouse->Info = std::make_shared<const DeviceInfo>(std::move(*info));
}

void Manager::listNewReceiversLocked(std::vector<NewReceiver> receivers) {
    // Into the list as it stands now: reports and operations may have replaced records
    // while the mice were asked. Only passes add keys, so these are still new.
    auto next = std::make_shared<DeviceMap>(*list_.listed());
    for (NewReceiver& r : receivers) {
        (*next)[r.key] = std::move(r.receiver);
        if (r.mouse) (*next)[r.mouseKey] = std::move(r.mouse);
    }
    publishLocked(std::move(next));
    listEvents_.push({});
}

void Manager::retireUnlisted(std::vector<NewReceiver>& receivers) {
    for (const NewReceiver& r : receivers) {
        Device& session = *r.receiver->Device;
        if (session.IsRun())
            if (Error e = session.Stop(); !e.empty()) printError("stop", r.key, e);
        if (Error e = session.Close(); !e.empty()) printError("close", r.key, e);
    }
    receivers.clear();
}

void Manager::publishUnusableLocked(UnusableMap unusable) {
    std::vector<UnusableDevice> list;
    for (auto& [path, u] : unusable) list.push_back(std::move(u));
    if (list_.setUnusable(list)) unusableEvents_.push(std::move(list));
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

void Manager::openNewLocked(const DeviceMap& old, DeviceMap& next, std::vector<NewReceiver>& receivers) {
    DeviceMap peers;
    std::vector<std::string> held;  // receivers listed once their mice have answered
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
        std::shared_ptr<DeviceData> peer = pairedMouseLocked(key, *rec);
        if (!peer) continue;
        const std::string peerKey = rec->Device->pairedMouseKey();
        if (peer->Device) {
            // Online: asked for its state after the pass, so the first list with the
            // receiver carries the mouse's state too.
            receivers.push_back({key, rec, peerKey, std::move(peer)});
            held.push_back(key);
        } else {
            peers[peerKey] = std::move(peer);
        }
    }
    for (const std::string& key : held) next.erase(key);
    next.merge(peers);
}

std::shared_ptr<DeviceData> Manager::pairedMouseLocked(const std::string& dongleKey, const DeviceData& dongleRec) {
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
    if (dongleRec.Info->Mouse.Online) rec->Device = dongleRec.Device->pairedMouseSession();
    return rec;
}

void Manager::publishLocked(std::shared_ptr<const DeviceMap> map) { list_.publish(std::move(map)); }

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

std::shared_ptr<const DeviceData> Manager::listedRecord(const std::string& key) const { return list_.listed(key); }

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
        list_.updateInfo(r.key, info);
        notifyChanged(r.key, info);
        return;
    }
    if (rec->Device && !rec->Device->pairedMouseKey().empty()) {
        handleLinkReport(r.key, r.info);
        return;
    }
    // The listed record follows the device's reports, so the list a page reloads is current.
    list_.updateInfo(r.key, r.info);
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
        const std::shared_ptr<const DeviceMap> listed = list_.listed();
        auto it = listed->find(key);
        if (it == listed->end() || !it->second->Device) return;  // retired meanwhile
        const DeviceData& dongleRec = *it->second;
        mouseKey = dongleRec.Device->pairedMouseKey();
        // Records are snapshots: the changed ones are replaced in a new map of the same keys.
        auto next = std::make_shared<DeviceMap>(*listed);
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
        const std::shared_ptr<const DeviceMap> listed = list_.listed();
        auto m = listed->find(r.key);
        if (m == listed->end() || !m->second->RFDevice) return;
        auto d = listed->find(m->second->Dongle);
        if (d == listed->end() || !d->second->Info) return;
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
        auto next = std::make_shared<DeviceMap>(*listed);
        (*next)[r.key] = std::move(mouseNow);
        publishLocked(std::move(next));
    }
    notifyChanged(r.key, *mouseInfo);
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
    list_.updateInfo(key, *info);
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

std::shared_ptr<const DeviceMap> Manager::GetDeviceList() const { return list_.view(); }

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

std::vector<UnusableDevice> Manager::GetUnusableDevices() const { return list_.unusable(); }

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
    const std::shared_ptr<const DeviceMap> listed = list_.listed();
    auto it = listed->find(key);
    if (it == listed->end()) return;
    DeviceMap next = *listed;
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

std::shared_ptr<const DeviceMap> Manager::WaitForPasses(std::uint64_t passes,
                                                        std::chrono::steady_clock::time_point deadline) const {
    return list_.waitForPasses(passes, deadline);
}

std::shared_ptr<const DeviceMap> Manager::WaitForList(const std::function<bool(const DeviceMap&)>& until,
                                                      std::chrono::steady_clock::time_point deadline) const {
    return list_.waitFor(until, deadline);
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
