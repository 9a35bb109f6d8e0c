// The short names telvikctl gives the listed devices: the family and a number (mouse0,
// keyboard0, dongle0; boot0 for a device in its boot loader), wired devices before wireless
// ones, each group in the order of its device keys.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace telvik::ctl {

struct NamedDevice {
    std::string name;       // "mouse0"
    std::string key;        // the device key the messages use
    std::string type;       // the model's Type: "Mouse", "Keyboard", "Dongle"; empty when unknown
    std::string modelID;    // as listed (not resolved)
    std::string modelName;
    bool bootLoader = false;
    bool wireless = false;  // reached through a receiver
    nlohmann::ordered_json data;    // its DeviceData as GetDeviceList gives it
};

// The devices of a "GetDeviceList" reply, named.
std::vector<NamedDevice> nameDevices(const nlohmann::ordered_json& list);

struct Resolution {
    const NamedDevice* device = nullptr;
    std::string errorKey;               // "ctl_no_such_device", "ctl_ambiguous_device", "ctl_no_devices"
    std::vector<std::string> errorArgs;
};

// The device that `word` names: a short name, the device key, or a model name or ModelID
// (letter case ignored) that only one listed device has.
Resolution resolveDevice(const std::vector<NamedDevice>& devices, const std::string& word);

}  // namespace telvik::ctl
