// What tells one device family from another, as data: its name and the HID interfaces it
// claims, the framing of its reports, how long its commands wait for an answer, what its
// reader does with the reports that arrive between operations, the layout of its flash, and
// the session it opens on an interface. One generic driver (family_driver.hpp) runs every
// family over its description; a new family brings a description, its protocol, its
// session and its emulator, and the manager does not change.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/hid/hid.hpp"
#include "driver/interfaces.hpp"
#include "driver/records.hpp"
#include "driver/session/exchange.hpp"
#include "driver/session/flash_writer.hpp"
#include "driver/session/session.hpp"

namespace telvik::driver {

struct FamilyDescription {
    // The driver's name (Info().Name) and the interfaces it claims, in enumeration order.
    std::string name;
    std::vector<HIDDeviceID> interfaces;
    session::Framing framing;
    // How long one attempt of a command waits for its answer.
    int answerWaitMs = session::kAnswerWaitMs;
    // The reader of a running session and how it decodes reports; none for a family whose
    // sessions run no reader (the boot loader).
    std::optional<session::ReaderConfig> reader;
    session::ReportDecoder decodeReport;
    // The flash the family's sessions write through the shared flash writer (null: none).
    const session::FlashLayout* flash = nullptr;
    // The family's interfaces are boot loaders (Driver::ClaimsBootLoaders).
    bool bootLoaders = false;
    // The family's session on an interface just opened (unstarted).
    std::function<std::shared_ptr<Device>(const HidDeviceInfo& hid, std::unique_ptr<hid::HidDevice> device)>
        openSession;

    // Name and identity table as the driver reports them (a new record each call).
    DriverInfo info() const {
        DriverInfo d;
        d.Name = name;
        d.IDTtable = interfaces;
        return d;
    }
};

}  // namespace telvik::driver
