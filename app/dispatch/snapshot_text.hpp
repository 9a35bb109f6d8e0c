// The JSON text of an immutable snapshot (the device list), encoded once per snapshot: the
// pages ask for the list far more often than it changes, and each ask is then a copy of the
// text already made. The cache holds the snapshot's control block, so a new snapshot can
// never be taken for the old one.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace telvik::app {

class SnapshotText {
public:
    template <class T, class Encode>
    std::string get(const std::shared_ptr<const T>& snapshot, Encode encode) {
        {
            std::lock_guard lock(mu_);
            if (!of_.owner_before(snapshot) && !snapshot.owner_before(of_) && !of_.expired()) return text_;
        }
        std::string text = encode(*snapshot);
        std::lock_guard lock(mu_);
        of_ = snapshot;
        text_ = text;
        return text;
    }

private:
    std::mutex mu_;
    std::weak_ptr<const void> of_;
    std::string text_;
};

}  // namespace telvik::app
