#include "demo/demo_devices.hpp"

#include "sim/bootloader/mouse_boot.hpp"

namespace telvik::demo {
namespace {

std::string prefixOf(const std::string& name) { return "sim/" + name; }

// A firmware identity that the shipped model list does not hold.
constexpr std::uint32_t kUnknownFWID = 0x0071FF01;

void arm(sim::bootloader::BootLoaderFirmware& fw, const UpgradeFault& f) {
    switch (f.kind) {
        case UpgradeFault::Kind::None: break;
        case UpgradeFault::Kind::Vanish: fw.vanishAtCommit(f.at); break;
        case UpgradeFault::Kind::CorruptReadBack: fw.corruptReadBack(f.at); break;
        // More refusals than the command exchange's attempts: the commit fails.
        case UpgradeFault::Kind::RefuseCommit: fw.refuseCommits(3); break;
    }
}

}  // namespace

DemoDevices::DemoDevices() {
    add("mouse0", "mouse");
    add("keyboard0", "keyboard");
    add("dongle0", "dongle");
}

std::string DemoDevices::add(const std::string& name, const std::string& family, const std::string& condition) {
    if (name.empty() || name.find('/') != std::string::npos) return "a device name is letters and digits";
    if (!condition.empty() && family != "mouse") return "only a mouse comes in a condition";
    if (!condition.empty() && condition != "denied" && condition != "silent" && condition != "unknownFirmware")
        return "unknown condition: " + condition;
    std::lock_guard lock(mu_);
    if (findLocked(name)) return "a device named " + name + " exists";
    auto d = std::make_shared<DemoDevice>();
    d->name = name;
    d->family = family;
    if (!condition.empty()) {
        // A plain wired mouse, set up before the device manager can see it.
        sim::mouse::MouseFactory factory;
        if (condition == "unknownFirmware") factory.FWID = kUnknownFWID;
        sim::WiredMouse m = sim::makeWiredMouse(prefixOf(name), factory);
        d->mouse = m.firmware;
        d->interfaces.push_back(backend_.plug(m.config, m.firmware, [&](sim::VirtualDevice& v) {
            if (condition == "denied") v.denyAccess(true);
            if (condition == "silent") v.mute(true);
        }));
        d->interfaces.push_back(backend_.plug(m.pointer, m.pointerFirmware));
    } else if (family == "mouse") {
        // The wired mouse goes through its boot loader and back when it is upgraded.
        sim::PluggedMouse m = sim::bootloader::plugUpgradableMouse(
            backend_, prefixOf(name), {},
            [this, name](const std::shared_ptr<sim::bootloader::BootLoaderFirmware>& fw) { onBootLoader(name, fw); },
            [this, name](const sim::PluggedMouse& back) { onMouseBack(name, back); });
        d->mouse = m.firmware;
        d->interfaces = {m.config, m.pointer};
    } else if (family == "keyboard") {
        // Model 0x00960025, the keyboard's factory identity.
        sim::PluggedKeyboard k = sim::plugWiredKeyboard(backend_, prefixOf(name));
        d->keyboard = k.firmware;
        d->interfaces.push_back(k.config);
        d->interfaces.push_back(k.typing);
    } else if (family == "cabled") {
        // The paired wireless mouse's model on its USB cable: the same identity as the mouse
        // behind a dongle, which the pages then list once, by its cable.
        sim::WiredMouse m = sim::makeWiredMouse(prefixOf(name), sim::dongle::wirelessMouseFactory());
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
    devices_.push_back(d);
    return {};
}

void DemoDevices::onBootLoader(const std::string& name, const std::shared_ptr<sim::bootloader::BootLoaderFirmware>& fw) {
    std::lock_guard lock(mu_);
    bootLoaders_[name] = fw;
    auto it = pendingFaults_.find(name);
    if (it == pendingFaults_.end()) return;
    arm(*fw, it->second);
    pendingFaults_.erase(it);
}

void DemoDevices::onMouseBack(const std::string& name, const sim::PluggedMouse& plugged) {
    std::lock_guard lock(mu_);
    for (auto& slot : devices_) {
        if (slot->name != name) continue;
        auto d = std::make_shared<DemoDevice>(*slot);
        d->mouse = plugged.firmware;
        d->interfaces = {plugged.config, plugged.pointer};
        slot = std::move(d);
    }
    bootLoaders_.erase(name);
}

std::string DemoDevices::armUpgradeFault(const std::string& name, UpgradeFault fault) {
    std::lock_guard lock(mu_);
    auto d = findLocked(name);
    if (!d) return "no device named " + name;
    if (d->family != "mouse") return "this device has no boot loader";
    if (auto boot = bootLoaders_.find(name); boot != bootLoaders_.end()) {
        arm(*boot->second, fault);
        return {};
    }
    pendingFaults_[name] = fault;
    return {};
}

std::shared_ptr<sim::bootloader::BootLoaderFirmware> DemoDevices::bootLoader(const std::string& name) const {
    std::lock_guard lock(mu_);
    auto it = bootLoaders_.find(name);
    return it == bootLoaders_.end() ? nullptr : it->second;
}

std::shared_ptr<sim::VirtualDevice> DemoDevices::bootInterface(const std::string& name) const {
    if (!bootLoader(name)) return nullptr;
    return backend_.find(sim::bootloader::mouseBootPath(prefixOf(name)));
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
