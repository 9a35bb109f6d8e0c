// The emulated radio link between the dongle and its paired wireless mouse: a one-way
// latency, a range (a peer out of range hears nothing) and lost frames. A frame with no
// latency arrives at once on the sender's thread, so an answer relayed over an instant link is
// still the answer to the host's write; with latency it arrives later on the link's own
// thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace telvik::sim::dongle {

class RadioLink {
public:
    RadioLink();
    ~RadioLink();
    RadioLink(const RadioLink&) = delete;
    RadioLink& operator=(const RadioLink&) = delete;

    // Time a frame takes to cross, each way.
    void setLatency(std::chrono::microseconds oneWay);
    std::chrono::microseconds latency() const;

    void setInRange(bool inRange);
    bool inRange() const;

    // The next n frames (either way) are lost in the air.
    void dropFrames(int n);

    // Sends one frame: `arrive` runs when it reaches the other side. A frame sent, or still
    // in the air, while the peer is out of range is lost, as is a dropped one. False when it
    // was lost at once. Callers hold no lock of their own: `arrive` may run before this returns.
    bool carry(std::function<void()> arrive);

    // Runs fn on the link's thread after the delay (at once on this thread with no delay):
    // the peers' own timers (a reboot).
    void after(std::chrono::microseconds delay, std::function<void()> fn);

private:
    struct State;
    static void run(std::shared_ptr<State> state);
    // The worker holds the state too: when the last owner of the dongle lets go on the worker
    // itself, the worker is detached and finishes on state that is still alive.
    std::shared_ptr<State> state_;
    std::thread worker_;
};

}  // namespace telvik::sim::dongle
