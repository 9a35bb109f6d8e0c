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
    const auto record = devices_ ? devices_(key) : nullptr;
    if (!record && it != musicles_.end()) {
        // The device left while its music lighting ran: that session ends with it.
        it->second->Stop();
        musicles_.erase(it);
        return false;
    }
    if (it == musicles_.end()) {
        if (!record || !record->Model || !ledMaps_) return false;
        std::shared_ptr<MusicLE> session = NewMusicLE(ledMaps_(record->Model->ModelID), capture_);
        if (!session) return false;
        // A capture that fails to start leaves an idle session: the page sees no frames and
        // the keyboard a dark one, as the user would expect without sound.
        session->Start();
        it = musicles_.emplace(key, std::move(session)).first;
        if (musicles_.size() == 1) {
            startDeliveryLocked();
            wake_.notify_all();
        }
    }
    it->second->SetMusicLE(effect);
    return true;
}

void MusicLEManager::StopMusicLE(const std::string& key) {
    std::lock_guard lock(lk_);
    const auto it = musicles_.find(key);
    if (it == musicles_.end()) return;
    it->second->Stop();
    musicles_.erase(it);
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

void MusicLEManager::deliveryDone(const std::string& key) {
    std::lock_guard lock(lk_);
    inFlight_.erase(key);
    if (--deliveries_ == 0) delivered_.notify_all();
}

void MusicLEManager::refresh() {
    try {
        std::unique_lock lock(lk_);
        while (!stop_) {
            // A device that is no longer listed gets no more frames, and its capture ends.
            std::erase_if(musicles_, [this](const auto& entry) {
                if (!devices_ || devices_(entry.first)) return false;
                entry.second->Stop();
                return true;
            });
            for (const auto& [key, session] : musicles_) {
                // A device still busy with its last frame (a key-map write holds it for
                // seconds) skips this one: frames never pile up behind it, each in a thread
                // of its own, and the next pass brings it the latest.
                if (!inFlight_.insert(key).second) continue;
                ++deliveries_;
                const bool started = tasks_.run([this, key = key, frame = session->GetLEData()] {
                    notifier_.Update(key, frame);
                    deliveryDone(key);
                });
                if (!started) {
                    --deliveries_;
                    inFlight_.erase(key);
                }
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
