// The model record of the emulated wired mouse's factory identity, for manager tests that
// list it against the model table.
#pragma once

#include <memory>

#include "driver/manager/manager.hpp"
#include "sim/mouse/mouse_firmware.hpp"

namespace telvik::testing {

inline std::shared_ptr<const driver::Model> knownMouse(const sim::mouse::MouseFactory& factory = {}) {
    auto m = std::make_shared<driver::Model>();
    m->ModelID = "0x00710012";
    m->Name = "TELVIK test mouse";
    m->Type = "Mouse";
    m->FWID = factory.FWID;
    m->FWVersion = factory.FWVersion;
    return m;
}

}  // namespace telvik::testing
