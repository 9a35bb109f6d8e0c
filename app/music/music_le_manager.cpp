#include "app/music/music_le_manager.hpp"

#include "app/store/models.hpp"
#include "driver/manager/manager.hpp"

namespace telvik::app::music {

MusicLEManager::MusicLEManager(MusicLENotifier& notifier, DeviceLookup devices, LEDMapLoader ledMaps,
                               platform::CaptureFactory capture, std::chrono::milliseconds delayUpdate,
                               runtime::TaskRunner* tasks)
    : notifier_(notifier),
      devices_(std::move(devices)),
      ledMaps_(std::move(ledMaps)),
      capture_(std::move(capture)),
      delayUpdate_(delayUpdate),
      tasks_([tasks] {
          runtime::TaskRunner::Options o;
          o.share = tasks;
          return o;
      }()) {}

MusicLEManager::~MusicLEManager() { Stop(); }

driver::Error MusicLEManager::Start() {
    std::lock_guard lock(lk_);
    if (running_) return kErrMusicLEManagerAlreadyStarted;
    running_ = true;
    stop_ = false;
    if (!musicles_.empty()) startDeliveryLocked();
    return {};
}

void MusicLEManager::startDeliveryLocked() {
    // A program that never plays music lighting never needs the thread.
    if (running_ && !stop_ && !delivery_.joinable()) delivery_ = std::thread([this] { refresh(); });
}

driver::Error MusicLEManager::Stop() {
    std::thread delivery;
    {
        std::lock_guard lock(lk_);
        for (auto& [key, session] : musicles_) session->Stop();
        musicles_.clear();
        targets_.clear();
        if (!running_ || stop_) return {};
        stop_ = true;
        delivery = std::move(delivery_);
    }
    wake_.notify_all();
    // Without the lock, so the task can finish its pass.
    if (delivery.joinable()) delivery.join();
    std::unique_lock lock(lk_);
    // Deliveries already started still reach the device manager; once Stop returns none
    // does, so the device manager may stop next.
    delivered_.wait(lock, [this] { return deliveries_ == 0; });
    running_ = false;
    stop_ = false;
    return {};
}

bool MusicLEManager::SetMusicLE(const std::string& key, const driver::LEDEffect& effect) {
    std::lock_guard lock(lk_);
    auto it = musicles_.find(key);
    if (it == musicles_.end()) {
        const auto record = devices_ ? devices_(key) : nullptr;
        if (!record || !record->Model || !ledMaps_) return false;
        std::shared_ptr<MusicLE> session = NewMusicLE(ledMaps_(record->Model->ModelID), capture_);
        if (!session) return false;
        // A capture that fails to start leaves an idle session: the page sees no frames and
        // the keyboard a dark one, as the user would expect without sound.
        session->Start();
        it = musicles_.emplace(key, std::move(session)).first;
        // The caller switches this device to streamed frames itself.
        targets_[key].device = record->Device;
        if (musicles_.size() == 1) {
            startDeliveryLocked();
            wake_.notify_all();
        }
    }
    // A session whose keyboard is unplugged stays: it takes the effect now and shows it once
    // the keyboard is back.
    it->second->SetMusicLE(effect);
    targets_[key].effect = effect;
    return true;
}

void MusicLEManager::StopMusicLE(const std::string& key) {
    std::lock_guard lock(lk_);
    const auto it = musicles_.find(key);
    if (it == musicles_.end()) return;
    it->second->Stop();
    musicles_.erase(it);
    targets_.erase(key);
}

std::vector<std::string> MusicLEManager::sessionKeys() const {
    std::lock_guard lock(lk_);
    std::vector<std::string> keys;
    for (const auto& [key, session] : musicles_) keys.push_back(key);
    return keys;
}

std::shared_ptr<MusicLE> MusicLEManager::session(const std::string& key) const {
    std::lock_guard lock(lk_);
    const auto it = musicles_.find(key);
    return it == musicles_.end() ? nullptr : it->second;
}

void MusicLEManager::deliveryDone(const std::string& key, bool resumeFailed) {
    std::lock_guard lock(lk_);
    inFlight_.erase(key);
    // Tried again on the next pass.
    if (resumeFailed)
        if (auto t = targets_.find(key); t != targets_.end()) t->second.device.reset();
    if (--deliveries_ == 0) delivered_.notify_all();
}

void MusicLEManager::refresh() {
    try {
        std::unique_lock lock(lk_);
        std::vector<std::pair<std::string, FramePtr>> shown;
        while (!stop_) {
            for (const auto& [key, session] : musicles_) {
                FramePtr frame = session->GetLEData();
                // A device still busy with its last frame (a key-map write holds it for
                // seconds) is handed no other: frames never pile up behind it, each in a
                // thread of its own, and the next pass brings it the latest. The page's
                // preview goes on every pass all the same.
                if (inFlight_.count(key)) {
                    shown.emplace_back(key, std::move(frame));
                    continue;
                }
                // An unplugged keyboard's frames fail (the device manager does not know the
                // key); a new device session behind the key is a keyboard plugged in again,
                // which starts in a mode of its own: it is switched back to the frames first.
                std::optional<driver::LEDEffect> resume;
                Target& target = targets_[key];
                if (const auto record = devices_ ? devices_(key) : nullptr; record && record->Device) {
                    const bool same = !target.device.owner_before(record->Device) &&
                                      !record->Device.owner_before(target.device) && !target.device.expired();
                    if (!same) {
                        resume = target.effect;
                        resume->BLMode = kStreamedFramesEffect;
                        target.device = record->Device;
                    }
                }
                inFlight_.insert(key);
                ++deliveries_;
                const bool started = tasks_.run([this, key = key, frame = std::move(frame), resume] {
                    const bool resumeFailed = resume && !notifier_.Resume(key, *resume);
                    notifier_.Update(key, frame);
                    deliveryDone(key, resumeFailed);
                });
                if (!started) {
                    --deliveries_;
                    inFlight_.erase(key);
                    if (resume) target.device.reset();
                }
            }
            // The previews are sent without the lock, as the deliveries are.
            if (!shown.empty()) {
                lock.unlock();
                for (const auto& [key, frame] : shown) notifier_.Show(key, frame);
                shown.clear();
                lock.lock();
            }
            // The pause ends early when Stop raises the signal. With no session there is
            // nothing to deliver: sleep until the first one starts, not a pause at a time.
            if (musicles_.empty())
                wake_.wait(lock, [this] { return stop_ || !musicles_.empty(); });
            else
                wake_.wait_for(lock, delayUpdate_, [this] { return stop_; });
        }
    } catch (...) {
        notifier_.Panic();
    }
}

std::unique_ptr<MusicLEManager> NewMusicLEManager(MusicLENotifier& notifier, driver::manager::Manager& dm,
                                                  std::filesystem::path dataFolder, platform::CaptureFactory capture,
                                                  runtime::TaskRunner* tasks) {
    return std::make_unique<MusicLEManager>(
        notifier, [&dm](const std::string& key) { return dm.GetDeviceData(key); },
        [folder = std::move(dataFolder)](std::string_view modelID) { return store::getLEDMap(folder, modelID); },
        std::move(capture), std::chrono::milliseconds(50), tasks);
}

}  // namespace telvik::app::music
