#include "demo/demo_devices.hpp"

namespace telvik::demo {

DemoDevices::DemoDevices() {
    add("mouse0", "mouse");
    add("dongle0", "dongle");
}

std::string DemoDevices::add(const std::string& name, const std::string& family) {
    if (name.empty() || name.find('/') != std::string::npos) return "a device name is letters and digits";
    std::lock_guard lock(mu_);
    if (devices_.count(name)) return "a device named " + name + " exists";
    auto d = std::make_shared<DemoDevice>();
    d->name = name;
    d->family = family;
    if (family == "mouse") {
        sim::WiredMouse m = sim::makeWiredMouse("sim/" + name);
        d->mouse = m.firmware;
        d->interfaces.push_back(backend_.plug(m.config, m.firmware));
        d->interfaces.push_back(backend_.plug(m.pointer, m.pointerFirmware));
    } else if (family == "cabled") {
        // The paired wireless mouse's model on its USB cable: the same identity as the mouse
        // behind a dongle, which the pages then list once, by its cable.
        sim::WiredMouse m = sim::makeWiredMouse("sim/" + name, sim::dongle::wirelessMouseFactory());
        d->mouse = m.firmware;
        d->interfaces.push_back(backend_.plug(m.config, m.firmware));
        d->interfaces.push_back(backend_.plug(m.pointer, m.pointerFirmware));
    } else if (family == "dongle") {
        // Its keys sort after the wired mice's ("sim/mouse0/cfg"), so the pages still open on the
        // wired mouse first, as they did before the demo had a dongle.
        sim::PluggedDongle p = sim::plugDongle(backend_, "sim/wireless/" + name);
        d->mouse = p.mouse;
        d->dongle = p.firmware;
        d->interfaces = {p.config, p.pointer};
    } else {
        return "unknown device family: " + family;
    }
    devices_[name] = d;
    return {};
}

std::shared_ptr<DemoDevice> DemoDevices::find(const std::string& name) const {
    std::lock_guard lock(mu_);
    auto it = devices_.find(name);
    return it == devices_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<DemoDevice>> DemoDevices::all() const {
    std::lock_guard lock(mu_);
    std::vector<std::shared_ptr<DemoDevice>> out;
    for (const auto& [n, d] : devices_) out.push_back(d);
    return out;
}

}  // namespace telvik::demo
