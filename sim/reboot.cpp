/*
 * Detaches an emulated device at once or from a background thread, which captures the weak pointer
 * and the delay by value and so never touches the caller's bus reference.
 */
#include "sim/reboot.hpp"

#include <memory>
#include <thread>

#include "sim/emulator.hpp"

namespace telvik::sim {

void leaveBusAfter(Bus& bus, std::chrono::milliseconds delay) {
    auto* device = dynamic_cast<VirtualDevice*>(&bus);
    std::weak_ptr<VirtualDevice> weak = device ? device->weak_from_this() : std::weak_ptr<VirtualDevice>{};
    if (!device || weak.expired() || delay.count() <= 0) {
        bus.detach();
        return;
    }
    std::thread([weak, delay] {
        std::this_thread::sleep_for(delay);
        if (auto d = weak.lock()) d->detach();
    }).detach();
}

}  // namespace telvik::sim
