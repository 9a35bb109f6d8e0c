// The prober: one pass's look at the HID layer. For each driver's interfaces it keeps the
// records of interfaces already listed (a lookup, no traffic), asks each new one who it is
// over a short-lived session, matches the answer against the model list, and says why an
// interface of ours cannot be listed (no access, no answer, a firmware no model has). It is
// blind to families: drivers and their identity tables are all it knows.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/hid/hid.hpp"
#include "driver/interfaces.hpp"
#include "driver/records.hpp"

namespace telvik::driver::manager {

// Why an attached interface of ours is not listed (UnusableDevice::Reason).
inline constexpr const char* kReasonPermission = "permission";
inline constexpr const char* kReasonNoAnswer = "no_answer";
inline constexpr const char* kReasonUnknownModel = "unknown_model";

using ModelList = std::vector<std::shared_ptr<const Model>>;
// Unusable interfaces by path.
using UnusableMap = std::map<std::string, UnusableDevice>;

// The model of a device that identified itself with `info`: the first entry in list order
// whose FWID equals the device's RealFWID (when that is not 0), else the first whose FWID
// equals its FWID; in both cases the low byte of FWVersion must match too. Null when none.
std::shared_ptr<const Model> findModel(const ModelList& models, const DeviceInfo& info);

struct DriverEntry {
    std::shared_ptr<Driver> driver;
    DriverInfo info;  // identity tables do not change; read once
};

class Prober {
public:
    // silentPassesBeforeReport: passes in a row an interface must stay silent before it is
    // reported as not answering, so that a device still starting up is not shown as faulty.
    explicit Prober(int silentPassesBeforeReport) : silentPassesBeforeReport_(silentPassesBeforeReport) {}

    // The records of this pass: old ones of interfaces still there, new ones of interfaces
    // that answered and matched a model. `unusable` gets the interfaces that matched a
    // driver but cannot be listed. Interfaces that fail are probed again next pass.
    DeviceMap enumerate(hid::HidBackend& backend, const std::vector<DriverEntry>& drivers, const DeviceMap& old,
                        const ModelList& models, UnusableMap& unusable);
    // Some interface has stayed silent in the last passes (it may yet answer).
    bool waitingForSilent() const { return !silentPasses_.empty(); }

private:
    void probe(const DriverEntry& d, const HidDeviceInfo& hid, const ModelList& models, DeviceMap& next,
               UnusableMap& unusable);

    const int silentPassesBeforeReport_;
    std::map<std::string, int> silentPasses_;  // passes in a row each interface has not answered
};

}  // namespace telvik::driver::manager
