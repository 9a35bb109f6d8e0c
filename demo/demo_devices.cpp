#include "demo/demo_devices.hpp"

namespace telvik::demo {

DemoDevices::DemoDevices() {
    add("mouse0", "mouse");
    add("keyboard0", "keyboard");
}

std::string DemoDevices::add(const std::string& name, const std::string& family) {
    if (name.empty() || name.find('/') != std::string::npos) return "a device name is letters and digits";
    std::lock_guard lock(mu_);
    if (findLocked(name)) return "a device named " + name + " exists";
    auto d = std::make_shared<DemoDevice>();
    d->name = name;
    d->family = family;
    if (family == "mouse") {
        sim::WiredMouse m = sim::makeWiredMouse("sim/" + name);
        d->mouse = m.firmware;
        d->interfaces.push_back(backend_.plug(m.config, m.firmware));
        d->interfaces.push_back(backend_.plug(m.pointer, m.pointerFirmware));
    } else if (family == "keyboard") {
        // Model 0x00960025, the keyboard's factory identity.
        sim::PluggedKeyboard k = sim::plugWiredKeyboard(backend_, "sim/" + name);
        d->keyboard = k.firmware;
        d->interfaces.push_back(k.config);
        d->interfaces.push_back(k.typing);
    } else {
        return "unknown device family: " + family;
    }
    devices_.push_back(d);
    return {};
}

std::shared_ptr<DemoDevice> DemoDevices::find(const std::string& name) const {
    std::lock_guard lock(mu_);
    return findLocked(name);
}

std::vector<std::shared_ptr<DemoDevice>> DemoDevices::all() const {
    std::lock_guard lock(mu_);
    return devices_;
}

std::shared_ptr<DemoDevice> DemoDevices::findLocked(const std::string& name) const {
    for (const auto& d : devices_)
        if (d->name == name) return d;
    return nullptr;
}

}  // namespace telvik::demo
