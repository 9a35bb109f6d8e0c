// The device side of one emulated HID interface. The emulator backend hands every output
// report the host writes to the interface's firmware model; the model answers (or reports on
// its own) by sending input reports through its Bus.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace telvik::sim {

// What a firmware model can do to its side of the cable.
class Bus {
public:
    virtual ~Bus() = default;
    // Queues an input report for the host (an answer or an unsolicited report).
    virtual void sendInputReport(std::vector<std::uint8_t> report) = 0;
    // Leaves the bus, as a device does when it reboots into its boot loader.
    virtual void detach() = 0;
};

// A firmware model. Calls come from the emulator with the interface's lock held, one at a
// time; a model that test code also drives (a button press) guards its own state.
class Firmware {
public:
    virtual ~Firmware() = default;
    // The host wrote an output report: the whole buffer, byte 0 the report ID (0 for an
    // unnumbered report).
    virtual void onOutputReport(std::span<const std::uint8_t> report, Bus& bus) = 0;
};

}  // namespace telvik::sim
